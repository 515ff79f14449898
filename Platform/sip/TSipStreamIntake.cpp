// How messages that come over a connection (TCP, or TLS) reach the engine.
//
// The engine's stack reads a TLS connection through bctoolbox's
// bctbx_ssl_read() and a TCP one through bctbx_recv(); both are defined
// here, in the program, the way bctbx_recvfrom() is for datagrams
// (TSipIntake.cpp), and the dynamic linker binds the stack's calls to them.
// While connections are guarded, each connection's bytes (decrypted, for
// TLS) are framed and checked (TSipStreamFramer), and the engine reads only
// the keep-alives and the messages that passed, each handed over to the
// intake (with the connection's peer as its source) just before. A stream
// that cannot be framed is reported to the engine as closed, so it drops
// the connection and opens a new one.
//
// The stack's writes (bctbx_ssl_write(), bctbx_send()) note where each
// REGISTER and INVITE goes, as bctbx_sendto() does for datagrams.
//
// The stack runs on the GUI thread only (it is iterated there), so the
// connections' state needs no lock; it is kept per thread all the same.
#include "TSipIntakeShared.h"
#include "TSipSourceBook.h"
#include "TSipStream.h"

#include <bctoolbox/crypto.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace {

std::atomic<bool> g_bStreamsGuarded{false};

// One connection as the engine reads it.
struct TConnection {
    TSipStreamFramer framer;
    QByteArray baForEngine;  // screened bytes the engine has not read yet
    int nSocket = -1;
    ino_t nIdentity = 0;     // which socket nSocket stood for
    bool bEnded = false;     // closed or broken: once its bytes are read
};

// TLS connections by their context, TCP connections by their socket.
thread_local std::unordered_map<const void *, TConnection> t_vTls;
thread_local std::unordered_map<int, TConnection> t_vTcp;
// The socket a TLS call of this thread last read or wrote, and whether a
// TLS call is running (its socket reads are ciphertext, not SIP).
thread_local int t_nTlsSocket = -1;
thread_local int t_nTlsDepth = 0;

ino_t SocketIdentity(int nSocket)
{
    struct stat status {};
    return ::fstat(nSocket, &status) == 0 && S_ISSOCK(status.st_mode) ? status.st_ino : 0;
}

bool IsStreamSocket(int nSocket)
{
    int nType = 0;
    socklen_t nLength = sizeof(nType);
    return ::getsockopt(nSocket, SOL_SOCKET, SO_TYPE, &nType, &nLength) == 0 && nType == SOCK_STREAM;
}

QString PeerOf(int nSocket)
{
    sockaddr_storage address{};
    socklen_t nLength = sizeof(address);
    if (nSocket < 0 || ::getpeername(nSocket, reinterpret_cast<sockaddr *>(&address), &nLength) != 0)
        return {};
    return AddressText(reinterpret_cast<const sockaddr *>(&address));
}

template <typename TFunction>
TFunction RealFunction(const char *pName)
{
    return reinterpret_cast<TFunction>(::dlsym(RTLD_NEXT, pName));
}

// Frames what arrived and queues for the engine what passes, each message
// handed over now: the engine reads the queue before anything else.
void Screen(TConnection &connection, QByteArrayView received)
{
    if (!connection.framer.Append(received))
        return;
    const long long nRefusedBefore = connection.framer.RefusedMessages();
    const QString sPeer = PeerOf(connection.nSocket);
    for (TSipStreamFramer::TUnit &unit : connection.framer.TakeUnits()) {
        if (unit.message && !IsFromWhereTheInviteWent(*unit.message, sPeer)) {
            CountRefusedMessage();
            continue;
        }
        if (unit.message)
            NoteTakenIn(*unit.message, sPeer);
        connection.baForEngine += unit.baBytes;
    }
    for (long long n = nRefusedBefore; n < connection.framer.RefusedMessages(); ++n)
        CountRefusedMessage();
    if (connection.framer.IsBroken())
        connection.bEnded = true;
}

// Hands the engine what is queued, up to nLength bytes; the number of
// bytes, or -1 when nothing is queued.
ssize_t HandQueued(TConnection &connection, void *pBuffer, size_t nLength)
{
    if (connection.baForEngine.isEmpty())
        return -1;
    const size_t nCopied = std::min(nLength, static_cast<size_t>(connection.baForEngine.size()));
    std::memcpy(pBuffer, connection.baForEngine.constData(), nCopied);
    connection.baForEngine.remove(0, static_cast<qsizetype>(nCopied));
    return static_cast<ssize_t>(nCopied);
}

