# What `cmake --install` and the Debian package put where a desktop looks for it.
include(GNUInstallDirs)

install(TARGETS vantrel-avi-converter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VANTREL_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${VANTREL_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/vantrel-avi-converter.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${VANTREL_APP_ID}.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel-avi-converter)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_CONTACT "Vantrel maintainers <maintainers@vantrel.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert a video file into an AVI file with XviD video")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program that converts one video file into an AVI file whose video is MPEG-4 Part 2
tagged XviD, running FFmpeg's command-line tool and showing its progress.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VANTREL_WEB_PAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The Qt libraries come from dpkg-shlibdeps; FFmpeg is a program we run, so it is named by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The fonts that stand in for the designed faces come along, so the window looks as designed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, fonts-liberation2, fonts-dejavu-extra")
include(CPack)

# The identity as configured, for the scripts that check the package and render the icons
# (scripts/check-package.sh, scripts/render-icons.sh): shell assignments they source, so that
# they follow whatever the build was configured with instead of reading its files.
list(JOIN VANTREL_ICON_SIZES " " vantrel_icon_sizes_words)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/identity.sh CONTENT
"VANTREL_VERSION='${PROJECT_VERSION}'
VANTREL_APP_ID='${VANTREL_APP_ID}'
VANTREL_PACKAGE='${CPACK_PACKAGE_NAME}'
VANTREL_PROGRAM='${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:vantrel-avi-converter>'
VANTREL_ICON_SIZES='${vantrel_icon_sizes_words}'
")
