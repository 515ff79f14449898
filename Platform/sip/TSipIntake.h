// How SIP datagrams reach the engine.
//
// Speed: the engine reads one datagram from its SIP socket per iteration,
// and it is iterated from a timer (every 5 to 100 ms). Left at that, a burst
// overflows the socket's buffer and a trickle of junk delays real calls by
// seconds. The intake watches the socket and, as soon as it is readable,
// looks at each datagram that has arrived: junk is dropped, an OPTIONS is
// answered here (TSipOptionsAnswer), anything else is taken in by one
// iteration of the engine, until nothing is left.
//
// Safety: the engine's stack receives each datagram through bctoolbox's
// bctbx_recvfrom(), which this module defines in the program itself (the
// dynamic linker then binds the stack's calls to it). On the guarded SIP
// socket every received datagram is checked (TSipDatagramCheck) before the
// stack parses it; one that fails (or an OPTIONS, answered there) is handed
// over as an empty keep-alive instead, which the stack reads and ignores. No path into the parser
// bypasses the check, whichever iteration happens to read the datagram. A
// datagram the drain has peeked at and passed is not checked a second time
// when the engine reads it.
//
// The guard follows the SIP port, not a descriptor number: a socket the
// engine opens anew on the port is screened at once, and Watch (run at
// every iteration) moves the watch to it.
//
// One reading: the check frames the datagram (TSipMessage) and the engine is
// handed exactly the framed message. What the intake read of it, and the
// datagram's real source, go to the message sink just before the engine
// reads it, so every decision the phone makes about a message is taken
// from the bytes the engine acts on. bctbx_sendto() (defined here the same
// way) notes where each REGISTER and INVITE goes (TSipSourceBook).
//
// Keep-alives: the stack's keep-alive goes to every peer it has heard from;
// bctbx_sendto() lets it through to the registrar only (see there).
#pragma once

#include <QObject>

#include <array>
#include <functional>

class QSocketNotifier;
struct TSipMessage;

class TSipIntake final : public QObject {
    Q_OBJECT
public:
    // A message the engine is about to read, as the intake read it, and
    // where its datagram came from ("ip:port").
    using TMessageSink = std::function<void(const TSipMessage &message, const QString &sSource)>;

    // fnIterate runs the engine once (it reads at most one datagram).
    explicit TSipIntake(std::function<void()> fnIterate, TMessageSink fnMessage = {}, QObject *pParent = nullptr);
    ~TSipIntake() override;

    // Guards the SIP port nPort, finds the engine's UDP socket on it and
    // watches it. False when no such socket exists: the line must not run.
    bool Attach(int nPort);
    // Guards the line's connections instead (TCP, or TLS): the phone
    // listens on no port then, and every message the engine reads from a
    // connection it opened is framed and checked (TSipStreamFramer) and
    // handed over as from the connection's peer.
    bool AttachStreams();
    // Checks that the watched socket is still the engine's socket on the
    // port, and moves to the new one when the engine has replaced it.
    // False while the port has no socket to watch.
    bool Watch();
    // Before the engine closes its sockets.
    void Detach();
    [[nodiscard]] bool IsAttached() const { return m_nSocket >= 0 || m_bStreams; }
    // The engine's SIP socket, -1 when not attached.
    [[nodiscard]] int Socket() const { return m_nSocket; }

    // Since the process started: datagrams refused by the check, and
    // OPTIONS requests answered without the engine.
    [[nodiscard]] static long long RefusedDatagrams();
    [[nodiscard]] static long long AnsweredOptions();
    // True for the engine's error records about a keep-alive that was
    // refused here on purpose (keep-alives go to the registrar only).
    [[nodiscard]] static bool IsKeepAliveRefusalRecord();

    // The router's public address (learned by a STUN query) for the SDP the
    // engine sends over UDP without ICE, in place of this machine's own
    // (TSdpPublicAddress.h); empty: the SDP as the engine makes it.
    static void SetPublicMediaAddress(const QString &sPublic);

    // Hands a message the engine is about to read to the sink.
    void HandOver(const TSipMessage &message, const QString &sSource) const;

private:
    void Drain();
    void StopWatching();

    std::function<void()> m_fnIterate;
    TMessageSink m_fnMessage;
    int m_nPort = 0;
    int m_nSocket = -1;
    unsigned long m_nIdentity = 0;  // the socket's inode: which socket m_nSocket stands for
    QSocketNotifier *m_pNotifier = nullptr;
    bool m_bDraining = false;
    bool m_bStreams = false;  // guarding connections, not a UDP port
    std::array<char, 65536> m_Datagram{};  // the one being looked at
};
