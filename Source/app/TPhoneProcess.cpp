#include "TPhoneProcess.h"

#include "TQelApplication.h"
#include "TTerminationSignals.h"
#include "untMessage.h"
#include "untPrincipal.h"
#include "untStartup.h"
#include "untTranslate.h"
#include "untValidate.h"
#include "untVariables.h"
#include "untVax.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSessionManager>
#include <QTimer>

#include <sys/resource.h>

namespace {

// Start-up milestones, on with QT_LOGGING_RULES="qel.startup=true"; the
// times are of the monotonic clock, comparable with a launcher's.
Q_LOGGING_CATEGORY(lcStartup, "qel.startup", QtWarningMsg)

void NoteMilestone(const char *pWhat)
{
    QElapsedTimer clock;
    clock.start();
    qCInfo(lcStartup, "%s at %lld ms (monotonic)", pWhat, static_cast<long long>(clock.msecsSinceReference()));
}

// Runs fnThen once, right after the first paint of pWidget has reached the
// screen (the paint event is followed by the flush of that paint).
class TFirstPaintWatch final : public QObject {
public:
    TFirstPaintWatch(QObject *pWidget, std::function<void()> fnThen) : QObject(pWidget), m_fnThen(std::move(fnThen))
    {
        pWidget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        if (pEvent->type() == QEvent::Paint && !m_bSeen) {
            m_bSeen = true;
            pWatched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this]() {
                const std::function<void()> fnThen = std::move(m_fnThen);
                deleteLater();
                fnThen();
            });
        }
        return false;
    }

private:
    std::function<void()> m_fnThen;
    bool m_bSeen = false;
};

}  // namespace

TPhoneProcess::TPhoneProcess(TPhoneProcessServices services) : m_Services(std::move(services)) {}

TPhoneProcess::~TPhoneProcess()
{
    Finish();
}

bool TPhoneProcess::Start()
{
    LanguageIndex = 0;
    if (!HandOverToRunningInstance())
        return false;
    // The rendezvous is claimed before anything that may wait on the user
    // (the proxy choice, a start-up box): a later start meanwhile hands
    // over to this phone instead of becoming a second one.
    if (!ClaimRendezvous())
        return false;

    QGuiApplication::setApplicationDisplayName(Msg(TXT_APP_TITLE));
    RaiseProcessPriority();
    InitializeAppInfo();

    TValidateServices controllerServices{m_Services.audioDevices, m_Services.proxyChooser,
                                         m_Services.configurationWindow, m_Services.sAppDataFolder,
                                         m_Services.sSkinReferenceMD5, m_Services.sSettingsPassphrase};
    controllerServices.bCountAudioDevicesLater = static_cast<bool>(m_Services.fnLoadEngine);
    m_pController = std::make_unique<TValidate>(std::move(controllerServices));
    m_pController->Create();
    // A failed start was shown already; nothing more is built on it: no
    // window would be shown, and a skin file that failed its check must
    // never reach the resource loader.
    if (m_pController->IsTerminationRequested())
        return false;

    m_pMainWindow = std::make_unique<TfrmPrincipal>(*m_pController);
    m_pController->AttachView(m_pMainWindow.get());
    if (auto *pApp = dynamic_cast<TQelApplication *>(QCoreApplication::instance()))
        pApp->SetErrorHandler(&TfrmPrincipal::TrataExceptionGeral);
    ConnectSessionEnd();
    ListenForLaterStarts();
    CreateCallKeys();

    if (m_Services.fnLoadEngine) {
        // The window first; the line follows as soon as the engine is there.
        new TFirstPaintWatch(m_pMainWindow.get(), [this]() { LoadEngineAfterFirstPaint(); });
        m_pMainWindow->show();
        return true;
    }
    if (!StartLine())
        return false;
    m_pMainWindow->show();
    return true;
}

bool TPhoneProcess::StartLine()
{
    if (!m_pController->CompleteStartupChecks())
        return false;
    if (!CreateSIPAdapter()) {
        ShowMessageBox(MB_KIND_ERROR, Msg(MSG_0010));
        return false;
    }
    if (!MyAppInfo.bForceAppTerminate)
        m_pController->VerifySIPConf(true);
    if (m_Services.fnLineStarted)
        m_Services.fnLineStarted();
    // A log-off or termination signal while a start-up box was open ran
    // the close sequence already (saved, line down): the process ends.
    if (m_pController->IsTerminationRequested() || !MyAppInfo.bIsRunning)
        return false;

    StartNotifyPoller();
    ClearVoiceMailIndication();
    return true;
}

void TPhoneProcess::LoadEngineAfterFirstPaint()
{
    NoteMilestone("window painted");
    m_Services.fnLoadEngine([this](bool bLoaded) { OnEngineLoaded(bLoaded); });
}