// The connection a read is for; a socket number given to a new socket, or
// a context set up again, starts afresh.
TConnection &ConnectionOf(TConnection &connection, int nSocket)
{
    const ino_t nIdentity = nSocket >= 0 ? SocketIdentity(nSocket) : 0;
    if (nSocket >= 0 && (connection.nSocket != nSocket || connection.nIdentity != nIdentity)) {
        connection = TConnection{};
        connection.nSocket = nSocket;
        connection.nIdentity = nIdentity;
    }
    return connection;
}

// Where a message the engine writes on a connection goes.
void NoteWritten(int nSocket, const void *pBytes, size_t nLength)
{
    const QString sPeer = PeerOf(nSocket);
    if (!sPeer.isEmpty())
        SipSourceBook().NoteSent(QByteArrayView(static_cast<const char *>(pBytes), static_cast<qsizetype>(nLength)),
                                 sPeer);
}

// A TLS call runs: its socket reads and writes are the stack's ciphertext.
struct TTlsCall {
    TTlsCall()
    {
        ++t_nTlsDepth;
        t_nTlsSocket = -1;
    }
    ~TTlsCall() { --t_nTlsDepth; }
    TTlsCall(const TTlsCall &) = delete;
    TTlsCall &operator=(const TTlsCall &) = delete;
};

using TSslRead = int32_t (*)(bctbx_ssl_context_t *, unsigned char *, size_t);
using TSslWrite = int32_t (*)(bctbx_ssl_context_t *, const unsigned char *, size_t);
using TSslHandshake = int32_t (*)(bctbx_ssl_context_t *);
using TRecv = ssize_t (*)(int, void *, size_t, int);
using TSend = ssize_t (*)(int, const void *, size_t, int);

// Reads from the TLS layer until it has nothing more now; false when the
// connection ended (nResult: what the layer said).
bool ReadTls(bctbx_ssl_context_t *pContext, TConnection &connection, int32_t &nResult)
{
    static const auto pRead = RealFunction<TSslRead>("bctbx_ssl_read");
    thread_local std::array<unsigned char, 16384> buffer;
    for (;;) {
        TTlsCall call;
        nResult = pRead(pContext, buffer.data(), buffer.size());
        if (t_nTlsSocket >= 0)
            (void)ConnectionOf(connection, t_nTlsSocket);
        if (nResult <= 0)
            return nResult == BCTBX_ERROR_NET_WANT_READ;
        Screen(connection, QByteArrayView(reinterpret_cast<const char *>(buffer.data()), nResult));
        if (connection.bEnded)
            return false;
    }
}

}  // namespace

void GuardStreams(bool bOn)
{
    g_bStreamsGuarded.store(bOn, std::memory_order_relaxed);
    t_vTls.clear();
    t_vTcp.clear();
}

extern "C" int32_t bctbx_ssl_read(bctbx_ssl_context_t *pContext, unsigned char *pBuffer, size_t nLength)
{
    static const auto pRead = RealFunction<TSslRead>("bctbx_ssl_read");
    if (!g_bStreamsGuarded.load(std::memory_order_relaxed)) {
        TTlsCall call;
        return pRead(pContext, pBuffer, nLength);
    }
    TConnection &connection = t_vTls[pContext];
    int32_t nResult = BCTBX_ERROR_NET_WANT_READ;
    const bool bOpen = !connection.bEnded && ReadTls(pContext, connection, nResult);
    const ssize_t nHanded = HandQueued(connection, pBuffer, nLength);
    if (nHanded >= 0)
        return static_cast<int32_t>(nHanded);
    if (!bOpen) {
        const bool bBroken = connection.bEnded;
        t_vTls.erase(pContext);
        // A stream that cannot be framed is closed by its peer, as far as
        // the engine can tell.
        return bBroken ? BCTBX_ERROR_SSL_PEER_CLOSE_NOTIFY : nResult;
    }
    return BCTBX_ERROR_NET_WANT_READ;
}

