#include "TSipIntake.h"

#include "TNetworkWatch.h"
#include "TSdpPublicAddress.h"
#include "TSipIntakeShared.h"
#include "TSipMessage.h"
#include "TSipOptionsAnswer.h"
#include "TSipSourceBook.h"
#include "TSipWire.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Iterations per wake-up: a burst is taken in by several wake-ups, so
// timers and windows get their turn in between.
constexpr int kMaxIterationsPerWake = 200;
// Room for a burst while the GUI thread is busy elsewhere (the kernel caps
// it at net.core.rmem_max).
constexpr int kReceiveBufferBytes = 1 << 20;

std::atomic<int> g_nGuardedSocket{-1};
// The SIP port: a socket the engine opens on it anew is screened even
// before the intake has found and watches it.
std::atomic<int> g_nGuardedPort{0};
std::atomic<long long> g_nRefused{0};
std::atomic<long long> g_nAnswered{0};
// The intake of the running engine: it hands on what it read of each message.
std::atomic<TSipIntake *> g_pIntake{nullptr};

int BoundPort(int nSocket)
{
    sockaddr_storage address{};
    socklen_t nLength = sizeof(address);
    if (::getsockname(nSocket, reinterpret_cast<sockaddr *>(&address), &nLength) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    return -1;
}

bool IsUdpSocket(int nSocket)
{
    int nType = 0;
    socklen_t nLength = sizeof(nType);
    return ::getsockopt(nSocket, SOL_SOCKET, SO_TYPE, &nType, &nLength) == 0 && nType == SOCK_DGRAM;
}

// The process's UDP socket bound to nPort: the engine opened it and does
// not hand it out.
int FindUdpSocket(int nPort)
{
    DIR *pDir = ::opendir("/proc/self/fd");
    if (pDir == nullptr)
        return -1;
    int nFound = -1;
    while (const dirent *pEntry = ::readdir(pDir)) {
        char *pEnd = nullptr;
        const long nFd = std::strtol(pEntry->d_name, &pEnd, 10);
        if (pEnd == pEntry->d_name || *pEnd != '\0' || nFd == ::dirfd(pDir))
            continue;
        if (IsUdpSocket(static_cast<int>(nFd)) && BoundPort(static_cast<int>(nFd)) == nPort) {
            nFound = static_cast<int>(nFd);
            break;
        }
    }
    ::closedir(pDir);
    return nFound;
}

QByteArray SourceIp(const sockaddr *pSource)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (pSource->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(pSource)->sin_addr, text, sizeof(text));
    else if (pSource->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(pSource)->sin6_addr, text, sizeof(text));
    return QByteArray(text);
}

int SourcePort(const sockaddr *pSource)
{
    if (pSource->sa_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(pSource)->sin_port);
    if (pSource->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(pSource)->sin6_port);
    return 0;
}



// What becomes of one datagram that arrived on the SIP socket: refused,
// answered here (OPTIONS), or for the engine, framed (bytes), with what the
// intake read of it (message; none for a keep-alive).
struct TScreened {
    bool bToEngine = false;
    QByteArray baBytes;
    std::optional<TSipMessage> message;
};

