# What `cmake --install` and the Debian package (debian/, built by dpkg-buildpackage) put where a
# desktop looks for it.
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

# The identity as configured, for scripts/render-icons.sh: shell assignments it sources, so that
# it follows whatever the build was configured with instead of reading its files.
list(JOIN VANTREL_ICON_SIZES " " vantrel_icon_sizes_words)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/identity.sh CONTENT
"VANTREL_APP_ID='${VANTREL_APP_ID}'
VANTREL_ICON_SIZES='${vantrel_icon_sizes_words}'
")
