# The MSI beside the NSIS installer (the msi target, with msitools' wixl), the signing of what
# ships when a certificate is given, and the portable zip made the same from the same commit.
# Included by packaging/windows.cmake before CPack.

# Signing: a certificate and its key from the cache, else from the environment at configure time.
set(VANTREL_SIGN_CERT "$ENV{VANTREL_SIGN_CERT}" CACHE FILEPATH
    "Certificate (PEM or DER) the Windows programs and packages are signed with; empty: no signing")
set(VANTREL_SIGN_KEY "$ENV{VANTREL_SIGN_KEY}" CACHE FILEPATH
    "The signing certificate's private key")
set(VANTREL_SIGN_TIMESTAMP_URL "$ENV{VANTREL_SIGN_TIMESTAMP_URL}" CACHE STRING
    "RFC 3161 time-stamp server for the signatures; empty: signed without a time stamp")
set(vantrel_osslsigncode "")
if(VANTREL_SIGN_CERT)
    if(NOT VANTREL_SIGN_KEY)
        message(FATAL_ERROR "VANTREL_SIGN_CERT is set, VANTREL_SIGN_KEY (its key) is not")
    endif()
    find_program(VANTREL_OSSLSIGNCODE osslsigncode REQUIRED)
    set(vantrel_osslsigncode ${VANTREL_OSSLSIGNCODE})
endif()
# What every signing step reads: the install step, CPack's step after the packages, the MSI.
set(VANTREL_SIGNING_SCRIPT ${PROJECT_BINARY_DIR}/signing.cmake)
file(CONFIGURE OUTPUT ${VANTREL_SIGNING_SCRIPT} CONTENT [[
set(VANTREL_SIGN_CERT "@VANTREL_SIGN_CERT@")
set(VANTREL_SIGN_KEY "@VANTREL_SIGN_KEY@")
set(VANTREL_SIGN_TIMESTAMP_URL "@VANTREL_SIGN_TIMESTAMP_URL@")
set(VANTREL_OSSLSIGNCODE "@vantrel_osslsigncode@")
include("@PROJECT_SOURCE_DIR@/packaging/windows/sign.cmake")
]] @ONLY)

# Runs last of the install rules, after the strip: the program and its guard signed where they
# are installed, which is where the zip, the NSIS installer and the MSI take them from.
install(CODE "include(\"${VANTREL_SIGNING_SCRIPT}\")
    vantrel_sign(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:vantrel-avi-converter>\")
    vantrel_sign(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:vantrel-encoder-guard>\")")

# After CPack: the zip rewritten with fixed entry times and order, the NSIS installer signed.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/windows/afterpackages.cmake)
set(CPACK_VANTREL_SIGNING_SCRIPT ${VANTREL_SIGNING_SCRIPT})
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_VANTREL_PYTHON ${Python3_EXECUTABLE})
set(CPACK_VANTREL_ZIP_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/samezip.py)

# The MSI: the program's files installed (stripped, signed) into a folder of their own, then
# packaged by packaging/windows/makemsi.cmake.
find_program(VANTREL_WIXL wixl)
find_program(VANTREL_MSIBUILD msibuild)
if(VANTREL_WIXL AND VANTREL_MSIBUILD)
    # msi-next-version: the same files as the next patch version, for the check that a newer
    # package replaces an installed older one (scripts/windows/check-msi.sh).
    math(EXPR next_patch "${PROJECT_VERSION_PATCH} + 1")
    set(next_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${next_patch})
    foreach(kind IN ITEMS this next)
        if(kind STREQUAL "this")
            set(target msi)
            set(version ${PROJECT_VERSION})
            set(output ${PROJECT_BINARY_DIR}/vantrel-avi-converter-${version}-win64.msi)
        else()
            set(target msi-next-version)
            set(version ${next_version})
            set(output ${PROJECT_BINARY_DIR}/msi-next/vantrel-avi-converter-${version}-win64.msi)
        endif()
        # A stage of each target's own: the two may be built at once.
        set(msi_stage ${PROJECT_BINARY_DIR}/msi-stage-${kind})
        add_custom_target(${target}
            COMMAND ${CMAKE_COMMAND} -E rm -rf ${msi_stage}
            COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${msi_stage} --strip
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/msi-next
            COMMAND ${CMAKE_COMMAND} -DSTAGE_DIR=${msi_stage} -DOUTPUT=${output}
                -DVERSION=${version} "-DPRODUCT_NAME=${VANTREL_PRODUCT_NAME}"
                -DAPP_ID=${VANTREL_APP_ID} -DWEB_PAGE=${VANTREL_WEB_PAGE}
                -DICON_FILE=${PROJECT_SOURCE_DIR}/resources/icons/vantrel-avi-converter.ico
                -DWXS=${PROJECT_SOURCE_DIR}/packaging/windows/product.wxs
                -DWIXL=${VANTREL_WIXL} -DMSIBUILD=${VANTREL_MSIBUILD}
                -DSIGN_SCRIPT=${VANTREL_SIGNING_SCRIPT}
                -P ${PROJECT_SOURCE_DIR}/packaging/windows/makemsi.cmake
            DEPENDS vantrel-avi-converter vantrel-encoder-guard
            VERBATIM)
    endforeach()
else()
    message(STATUS "No wixl or msibuild (Debian's msitools): no msi target")
endif()
