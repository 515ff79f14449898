// The phone's process: the start-up sequence that brings up the
// controller, the windows and the SIP line, and the end of the run.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IAudioDeviceCounter;
class IGlobalKeys;
class TCallKeys;
class ISIPUserAgent;
class TVax;
class IConfigurationWindow;
class IProxyChooser;
class TTerminationSignals;
class TValidate;
class TfrmPrincipal;
class TInstanceServer;

struct TPhoneProcessServices {
    IAudioDeviceCounter &audioDevices;
    IProxyChooser &proxyChooser;
    IConfigurationWindow &configurationWindow;
    QString sAppFilePath;       // folder of the executable, with a trailing '/'
    QString sAppDataFolder;     // AppDataFolder()
    QString sSkinReferenceMD5;
    QString sSettingsPassphrase;
    // Makes the SIP user-agent component; an empty result fails the start.
    std::function<std::unique_ptr<ISIPUserAgent>()> fnCreateUserAgent;
    // The program's arguments without its name, and the user's rendezvous
    // of running phones (InstanceRendezvousName(); empty: none).
    QStringList vArguments{};
    QString sRendezvousName{};
    // Set: the SIP engine is loaded only once the window has been painted.
    // fnLoadEngine starts the load and calls back on the GUI thread with
    // whether it loaded; the sound-device check and the line wait for it.
    // Empty: all of start-up runs before the window is shown.
    std::function<void(std::function<void(bool)>)> fnLoadEngine{};
    // After the line's first start: what the device count held may go.
    std::function<void()> fnLineStarted{};
    // The call keys of the desktop (null result, or empty: the phone's
    // keys work only in its window).
    std::function<std::unique_ptr<IGlobalKeys>()> fnCreateGlobalKeys{};
};

class TPhoneProcess {
public:
    explicit TPhoneProcess(TPhoneProcessServices services);
    ~TPhoneProcess();
    TPhoneProcess(const TPhoneProcess &) = delete;
    TPhoneProcess &operator=(const TPhoneProcess &) = delete;

    // Runs the start-up sequence; true when the message loop is to run.
    bool Start();
    // After the loop: the windows, then the controller they use.
    void Finish();

    [[nodiscard]] TValidate *Controller() const { return m_pController.get(); }
    [[nodiscard]] TfrmPrincipal *MainWindow() const { return m_pMainWindow.get(); }
    [[nodiscard]] TVax *Adapter() const { return m_pAdapter.get(); }

private:
    // Filled as their parts of the phone arrive; each says what start-up
    // relies on.
    bool HandOverToRunningInstance();  // true: this process goes on starting
    bool StartLine();                  // false: the process ends
    void LoadEngineAfterFirstPaint();
    void OnEngineLoaded(bool bLoaded);
    bool CreateSIPAdapter();           // false: the SIP library cannot be used
    bool ClaimRendezvous();            // false: another phone took it, this process ends
    void ListenForLaterStarts();       // the claimed rendezvous now reaches the phone
    void StartNotifyPoller();
    void ClearVoiceMailIndication();
    void CreateCallKeys();

    void InitializeAppInfo();
    void RaiseProcessPriority();
    void ConnectSessionEnd();

    TPhoneProcessServices m_Services;
    std::unique_ptr<TValidate> m_pController;
    std::unique_ptr<TfrmPrincipal> m_pMainWindow;
    std::unique_ptr<ISIPUserAgent> m_pUserAgent;
    std::unique_ptr<TVax> m_pAdapter;
    std::unique_ptr<TTerminationSignals> m_pTerminationSignals;
    std::unique_ptr<TInstanceServer> m_pInstanceServer;
    std::unique_ptr<IGlobalKeys> m_pGlobalKeys;
    std::unique_ptr<TCallKeys> m_pCallKeys;
};
