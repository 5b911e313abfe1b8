# The Windows program's portable zip and installer (cpack -G ZIP, cpack -G NSIS with Debian's
# makensis): the program, the Qt libraries and plugins it needs, the MinGW runtime, and ffmpeg.exe
# beside the program, where the program looks first. Everything sits in one folder, so the zip
# runs where it is unpacked.
set(VANTREL_WINDOWS_FFMPEG "" CACHE PATH
    "Folder whose bin/ holds the ffmpeg.exe (and ffprobe.exe) shipped beside the Windows program")

if(NOT TARGET vantrel-avi-converter)
    return()
endif()

install(TARGETS vantrel-avi-converter vantrel-encoder-guard RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
    DESTINATION .)
# Qt looks for its plugins in these folders beside the program.
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

# The MinGW runtime the program and Qt were built against, as the compiler finds it.
foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE runtime_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtime_dll}" OR NOT EXISTS "${runtime_dll}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot find the MinGW runtime's ${dll}")
    endif()
    install(FILES ${runtime_dll} DESTINATION .)
    # Debian's runtime DLLs keep their debugging sections (libstdc++ is 23 MB with them, 2 without).
    install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dll}\")")
endforeach()

if(VANTREL_WINDOWS_FFMPEG)
    install(PROGRAMS ${VANTREL_WINDOWS_FFMPEG}/bin/ffmpeg.exe DESTINATION .)
else()
    message(WARNING "VANTREL_WINDOWS_FFMPEG is not set: the packages will have no ffmpeg.exe")
endif()

# The name of the program's Start-menu entry.
set(VANTREL_SHORTCUT_NAME "${VANTREL_PRODUCT_NAME}")

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME vantrel-avi-converter)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert a video file into an AVI file with XviD video")
set(CPACK_PACKAGE_FILE_NAME vantrel-avi-converter-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${VANTREL_PRODUCT_NAME}")
set(CPACK_PACKAGE_EXECUTABLES vantrel-avi-converter "${VANTREL_SHORTCUT_NAME}")
# The program sits in the installation folder itself, not in CPack's default bin/ below it, which
# the shortcut would otherwise point into.
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_STRIP_FILES ON)

# Only 64-bit code runs here and on the machines the program is for: a 64-bit installer that
# installs into the 64-bit Program Files.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "${VANTREL_PRODUCT_NAME}")
set(CPACK_NSIS_DISPLAY_NAME "${VANTREL_PRODUCT_NAME}")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/icons/vantrel-avi-converter.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/icons/vantrel-avi-converter.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME vantrel-avi-converter.exe)
set(CPACK_NSIS_URL_INFO_ABOUT ${VANTREL_WEB_PAGE})
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# The Start-menu shortcut carries the program's AppUserModelID, so that Windows takes the running
# program's task-bar button for that shortcut's program. CPack mangles quotes in these two
# variables, so the NSIS code lives in a file of its own.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/appid.nsh.in
    ${PROJECT_BINARY_DIR}/appid.nsh @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/vendorkey.nsh.in
    ${PROJECT_BINARY_DIR}/vendorkey.nsh @ONLY)
set(CPACK_NSIS_DEFINES "Target amd64-unicode
!include ${PROJECT_BINARY_DIR}/appid.nsh
!include ${PROJECT_BINARY_DIR}/vendorkey.nsh")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "  !insertmacro SetStartMenuShortcutAppId")
# Run where the uninstaller removes the shortcuts, after it has removed the installation's key.
set(CPACK_NSIS_DELETE_ICONS_EXTRA "  !insertmacro RemoveEmptyVendorKey")
# The MSI, signing, and the zip made the same from the same commit.
include(${PROJECT_SOURCE_DIR}/packaging/windows/msi.cmake)
include(CPack)
