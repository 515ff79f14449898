#include "untNotify.h"

#include <QDebug>

#include "untUtil.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>

#include <chrono>
#include <exception>

namespace {

const QString kFromPattern = QStringLiteral("From: \"Qel\" <sip:");
const QString kCommandPattern = QStringLiteral("QelCmnd:");
const QString kDestPattern = QStringLiteral("QelDest:");
const QString kVariablePattern = QStringLiteral("QelVar");

struct TCommandName {
    const char *pName;
    TNotifyCommand_OPT tCommand;
};
constexpr std::array<TCommandName, 3> kCommands = {{
    {"QelPhoneDial", NOTIFY_CMD_DIAL},
    {"QelPhoneHangup", NOTIFY_CMD_HANGUP},
    {"QelPhoneLog", NOTIFY_CMD_LOG},
}};

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString Field(const QStringList &vFields, qsizetype nIndex)
{
    return nIndex < vFields.size() ? vFields[nIndex].trimmed() : QString();
}

constexpr std::int32_t Next(std::int32_t nIndex)
{
    return (nIndex + 1) % SIP_MSG_NOTIFY_FIFO_SIZE;
}

constexpr std::int32_t Previous(std::int32_t nIndex)
{
    return (nIndex + SIP_MSG_NOTIFY_FIFO_SIZE - 1) % SIP_MSG_NOTIFY_FIFO_SIZE;
}

}  // namespace

// ---- The wire format --------------------------------------------------------

QStringList NotifyLineFields(const QString &sLine)
{
    QStringList vFields;
    const qsizetype nSize = sLine.size();
    qsizetype nPos = 0;
    for (;;) {
        qsizetype nStart = nPos;
        while (nStart < nSize && IsBlank(sLine[nStart]))
            ++nStart;
        QString sField;
        if (nStart < nSize && sLine[nStart] == QLatin1Char('"')) {
            // A quoted text: colons inside it stay; "" is one quote.
            qsizetype n = nStart + 1;
            for (; n < nSize; ++n) {
                if (sLine[n] != QLatin1Char('"')) {
                    sField += sLine[n];
                } else if (n + 1 < nSize && sLine[n + 1] == QLatin1Char('"')) {
                    sField += QLatin1Char('"');
                    ++n;
                } else {
                    ++n;
                    break;
                }
            }
            nPos = n;
        }
        qsizetype nColon = sLine.indexOf(QLatin1Char(':'), nPos);
        if (nColon < 0)
            nColon = nSize;
        sField += sLine.mid(nPos, nColon - nPos);
        vFields << sField;
        if (nColon >= nSize)
            return vFields;
        nPos = nColon + 1;
    }
}

TNotifyRequest ReadNotifyRequest(const QString &sMsg, const QString &sAuthLogin)
{
    static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\n|\r"));
    static const QRegularExpression kTaggedTo(QStringLiteral("^(to|t)[ \t]*:.*;[ \t]*tag[ \t]*="),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString sToPattern = QStringLiteral("To: <sip:") + sAuthLogin + QLatin1Char('@');
    TNotifyRequest request;
    QString sVariables;
    int nVariables = 0;
    bool bAnyVariableComplete = false;
    bool bInHeaders = true;
    for (const QString &sLine : sMsg.split(kLineBreak)) {
        bInHeaders = bInHeaders && !sLine.isEmpty();
        if (bInHeaders && !request.bInDialog && kTaggedTo.match(sLine).hasMatch())
            request.bInDialog = true;
        if (!request.bFrom && sLine.contains(kFromPattern, Qt::CaseInsensitive))
            request.bFrom = true;
        if (!request.bTo && sLine.contains(sToPattern, Qt::CaseInsensitive))
            request.bTo = true;
        if (!request.bCommand && sLine.contains(kCommandPattern, Qt::CaseInsensitive)) {
            request.bCommand = true;
            request.sCommand = Field(NotifyLineFields(sLine), 1);
        }
        if (!request.bDest && sLine.contains(kDestPattern, Qt::CaseInsensitive)) {
            request.bDest = true;
            request.sDest = Field(NotifyLineFields(sLine), 1);
        }
        if (nVariables < NOTIFY_MAX_VARIABLES && sLine.contains(kVariablePattern, Qt::CaseInsensitive)) {
            ++nVariables;
            const QStringList vFields = NotifyLineFields(sLine);
            bAnyVariableComplete = bAnyVariableComplete || vFields.size() > 2;
            sVariables += QLatin1Char('#') + Field(vFields, 1) + QLatin1Char('#') + Field(vFields, 2);
        }
    }
    if (request.bDest && bAnyVariableComplete)
        request.sVariables = sVariables;
    return request;
}

TNotifyCommand_OPT NotifyCommandOf(const QString &sCommand)
{
    for (const TCommandName &command : kCommands)
        if (sCommand.compare(QLatin1String(command.pName), Qt::CaseInsensitive) == 0)
            return command.tCommand;
    return NOTIFY_CMD_NONE;
}

QString NotifyLogText(const TNotifyRequest &request)
{
    return request.sCommand + QStringLiteral(" Command Received with Success... (Nothing To Do With This)\r\n")
           + QStringLiteral("QelDest: ") + request.sDest + QStringLiteral("\r\nQelVar: ") + request.sVariables;
}

// ---- Workers ----------------------------------------------------------------

TNotifyWorkers::TNotifyWorkers(TNotifyGuiSteps steps) : m_Steps(std::move(steps)) {}

TNotifyWorkers::~TNotifyWorkers()
{
    Stop();
}

void TNotifyWorkers::StartDialWorker(const TNotifyWorkerData &data)
{
    StartWorker(m_Steps.fnExecuteNotifyDial, data);
}

void TNotifyWorkers::StartHangUpWorker(const TNotifyWorkerData &data)
{
    StartWorker(m_Steps.fnExecuteNotifyHangUp, data);
}

void TNotifyWorkers::StartWorker(std::function<void(const TNotifyWorkerData &)> fnStep,
                                 const TNotifyWorkerData &data)
{
    JoinFinishedWorkers();
    auto bDone = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, fnStep = std::move(fnStep), data, bDone] {
        LowerThreadPriority();
        if (!m_bStopping.load()) {
            // The whole command, as one step on the GUI thread; the worker
            // waits for it and ends.
            QMetaObject::invokeMethod(
                &m_GuiContext,
                [this, &fnStep, &data] {
                    try {
                        if (!m_bStopping.load() && fnStep)
                            fnStep(data);
                    } catch (...) {
                    }
                },
                Qt::BlockingQueuedConnection);
        }
        bDone->store(true);
    });
    std::lock_guard<std::mutex> lock(m_WorkersLock);
    m_vWorkers.push_back(TWorker{std::move(thread), bDone});
}

