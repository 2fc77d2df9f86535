# Installation in the XDG layout and the Debian packages made from it:
#   bin/tenvra-loom, share/tenvra-loom/ (resources), the .desktop entry, the icon, the man page;
#   the server component: bin/tenvra-server, its systemd unit and the nginx site for track data;
#   the tracks component: the resource server root that nginx serves.
include(GNUInstallDirs)

install(TARGETS tenvra-loom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY ${LOOM_RESOURCE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tenvra-loom
        COMPONENT game)
install(FILES tools/package/tenvra-loom.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES tools/package/tenvra-loom.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)

set(LOOM_MAN_PAGE ${CMAKE_BINARY_DIR}/tenvra-loom.6)
add_custom_command(OUTPUT ${LOOM_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DGAME=$<TARGET_FILE:tenvra-loom> -DOUT=${LOOM_MAN_PAGE}
          -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/tools/package/man_page.cmake
  DEPENDS tenvra-loom ${CMAKE_SOURCE_DIR}/tools/package/man_page.cmake
  COMMENT "Man page from --help")
add_custom_target(man_page ALL DEPENDS ${LOOM_MAN_PAGE})
install(FILES ${LOOM_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)

install(TARGETS tenvra-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES tools/server/systemd/tenvra-server.service
        DESTINATION lib/systemd/system COMPONENT server)
# The nginx site and its snippet go with the server's files; the README says where they go in
# /etc/nginx (a package that writes into another package's configuration is a bad neighbour).
install(FILES tools/server/nginx/tenvra-loom-tracks.conf tools/server/nginx/track-data.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tenvra-server/nginx COMPONENT server)
# The track data itself (music, jackets, charts), the root nginx serves.
install(DIRECTORY ${LOOM_SERVER_ROOT}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tenvra-loom-tracks
        COMPONENT tracks)

set(CPACK_PACKAGE_NAME tenvra-loom)
set(CPACK_PACKAGE_VENDOR "Tenvra")
set(CPACK_PACKAGE_CONTACT "Tenvra Loom developers <dev@tenvra.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Portrait rhythm game of four lanes, two streams and a gate")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server tracks)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Packages carry stripped programs; the build tree keeps the debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME tenvra-loom)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tenvra-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_TRACKS_PACKAGE_NAME tenvra-loom-tracks)
set(CPACK_DEBIAN_TRACKS_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_TRACKS_PACKAGE_RECOMMENDS nginx)
set(CPACK_COMPONENT_GAME_DESCRIPTION "The game, its shipped resources, desktop entry and icon")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "The game server (version check and logs), its systemd unit and the nginx site for track data")
set(CPACK_COMPONENT_TRACKS_DESCRIPTION "Track data (music, jackets, charts) for the resource server")
include(CPack)