// A message with its SDP given the public media address goes in place of
// the engine's when it fits one TLS record with room to spare: the layer
// then writes it whole or not at all (a retry after "would block" writes the
// same message again), so the engine is told it wrote its own in full; a
// write that ended part-way all the same reports the connection reset, never
// leaves half a message on it. Over plain TCP a write may end part-way, and
// the message leaves as the engine made it.
extern "C" int32_t bctbx_ssl_write(bctbx_ssl_context_t *pContext, const unsigned char *pBuffer, size_t nLength)
{
    static const auto pWrite = RealFunction<TSslWrite>("bctbx_ssl_write");
    constexpr qsizetype kWholeRecordBytes = 4096;
    const bool bGuarded = g_bStreamsGuarded.load(std::memory_order_relaxed);
    QByteArray baPublic = bGuarded ? WithPublicMedia(QByteArrayView(reinterpret_cast<const char *>(pBuffer),
                                                                     static_cast<qsizetype>(nLength)))
                                   : QByteArray();
    if (baPublic.size() > kWholeRecordBytes)
        baPublic.clear();
    const auto *pBytes = baPublic.isEmpty() ? pBuffer : reinterpret_cast<const unsigned char *>(baPublic.constData());
    const size_t nBytes = baPublic.isEmpty() ? nLength : static_cast<size_t>(baPublic.size());
    TTlsCall call;
    const int32_t nResult = pWrite(pContext, pBytes, nBytes);
    if (nResult > 0 && bGuarded)
        NoteWritten(t_nTlsSocket, pBytes, static_cast<size_t>(nResult));
    if (nResult > 0 && !baPublic.isEmpty())
        return static_cast<size_t>(nResult) == nBytes ? static_cast<int32_t>(nLength) : BCTBX_ERROR_NET_CONN_RESET;
    return nResult;
}

extern "C" int32_t bctbx_ssl_handshake(bctbx_ssl_context_t *pContext)
{
    static const auto pHandshake = RealFunction<TSslHandshake>("bctbx_ssl_handshake");
    TTlsCall call;
    const int32_t nResult = pHandshake(pContext);
    if (g_bStreamsGuarded.load(std::memory_order_relaxed) && t_nTlsSocket >= 0)
        (void)ConnectionOf(t_vTls[pContext], t_nTlsSocket);
    return nResult;
}

extern "C" ssize_t bctbx_recv(int nSocket, void *pBuffer, size_t nLength, int nFlags)
{
    static const auto pRecv = RealFunction<TRecv>("bctbx_recv");
    if (t_nTlsDepth > 0) {
        t_nTlsSocket = nSocket;
        return pRecv(nSocket, pBuffer, nLength, nFlags);
    }
    if (!g_bStreamsGuarded.load(std::memory_order_relaxed) || (nFlags & MSG_PEEK) != 0 || !IsStreamSocket(nSocket))
        return pRecv(nSocket, pBuffer, nLength, nFlags);
    TConnection &connection = ConnectionOf(t_vTcp[nSocket], nSocket);
    thread_local std::array<char, 16384> buffer;
    ssize_t nReceived = 0;
    while (!connection.bEnded && (nReceived = pRecv(nSocket, buffer.data(), buffer.size(), nFlags)) > 0)
        Screen(connection, QByteArrayView(buffer.data(), nReceived));
    const int nError = errno;
    const ssize_t nHanded = HandQueued(connection, pBuffer, nLength);
    if (nHanded >= 0)
        return nHanded;
    if (connection.bEnded || nReceived == 0) {
        t_vTcp.erase(nSocket);
        return 0;  // closed, or broken: the engine drops the connection
    }
    errno = nError;
    return nReceived;
}

extern "C" ssize_t bctbx_send(int nSocket, const void *pBuffer, size_t nLength, int nFlags)
{
    static const auto pSend = RealFunction<TSend>("bctbx_send");
    if (t_nTlsDepth > 0) {
        t_nTlsSocket = nSocket;
        return pSend(nSocket, pBuffer, nLength, nFlags);
    }
    const ssize_t nSent = pSend(nSocket, pBuffer, nLength, nFlags);
    if (nSent > 0 && g_bStreamsGuarded.load(std::memory_order_relaxed) && IsStreamSocket(nSocket))
        NoteWritten(nSocket, pBuffer, static_cast<size_t>(nSent));
    return nSent;
}
