/*
 * Listens on a netlink socket for address, route and link changes, and looks up local addresses on
 * request. Start() binds the socket and gives it to a notifier; the notifier calls Read(), which
 * throws the messages away and restarts the quiet timer, whose timeout is Changed() itself. The
 * two address queries are static: they use none of that state and work without Start(). Both get
 * their text from AddressText(), so the result of one can be handed to the other.
 */
#include "TNetworkWatch.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace {

// Changes come in bursts (an address goes, its routes go, a new one comes):
// the line looks once they have settled.
constexpr int kQuietMs = 300;

// The peer's address out of "ip:port", "[v6]:port" or a bare address, as
// a socket address with a port of no use (nothing is sent to it).
bool PeerAddress(const QString &sPeer, sockaddr_storage &address, socklen_t &nLength)
{
    QString sHost = sPeer.trimmed();
    // A single colon separates host and port; two or more without a bracket are a bare IPv6
    // address and must stay whole. So "[::1]:5060" becomes "::1", and "::1" is kept as it is.
    if (sHost.startsWith(QLatin1Char('[')))
        sHost = sHost.mid(1).section(QLatin1Char(']'), 0, 0);
    else if (sHost.count(QLatin1Char(':')) == 1)
        sHost = sHost.section(QLatin1Char(':'), 0, 0);
    const QByteArray baHost = sHost.toLatin1();
    auto *pV4 = reinterpret_cast<sockaddr_in *>(&address);
    auto *pV6 = reinterpret_cast<sockaddr_in6 *>(&address);
    // inet_pton() reads numeric addresses only: a host name fails here and below, and no name
    // look-up can block the caller.
    if (::inet_pton(AF_INET, baHost.constData(), &pV4->sin_addr) == 1) {
        pV4->sin_family = AF_INET;
        pV4->sin_port = htons(9);
        nLength = sizeof(sockaddr_in);
        return true;
    }
    if (::inet_pton(AF_INET6, baHost.constData(), &pV6->sin6_addr) == 1) {
        pV6->sin6_family = AF_INET6;
        pV6->sin6_port = htons(9);
        nLength = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

QString AddressText(const sockaddr *pAddress)
{
    // Whatever is not AF_INET is read as IPv6, so callers must pass one of these two families.
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void *pBytes = pAddress->sa_family == AF_INET
                             ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(pAddress)->sin_addr)
                             : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(pAddress)->sin6_addr);
    return ::inet_ntop(pAddress->sa_family, pBytes, text.data(), text.size()) != nullptr
               ? QString::fromLatin1(text.data())
               : QString();
}

}  // namespace

TNetworkWatch::TNetworkWatch(QObject *pParent) : QObject(pParent)
{
    m_Quiet.setSingleShot(true);
    m_Quiet.setInterval(kQuietMs);
    connect(&m_Quiet, &QTimer::timeout, this, &TNetworkWatch::Changed);
}

TNetworkWatch::~TNetworkWatch()
{
    Stop();
}

bool TNetworkWatch::Start()
{
    if (m_nSocket >= 0)
        return true;
    const int nSocket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (nSocket < 0)
        return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE | RTMGRP_LINK;
    if (::bind(nSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(nSocket);
        return false;
    }
    // Kept only once the socket is bound: a failed Start() leaves the members untouched and can be
    // tried again.
    m_nSocket = nSocket;
    m_pNotifier = new QSocketNotifier(nSocket, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &TNetworkWatch::Read);
    return true;
}

void TNetworkWatch::Stop()
{
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number. A burst still settling is dropped with the timer.
    m_Quiet.stop();
    delete m_pNotifier;
    m_pNotifier = nullptr;
    if (m_nSocket >= 0)
        ::close(m_nSocket);
    m_nSocket = -1;
}

// What the notifications say is not needed: any of them makes the line
// look at its own route again.
void TNetworkWatch::Read()
{
    // Emptied to the last message, or the notifier would fire again at once. A message cut off by
    // the buffer does no harm, as its content is not used.
    std::array<char, 8192> buffer{};
    while (::recv(m_nSocket, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
    }
    // Starting a running timer begins its wait again: messages at 0, 200 and 400 ms give one
    // Changed() at about 700 ms.
    m_Quiet.start();
}

QString TNetworkWatch::LocalAddressToward(const QString &sPeer)
{
    sockaddr_storage remote{};
    socklen_t nLength = 0;
    if (!PeerAddress(sPeer, remote, nLength))
        return {};
    const int nSocket = ::socket(remote.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0)
        return {};
    QString sLocal;
    sockaddr_storage local{};
    socklen_t nLocalLength = sizeof(local);
    if (::connect(nSocket, reinterpret_cast<sockaddr *>(&remote), nLength) == 0
        && ::getsockname(nSocket, reinterpret_cast<sockaddr *>(&local), &nLocalLength) == 0)
        sLocal = AddressText(reinterpret_cast<sockaddr *>(&local));
    ::close(nSocket);
    return sLocal;
}

// Compares text, so sAddress has to be written as inet_ntop() writes it; an IPv6 address in
// capitals is not found.
bool TNetworkWatch::IsOwnAddress(const QString &sAddress)
{
    ifaddrs *pList = nullptr;
    if (sAddress.isEmpty() || ::getifaddrs(&pList) != 0)
        return false;
    bool bFound = false;
    // An interface may have no address at all, so the pointer is tested before its family.
    for (const ifaddrs *p = pList; p != nullptr && !bFound; p = p->ifa_next)
        bFound = p->ifa_addr != nullptr && (p->ifa_addr->sa_family == AF_INET || p->ifa_addr->sa_family == AF_INET6)
                 && AddressText(p->ifa_addr) == sAddress;
    ::freeifaddrs(pList);
    return bFound;
}
