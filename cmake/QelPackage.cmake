# What a desktop needs besides the program (icons in the hicolor theme, the
# AppStream metainfo, the man page, the package's copyright and changelog)
# and the Debian package made of it all by CPack (scripts/package).

# One release: the date stands in the metainfo, the man page and the changelog.
set(QEL_RELEASE_DATE "2026-12-13")
set(QEL_RELEASE_DATE_RFC2822 "Sun, 13 Dec 2026 12:00:00 +0000")
set(QEL_VERSION ${PROJECT_VERSION})
set(QEL_DESKTOP_ID com.velmora.qelphone)

find_program(QEL_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QEL_GZIP gzip REQUIRED)
set(QEL_DESKTOP_DIR ${CMAKE_BINARY_DIR}/desktop)
file(MAKE_DIRECTORY ${QEL_DESKTOP_DIR})

# The icon at the sizes desktops look for, beside the scalable one.
set(QEL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(QEL_ICON_PNGS)
foreach(size IN LISTS QEL_ICON_SIZES)
  set(png ${QEL_DESKTOP_DIR}/icons/${size}x${size}/qelphone.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_DESKTOP_DIR}/icons/${size}x${size}
    COMMAND ${QEL_RSVG_CONVERT} --width ${size} --height ${size} --output ${png}
            ${CMAKE_SOURCE_DIR}/Lib/desktop/qelphone.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/Lib/desktop/qelphone.svg
    VERBATIM)
  list(APPEND QEL_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

configure_file(Lib/desktop/qelphone.metainfo.xml.in
               ${QEL_DESKTOP_DIR}/${QEL_DESKTOP_ID}.metainfo.xml @ONLY)
configure_file(Lib/desktop/qelphone.1 ${QEL_DESKTOP_DIR}/qelphone.1 @ONLY)
configure_file(Lib/package/changelog.in ${QEL_DESKTOP_DIR}/changelog @ONLY)

# Manual pages and the changelog are installed compressed, without a
# name or time stamp in the gzip header (reproducible).
set(QEL_GZIPPED)
foreach(name qelphone.1 changelog)
  add_custom_command(
    OUTPUT ${QEL_DESKTOP_DIR}/${name}.gz
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" gzip ${QEL_GZIP}
            ${QEL_DESKTOP_DIR}/${name} ${QEL_DESKTOP_DIR}/${name}.gz
    DEPENDS ${QEL_DESKTOP_DIR}/${name}
    VERBATIM)
  list(APPEND QEL_GZIPPED ${QEL_DESKTOP_DIR}/${name}.gz)
endforeach()
add_custom_target(qel_desktop_files ALL DEPENDS ${QEL_ICON_PNGS} ${QEL_GZIPPED})

install(FILES ${QEL_DESKTOP_DIR}/${QEL_DESKTOP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${QEL_DESKTOP_DIR}/qelphone.1.gz DESTINATION share/man/man1)
install(FILES ${QEL_DESKTOP_DIR}/changelog.gz Lib/package/copyright DESTINATION share/doc/qelphone)
# The launcher on the PATH and its manual page: links, as the program's.
install(CODE [[
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(CREATE_LINK "../lib/qelphone/qelphone-dial" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/qelphone-dial" SYMBOLIC)
  file(CREATE_LINK "qelphone.1.gz" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/man/man1/qelphone-dial.1.gz" SYMBOLIC)
]])

# ---- The Debian package ----------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelphone)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "Qel Phone developers <qelphone@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "softphone for a call-centre agent")
set(CPACK_PACKAGE_DESCRIPTION
  "Qel Phone is a small telephone window that sits on the desktop all day.\n"
  "It registers to a SIP telephone system, makes and takes calls, keeps the\n"
  "recent numbers and a call history, and keeps every setting in one\n"
  "encrypted file. An administrator provisions the settings for every user\n"
  "of a machine, or writes each agent's file with qelphone --write-settings.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Installed with DESTDIR and the prefix the package has, not the tree's
# own: the desktop entry names the launcher by its installed path.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# What the program and its engine module link: found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What they load without linking it: the SIP engine's grammar files, and the
# face the window's layout is measured for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "linphone-common, fonts-open-sans")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
