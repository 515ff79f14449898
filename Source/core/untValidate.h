// The controller. This first part holds its construction (the start-up
// checks, the settings load and the proxy choice), the settings saves and
// the check of the SIP account; the call rules join it as the adapter
// arrives.
#pragma once

#include "untConfig.h"
#include "untProfile.h"
#include "untVariables.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class IAudioDeviceCounter;

// The modal chooser of the proxy in use at start-up.
class IProxyChooser {
public:
    virtual ~IProxyChooser() = default;
    // Index of the chosen text, or -1 when the dialog was closed without OK.
    [[nodiscard]] virtual int ChooseFromList(const QString &sCaption, const QString &sPrompt,
                                             const QStringList &vItems) = 0;
};

// Modal results of the configuration window.
inline constexpr int CONFIG_RESULT_OK = 1;
inline constexpr int CONFIG_RESULT_CANCEL = 2;
inline constexpr int CONFIG_RESULT_DEVICES_ONLY = 6;
inline constexpr int CONFIG_RESULT_SAVED = 14;

class IConfigurationWindow {
public:
    virtual ~IConfigurationWindow() = default;
    [[nodiscard]] virtual int ShowModal() = 0;
};

// Start-up errors collected and shown together.
struct TComposedMessage {
    std::int32_t nMsgPos = 0;
    std::vector<QString> sMsgs;
};

// What the controller is given by whoever creates it.
struct TValidateServices {
    IAudioDeviceCounter &audioDevices;
    IProxyChooser &proxyChooser;
    IConfigurationWindow &configurationWindow;
    QString sAppDataFolder;       // AppDataFolder(), with the trailing '/'
    QString sSkinReferenceMD5;    // digest of the delivered skin file
    QString sSettingsPassphrase;  // SettingsPassphrase()
};

class TValidate {
public:
    explicit TValidate(TValidateServices services);
    ~TValidate();
    TValidate(const TValidate &) = delete;
    TValidate &operator=(const TValidate &) = delete;

    // Runs the start-up checks. Afterwards either the start-up succeeded or
    // IsTerminationRequested() is true (and the reason was shown).
    void Create();
    [[nodiscard]] bool IsTerminationRequested() const { return m_bTerminationRequested; }

    bool AddStartupError(const QString &sText);
    [[nodiscard]] const TComposedMessage &StartupErrorList() const { return m_StartupErrorList; }

    [[nodiscard]] std::int32_t GetLanguage() const;
    [[nodiscard]] QString GetSkinDirectory() const;
    [[nodiscard]] QString GetSkin() const;

    bool VerifySIPConf(bool bVerifyIniConfig);
    bool SaveSettings();
    bool SaveGeneralIniCloseApp();

    // Filled by the SIP adapter; until then they do nothing and succeed.
    bool EnableSIP();
    bool DisableSIP();
    bool ValidateAudioDevices();
    // Filled by the management report.
    bool WSSendInformation(int nAction, int nError, const QString &sMessage);

    std::mutex AudioLock;
    std::mutex HangupLock;

private:
    void RunStartupChecks();
    bool ReadHardwareIdentity();
    void PrepareSettingsFile();
    void ChooseProxy();
    void CheckAudioDevices();
    void CheckSkinFile();
    void ResetCallState();
    void ShowCollectedErrors();
    void RequestTermination() { m_bTerminationRequested = true; }

    TValidateServices m_Services;
    TComposedMessage m_StartupErrorList;
    TSettingsCipher m_Cipher;
    TIniProfile m_Profile;
    TSettingsFile m_Settings;
    bool m_bTerminationRequested = false;
};

// Actions and errors of the management report.
inline constexpr int WS_ACTION_LOGIN = 0;
inline constexpr int WS_ERROR_NONE = 0;
