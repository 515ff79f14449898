// The controller: the phone's rules between the windows and the SIP adapter.
// One class in three files, by subject:
//   untValidate.cpp        construction, start-up checks, settings load and saves,
//                          the check of the SIP account, the management report
//   untValidateCalls.cpp   SIP line, phone state, call flow, recent numbers and
//                          history, sounds, tray messages and window attention
//   untValidateRemote.cpp  requests from outside: caller check, integrator,
//                          remote control by NOTIFY
// The adapter reaches it only through IVaxDelegate (untVaxDelegate.h).
#pragma once

#include "untConfig.h"
#include "untHardwareId.h"
#include "untProfile.h"
#include "untUtil.h"
#include "untVariables.h"
#include "untVaxDelegate.h"
#include "untWSThread.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IAudioDeviceCounter;
class IPrincipalView;
class TSIPMsgNotify;
class TVax;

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

class TValidate;

// The modal configuration window. It edits the settings in memory through
// the controller that opens it and answers with one of the results above.
class IConfigurationWindow {
public:
    virtual ~IConfigurationWindow() = default;
    [[nodiscard]] virtual int ShowModal(TValidate &controller) = 0;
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
    std::function<QDateTime()> fnNow = [] { return QDateTime::currentDateTime(); };
    QString sBoardSerialFile = QString::fromLatin1(BOARD_SERIAL_FILE);  // the machine's identity
    QString sMachineIdFile = QString::fromLatin1(MACHINE_ID_FILE);      // ... where the serial is not readable
    // Where a user without a settings file finds the administrator's.
    QStringList vSystemConfigFolders = SystemConfigFolders();
    // Counting the sound devices needs the SIP engine, which the phone loads
    // only once its window is on the screen: when every other check passed,
    // the count waits for CompleteStartupChecks().
    bool bCountAudioDevicesLater = false;
};

class TValidate final : public IVaxDelegate {
public:
    explicit TValidate(TValidateServices services);
    ~TValidate() override;
    TValidate(const TValidate &) = delete;
    TValidate &operator=(const TValidate &) = delete;

    // Runs the start-up checks. Afterwards either the start-up succeeded or
    // IsTerminationRequested() is true (and the reason was shown).
    void Create();
    // The device count Create() left for later, if it did. False when it
    // failed the start-up: the collected message was shown and termination
    // requested, as Create() does.
    bool CompleteStartupChecks();
    [[nodiscard]] bool IsTerminationRequested() const { return m_bTerminationRequested; }

    bool AddStartupError(const QString &sText);
    [[nodiscard]] const TComposedMessage &StartupErrorList() const { return m_StartupErrorList; }

    [[nodiscard]] std::int32_t GetLanguage() const;
    [[nodiscard]] QString GetSkinDirectory() const;
    [[nodiscard]] QString GetSkin() const;

    bool VerifySIPConf(bool bVerifyIniConfig);
    bool SaveSettings();
    bool SaveGeneralIniCloseApp();

    // The main window and the SIP adapter, once they exist.
    void AttachView(IPrincipalView *pView) { m_pView = pView; }
    [[nodiscard]] IPrincipalView *AttachedView() const { return m_pView; }
    // Told after every change of the phone state (the call keys follow it).
    void AttachStateFollower(std::function<void(TVaxSIPState_OPT)> fnFollow) { m_fnStateFollower = std::move(fnFollow); }
    void AttachAdapter(TVax *pAdapter) { m_pAdapter = pAdapter; }

    // ---- SIP line
    bool EnableSIP();
    bool DisableSIP();
    bool RegisterToProxy();
    bool UnRegisterToProxy();

    // ---- Phone state
    // Shows the state the line is in (status line, dial-pad lock); the
    // adapter runs it after each change of the state.
    bool SetState(bool bMissedCall, int nStatusCode) override;
    // A change of the line's state, through the adapter's one writer.
    bool SetStateTo(TVaxSIPState_OPT tState);
    bool BlockDialPadPanel(bool bBlock);
    // The lock sign of the call's encrypted voice; hidden by every state
    // outside a call.
    bool SetCallEncrypted(bool bEncrypted) override;

    // ---- Call flow
    bool Dial(const QString &sNumber);
    // Stores a new call on the line (number, direction, start time, identity).
    void BeginCall(TCallDirection_OPT tDirection, const QString &sNumber) override;
    bool Answer() override;
    bool HangUp(bool bMissedCall, bool bCanceledCall, bool bRejectedCall) override;
    bool SetHold();
    bool SetMicMute();
    bool SetSpkMute();
    bool SetRec();
    bool SetAutoAnswer(bool bForceFalse);
    bool SetDoNotDisturb();
    bool SetSpkVol(int nVolume) override;
    bool SetMicVol(int nVolume) override;
    bool SendDigit(const QString &sDigit);
    bool StartGetDigitsToTransfer();
    bool ChangeTransferBetweenSendAbort();
    bool Transfer(const QString &sNumber);
    bool CancelTransfer() override;
    bool ValidateAudioDevices(const QString &sAudioDeviceIn, const QString &sAudioDeviceOut,
                              const QString &sAudioDeviceRing) override;
    // The SIP component's device names in its order (position = device number).
    bool GetListAudioDeviceIn(QStringList &vStrings);
    bool GetListAudioDeviceOut(QStringList &vStrings);
    // The names of the codecs the SIP component cannot use (the Codecs page
    // marks them).
    bool GetListCodecUnavailable(QStringList &vStrings);

