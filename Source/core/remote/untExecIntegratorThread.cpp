#include "untExecIntegratorThread.h"

#include "untMessage.h"
#include "untTranslate.h"
#include "untUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

class TBuiltInIntegratorShell final : public IIntegratorShell {
public:
    bool StartProgram(const QString &sProgram, const QString &sArgument) override
    {
        return QProcess::startDetached(sProgram, {sArgument});
    }
    bool OpenAddress(const QUrl &url) override
    {
        return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    }
};

TBuiltInIntegratorShell g_BuiltInShell;
std::atomic<IIntegratorShell *> g_pShell{nullptr};

}  // namespace

IIntegratorShell *SetIntegratorShell(IIntegratorShell *pShell)
{
    return g_pShell.exchange(pShell);
}

IIntegratorShell &IntegratorShell()
{
    IIntegratorShell *pShell = g_pShell.load();
    return pShell != nullptr ? *pShell : g_BuiltInShell;
}

QString IntegratorText(const QString &sText, const QString &sSeparator1, const QString &sSeparator2)
{
    QString sResult = sText;
    sResult.replace(QLatin1Char('#'), sSeparator1, Qt::CaseInsensitive);
    sResult.replace(QLatin1Char(':'), sSeparator2, Qt::CaseInsensitive);
    return sResult;
}

QUrl IntegratorAddress(const QString &sTarget, const QString &sText)
{
    return QUrl(sTarget + QString::fromLatin1(QUrl::toPercentEncoding(sText)));
}

TExecIntegratorThread::TExecIntegratorThread(int nMethodParam, const QString &sTargetParam,
                                             const QString &sTextParam)
    : sThreadMsgLog(Msg(MSG_3002)), nMethod(nMethodParam), sTarget(sTargetParam), sText(sTextParam)
{
}

bool TExecIntegratorThread::Execute()
{
    try {
        switch (nMethod) {
        case INTEGRATOR_TXT:
            return WriteTextFile();
        case INTEGRATOR_EXE:
            // The caller's text is one argument; whether the program starts
            // is not looked at. A text that begins with "-" would be read
            // as an option by most programs: the caller chose it, so no
            // program is started for it (the call goes on).
            if (sText.startsWith(QLatin1Char('-'))) {
                qWarning("integrator: a caller text that begins with '-' is not passed to the program");
                return true;
            }
            (void)IntegratorShell().StartProgram(sTarget, sText);
            return true;
        case INTEGRATOR_URL:
            (void)IntegratorShell().OpenAddress(IntegratorAddress(sTarget, sText));
            return true;
        default:
            return true;
        }
    } catch (...) {
        return false;
    }
}

bool TExecIntegratorThread::WriteTextFile() const
{
    const QFileInfo target(sTarget);
    if (sTarget.isEmpty() || !QDir().mkpath(target.absolutePath()))
        return false;
    // Created or overwritten in place: a program that keeps the file open,
    // or watches it, sees every call's record in the same file. In a shared
    // folder another user could put a link or a file of theirs in its
    // place, to have the caller's text written wherever they choose: a link
    // as the last part of the name is not followed, and a file that belongs
    // to someone else (or is no plain file) is not written.
    const QByteArray baPath = QFile::encodeName(target.absoluteFilePath());
    const int nFile = ::open(baPath.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (nFile < 0) {
        qWarning("integrator: %s cannot be written (%s)", baPath.constData(), std::strerror(errno));
        return false;
    }
    struct stat status {};
    const bool bOurs = ::fstat(nFile, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
    if (!bOurs) {
        qWarning("integrator: %s is not a file of this user's; the caller's text is not written there",
                 baPath.constData());
        ::close(nFile);
        return false;
    }
    const QByteArray baText = (sText + QStringLiteral("\r\n")).toUtf8();
    bool bWritten = ::ftruncate(nFile, 0) == 0;
    for (qsizetype nDone = 0; bWritten && nDone < baText.size();) {
        const ssize_t nWrote = ::write(nFile, baText.constData() + nDone, static_cast<size_t>(baText.size() - nDone));
        bWritten = nWrote > 0 || (nWrote < 0 && errno == EINTR);
        nDone += std::max<ssize_t>(nWrote, 0);
    }
    return ::close(nFile) == 0 && bWritten;
}

void TExecIntegratorThread::ShowFailure() const
{
    QCoreApplication *pApp = QCoreApplication::instance();
    if (pApp == nullptr)
        return;
    const QString sMessage = sThreadMsgLog;
    QMetaObject::invokeMethod(
        pApp,
        [sMessage] {
            try {
                ShowMessageBox(MB_KIND_ERROR, sMessage);
            } catch (...) {
            }
        },
        Qt::BlockingQueuedConnection);
}

void TExecIntegratorThread::Start(const TExecIntegratorThread &thread)
{
    std::thread([work = thread]() mutable {
        LowerThreadPriority();
        if (!work.Execute())
            work.ShowFailure();
    }).detach();
}
