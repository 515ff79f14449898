// Small helpers shared by the core: file digests and the phone's folders.
#pragma once

#include <QString>
#include <QStringList>

// MD5 of the whole file as 32 lower-case hexadecimal digits; empty on any failure.
[[nodiscard]] QString FileMD5(const QString &sFileName);

// $XDG_CONFIG_HOME (default ~/.config) + "/Velmora/QelPhone/", with the trailing '/'.
[[nodiscard]] QString AppDataFolder();
// $XDG_DATA_HOME (default ~/.local/share) + "/Velmora/QelPhone/".
[[nodiscard]] QString AppUserDataFolder();
// Settings file inside an AppDataFolder.
[[nodiscard]] QString SettingsFileName(const QString &sAppDataFolder);
// The machine's configuration folders, most important first: the absolute
// entries of $XDG_CONFIG_DIRS, or /etc/xdg when it names none.
[[nodiscard]] QStringList SystemConfigFolders();
// Settings an administrator provisioned for every user: Velmora/QelPhone/
// Lib/Config.vq in the first of vFolders that holds one (whether or not it
// can be read); empty when none does.
[[nodiscard]] QString SystemSettingsFileName(const QStringList &vFolders);

// Creates sFolder and its missing parents; the phone's own folders (those
// at and below sOwnRoot) that it creates are private to the user (0700).
// Folders that exist already are left as they are.
bool CreatePrivateFolder(const QString &sFolder, const QString &sOwnRoot);

class QDateTime;

// Days since 30 December 1899 (the fraction is the time of day), local time.
[[nodiscard]] double DateTimeToDays(const QDateTime &tValue);
[[nodiscard]] QDateTime DaysToDateTime(double dDays);

// Fits a text into a label of nWidth pixels at 7 pixels per character.
[[nodiscard]] QString FitTextToWidth(const QString &sText, int nWidth);
// Keeps only "0".."9", "*" and "#" of a dial string, in their order.
[[nodiscard]] QString KeepDialChars(const QString &sText);
// A dialled number as the user part of a SIP address: characters a SIP
// user part may not carry ("#" of feature codes, blanks, "@") are escaped
// ("*#21#" becomes "*%2321%23"); digits, "*" and "+" stay as they are.
[[nodiscard]] QString SipUserPart(const QString &sNumber);
// Seconds as "hh:nn:ss" (hours get more digits past 99).
[[nodiscard]] QString FormatDuration(int nSeconds);

// Puts the calling thread at the lowest scheduling priority (best effort).
void LowerThreadPriority();