void TNotifyWorkers::PostTrayNote(TTrayMessages_OPT tType, const QString &sText, int nSeconds)
{
    QMetaObject::invokeMethod(
        &m_GuiContext,
        [this, tType, sText, nSeconds] {
            try {
                if (!m_bStopping.load() && m_Steps.fnShowTrayIconMessage)
                    m_Steps.fnShowTrayIconMessage(tType, sText, nSeconds);
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

void TNotifyWorkers::JoinFinishedWorkers()
{
    std::lock_guard<std::mutex> lock(m_WorkersLock);
    for (auto it = m_vWorkers.begin(); it != m_vWorkers.end();) {
        if (it->bDone->load()) {
            it->thread.join();
            it = m_vWorkers.erase(it);
        } else {
            ++it;
        }
    }
}

void TNotifyWorkers::Stop()
{
    m_bStopping.store(true);
    std::vector<TWorker> vWorkers;
    {
        std::lock_guard<std::mutex> lock(m_WorkersLock);
        vWorkers.swap(m_vWorkers);
    }
    for (TWorker &worker : vWorkers) {
        // A worker may be waiting for its step: run the queued steps here
        // (they see the stop and do nothing) until it has let go.
        while (!worker.bDone->load()) {
            QCoreApplication::sendPostedEvents(&m_GuiContext, QEvent::MetaCall);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.thread.join();
    }
}

// ---- The ring and its poller ------------------------------------------------

TSIPMsgNotify::TSIPMsgNotify(std::unique_ptr<INotifyExecutor> pExecutor, TProxyAddressCache &proxyAddresses)
    : m_pExecutor(std::move(pExecutor)), m_ProxyAddresses(proxyAddresses)
{
}

TSIPMsgNotify::~TSIPMsgNotify()
{
    Stop();
}

void TSIPMsgNotify::Open()
{
    std::lock_guard<std::mutex> lock(NotifyFifoLock);
    MySIPMsgNotifyFifo = TSIPMsgNotifyFifo{};
    m_bOpen = true;
    m_bStopPoller = false;
}

bool TSIPMsgNotify::Start()
{
    try {
        if (m_Poller.joinable())
            return true;
        Open();
        m_Poller = std::thread([this] { TExecGetSIPMsgNOTIFYThread(); });
        return true;
    } catch (...) {
        return false;
    }
}

void TSIPMsgNotify::Stop()
{
    {
        std::lock_guard<std::mutex> lock(NotifyFifoLock);
        m_bStopPoller = true;
        m_bOpen = false;
    }
    m_Wake.notify_all();
    if (m_Poller.joinable())
        m_Poller.join();
    if (m_pExecutor)
        m_pExecutor->Stop();
}

void TSIPMsgNotify::PushSIPMsgNotify(const QString &sMsg, const QString &sSourceAddress,
                                     const TNotifyAccount &account)
{
    try {
        {
            std::lock_guard<std::mutex> lock(m_AccountLock);
            m_Account = account;
        }
        {
            std::lock_guard<std::mutex> lock(NotifyFifoLock);
            TSIPMsgNotifyFifo &fifo = MySIPMsgNotifyFifo;
            if (!m_bOpen || Next(fifo.nWP) == fifo.nRP)
                return;  // not started yet, closed, or full
            TSIPDataInfo &slot = fifo.vFifo[static_cast<std::size_t>(fifo.nWP)];
            slot.sMsg = sMsg;
            slot.sSourceAddress = sSourceAddress;
            if (fifo.bRunning) {
                slot.nSeq = fifo.vFifo[static_cast<std::size_t>(Previous(fifo.nWP))].nSeq + 1;
            } else {
                slot.nSeq += 1;
                fifo.bRunning = true;
            }
            fifo.nWP = Next(fifo.nWP);
        }
        m_Wake.notify_one();
    } catch (...) {
    }
}

TNotifyAccount TSIPMsgNotify::Account() const
{
    std::lock_guard<std::mutex> lock(m_AccountLock);
    return m_Account;
}

TSIPMsgNotifyFifo TSIPMsgNotify::Fifo() const
{
    std::lock_guard<std::mutex> lock(NotifyFifoLock);
    return MySIPMsgNotifyFifo;
}

void TSIPMsgNotify::TExecGetSIPMsgNOTIFYThread()
{
    LowerThreadPriority();
    try {
        for (;;) {
            {
                // Sleeps until a text arrives or the phone stops.
                std::unique_lock<std::mutex> lock(NotifyFifoLock);
                while (!m_bStopPoller && MySIPMsgNotifyFifo.nRP == MySIPMsgNotifyFifo.nWP) {
                    m_Wake.wait(lock);
                    ++m_nWakeUps;
                }
                if (m_bStopPoller)
                    return;
            }
            RunPass();
        }
    } catch (...) {
    }
}

bool TSIPMsgNotify::RunPass()
{
    const TNotifyAccount account = Account();
    const TProxyTargets vProxyTargets = m_ProxyAddresses.Targets(account.sProxy);

    std::lock_guard<std::mutex> lock(NotifyFifoLock);
    TSIPMsgNotifyFifo &fifo = MySIPMsgNotifyFifo;
    if (!m_bOpen || fifo.nRP == fifo.nWP)
        return false;
    try {
        if (!IsRepeat(fifo.nRP))
            Handle(fifo.vFifo[static_cast<std::size_t>(fifo.nRP)], account, vProxyTargets);
    } catch (...) {
    }
    fifo.nRP = Next(fifo.nRP);
    return true;
}

bool TSIPMsgNotify::IsRepeat(std::int32_t nIndex) const
{
    const TSIPDataInfo &current = MySIPMsgNotifyFifo.vFifo[static_cast<std::size_t>(nIndex)];
    for (std::int32_t i = 0; i < SIP_MSG_NOTIFY_FIFO_SIZE; ++i) {
        const TSIPDataInfo &other = MySIPMsgNotifyFifo.vFifo[static_cast<std::size_t>(i)];
        if (i != nIndex && !other.sMsg.isEmpty() && other.nSeq <= current.nSeq && other.sMsg == current.sMsg)
            return true;
    }
    return false;
}

void TSIPMsgNotify::Handle(const TSIPDataInfo &slot, const TNotifyAccount &account,
                           const TProxyTargets &vProxyTargets)
{
    const TNotifyRequest request = ReadNotifyRequest(slot.sMsg, account.sAuthLogin);
    if (!request.IsComplete())
        return;
    // Anyone who reaches the SIP port can write From and To lines: only
    // requests relayed by the proxy in use are carried out.
    if (!SourceIsProxy(slot.sSourceAddress, account.sRegistrar, vProxyTargets)) {
        qWarning().noquote() << "remote control: NOTIFY command ignored: it came from"
                             << (slot.sSourceAddress.isEmpty() ? QStringLiteral("an unknown address") : slot.sSourceAddress)
                             << "and not from the proxy" << account.sProxy;
        return;
    }
    const TNotifyCommand_OPT tCommand = NotifyCommandOf(request.sCommand);
    if (tCommand == NOTIFY_CMD_LOG)
        m_pExecutor->PostTrayNote(MSG_TRAYINFO, NotifyLogText(request), 5);
    else if (tCommand == NOTIFY_CMD_DIAL || tCommand == NOTIFY_CMD_HANGUP)
        StartWorker(tCommand, request);
}

void TSIPMsgNotify::StartWorker(TNotifyCommand_OPT tCommand, const TNotifyRequest &request)
{
    const TNotifyWorkerData data{request.sCommand, request.sDest, request.sVariables};
    const bool bDial = tCommand == NOTIFY_CMD_DIAL;
    const QString sProcess = bDial ? QStringLiteral("ExecutaDiscagem") : QStringLiteral("ExecutaDesligamento");
    QString sError;
    try {
        if (bDial)
            m_pExecutor->StartDialWorker(data);
        else
            m_pExecutor->StartHangUpWorker(data);
        return;
    } catch (const std::exception &e) {
        sError = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    m_pExecutor->PostTrayNote(MSG_TRAYERROR,
                              QStringLiteral("Error: ") + sError + QStringLiteral(" during ") + sProcess
                                  + QStringLiteral(" Process."),
                              5);
}
