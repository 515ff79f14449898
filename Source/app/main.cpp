#include "TEngineDataFiles.h"
#include "TLinphoneDeviceCounter.h"
#include "TLinphoneUserAgent.h"
#include "TPhoneProcess.h"
#include "TQelApplication.h"
#include "QelBuildInfo.h"
#include "untChooseFromList.h"
#include "untConfig.h"
#include "untConfiguration.h"
#include "untDesktopShell.h"
#include "untMessageBox.h"
#include "untStartup.h"
#include "untUtil.h"

#include <QCoreApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QelPhone"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QEL_VERSION));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("qelphone"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qelphone.svg")));

    TQtMessagePresenter presenter;
    SetMessagePresenter(&presenter);
    TDesktopShell desktopShell;
    SetIntegratorShell(&desktopShell);
    TLinphoneDeviceCounter audioDevices;
    TChooseFromListDialog proxyChooser;
    TfrmConfiguration configurationWindow;

    {
        TPhoneProcess process(TPhoneProcessServices{
            audioDevices, proxyChooser, configurationWindow,
            QCoreApplication::applicationDirPath() + QLatin1Char('/'), AppDataFolder(),
            QStringLiteral(QEL_SKIN_MD5), SettingsPassphrase(),
            []() -> std::unique_ptr<ISIPUserAgent> {
                // Without its grammars the engine aborts later, at the first
                // chat message: refuse to start with the SIP library message.
                if (const QStringList vMissing = MissingEngineDataFiles(); !vMissing.isEmpty()) {
                    qWarning("SIP engine data files missing in %s: %s", kEngineGrammarFolder,
                             qPrintable(vMissing.join(QStringLiteral(", "))));
                    return nullptr;
                }
                return std::make_unique<TLinphoneUserAgent>(AppUserDataFolder() + QStringLiteral("Engine/"));
            },
            QCoreApplication::arguments().mid(1), InstanceRendezvousName()});
        if (process.Start())
            QCoreApplication::exec();
        process.Finish();
    }
    SetIntegratorShell(nullptr);
    SetMessagePresenter(nullptr);
    return 0;
}
