# What a desktop expects besides the program, laid out by `cmake --install`
# under any prefix, and the Debian package CPack makes of it.
#
# The executable and its tray icon are installed where the executable is
# defined (src/); everything here comes from packaging/.

include(GNUInstallDirs)

set(ORVANTA_APP_ID ve.orvanta.Orvanta)
# No homepage yet: the package and the metainfo name none.
set(ORVANTA_MAINTAINER "Orvanta developers <orvanta@example.org>")
# The day of the release the project version names; moves with it.
set(ORVANTA_RELEASE_DATE 2026-12-16)

set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(_generated ${PROJECT_BINARY_DIR}/packaging)

execute_process(
  COMMAND env LC_ALL=C date -u -R -d "${ORVANTA_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE ORVANTA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${_packaging}/${ORVANTA_APP_ID}.metainfo.xml.in ${_generated}/${ORVANTA_APP_ID}.metainfo.xml @ONLY)
configure_file(${_packaging}/changelog.in ${_generated}/changelog @ONLY)
configure_file(${_packaging}/orvanta.1 ${_generated}/orvanta.1 COPYONLY)
file(WRITE ${_generated}/conffiles "/etc/xdg/autostart/${ORVANTA_APP_ID}.desktop\n")

# Compressed as Debian wants them: at the highest level, without a time
# stamp, so two builds give the same bytes.
add_custom_command(
  OUTPUT ${_generated}/changelog.gz ${_generated}/orvanta.1.gz
  COMMAND gzip -9nkf ${_generated}/changelog ${_generated}/orvanta.1
  DEPENDS ${_generated}/changelog ${_generated}/orvanta.1
  VERBATIM)
add_custom_target(orvanta_packaging_files ALL DEPENDS ${_generated}/changelog.gz ${_generated}/orvanta.1.gz)

install(FILES ${_packaging}/${ORVANTA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_generated}/${ORVANTA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_packaging}/icons/${ORVANTA_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${_packaging}/icons/${size}x${size}/${ORVANTA_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${_generated}/orvanta.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_packaging}/copyright ${_generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The login entry belongs in /etc/xdg/autostart on a system install, where
# sessions look for it, and in <prefix>/etc/xdg/autostart under any other
# prefix. Which applies is only known at install time (`--prefix`, CPack's
# staging), so it is decided then.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(_autostart /etc/xdg/autostart)
  else()
    set(_autostart \"\${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart\")
  endif()
  file(INSTALL DESTINATION \"\${_autostart}\" TYPE FILE
       FILES \"${_packaging}/${ORVANTA_APP_ID}.autostart.desktop\"
       RENAME ${ORVANTA_APP_ID}.desktop)
")

# The Debian package. Its dependencies are those dpkg-shlibdeps finds for
# the binary, plus what it loads by name: the panel's typeface and the
# certificates for the rate services.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvanta developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven currency calculator for the Venezuelan bolivar")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvanta keeps a small calculator panel and an icon in the system tray.\n\
Ctrl+Alt+Space summons the panel: type an expression and see its value in\n\
a base currency together with bolivares, the central bank's dollar and\n\
euro, the parallel dollar, and the USDT and ETH peer-to-peer prices,\n\
fetched at start-up and again on a summon once they are stale.\n\
Each rate shows when it is from, marked once it is no longer current;\n\
the last known rates, kept in ~/.cache/orvanta, show at once at start-up.\n\
Each rate also shows how much it moved since the previous business day\n\
(official) or the day before (the others), and after about 17:00 the\n\
official rows name tomorrow's official rate as soon as it is published.\n\
Every rate received is kept, with the official history, in an SQLite\n\
history in ~/.local/share/orvanta.\n\
Starting it again toggles the running panel, so a desktop shortcut to\n\
the command works where a global key cannot.")
set(CPACK_PACKAGE_CONTACT "${ORVANTA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANTA_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SQLite driver is a Qt plug-in, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-inter, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, fonts-roboto")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_generated}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Installs with the real prefix into a staging root, so the install-time
# choice above sees /usr and /etc is reachable.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
