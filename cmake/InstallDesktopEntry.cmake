# Run by `cmake --install`: writes the desktop entry with the launcher's
# installed path (the prefix is known only now: --prefix may change it) and
# installs it. Needs QEL_DESKTOP_TEMPLATE and QEL_DESKTOP_WORK_DIR.
set(LAUNCHER "${CMAKE_INSTALL_PREFIX}/lib/qelphone/qelphone-dial")

# Quoted as the desktop entry format wants it: inside the quotes \ " ` $
# take a backslash, % is doubled; then the value's own escaping doubles
# every backslash once more.
string(REPLACE "\\" "\\\\" LAUNCHER "${LAUNCHER}")
string(REPLACE "\"" "\\\"" LAUNCHER "${LAUNCHER}")
string(REPLACE "`" "\\`" LAUNCHER "${LAUNCHER}")
string(REPLACE "$" "\\$" LAUNCHER "${LAUNCHER}")
string(REPLACE "%" "%%" LAUNCHER "${LAUNCHER}")
string(REPLACE "\\" "\\\\" LAUNCHER "${LAUNCHER}")
set(QEL_DESKTOP_EXEC "\"${LAUNCHER}\" %u")

# A work file of its own per destination: installs into different places
# (a package being made, a test's prefix) may run at the same time.
string(MD5 QEL_DESTINATION_KEY "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(QEL_DESKTOP_WORK_FILE "${QEL_DESKTOP_WORK_DIR}/qelphone-${QEL_DESTINATION_KEY}.desktop")
configure_file("${QEL_DESKTOP_TEMPLATE}" "${QEL_DESKTOP_WORK_FILE}" @ONLY)
file(INSTALL "${QEL_DESKTOP_WORK_FILE}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications"
     RENAME qelphone.desktop)

# The phone on the PATH: a link to the program in its own folder, which
# keeps its Lib/ beside it.
file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
file(CREATE_LINK "../lib/qelphone/qelphone" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/qelphone" SYMBOLIC)