    // ---- Call history and recent numbers
    bool UpdateLastCalls(const QString &sNumber, TCallDirection_OPT tCallDirection, bool bMissedCall,
                         bool bCanceledCall, bool bRejectedCall, bool bOnlyFill);

    // ---- Sounds, tray messages, attention
    bool PlayAudioRingIn(int nDevice) override;
    bool PlayAudioRingOut(int nDevice);
    bool PlayAudioDTMF(int nDevice) override;
    bool PlayAudioBeep(int nDevice) override;
    bool StopAudioRing() override;
    bool SetRingVol(int nVolume) override;
    bool SetRingMute();
    bool SetRingMode(bool bRinging) override;
    void ShowTrayIconMessage(TTrayMessages_OPT tType, const QString &sMessage, int nTimeoutInSeconds) override;
    bool SetWindowFlash(bool bEnable) override;
    void ForceForegroundNoActivate();
    // The player's end of a playback.
    void wavPlayAudioDeactivate() override;
    void EnableVoicemailBlink() override;

    // ---- Management report: starts its thread and returns at once; true
    // also when no service is configured (nothing is sent then).
    bool WSSendInformation(TWSAction_OPT tWSAction, TWSErrorType_OPT tWSErrorType, const QString &sMessage);

    // ---- Caller check and integrator
    bool ValidateFromURI(const QString &sFromURI) override;
    bool Integrator(const QString &sText);

    // ---- Remote control by NOTIFY
    bool PushSIPMsgNotify(const QString &sMsg, const QString &sSourceAddress) override;
    // The ring and its poller: started once the SIP line is set up, ended
    // (joined) before the controller goes away.
    bool StartNotifyPoller();
    void StopNotifyPoller();
    [[nodiscard]] TSIPMsgNotify *SIPMsgNotify() const { return m_pSIPMsgNotify.get(); }
    // The workers' steps on the GUI thread.
    bool ExecuteNotifyDial(const QString &sDest);
    bool ExecuteNotifyHangUp();

    // The clock of the call records.
    [[nodiscard]] QDateTime Now() const override { return m_Services.fnNow(); }
    [[nodiscard]] double NowDays() const override;

    // One hang-up of the line at a time (MyVaxSIPInfo.bInHangupProcess).
    [[nodiscard]] THangupGuard BeginHangup() override;
    [[nodiscard]] bool IsHangupRunning() override;

private:
    void RunStartupChecks();
    bool ReadHardwareIdentity();
    void PrepareSettingsFile();
    enum TProvisionResult { PROVISION_NONE, PROVISION_COPIED, PROVISION_UNREADABLE, PROVISION_NOT_COPIED };
    [[nodiscard]] TProvisionResult CopySystemSettings() const;
    void ChooseProxy();
    void CheckAudioDevices();
    [[nodiscard]] bool SkinFileMatches() const;
    void ResetCallState();
    void ShowCollectedErrors();
    void ReportSaveFailure();
    void RequestTermination() { m_bTerminationRequested = true; }
    IPrincipalView &View() const;
    TVax &Adapter() const;
    bool PlayAudio(int nDevice, const QString &sFileName);
    void ResetCall();
    void RecordCall(bool bMissedCall, bool bCanceledCall, bool bRejectedCall);
    [[nodiscard]] QString DialPlaceholder() const;

    TValidateServices m_Services;
    TComposedMessage m_StartupErrorList;
    bool m_bAudioDeviceCheckPending = false;
    TSettingsCipher m_Cipher;
    TIniProfile m_Profile;
    TSettingsFile m_Settings;
    bool m_bTerminationRequested = false;
    // The administrator's settings could not be read: a file of the user's
    // made now would hide them for good, so this run writes none.
    bool m_bSettingsWritesRefused = false;
    IPrincipalView *m_pView = nullptr;
    std::function<void(TVaxSIPState_OPT)> m_fnStateFollower;
    TVax *m_pAdapter = nullptr;
    std::unique_ptr<TSIPMsgNotify> m_pSIPMsgNotify;
    std::mutex AudioLock;   // MyAppInfo.bAudioControlRunning
    std::mutex HangupLock;  // MyVaxSIPInfo.bInHangupProcess
};
