// Whether a request came from the phone's own SIP proxy.
//
// A From or To line is text the sender writes; the transport source of a
// request (the address and port of its datagram, "ip:port") is the one thing
// a remote sender cannot choose freely, so commands and calls are trusted
// only when it is the proxy. "The proxy" is either the transport address the
// line is registered through (where its REGISTER really goes, after the
// engine's own look-ups), or an address the proxy setting's name resolves
// to, on its port: the setting's port, the SRV record's port, or 5060.
//
// Name look-ups never run on the caller's thread: the cache answers from
// its last good answer at once and looks the name up again in the
// background. A failed look-up keeps the last good answer and is tried
// again within seconds; it is never remembered as "no address".
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

inline constexpr int kDefaultSipPort = 5060;

struct TProxyEndpoint {
    QString sHost;
    int nPort = 0;  // 0: the setting names no port; -1: it names an invalid one
};

// The host and port a proxy setting names ("host", "host:port", "sip:host",
// "[v6]:port" or a bare IPv6 address); an empty host when it names none.
[[nodiscard]] TProxyEndpoint SplitProxyEndpoint(const QString &sProxy);
// "1.2.3.4:5060" or "::1:5060" (the port is after the last colon).
[[nodiscard]] bool SplitSourceAddress(const QString &sSource, QHostAddress &address, int &nPort);

// One address and port a proxy can be reached at.
struct TProxyTarget {
    QHostAddress address;
    int nPort = kDefaultSipPort;
};
using TProxyTargets = QList<TProxyTarget>;

// A look-up of a proxy endpoint: nothing when it failed.
using TProxyLookup = std::function<std::optional<TProxyTargets>(const TProxyEndpoint &)>;
// Runs a look-up away from the caller (a thread of its own by default).
using TLookupRunner = std::function<void(std::function<void()>)>;

// The resolver's answer for a proxy endpoint: an address literal is itself;
// a name without a port has its SRV targets (_sip._udp) on their ports and
// its own addresses on 5060; a name with a port has its addresses on that
// port. Blocks while the resolver works: for worker threads only.
[[nodiscard]] std::optional<TProxyTargets> LookUpProxy(const TProxyEndpoint &proxy);

class TProxyAddressCache {
public:
    static constexpr auto kAnswerLifetime = std::chrono::seconds(60);
    static constexpr auto kRetryAfterFailure = std::chrono::seconds(2);

    explicit TProxyAddressCache(TProxyLookup fnLookup = {}, TLookupRunner fnRun = {});

    // The last good answer for a proxy setting, at once. Starts a look-up in
    // the background when there is none yet, when it is older than
    // kAnswerLifetime, or kRetryAfterFailure after a failed one.
    [[nodiscard]] TProxyTargets Targets(const QString &sProxy);
    // Looks the proxy up again now, in the background (unless one runs).
    void Refresh(const QString &sProxy);

private:
    struct TShared;
    [[nodiscard]] bool IsStale(const QString &sKey) const;
    void Start(const TProxyEndpoint &proxy, const QString &sKey);
    std::shared_ptr<TShared> m_pShared;  // outlives the cache while look-ups run
};

// The cache the phone shares between its checks.
[[nodiscard]] TProxyAddressCache &ProxyAddressCache();
// Puts pCache in place of the shared cache (nullptr: the shared one again);
// returns the one in use before. For tests, which answer look-ups themselves.
TProxyAddressCache *UseProxyAddressCache(TProxyAddressCache *pCache);

// True when sSource ("ip:port") is the proxy: sRegistrar (the transport
// address the line is registered through, "ip:port", may be empty) or one
// of the proxy's targets, port included.
[[nodiscard]] bool SourceIsProxy(const QString &sSource, const QString &sRegistrar, const TProxyTargets &vTargets);

// The host part of a caller's From address as the caller check reads it:
// after "<sip:" (any case) and the first at sign, up to the first ":" after
// it, or without the closing ">" when there is no ":"; trimmed. Empty when
// there is no at sign. bFound is false when there is no "<sip:" at all.
[[nodiscard]] QString FromURIHost(const QString &sFromURI, bool &bFound);

// What the caller check needs to know about an offered call and the line.
struct TCallerFacts {
    QString sFromURI;
    QString sSource;         // "ip:port" of the INVITE's datagram
    QString sRegistrar;      // "ip:port" the line's REGISTER goes to
    QStringList vProxies;    // the proxy settings the From host may name
    TProxyTargets vTargets;  // the addresses of the proxy in use
};

// Why an offered call may not ring; empty when it may. The From host must be
// one of the proxy settings' hosts (without "sip:" and port, case-insensitive
// as DNS names are) or an address of the proxy in use, and the call must
// have reached the phone from the proxy.
[[nodiscard]] QString CallerRefusal(const TCallerFacts &facts);
