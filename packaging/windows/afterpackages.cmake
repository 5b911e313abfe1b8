# CPack's step after the packages (CPACK_POST_BUILD_SCRIPTS): the portable zip made the same
# from the same commit, the NSIS installer signed where a certificate is given.
include(${CPACK_VANTREL_SIGNING_SCRIPT})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        execute_process(COMMAND ${CPACK_VANTREL_PYTHON} ${CPACK_VANTREL_ZIP_SCRIPT} ${package}
            COMMAND_ERROR_IS_FATAL ANY)
    elseif(package MATCHES "\\.exe$")
        vantrel_sign(${package})
    endif()
endforeach()
