// Remote control by SIP NOTIFY: the telephony server makes the phone dial,
// hang up or show a note by sending it a NOTIFY request. The adapter hands
// every received request to the ring MySIPMsgNotifyFifo; the poller
// TExecGetSIPMsgNOTIFYThread takes the texts out in order, skips repeated
// copies, checks sender and addressee, reads the command and starts one
// short worker per dial or hang-up, whose work runs as one synchronised
// step on the GUI thread.
#pragma once

#include "untSourceCheck.h"
#include "untVariables.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

inline constexpr int SIP_MSG_NOTIFY_FIFO_SIZE = 500;
inline constexpr int NOTIFY_MAX_VARIABLES = 100;

struct TSIPDataInfo {
    QString sMsg;             // the whole request; empty in a slot never used
    std::int32_t nSeq = 0;    // arrival number, 1 for the first text ever stored
    QString sSourceAddress;   // where the request came from ("ip:port")
};

struct TSIPMsgNotifyFifo {
    bool bRunning = false;
    std::array<TSIPDataInfo, SIP_MSG_NOTIFY_FIFO_SIZE> vFifo{};
    std::int32_t nWP = 0;  // the slot the next text goes into
    std::int32_t nRP = 0;  // the next slot to process
};

// ---- The wire format --------------------------------------------------------

// One request as read by the wire format.
struct TNotifyRequest {
    bool bFrom = false;     // From: "Qel" <sip:
    bool bTo = false;       // To: <sip:LOGIN@
    bool bCommand = false;  // QelCmnd:
    bool bDest = false;     // QelDest:
    bool bInDialog = false; // a To header with a tag: a request within a dialog (a call's far end)
    QString sCommand;
    QString sDest;
    QString sVariables;     // "#name#value..." or empty
    // Commands come only outside any dialog: inside one, the far end of a
    // call writes the request, and a record-routing proxy relays it.
    [[nodiscard]] bool IsComplete() const { return bFrom && bTo && bCommand && !bInDialog; }
};

// A line cut into fields at every ":"; a field that begins with a double
// quote runs to its closing quote (colons inside it stay).
[[nodiscard]] QStringList NotifyLineFields(const QString &sLine);
// Reads a request addressed to the account whose login is sAuthLogin.
[[nodiscard]] TNotifyRequest ReadNotifyRequest(const QString &sMsg, const QString &sAuthLogin);

enum TNotifyCommand_OPT : std::uint8_t { NOTIFY_CMD_NONE, NOTIFY_CMD_DIAL, NOTIFY_CMD_HANGUP, NOTIFY_CMD_LOG };
[[nodiscard]] TNotifyCommand_OPT NotifyCommandOf(const QString &sCommand);
// The tray note of the log command.
[[nodiscard]] QString NotifyLogText(const TNotifyRequest &request);

// ---- Workers ----------------------------------------------------------------

// The fields of a dial worker (TExecExecutaDiscagemBySIPMsgNOTIFYThread) and
// of a hang-up worker (TExecExecutaDesligamentoBySIPMsgNOTIFYThread).
struct TNotifyWorkerData {
    QString sCommand;
    QString sDest;
    QString sVariables;
};

// Where the poller hands the commands it accepted.
class INotifyExecutor {
public:
    virtual ~INotifyExecutor() = default;
    // Each starts one worker; throws when the worker cannot be started.
    virtual void StartDialWorker(const TNotifyWorkerData &data) = 0;
    virtual void StartHangUpWorker(const TNotifyWorkerData &data) = 0;
    // Hands a tray note to the GUI thread without waiting for it.
    virtual void PostTrayNote(TTrayMessages_OPT tType, const QString &sText, int nSeconds) = 0;
    // Ends the workers that still run (GUI thread).
    virtual void Stop() {}
};

// What the workers and tray notes run on the GUI thread.
struct TNotifyGuiSteps {
    std::function<void(const TNotifyWorkerData &)> fnExecuteNotifyDial;
    std::function<void(const TNotifyWorkerData &)> fnExecuteNotifyHangUp;
    std::function<void(TTrayMessages_OPT, const QString &, int)> fnShowTrayIconMessage;
};

