#include "untWSThread.h"

#include "untMessage.h"
#include "untTranslate.h"
#include "untVariables.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace {

constexpr std::array<const char *, 2> kActionNames = {"WS_ACTION_LOGIN", "WS_ACTION_ERROR"};
constexpr std::array<const char *, 4> kErrorTypeNames = {"WS_ERROR_NONE", "WS_ERROR_SIP", "WS_ERROR_SQL",
                                                         "WS_ERROR_EXCEPTION"};

// The report threads still running, so the end of the phone can stop them.
std::mutex g_RunningLock;
std::set<TExecWSThread *> g_vRunning;

}  // namespace

QString WSActionName(TWSAction_OPT tAction)
{
    return tAction < kActionNames.size() ? QString::fromLatin1(kActionNames[tAction]) : QString();
}

QString WSErrorTypeName(TWSErrorType_OPT tErrorType)
{
    return tErrorType < kErrorTypeNames.size() ? QString::fromLatin1(kErrorTypeNames[tErrorType])
                                               : QString();
}

QString CleanSQLMessage(const QString &sMessage)
{
    QString sClean = sMessage;
    sClean.replace(QLatin1Char('\t'), QLatin1Char(' '));
    while (sClean.contains(QLatin1String("  ")))
        sClean.replace(QLatin1String("  "), QLatin1String(" "));
    return sClean;
}

QString EncodeWSMessage(const QString &sMessage)
{
    QByteArray baBytes;
    baBytes.reserve(sMessage.size());
    for (QChar c : sMessage)
        baBytes.append(static_cast<char>(c.unicode() & 0xFF));
    return QString::fromLatin1(baBytes.toBase64());
}

QString ManagementServiceURL()
{
    return qEnvironmentVariable(MANAGEMENT_URL_VARIABLE).trimmed();
}

TExecWSThread::TExecWSThread()
{
    const std::lock_guard<std::mutex> lock(g_RunningLock);
    g_vRunning.insert(this);
}

TExecWSThread::~TExecWSThread()
{
    const std::lock_guard<std::mutex> lock(g_RunningLock);
    g_vRunning.erase(this);
}

QUrl TExecWSThread::RequestURL() const
{
    QUrl url(sThreadBaseURL.trimmed(), QUrl::StrictMode);
    const QString sScheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (sScheme != QLatin1String("http") && sScheme != QLatin1String("https")))
        return {};
    QString sPath = url.path();
    while (sPath.endsWith(QLatin1Char('/')))
        sPath.chop(1);
    url.setPath(sPath + QLatin1Char('/') + sThreadResource + QLatin1Char('/') + sThreadResourceSuffix);

    const std::array<std::pair<const char *, const QString *>, 7> vParams = {{
        {"product", &sThreadParamProduct},
        {"customer", &sThreadParamCustomerCod},
        {"hid_mb", &sThreadParamHardwareInfo},
        {"user", &sThreadParamAgentCod},
        {"action", &sThreadParamAction},
        {"error", &sThreadParamErrorType},
        {"message", &sThreadParamMessage},
    }};
    QByteArray baQuery;
    for (const auto &[pName, pValue] : vParams) {
        if (!baQuery.isEmpty())
            baQuery += '&';
        baQuery += pName;
        baQuery += '=';
        baQuery += QUrl::toPercentEncoding(*pValue);
    }
    url.setQuery(QString::fromLatin1(baQuery), QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

bool TExecWSThread::StartReport(TExecWSThread *pThread)
{
    if (pThread == nullptr)
        return false;
    connect(pThread, &QThread::finished, pThread, &QObject::deleteLater);
    pThread->start(QThread::LowestPriority);
    // A thread the system would not create is neither running nor finished.
    if (!pThread->isRunning() && !pThread->isFinished()) {
        delete pThread;
        return false;
    }
    return true;
}

void TExecWSThread::StopRunningReports()
{
    std::set<TExecWSThread *> vRunning;
    {
        const std::lock_guard<std::mutex> lock(g_RunningLock);
        vRunning = g_vRunning;
    }
    // The objects are freed by the GUI thread's event loop only, and this
    // runs on it, so none goes away while we wait. A stopped report ends
    // within moments; one held inside a system call is not waited for: the
    // close must not wait on the network.
    for (TExecWSThread *pThread : vRunning) {
        pThread->requestInterruption();
        pThread->quit();
    }
    const QDeadlineTimer grace(WS_STOP_GRACE_MS);
    for (TExecWSThread *pThread : vRunning)
        pThread->wait(grace);
}

void TExecWSThread::run()
{
    try {
        if (SendRequest() || isInterruptionRequested())
            return;
        ShowFailure();
    } catch (...) {
        // a report never takes the phone down
    }
}

bool TExecWSThread::SendRequest()
{
    const QUrl url = RequestURL();
    if (!url.isValid() || isInterruptionRequested())
        return false;
    // Stopped while it waits, a report leaves its manager behind rather
    // than wait for the manager's own network thread to wind down.
    auto pManager = std::make_unique<QNetworkAccessManager>();
    QNetworkAccessManager &manager = *pManager;
    QNetworkRequest request(url);
    request.setTransferTimeout(WS_TIMEOUT_MS);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("QelPhone/") + QCoreApplication::applicationVersion());
    std::unique_ptr<QNetworkReply> pReply(manager.get(request));
    if (!pReply->isFinished()) {
        QEventLoop loop;
        connect(pReply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!isInterruptionRequested())
            loop.exec();
    }
    if (!pReply->isFinished() || isInterruptionRequested()) {  // the phone is ending
        pReply->abort();
        (void)pReply.release();
        (void)pManager.release();  // goes with the process
        return false;
    }
    (void)pReply->readAll();
    // Any answer of the server counts, whatever its status or body.
    return pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

void TExecWSThread::ShowFailure()
{
    sThreadMsgLog = Msg(MSG_0016);
    QCoreApplication *pApp = QCoreApplication::instance();
    if (pApp == nullptr)
        return;
    // The box belongs to the GUI thread; this thread ends without waiting
    // for it, so the end of the phone can never wait on a box.
    const QString sText = sThreadMsgLog;
    QMetaObject::invokeMethod(
        pApp,
        [sText] {
            try {
                ShowMessageBox(MB_KIND_ERROR, sText);
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

void PrepareWSReport(TExecWSThread &thread, const QString &sBaseURL, TWSAction_OPT tAction,
                     TWSErrorType_OPT tErrorType, const QString &sMessage)
{
    QString sText = sMessage;
    if (tErrorType == WS_ERROR_SQL) {
        try {
            sText = CleanSQLMessage(sMessage);
        } catch (...) {
            sText = sMessage;
        }
    }
    thread.sThreadMsgLog.clear();
    thread.sThreadBaseURL = sBaseURL;
    thread.sThreadResource = QStringLiteral("api");
    thread.sThreadResourceSuffix = QStringLiteral("notify");
    thread.sThreadParamProduct = QStringLiteral("qel_phone");
    thread.sThreadParamCustomerCod = MyUserInfo.sUserInfoMail;
    thread.sThreadParamHardwareInfo = MyMachineInfo.sMainBoard_SerialNumber;
    thread.sThreadParamAgentCod = MyUserInfo.sUserInfoName;
    thread.sThreadParamAction = WSActionName(tAction);
    thread.sThreadParamErrorType = WSErrorTypeName(tErrorType);
    thread.sThreadParamMessage = EncodeWSMessage(sText);
}
