// The administrator's provisioning tool: an encrypted settings file
// written from a plain INI file with the same sections and keys, and one
// printed back as plain INI. Both go through the phone's own settings code:
// the INI layer, the value cipher, and the loader, whose reads are the one
// list of the sections and keys a file may hold.
//   qelphone --write-settings <plain INI> <Config.vq>
//   qelphone --read-settings [--show-password] <Config.vq>
#pragma once

#include <QString>
#include <QStringList>

inline constexpr const char *WRITE_SETTINGS_OPTION = "--write-settings";
inline constexpr const char *READ_SETTINGS_OPTION = "--read-settings";
// The SIP password is printed back only when asked for by this option.
inline constexpr const char *SHOW_PASSWORD_OPTION = "--show-password";

// True when the arguments (without the program's name) ask for the tool.
[[nodiscard]] bool IsSettingsToolCall(const QStringList &vArguments);

// Writes sTarget (replaced as a whole, mode 0600) from the plain INI file.
// False with every fault found in sError (one per line): a file that cannot
// be read, a section or key the phone does not know, a key given twice, a
// line that is no key, a value the phone could not take.
bool WriteSettingsFile(const QString &sPlainFile, const QString &sTarget, const QString &sPassphrase,
                       QString &sError);

// The plain INI text of an encrypted settings file, as the phone reads it.
// The SIP password is left out (a comment says it is set) unless
// bShowPassword. False with sError for a file that cannot be read, unknown
// sections or keys, or a value that does not decrypt with sPassphrase.
bool ReadSettingsFile(const QString &sFileName, const QString &sPassphrase, bool bShowPassword,
                      QString &sPlain, QString &sError);

// Runs the tool on the arguments (without the program's name) with the
// pass phrase of the environment; prints to stdout and stderr and returns
// the exit status: 0 done, 1 refused or failed, 2 wrong arguments.
int RunSettingsTool(const QStringList &vArguments);
