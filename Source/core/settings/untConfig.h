// The settings file: value cipher, per-key read and write, value forms,
// and the load and the two saves of the settings records.
#pragma once

#include "untProfile.h"
#include "untVariables.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <stdexcept>

struct evp_cipher_ctx_st;  // OpenSSL's EVP_CIPHER_CTX

// Pass phrase of the value cipher. Installations share it so that a
// provisioned file can be read by every phone; it is a setting (environment
// variable) rather than a literal in the code.
inline constexpr const char *SETTINGS_PASSPHRASE_ENV = "QELPHONE_SETTINGS_PASSPHRASE";
inline constexpr const char *SETTINGS_PASSPHRASE_DEFAULT = "k7Rt2pQ9wZ3mX8vB4nL6";
[[nodiscard]] QString SettingsPassphrase();

// AES-256-ECB with PKCS#7 padding, key = SHA-256 of the pass phrase's UTF-8
// bytes, Base64 (standard alphabet, '=' padding) on the file side. Each value
// is encrypted on its own. Not thread-safe: GUI thread only.
class TSettingsCipher {
public:
    TSettingsCipher() = default;
    ~TSettingsCipher();
    TSettingsCipher(const TSettingsCipher &) = delete;
    TSettingsCipher &operator=(const TSettingsCipher &) = delete;

    [[nodiscard]] bool CreateSettingsCipher(const QString &sPassphrase);
    void FreeSettingsCipher();
    [[nodiscard]] bool IsCreated() const { return m_pContext != nullptr; }

    // Base64 of the encrypted value; empty when encryption fails.
    [[nodiscard]] QString EncryptSetting(const QString &sPlain);
    // False with an empty result for an empty input or any failure
    // (bad Base64, bad length or padding, text that is not UTF-8).
    [[nodiscard]] bool DecryptSetting(const QString &sBase64, QString &sPlain);

private:
    evp_cipher_ctx_st *m_pContext = nullptr;
    std::array<unsigned char, 32> m_Key{};
};

// Per-key access to the settings file through the cipher.
class TSettingsFile {
public:
    TSettingsFile(IProfile &profile, TSettingsCipher &cipher)
        : m_Profile(profile), m_Cipher(cipher) {}

    // The key's plain value, or sDefault (absent, equal to the default in
    // the raw, or not decryptable).
    [[nodiscard]] QString ReadSetting(const QString &sSection, const QString &sKey,
                                      const QString &sDefault);
    // Encrypts and writes; a file-system error (TProfileError) reaches the caller.
    bool WriteSetting(const QString &sSection, const QString &sKey, const QString &sPlain);
    // Removes a whole section; a file-system error reaches the caller.
    bool EraseSection(const QString &sSection);

    [[nodiscard]] IProfile &Profile() { return m_Profile; }

private:
    IProfile &m_Profile;
    TSettingsCipher &m_Cipher;
};

// ---- Value forms -----------------------------------------------------------

// A stored value that cannot be converted; its text reaches the start-up
// error message.
class TConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[nodiscard]] std::int32_t SettingToInt(const QString &sValue);   // throws TConvertError
[[nodiscard]] bool SettingToBool(const QString &sValue);          // throws TConvertError
[[nodiscard]] QString IntToSetting(std::int32_t nValue);
[[nodiscard]] QString BoolToSetting(bool bValue);                 // "-1" / "0"
[[nodiscard]] QString BoolToHistorySetting(bool bValue);          // "True" / "False"
// Days since 30 December 1899; always written with '.' as decimal separator.
[[nodiscard]] QString DateTimeToSetting(TDateTimeDays tValue);
// Accepts '.' or ','; false leaves tValue alone.
[[nodiscard]] bool SettingToDateTime(const QString &sValue, TDateTimeDays &tValue);

// Index of sName in a name table (exact, case-sensitive), or -1.
template <std::size_t N>
[[nodiscard]] int IndexOfName(const std::array<const char *, N> &vNames, const QString &sName)
{
    for (std::size_t i = 0; i < N; ++i)
        if (sName == QString::fromUtf8(vNames[i]))
            return static_cast<int>(i);
    return -1;
}

// ---- Load and save ---------------------------------------------------------

// Reads every key into the global records, in the fixed order, with every
// default. A value that cannot be converted throws TConvertError.
bool LoadSettings(TSettingsFile &settings);
// The keys the configuration window's save writes. False, with the keys
// before the failing one written, when a write fails.
bool SaveSettings(TSettingsFile &settings);
// Volumes, recent numbers and call history, written at close. The section
// of a history entry that is empty now is removed, so no older call stays
// behind in it.
bool SaveGeneralIniCloseApp(TSettingsFile &settings);

[[nodiscard]] QString CallHistorySection(int nIndex);
// Removes spaces and control characters at both ends.
[[nodiscard]] QString TrimSetting(const QString &sValue);