// An OPTIONS is answered here, within its sender's share of answers.
void AnswerOptions(int nSocket, const TSipMessage &request, const sockaddr *pSource, socklen_t nSourceLength)
{
    const QByteArray baSourceIp = SourceIp(pSource);
    const int nSourcePort = SourcePort(pSource);
    const auto answer = AnswerToOptions(request.baBytes, baSourceIp, nSourcePort);
    // Screening runs on the engine's thread only.
    static TOptionsAnswerShares shares;
    const QByteArray baSource = baSourceIp + ':' + QByteArray::number(nSourcePort);
    const bool bRegistrar = QString::fromLatin1(baSource) == SipSourceBook().RegistrarAddress();
    if (!answer || answer->isEmpty() || !shares.Allow(baSource, bRegistrar, MonotonicMs())) {
        g_nRefused.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ::sendto(nSocket, answer->constData(), static_cast<size_t>(answer->size()), MSG_DONTWAIT, pSource,
             nSourceLength);
    g_nAnswered.fetch_add(1, std::memory_order_relaxed);
}

// An answer to one of the phone's INVITEs comes from where that INVITE went:
// any other is a stranger's, who would have the engine take a call as
// answered or ended, or send its ACK and BYE wherever the forged answer says.
bool IsFromWhereTheInviteWent(const TSipMessage &message, const sockaddr *pSource)
{
    return IsFromWhereTheInviteWent(message, AddressText(pSource));
}

TScreened Screen(int nSocket, QByteArrayView datagram, const sockaddr *pSource, socklen_t nSourceLength)
{
    TSipReading reading = ReadSipDatagram(datagram);
    if (reading.eVerdict != TDatagramVerdict::Accept) {
        g_nRefused.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    if (!reading.message)
        return {true, QByteArray("\r\n\r\n"), std::nullopt};  // a keep-alive
    if (reading.message->IsRequest("OPTIONS")) {
        AnswerOptions(nSocket, *reading.message, pSource, nSourceLength);
        return {};
    }
    if (!IsFromWhereTheInviteWent(*reading.message, pSource)) {
        g_nRefused.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    QByteArray baBytes = reading.message->baBytes;
    return {true, std::move(baBytes), std::move(reading.message)};
}

// The datagram the drain has just peeked at and passed: the engine's read
// that follows takes that same datagram from the head of the socket, and
// keeps the peek's reading instead of screening it again. Engine thread only.
struct TPeekedDatagram {
    int nSocket = -1;
    QByteArrayView bytes;
    sockaddr_storage source{};
    socklen_t nSourceLength = 0;
    TScreened screened;
};
TPeekedDatagram g_Peeked;

// The peek's reading (once) when the datagram read is the one the drain passed.
std::optional<TScreened> PassedByPeek(int nSocket, QByteArrayView datagram, const sockaddr_storage &source,
                                      socklen_t nSourceLength)
{
    TPeekedDatagram peeked = std::exchange(g_Peeked, TPeekedDatagram{});
    if (peeked.nSocket == nSocket && peeked.bytes == datagram && peeked.nSourceLength == nSourceLength
        && std::memcmp(&peeked.source, &source, nSourceLength) == 0)
        return std::move(peeked.screened);
    return std::nullopt;
}


// The guarded SIP socket, or another UDP socket the engine has since
// bound to the SIP port (the intake attaches to it at its next look).
bool IsGuarded(int nSocket)
{
    if (nSocket == g_nGuardedSocket.load(std::memory_order_relaxed))
        return true;
    const int nPort = g_nGuardedPort.load(std::memory_order_relaxed);
    return nPort > 0 && BoundPort(nSocket) == nPort && IsUdpSocket(nSocket);
}

// Which socket a descriptor stands for: a descriptor number may be closed
// and given to a new socket.
ino_t SocketIdentity(int nSocket)
{
    struct stat status {};
    return ::fstat(nSocket, &status) == 0 && S_ISSOCK(status.st_mode) ? status.st_ino : 0;
}

}  // namespace

QString AddressText(const sockaddr *pAddress)
{
    return QString::fromLatin1(SourceIp(pAddress)) + QLatin1Char(':') + QString::number(SourcePort(pAddress));
}

bool IsFromWhereTheInviteWent(const TSipMessage &message, const QString &sSource)
{
    if (message.IsRequest() || message.baCSeqMethod != "INVITE")
        return true;
    const QString sDestination = SipSourceBook().InviteDestination(message.baCallId);
    return sDestination.isEmpty() || sDestination == sSource;
}

void NoteTakenIn(const TSipMessage &message, const QString &sSource)
{
    if (const TSipIntake *pIntake = g_pIntake.load(std::memory_order_relaxed))
        pIntake->HandOver(message, sSource);
}

void CountRefusedMessage()
{
    g_nRefused.fetch_add(1, std::memory_order_relaxed);
}

// The engine's stack reads every SIP datagram through this function; see
// the header. Other sockets (and peeks, which only look at the source
// address) go straight to the system.
extern "C" ssize_t bctbx_recvfrom(int nSocket, void *pBuffer, size_t nLength, int nFlags,
                                  struct sockaddr *pAddress, socklen_t *pAddressLength)
{
    if ((nFlags & MSG_PEEK) != 0 || !IsGuarded(nSocket))
        return ::recvfrom(nSocket, pBuffer, nLength, nFlags, pAddress, pAddressLength);
    thread_local std::array<char, 65536> datagram;
    sockaddr_storage source{};
    socklen_t nSourceLength = sizeof(source);
    const ssize_t nReceived = ::recvfrom(nSocket, datagram.data(), datagram.size(), nFlags,
                                         reinterpret_cast<sockaddr *>(&source), &nSourceLength);
    if (nReceived < 0)
        return nReceived;
    if (pAddress != nullptr && pAddressLength != nullptr) {
        std::memcpy(pAddress, &source, std::min<size_t>(*pAddressLength, nSourceLength));
        *pAddressLength = nSourceLength;
    }
    const QByteArrayView received(datagram.data(), nReceived);
    const auto *pSource = reinterpret_cast<const sockaddr *>(&source);
    std::optional<TScreened> screened = PassedByPeek(nSocket, received, source, nSourceLength);
    if (!screened)
        screened = Screen(nSocket, received, pSource, nSourceLength);
    // The engine reads exactly the bytes screened, or an empty keep-alive
    // in place of a datagram that is not for it.
    const QByteArrayView view = screened->bToEngine ? QByteArrayView(screened->baBytes) : QByteArrayView("\r\n\r\n");
    if (screened->message)
        NoteTakenIn(*screened->message, AddressText(pSource));
    const size_t nCopied = std::min(nLength, static_cast<size_t>(view.size()));
    std::memcpy(pBuffer, view.data(), nCopied);
    return static_cast<ssize_t>(nCopied);
}

namespace {

// Error records the engine still has to write about the last refused keep-alive.
thread_local int t_nRefusalRecords = 0;

// The media's public address: set on the GUI thread, read by whichever
// thread sends.
std::mutex g_PublicMediaLock;
QString g_sPublicMedia;

}  // namespace

QByteArray WithPublicMedia(QByteArrayView message)
{
    if (!message.contains(QByteArrayView("\r\n\r\nv=0")))
        return {};
    QString sPublic;
    {
        std::lock_guard guard(g_PublicMediaLock);
        sPublic = g_sPublicMedia;
    }
    return WithPublicMediaAddress(message, sPublic, &TNetworkWatch::IsOwnAddress);
}

// The engine sends every SIP datagram through this function (bound like
// bctbx_recvfrom above). On the guarded socket, where a REGISTER goes is the
// transport address the line is registered through.
//
// The engine's keep-alive (an empty CRLF CRLF) goes every few seconds to
// every peer it ever heard from: any sender of a single request (a scanner,
// an OPTIONS ping, a NOTIFY) gets one for as long as the phone runs, and the
// engine keeps a connection record for each. Only the registrar's flow needs
// one. A keep-alive to anyone else is not sent and is reported as refused,
// which makes the engine close its record of that peer (it opens a new one
// if that peer writes again).
extern "C" ssize_t bctbx_sendto(int nSocket, const void *pMessage, size_t nLength, int nFlags,
                                const struct sockaddr *pAddress, socklen_t nAddressLength)
{
    if (nSocket == g_nGuardedSocket.load(std::memory_order_relaxed) && pAddress != nullptr) {
        const QByteArrayView datagram(static_cast<const char *>(pMessage), static_cast<qsizetype>(nLength));
        const QString sDestination = AddressText(pAddress);
        if (datagram == QByteArrayView("\r\n\r\n") && sDestination != SipSourceBook().RegistrarAddress()) {
            SipSourceBook().NoteSent(datagram, sDestination);
            t_nRefusalRecords = 2;  // "could not send UDP packet", "could not send ... keep alive"
            errno = ECONNREFUSED;
            return -1;
        }
        const QByteArray baPublic = WithPublicMedia(datagram);
        SipSourceBook().NoteSent(baPublic.isEmpty() ? datagram : QByteArrayView(baPublic), sDestination);
        if (!baPublic.isEmpty()) {
            // The engine counts what it handed over as sent.
            const ssize_t nSent = ::sendto(nSocket, baPublic.constData(), static_cast<size_t>(baPublic.size()), nFlags,
                                           pAddress, nAddressLength);
            return nSent < 0 ? nSent : static_cast<ssize_t>(nLength);
        }
    }
    return ::sendto(nSocket, pMessage, nLength, nFlags, pAddress, nAddressLength);
}

TSipIntake::TSipIntake(std::function<void()> fnIterate, TMessageSink fnMessage, QObject *pParent)
    : QObject(pParent), m_fnIterate(std::move(fnIterate)), m_fnMessage(std::move(fnMessage))
{
}

void TSipIntake::HandOver(const TSipMessage &message, const QString &sSource) const
{
    if (m_fnMessage)
        m_fnMessage(message, sSource);
}

TSipIntake::~TSipIntake()
{
    Detach();
}

bool TSipIntake::IsKeepAliveRefusalRecord()
{
    if (t_nRefusalRecords <= 0)
        return false;
    --t_nRefusalRecords;
    return true;
}

long long TSipIntake::RefusedDatagrams()
{
    return g_nRefused.load(std::memory_order_relaxed);
}

long long TSipIntake::AnsweredOptions()
{
    return g_nAnswered.load(std::memory_order_relaxed);
}

bool TSipIntake::Attach(int nPort)
{
    Detach();
    if (nPort <= 0 || nPort > 65535)
        return false;
    m_nPort = nPort;
    g_nGuardedPort.store(nPort, std::memory_order_relaxed);
    g_pIntake.store(this, std::memory_order_relaxed);
    return Watch();
}

bool TSipIntake::AttachStreams()
{
    Detach();
    SipSourceBook().Clear();
    g_pIntake.store(this, std::memory_order_relaxed);
    GuardStreams(true);
    m_bStreams = true;
    return true;
}

bool TSipIntake::Watch()
{
    if (m_bStreams)
        return true;
    if (m_nPort <= 0)
        return false;
    if (m_nSocket >= 0 && SocketIdentity(m_nSocket) == m_nIdentity)
        return true;
    StopWatching();
    const int nSocket = FindUdpSocket(m_nPort);
    const ino_t nIdentity = nSocket >= 0 ? SocketIdentity(nSocket) : 0;
    if (nIdentity == 0)
        return false;
    const int nBufferBytes = kReceiveBufferBytes;
    ::setsockopt(nSocket, SOL_SOCKET, SO_RCVBUF, &nBufferBytes, sizeof(nBufferBytes));
    m_nSocket = nSocket;
    SipSourceBook().Clear();
    m_nIdentity = nIdentity;
    g_nGuardedSocket.store(nSocket, std::memory_order_relaxed);
    m_pNotifier = new QSocketNotifier(nSocket, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &TSipIntake::Drain);
    return true;
}

void TSipIntake::StopWatching()
{
    if (m_pNotifier != nullptr) {
        m_pNotifier->setEnabled(false);
        m_pNotifier->deleteLater();  // may run inside the notifier's own signal
        m_pNotifier = nullptr;
    }
    if (m_nSocket >= 0)
        g_nGuardedSocket.compare_exchange_strong(m_nSocket, -1, std::memory_order_relaxed);
    m_nSocket = -1;
    m_nIdentity = 0;
}

void TSipIntake::Detach()
{
    StopWatching();
    if (std::exchange(m_bStreams, false))
        GuardStreams(false);
    if (m_nPort > 0)
        g_nGuardedPort.compare_exchange_strong(m_nPort, 0, std::memory_order_relaxed);
    TSipIntake *pThis = this;
    g_pIntake.compare_exchange_strong(pThis, nullptr, std::memory_order_relaxed);
    m_nPort = 0;
}

void TSipIntake::Drain()
{
    // An event handler run by an iteration may process events: the socket
    // waits for the outer round instead of iterating the engine within it.
    if (m_bDraining) {
        if (m_pNotifier != nullptr)
            m_pNotifier->setEnabled(false);
        return;
    }
    m_bDraining = true;
    for (int n = 0; n < kMaxIterationsPerWake && m_nSocket >= 0; ++n) {
        sockaddr_storage source{};
        socklen_t nSourceLength = sizeof(source);
        const ssize_t nBytes = ::recvfrom(m_nSocket, m_Datagram.data(), m_Datagram.size(), MSG_PEEK | MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr *>(&source), &nSourceLength);
        if (nBytes < 0)
            break;
        const QByteArrayView datagram(m_Datagram.data(), nBytes);
        TScreened screened = Screen(m_nSocket, datagram, reinterpret_cast<const sockaddr *>(&source), nSourceLength);
        if (!screened.bToEngine) {
            ::recv(m_nSocket, nullptr, 0, MSG_DONTWAIT);  // a zero-length read drops the datagram
        } else {
            g_Peeked = {m_nSocket, datagram, source, nSourceLength, std::move(screened)};
            m_fnIterate();  // the engine reads it
            g_Peeked = {};
        }
    }
    m_bDraining = false;
    if (m_pNotifier != nullptr)
        m_pNotifier->setEnabled(true);
}

void TSipIntake::SetPublicMediaAddress(const QString &sPublic)
{
    std::lock_guard guard(g_PublicMediaLock);
    g_sPublicMedia = sPublic;
}
