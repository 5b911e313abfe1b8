# vantrel_sign(FILE): signs a Windows program, library or package in place with osslsigncode
# (Authenticode, SHA-256), with a time stamp only where a time-stamp server is named. Without a
# certificate it does nothing. Included by the build's signing.cmake (packaging/windows/msi.cmake
# writes it), which sets what the cache or the environment gave:
#   VANTREL_SIGN_CERT           the certificate (PEM or DER; a chain may follow it)
#   VANTREL_SIGN_KEY            its private key
#   VANTREL_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server, or empty
#   VANTREL_OSSLSIGNCODE        the osslsigncode program
function(vantrel_sign file)
    if(NOT VANTREL_SIGN_CERT)
        return()
    endif()
    set(stamp)
    if(VANTREL_SIGN_TIMESTAMP_URL)
        set(stamp -ts ${VANTREL_SIGN_TIMESTAMP_URL})
    endif()
    # osslsigncode writes a new file; the signed one then takes the unsigned one's place.
    file(REMOVE "${file}.signed")
    execute_process(COMMAND ${VANTREL_OSSLSIGNCODE} sign
            -certs ${VANTREL_SIGN_CERT} -key ${VANTREL_SIGN_KEY} -h sha256
            -n "Vantrel AVI Converter" ${stamp} -in "${file}" -out "${file}.signed"
        OUTPUT_QUIET
        COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME "${file}.signed" "${file}")
    message(STATUS "Signed ${file}")
endfunction()