// The phone's executor: one lowest-priority thread per command, whose whole
// work is one synchronised call of its step on the GUI thread. Made, used
// for Stop and destroyed on the GUI thread.
class TNotifyWorkers final : public INotifyExecutor {
public:
    explicit TNotifyWorkers(TNotifyGuiSteps steps);
    ~TNotifyWorkers() override;
    TNotifyWorkers(const TNotifyWorkers &) = delete;
    TNotifyWorkers &operator=(const TNotifyWorkers &) = delete;

    void StartDialWorker(const TNotifyWorkerData &data) override;
    void StartHangUpWorker(const TNotifyWorkerData &data) override;
    void PostTrayNote(TTrayMessages_OPT tType, const QString &sText, int nSeconds) override;
    // Workers waiting for the GUI thread are let go without running their
    // step; afterwards every worker has ended.
    void Stop() override;

private:
    struct TWorker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> bDone;
    };
    void StartWorker(std::function<void(const TNotifyWorkerData &)> fnStep, const TNotifyWorkerData &data);
    void JoinFinishedWorkers();

    TNotifyGuiSteps m_Steps;
    std::atomic<bool> m_bStopping{false};
    std::mutex m_WorkersLock;
    std::vector<TWorker> m_vWorkers;
    QObject m_GuiContext;  // last: destroyed first, dropping steps not yet run
};

// ---- The ring and its poller ------------------------------------------------

// The account a command must be addressed to and the proxy it must come
// through, as they stood when the last request arrived.
struct TNotifyAccount {
    QString sAuthLogin;
    QString sProxy;
    QString sRegistrar;  // "ip:port" the line is registered through
};

class TSIPMsgNotify {
public:
    TSIPMsgNotify(std::unique_ptr<INotifyExecutor> pExecutor, TProxyAddressCache &proxyAddresses);
    ~TSIPMsgNotify();
    TSIPMsgNotify(const TSIPMsgNotify &) = delete;
    TSIPMsgNotify &operator=(const TSIPMsgNotify &) = delete;

    // Empties the ring and starts taking texts.
    void Open();
    // Open, then start the poller at the lowest priority.
    bool Start();
    // Ends the poller (joined) and the workers; later texts are dropped.
    void Stop();

    // Appends one received request; a full or closed ring drops it.
    void PushSIPMsgNotify(const QString &sMsg, const QString &sSourceAddress, const TNotifyAccount &account);

    // One pass of the poller on the calling thread: handles the next text.
    // False when the ring was empty or closed.
    bool RunPass();

    [[nodiscard]] TSIPMsgNotifyFifo Fifo() const;
    // How often the poller woke up to look at the ring.
    [[nodiscard]] int WakeUps() const { return m_nWakeUps.load(); }
    [[nodiscard]] bool IsPolling() const { return m_Poller.joinable(); }

private:
    void TExecGetSIPMsgNOTIFYThread();
    [[nodiscard]] bool IsRepeat(std::int32_t nIndex) const;
    void Handle(const TSIPDataInfo &slot, const TNotifyAccount &account, const TProxyTargets &vProxyTargets);
    void StartWorker(TNotifyCommand_OPT tCommand, const TNotifyRequest &request);
    [[nodiscard]] TNotifyAccount Account() const;

    std::unique_ptr<INotifyExecutor> m_pExecutor;
    TProxyAddressCache &m_ProxyAddresses;

    mutable std::mutex NotifyFifoLock;
    TSIPMsgNotifyFifo MySIPMsgNotifyFifo;  // guarded by NotifyFifoLock
    bool m_bOpen = false;                  // guarded by NotifyFifoLock
    bool m_bStopPoller = false;            // guarded by NotifyFifoLock
    std::condition_variable m_Wake;

    mutable std::mutex m_AccountLock;
    TNotifyAccount m_Account;  // guarded by m_AccountLock

    std::atomic<int> m_nWakeUps{0};
    std::thread m_Poller;
};
