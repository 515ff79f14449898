#include "untDesktopShell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QProcess>

bool TDesktopShell::StartProgram(const QString &sProgram, const QString &sArgument)
{
    return QProcess::startDetached(sProgram, {sArgument});
}

bool TDesktopShell::OpenAddress(const QUrl &url)
{
    QCoreApplication *pApp = QCoreApplication::instance();
    if (pApp == nullptr)
        return false;
    // The desktop services belong to the GUI thread; the caller does not wait.
    return QMetaObject::invokeMethod(pApp, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
}
