/*
 * Starts the phone and owns, as locals of main, the parts that live as long as the process. A
 * settings-tool call is answered first with a plain QCoreApplication and ends there. Otherwise the
 * message presenter and desktop shell are registered globally, and TPhoneProcess receives the
 * engine loader, the dialogs and callbacks that reach the engine only when called. Start decides
 * whether the event loop runs; Finish follows in both cases.
 */
#include "TDesktopGlobalKeys.h"
#include "TEngineDataFiles.h"
#include "TPhoneProcess.h"
#include "TCaretRest.h"
#include "TQelApplication.h"
#include "TSipEngineLoader.h"
#include "QelBuildInfo.h"
#include "untChooseFromList.h"
#include "untConfig.h"
#include "untConfiguration.h"
#include "untDesktopShell.h"
#include "untMessageBox.h"
#include "untSettingsTool.h"
#include "untStartup.h"
#include "untUtil.h"

#include <QCoreApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // The administrator's settings tool needs no screen and never reaches
    // a running phone.
    if (argc > 1 && IsSettingsToolCall({QString::fromLocal8Bit(argv[1])})) {
        // Qt allows one application object at a time, so this one lives in its own block and the
        // return keeps TQelApplication from being built. Only the first argument selects the tool;
        // it then gets all of them.
        QCoreApplication tool(argc, argv);
        return RunSettingsTool(QCoreApplication::arguments().mid(1));
    }
    TQelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QelPhone"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QEL_VERSION));
    // Closing the last window must not end exec(), since the phone goes on running without one.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("qelphone"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qelphone.svg")));

    TCaretRest caretRest;
    TQtMessagePresenter presenter;
    SetMessagePresenter(&presenter);
    TDesktopShell desktopShell;
    SetIntegratorShell(&desktopShell);
    // The engine is a module of its own, loaded once the window is painted.
    TSipEngineLoader sipEngine(QCoreApplication::applicationDirPath() + QStringLiteral("/Lib/")
                               + QLatin1String(kSipEngineModuleFile));
    TChooseFromListDialog proxyChooser;
    TConfigurationOnDemand configurationWindow;

    {
        // The inner block destroys the process before the hooks below are cleared and while
        // sipEngine and app, which its callbacks capture by reference, still exist.
        TPhoneProcess process(TPhoneProcessServices{
            sipEngine, proxyChooser, configurationWindow,
            QCoreApplication::applicationDirPath() + QLatin1Char('/'), AppDataFolder(),
            QStringLiteral(QEL_SKIN_MD5), SettingsPassphrase(),
            [&sipEngine]() -> std::unique_ptr<ISIPUserAgent> {
                // Without its grammars the engine aborts later, at the first
                // chat message: refuse to start with the SIP library message.
                if (const QStringList vMissing = MissingEngineDataFiles(); !vMissing.isEmpty()) {
                    qWarning("SIP engine data files missing in %s: %s", kEngineGrammarFolder,
                             qPrintable(vMissing.join(QStringLiteral(", "))));
                    return nullptr;
                }
                ISipEngine *pEngine = sipEngine.Engine();
                if (pEngine == nullptr) {
                    qWarning("SIP engine not loaded: %s", qPrintable(sipEngine.ErrorString()));
                    return nullptr;
                }
                return pEngine->CreateUserAgent(AppUserDataFolder() + QStringLiteral("Engine/"));
            },
            QCoreApplication::arguments().mid(1), InstanceRendezvousName(),
            [&sipEngine, &app](std::function<void(bool)> fnLoaded) {
                sipEngine.LoadInBackground(&app, std::move(fnLoaded));
            },
            [&sipEngine]() {
                if (ISipEngine *pEngine = sipEngine.Engine())
                    pEngine->ReleaseDeviceCount();
            },
            &CreateDesktopGlobalKeys});
        if (process.Start())
            QCoreApplication::exec();
        process.Finish();
    }
    // Both hooks point at locals, so they are cleared before the end of main destroys those.
    SetIntegratorShell(nullptr);
    SetMessagePresenter(nullptr);
    return 0;
}
