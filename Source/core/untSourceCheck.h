// Whether a request came from the phone's own SIP proxy: the transport
// source of a request ("ip:port", as the SIP component reports it) against
// a proxy setting ("host", "host:port", "[v6]:port" or a bare IPv6 address).
// A From or To line is text the sender writes; the transport source is the
// one thing a remote sender cannot choose freely, so commands and calls are
// trusted only when it is the proxy.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

struct TProxyEndpoint {
    QString sHost;
    int nPort = 0;  // 0: the setting names no port, any source port is the proxy's
};

// The host and port a proxy setting names; an empty host when it names none.
[[nodiscard]] TProxyEndpoint SplitProxyEndpoint(const QString &sProxy);
// "1.2.3.4:5060" or "::1:5060" (the port is after the last colon).
[[nodiscard]] bool SplitSourceAddress(const QString &sSource, QHostAddress &address, int &nPort);

using THostLookup = std::function<QList<QHostAddress>(const QString &sHost)>;

// The addresses of proxy host names, looked up by name once a minute at
// most. Safe to use from several threads; the lookup itself runs outside
// the lock.
class TProxyAddressCache {
public:
    explicit TProxyAddressCache(THostLookup fnLookup = {});

    [[nodiscard]] QList<QHostAddress> Addresses(const QString &sHost);

private:
    struct TEntry {
        QList<QHostAddress> vAddresses;
        std::chrono::steady_clock::time_point tFetched;
    };
    THostLookup m_fnLookup;
    std::mutex m_Lock;
    std::map<QString, TEntry> m_vEntries;
};

// The cache the phone shares between its checks.
[[nodiscard]] TProxyAddressCache &ProxyAddressCache();

// True when sSource is one of vAddresses (the proxy's, looked up already)
// and, when the proxy names a port, comes from that port.
[[nodiscard]] bool SourceIsEndpoint(const QString &sSource, const TProxyEndpoint &proxy,
                                    const QList<QHostAddress> &vAddresses);

// True when sSource is one of the addresses of sProxy (and its port, when
// sProxy names one). An empty or unresolvable proxy matches nothing.
[[nodiscard]] bool SourceIsProxy(const QString &sSource, const QString &sProxy, TProxyAddressCache &cache);
[[nodiscard]] bool SourceIsOneOfProxies(const QString &sSource, const QStringList &vProxies,
                                        TProxyAddressCache &cache);

// The host part of a caller's From address as the caller check reads it:
// after "<sip:" (any case) and the first at sign, up to the first ":" after
// it, or without the closing ">" when there is no ":"; trimmed. Empty when
// there is no at sign. bFound is false when there is no "<sip:" at all.
[[nodiscard]] QString FromURIHost(const QString &sFromURI, bool &bFound);
