// A private settings folder, program folder and skin for one test.
#pragma once

#include "TTestDoubles.h"
#include "untConfig.h"
#include "untSourceCheck.h"
#include "untTranslate.h"
#include "untUtil.h"
#include "untVariables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>

#include <sys/stat.h>

// Permission bits of a file or folder, as `ls -l` shows them.
inline unsigned PosixMode(const QString &sPath)
{
    struct stat st {};
    return ::stat(sPath.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777u) : 0u;
}

class TPhoneFixture {
public:
    TPhoneFixture()
    {
        ResetGlobalRecords();
        LanguageIndex = 0;
        sAppDataFolder = dir.path() + QStringLiteral("/config/Velmora/QelPhone/");
        sAppFilePath = dir.path() + QStringLiteral("/program/");
        QDir().mkpath(sAppFilePath + QStringLiteral("Lib"));
        QFile skin(sAppFilePath + QStringLiteral("Lib/SkinQel.asz"));
        if (skin.open(QIODevice::WriteOnly))
            skin.write("a skin for tests");
        skin.close();
        sSkinMD5 = FileMD5(skin.fileName());
        MyAppInfo.sAppFilePath = sAppFilePath;
        MyAppInfo.sUserHomePath = sAppDataFolder;
        MyAppInfo.bUsingMainProxy = true;
        MyAppInfo.bIsRunning = true;
        m_pSharedProxyAddresses = UseProxyAddressCache(&proxyAddresses);
    }
    ~TPhoneFixture() { UseProxyAddressCache(m_pSharedProxyAddresses); }
    TPhoneFixture(const TPhoneFixture &) = delete;
    TPhoneFixture &operator=(const TPhoneFixture &) = delete;

    [[nodiscard]] QString SettingsFile() const { return SettingsFileName(sAppDataFolder); }

    [[nodiscard]] TValidateServices Services()
    {
        TValidateServices services{audio, chooser, configuration, sAppDataFolder, sSkinMD5,
                                   QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT)};
        // Never the machine's own /etc/xdg.
        services.vSystemConfigFolders = {dir.path() + QStringLiteral("/xdg-none"),
                                         dir.path() + QStringLiteral("/xdg-site")};
        return services;
    }

    // Writes plain values through the real cipher, as a provisioned file would hold them.
    void Provision(const QString &sSection, const QString &sKey, const QString &sPlain)
    {
        ProvisionFile(SettingsFile(), sSection, sKey, sPlain);
    }
    // The same into any settings file (an administrator's system-wide one).
    static void ProvisionFile(const QString &sFileName, const QString &sSection, const QString &sKey,
                              const QString &sPlain)
    {
        QDir().mkpath(QFileInfo(sFileName).path());
        TSettingsCipher cipher;
        if (!cipher.CreateSettingsCipher(QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT)))
            return;
        TIniProfile profile(sFileName);
        TSettingsFile(profile, cipher).WriteSetting(sSection, sKey, sPlain);
    }
    // The settings provisioned for every user, in the second of the
    // machine's configuration folders (the first holds none).
    [[nodiscard]] QString SystemSettingsFile() const
    {
        return dir.path() + QStringLiteral("/xdg-site/Velmora/QelPhone/Lib/Config.vq");
    }

    [[nodiscard]] QString ReadPlain(const QString &sSection, const QString &sKey,
                                    const QString &sDefault = QStringLiteral("<absent>"))
    {
        TSettingsCipher cipher;
        (void)cipher.CreateSettingsCipher(QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT));
        TIniProfile profile(SettingsFile());
        return TSettingsFile(profile, cipher).ReadSetting(sSection, sKey, sDefault);
    }

    QTemporaryDir dir;
    QString sAppDataFolder;
    QString sAppFilePath;
    QString sSkinMD5;
    TRecordingPresenter presenter;
    TFakeAudioDeviceCounter audio;
    TFakeProxyChooser chooser;
    TFakeConfigurationWindow configuration;
    // What the proxy names resolve to in this test (others are not found);
    // look-ups are answered at once, on the asking thread.
    std::map<QString, TProxyTargets> vProxyHosts;
    TProxyAddressCache proxyAddresses{
        [this](const TProxyEndpoint &proxy) -> std::optional<TProxyTargets> {
            const auto it = vProxyHosts.find(proxy.sHost.toLower());
            return it == vProxyHosts.end() ? std::nullopt : std::optional<TProxyTargets>(it->second);
        },
        [](std::function<void()> fnLookUp) { fnLookUp(); }};

private:
    TProxyAddressCache *m_pSharedProxyAddresses = nullptr;
};