void TPhoneProcess::OnEngineLoaded(bool bLoaded)
{
    NoteMilestone("engine loaded");
    // Closed meanwhile: the close sequence has run, no line to start.
    if (!MyAppInfo.bIsRunning || !m_pController)
        return;
    // A start that failed here ends like one that failed before the window:
    // the message was shown, nothing is saved. Without the engine there is
    // no adapter, whatever the device count would say.
    if (!bLoaded)
        ShowMessageBox(MB_KIND_ERROR, Msg(MSG_0010));
    if (!bLoaded || !StartLine()) {
        QCoreApplication::exit(0);
        return;
    }
    NoteMilestone("line started");
}

void TPhoneProcess::Finish()
{
    m_pInstanceServer.reset();
    m_pTerminationSignals.reset();
    if (m_pController)
        m_pController->AttachStateFollower({});
    m_pCallKeys.reset();  // gives the keys back
    m_pGlobalKeys.reset();
    if (m_pController) {
        m_pController->StopNotifyPoller();
        m_pController->AttachView(nullptr);
        m_pController->AttachAdapter(nullptr);
    }
    m_pMainWindow.reset();
    m_pAdapter.reset();
    m_pUserAgent.reset();
    m_pController.reset();
}

void TPhoneProcess::CreateCallKeys()
{
    try {
        if (!m_Services.fnCreateGlobalKeys)
            return;
        m_pGlobalKeys = m_Services.fnCreateGlobalKeys();
        if (!m_pGlobalKeys)
            return;
        m_pCallKeys = std::make_unique<TCallKeys>(*m_pController, *m_pGlobalKeys, *m_pMainWindow);
        m_pController->AttachStateFollower(
            [pCallKeys = m_pCallKeys.get()](TVaxSIPState_OPT tState) { pCallKeys->FollowState(tState); });
    } catch (...) {
        // the keys work in the phone's window alone
    }
}

void TPhoneProcess::InitializeAppInfo()
{
    MyAppInfo.sCustomBuild.clear();
    MyAppInfo.bIsRunning = true;
    MyAppInfo.bForceAppTerminate = false;
    MyAppInfo.sAppFilePath = m_Services.sAppFilePath;
    MyAppInfo.sUserHomePath = m_Services.sAppDataFolder;
    MyAppInfo.bUsingMainProxy = true;
    MyAppInfo.bAudioControlRunning = false;
    MyAppInfo.nCountSIPMsgNotify = 0;
}

void TPhoneProcess::RaiseProcessPriority()
{
    // Smooth audio matters more than fairness; without the right to raise
    // it the phone runs at the normal priority.
    (void)setpriority(PRIO_PROCESS, 0, -10);
}

void TPhoneProcess::ConnectSessionEnd()
{
    TfrmPrincipal *pWindow = m_pMainWindow.get();
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, pWindow,
                     [pWindow](QSessionManager &manager) {
                         if (!pWindow->ExecQueryEndSession())
                             manager.cancel();
                     });
    m_pTerminationSignals = std::make_unique<TTerminationSignals>();
    QObject::connect(m_pTerminationSignals.get(), &TTerminationSignals::TerminationRequested,
                     pWindow, [pWindow]() { pWindow->ExecQueryEndSession(); });
}

bool TPhoneProcess::HandOverToRunningInstance()
{
    return ::HandOverToRunningInstance(m_Services.sRendezvousName, m_Services.vArguments);
}

bool TPhoneProcess::ClaimRendezvous()
{
    m_pInstanceServer = std::make_unique<TInstanceServer>(nullptr, &TfrmPrincipal::TrataExceptionGeral);
    if (m_pInstanceServer->Listen(m_Services.sRendezvousName))
        return true;
    // Another start claimed it between our look and our claim: that one is
    // the phone. Without the rendezvous at all (no private runtime folder)
    // the phone runs on; later starts then start phones of their own.
    m_pInstanceServer.reset();
    return HandOverToRunningInstance();
}

void TPhoneProcess::ListenForLaterStarts()
{
    if (m_pInstanceServer)
        m_pInstanceServer->SetTarget(MakePhoneCommandTarget(*m_pController, *m_pMainWindow));
}

bool TPhoneProcess::CreateSIPAdapter()
{
    try {
        if (!m_Services.fnCreateUserAgent)
            return false;
        m_pUserAgent = m_Services.fnCreateUserAgent();
        if (!m_pUserAgent)
            return false;
        m_pAdapter = std::make_unique<TVax>(*m_pUserAgent, *m_pController);
        m_pController->AttachAdapter(m_pAdapter.get());
        return true;
    } catch (...) {
        return false;
    }
}

void TPhoneProcess::StartNotifyPoller()
{
    m_pController->StartNotifyPoller();
}

void TPhoneProcess::ClearVoiceMailIndication() {}
