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

#include <QGuiApplication>
#include <QSessionManager>

#include <sys/resource.h>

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

    QGuiApplication::setApplicationDisplayName(Msg(TXT_APP_TITLE));
    RaiseProcessPriority();
    InitializeAppInfo();

    m_pController = std::make_unique<TValidate>(TValidateServices{
        m_Services.audioDevices, m_Services.proxyChooser, m_Services.configurationWindow,
        m_Services.sAppDataFolder, m_Services.sSkinReferenceMD5, m_Services.sSettingsPassphrase});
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

    if (!CreateSIPAdapter()) {
        ShowMessageBox(MB_KIND_ERROR, Msg(MSG_0010));
        return false;
    }
    if (!MyAppInfo.bForceAppTerminate)
        m_pController->VerifySIPConf(true);
    // A log-off or termination signal while a start-up box was open ran
    // the close sequence already (saved, line down): the process ends.
    if (m_pController->IsTerminationRequested() || !MyAppInfo.bIsRunning)
        return false;

    StartNotifyPoller();
    ClearVoiceMailIndication();
    m_pMainWindow->show();
    return true;
}

void TPhoneProcess::Finish()
{
    m_pInstanceServer.reset();
    m_pTerminationSignals.reset();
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

void TPhoneProcess::ListenForLaterStarts()
{
    // Without the rendezvous (no private runtime folder, or a further
    // instance) the phone runs on; later starts then start phones of their own.
    m_pInstanceServer = std::make_unique<TInstanceServer>(
        MakePhoneCommandTarget(*m_pController, *m_pMainWindow), &TfrmPrincipal::TrataExceptionGeral);
    (void)m_pInstanceServer->Listen(m_Services.sRendezvousName);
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
