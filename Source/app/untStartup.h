// One phone per user log-on. A start of the program first looks for a
// running phone at the user's rendezvous (a local socket in the user's
// private runtime folder); when one answers, the new process hands its
// command line over and ends. The running phone listens there and
// interprets each forwarded argument (untCommandLine).
//
// Wire form, all numbers 32-bit little-endian: a request number, then for
// WM_COPYDATA the tag, the byte count and the argument text; WM_USER_PLUS_1
// carries nothing. Every request is answered with one number (1 = the
// arguments were taken).
#pragma once

#include "untCommandLine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLocalServer;
class QLocalSocket;
class TValidate;
class TfrmPrincipal;

// How long either side waits for the other before giving up on it.
inline constexpr int RENDEZVOUS_CONNECT_TIMEOUT_MS = 1000;
inline constexpr int RENDEZVOUS_PEER_TIMEOUT_MS = 5000;
// The sender waits this long for the running phone to handle the arguments
// (a dial may show a box that the user has to close first).
inline constexpr int RENDEZVOUS_REPLY_TIMEOUT_MS = 60000;

// The user's rendezvous: "<runtime folder>/VelmoraQelPhone.App-<uid>";
// empty when the user has no private runtime folder.
[[nodiscard]] QString InstanceRendezvousName();

// ---- The new process --------------------------------------------------------

// Connected to a phone of this user at sName? (A socket file nobody listens
// on, left by a crash, is no phone.)
[[nodiscard]] bool FindRunningInstance(QLocalSocket &socket, const QString &sName);
// Sends the argument block; true when the phone answered 1.
bool SendArgumentBlock(QLocalSocket &socket, const QStringList &vArgs);
// True when the phone has what it needs: no arguments, or it took them. Then
// the wake-up request follows, and is waited for.
bool ForwardCommandLine(QLocalSocket &socket, const QStringList &vArgs);
// The start-up's single-instance test: true when this process is to go on
// starting (no phone runs, or it did not take the arguments). A phone that
// took them ends this one silently; without arguments MSG_0002 is shown
// first.
bool HandOverToRunningInstance(const QString &sName, const QStringList &vArgs);

// ---- The running phone ------------------------------------------------------

// Receives requests of later starts and hands each argument to the target.
// A peer of another user, an unknown request, a block with a wrong tag or
// past the size limit is refused (answer 0, connection closed); a peer that
// stalls is dropped after RENDEZVOUS_PEER_TIMEOUT_MS. The phone claims its
// rendezvous before it has a target (its start may wait on the user): the
// blocks taken meanwhile are handed to the target once it is set.
class TInstanceServer final : public QObject {
    Q_OBJECT
public:
    using TErrorHandler = std::function<void(const QString &sMessage)>;

    // fnUnhandledError shows what an error escaping a handler shows (the
    // phone's TrataExceptionGeral). pTarget may come later (SetTarget).
    TInstanceServer(std::unique_ptr<ICommandArgumentTarget> pTarget, TErrorHandler fnUnhandledError,
                    QObject *pParent = nullptr);
    ~TInstanceServer() override;

    // The phone is there: blocks taken before are handled from the event
    // loop, in the order they came.
    void SetTarget(std::unique_ptr<ICommandArgumentTarget> pTarget);

    // Starts listening at sName; a stale socket of a crashed phone is
    // removed first. False when a live phone holds the name or the socket
    // could not be made.
    bool Listen(const QString &sName);
    [[nodiscard]] bool IsListening() const;
    // How long a peer may take for one request (RENDEZVOUS_PEER_TIMEOUT_MS).
    void SetPeerTimeoutMs(int nMs) { m_nPeerTimeoutMs = nMs; }
    [[nodiscard]] int PeerTimeoutMs() const { return m_nPeerTimeoutMs; }

    // WMCopyData: true (answer 1) when the tag is ours; each argument up to
    // the first empty one then went to HandleCommandArgument.
    bool WMCopyData(std::uint32_t dwData, const QByteArray &baText);

private:
    class TConnection;
    void OnNewConnection();
    void ReportInvalidBlock();

    void HandleBlock(const QByteArray &baText);
    void HandlePendingBlocks();

    std::unique_ptr<ICommandArgumentTarget> m_pTarget;
    std::vector<QByteArray> m_vPendingBlocks;  // taken before there was a target
    TErrorHandler m_fnUnhandledError;
    QLocalServer *m_pServer = nullptr;
    int m_nPeerTimeoutMs = RENDEZVOUS_PEER_TIMEOUT_MS;
};

// The phone's side of a forwarded dial: the controller and the main window.
[[nodiscard]] std::unique_ptr<ICommandArgumentTarget> MakePhoneCommandTarget(TValidate &controller,
                                                                             TfrmPrincipal &window);
