/*
 * Checks whether an incoming call belongs to the configured SIP proxy, by comparing the host in
 * its From address and the address it came from with what the proxy resolves to. The resolved
 * addresses sit in a cache with one entry per host and port, which answers from what it has and
 * starts a look-up when that is too old. The checks themselves do no look-up: the caller passes
 * the targets in. With the default runner, the first question about a host name can therefore get
 * an empty list, and the registrar's address has to serve until the look-up is done.
 */
#include "untSourceCheck.h"

#include <QHostInfo>

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Zero is refused like any other bad port, so "proxy:0" gives -1 and is not mistaken for the 0
// that LookUpProxy reads as no port given.
int PortNumber(const QString &sText)
{
    bool bOk = false;
    const int nPort = sText.toInt(&bOk);
    return bOk && nPort > 0 && nPort <= 65535 ? nPort : -1;
}

// A literal address skips the resolver. QHostInfo::fromName blocks until it has an answer, which
// is why this belongs on a worker thread. A failed look-up gives an empty list.
QList<QHostAddress> AddressesOf(const QString &sHost)
{
    QHostAddress literal;
    if (literal.setAddress(sHost))
        return {literal};
    const QHostInfo info = QHostInfo::fromName(sHost);
    return info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{};
}

// Priority and weight are not kept, because each target is accepted as a source and none is
// preferred.
struct TSrvRecord {
    QString sTarget;
    int nPort = 0;
};

// The SRV records of _sip._udp.<host>. The resolver library is used rather
// than QDnsLookup because the look-up runs on a plain worker thread, which
// has no event loop for QDnsLookup to report to.
QList<TSrvRecord> SrvRecords(const QString &sHost)
{
    QList<TSrvRecord> vRecords;
    // A resolver state of its own keeps this look-up apart from those on other threads. Once
    // res_ninit has succeeded, the function has to reach res_nclose, so a bad record is skipped
    // with continue and not with a return.
    struct __res_state state {};
    if (res_ninit(&state) != 0)
        return vRecords;
    std::array<unsigned char, 4096> answer{};
    const QByteArray baName = "_sip._udp." + sHost.toUtf8();
    const int nLength = res_nquery(&state, baName.constData(), ns_c_in, ns_t_srv, answer.data(),
                                   static_cast<int>(answer.size()));
    ns_msg message{};
    if (nLength > 0 && ns_initparse(answer.data(), nLength, &message) == 0) {
        for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
            ns_rr record{};
            // The data of an SRV record holds two bytes each of priority, weight and port and then
            // a name of at least one byte, hence the minimum of 7.
            if (ns_parserr(&message, ns_s_an, i, &record) != 0 || ns_rr_type(record) != ns_t_srv
                || ns_rr_rdlen(record) < 7)
                continue;
            const unsigned char *pData = ns_rr_rdata(record);
            // The port is in network byte order: bytes 0x13 and 0xC4 give 19 * 256 + 196 = 5060.
            const int nPort = (pData[4] << 8) | pData[5];  // after priority and weight
            std::array<char, NS_MAXDNAME> target{};
            // A name in a DNS answer can point back to an earlier part of the message, so the
            // expansion is given the whole message and not just this record.
            if (dn_expand(ns_msg_base(message), ns_msg_end(message), pData + 6, target.data(),
                          static_cast<int>(target.size()))
                < 0)
                continue;
            vRecords.append({QString::fromUtf8(target.data()), nPort});
        }
    }
    res_nclose(&state);
    return vRecords;
}

void AddTargets(TProxyTargets &vTargets, const QList<QHostAddress> &vAddresses, int nPort)
{
    for (const QHostAddress &address : vAddresses)
        vTargets.append({address, nPort});
}

// Lower case lets "Proxy" and "proxy" share an entry. The port is part of the key because a proxy
// with an explicit port is looked up without SRV records and can have other targets.
QString EndpointKey(const TProxyEndpoint &proxy)
{
    return proxy.sHost.toLower() + QLatin1Char('|') + QString::number(proxy.nPort);
}

bool SameHost(const QString &sFromHost, const QString &sProxy)
{
    const QString sHost = SplitProxyEndpoint(sProxy).sHost;
    // The empty check keeps a blank proxy setting from matching a From address with an empty host.
    return !sHost.isEmpty() && sFromHost.compare(sHost, Qt::CaseInsensitive) == 0;
}

bool IsTargetAddress(const QString &sHost, const TProxyTargets &vTargets)
{
    QHostAddress address;
    if (!address.setAddress(sHost))
        return false;
    // The tolerant comparison treats an IPv4 address and its IPv6-mapped form as equal. Ports are
    // not compared, since only a host is given.
    for (const TProxyTarget &target : vTargets)
        if (target.address.isEqual(address, QHostAddress::TolerantConversion))
            return true;
    return false;
}

}  // namespace

TProxyEndpoint SplitProxyEndpoint(const QString &sProxy)
{
    TProxyEndpoint endpoint;
    QString sText = sProxy.trimmed();
    if (sText.startsWith(QStringLiteral("sip:"), Qt::CaseInsensitive))
        sText = sText.mid(4);
    // Brackets set an IPv6 address apart from its port. If the closing one is missing the host
    // stays empty, which LookUpProxy and the cache refuse.
    if (sText.startsWith(QLatin1Char('['))) {
        const qsizetype nClose = sText.indexOf(QLatin1Char(']'));
        if (nClose < 0)
            return endpoint;
        endpoint.sHost = sText.mid(1, nClose - 1);
        const QString sRest = sText.mid(nClose + 1);
        if (sRest.startsWith(QLatin1Char(':')))
            endpoint.nPort = PortNumber(sRest.mid(1));
        return endpoint;
    }
    // Exactly one colon separates host and port; more than one can only be a bare IPv6 address.
    // "proxy:5070" gives port 5070, while "proxy:" gives -1 because the empty text is no number.
    if (sText.count(QLatin1Char(':')) == 1) {
        endpoint.sHost = sText.section(QLatin1Char(':'), 0, 0);
        endpoint.nPort = PortNumber(sText.section(QLatin1Char(':'), 1));
        return endpoint;
    }
    endpoint.sHost = sText;  // a name, an IPv4 address or a bare IPv6 address
    return endpoint;
}

// The last colon is the one before the port, so IPv6 addresses keep theirs. A text without a port
// fails. Both outputs may have been written even when the result is false, so use them only after
// true.
bool SplitSourceAddress(const QString &sSource, QHostAddress &address, int &nPort)
{
    const qsizetype nColon = sSource.lastIndexOf(QLatin1Char(':'));
    if (nColon <= 0)
        return false;
    QString sHost = sSource.left(nColon);
    if (sHost.startsWith(QLatin1Char('[')) && sHost.endsWith(QLatin1Char(']')))
        sHost = sHost.mid(1, sHost.size() - 2);
    nPort = PortNumber(sSource.mid(nColon + 1));
    return nPort > 0 && address.setAddress(sHost);
}

std::optional<TProxyTargets> LookUpProxy(const TProxyEndpoint &proxy)
{
    if (proxy.sHost.isEmpty() || proxy.nPort < 0)
        return std::nullopt;
    const int nPort = proxy.nPort > 0 ? proxy.nPort : kDefaultSipPort;
    QHostAddress literal;
    if (literal.setAddress(proxy.sHost))
        return TProxyTargets{{literal, nPort}};
    TProxyTargets vTargets;
    // SRV records are asked for only when no port was given, since an explicit port already
    // settles where the proxy listens. The host's own addresses are added in either case, with the
    // default port if none was given.
    if (proxy.nPort == 0)
        for (const TSrvRecord &record : SrvRecords(proxy.sHost))
            AddTargets(vTargets, AddressesOf(record.sTarget), record.nPort);
    AddTargets(vTargets, AddressesOf(proxy.sHost), nPort);
    // Nothing found is reported as no value and not as an empty list, which lets the cache keep
    // its last good answer.
    if (vTargets.isEmpty())
        return std::nullopt;
    return vTargets;
}

// ---- The cache ---------------------------------------------------------------------------

struct TProxyAddressCache::TShared {
    // The start of a look-up sets tTried and its end sets it again, so the waiting time counts
    // from the end of the last attempt.
    struct TEntry {
        TProxyTargets vTargets;  // the last good answer
        std::chrono::steady_clock::time_point tTried;
        bool bTried = false;
        bool bFailed = false;  // the last look-up found nothing
        bool bRunning = false;
    };
    // Both functions are set in the constructor and not changed afterwards, so they are called
    // without holding Lock.
    TProxyLookup fnLookup;
    TLookupRunner fnRun;
    std::mutex Lock;
    std::map<QString, TEntry> vEntries;  // guarded by Lock; one per proxy endpoint
};

TProxyAddressCache::TProxyAddressCache(TProxyLookup fnLookup, TLookupRunner fnRun)
    : m_pShared(std::make_shared<TShared>())
{
    // An empty argument selects the real look-up or a detached thread. A runner that calls its
    // function directly makes the cache answer in step with the question.
    m_pShared->fnLookup = fnLookup ? std::move(fnLookup) : TProxyLookup(LookUpProxy);
    m_pShared->fnRun = fnRun ? std::move(fnRun)
                             : TLookupRunner([](std::function<void()> fn) { std::thread(std::move(fn)).detach(); });
}

TProxyTargets TProxyAddressCache::Targets(const QString &sProxy)
{
    const TProxyEndpoint proxy = SplitProxyEndpoint(sProxy);
    if (proxy.sHost.isEmpty() || proxy.nPort < 0)
        return {};
    QHostAddress literal;
    if (literal.setAddress(proxy.sHost))  // nothing to look up
        return {{literal, proxy.nPort > 0 ? proxy.nPort : kDefaultSipPort}};
    const QString sKey = EndpointKey(proxy);
    // IsStale lets go of Lock before Start takes it, as std::mutex cannot be locked twice by one
    // thread. Two threads may both find the entry stale; bRunning in Start lets only one of them
    // go on.
    if (IsStale(sKey))
        Start(proxy, sKey);
    std::lock_guard<std::mutex> lock(m_pShared->Lock);
    const auto it = m_pShared->vEntries.find(sKey);
    // The list is copied while Lock is held, so a look-up that ends later does not change what the
    // caller got. An old answer is still returned while its replacement is being fetched.
    return it == m_pShared->vEntries.end() ? TProxyTargets{} : it->second.vTargets;
}

bool TProxyAddressCache::IsStale(const QString &sKey) const
{
    using TDuration = std::chrono::steady_clock::duration;
    std::lock_guard<std::mutex> lock(m_pShared->Lock);
    const auto it = m_pShared->vEntries.find(sKey);
    if (it == m_pShared->vEntries.end() || !it->second.bTried)
        return true;
    const TShared::TEntry &entry = it->second;
    // Failures and good answers have separate waiting times, so a failed look-up can be repeated
    // on its own schedule.
    const TDuration tWait = entry.bFailed ? TDuration(kRetryAfterFailure) : TDuration(kAnswerLifetime);
    return std::chrono::steady_clock::now() - entry.tTried >= tWait;
}

// Leaves out the age check, but a look-up already running for the endpoint still makes Start
// return.
void TProxyAddressCache::Refresh(const QString &sProxy)
{
    const TProxyEndpoint proxy = SplitProxyEndpoint(sProxy);
    if (!proxy.sHost.isEmpty() && proxy.nPort >= 0)
        Start(proxy, EndpointKey(proxy));
}

void TProxyAddressCache::Start(const TProxyEndpoint &proxy, const QString &sKey)
{
    {
        // The block ends before fnRun is called: a runner that works directly would lock the same
        // mutex again and hang.
        std::lock_guard<std::mutex> lock(m_pShared->Lock);
        TShared::TEntry &entry = m_pShared->vEntries[sKey];
        if (entry.bRunning)
            return;
        entry.bRunning = true;
        entry.bTried = true;
        entry.tTried = std::chrono::steady_clock::now();
    }
    // The look-up holds its own share of the data and does not use this object, so a detached
    // thread can finish after the cache has been destroyed.
    std::shared_ptr<TShared> pShared = m_pShared;
    // The look-up itself runs without Lock, so a slow resolver does not hold up Targets. An
    // exception counts as a failure, and a failure leaves the earlier vTargets in place.
    auto fnLookUp = [pShared, proxy, sKey]() {
        std::optional<TProxyTargets> answer;
        try {
            answer = pShared->fnLookup(proxy);
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(pShared->Lock);
        TShared::TEntry &entry = pShared->vEntries[sKey];
        entry.bRunning = false;
        entry.bFailed = !answer.has_value();
        entry.tTried = std::chrono::steady_clock::now();
        if (answer)
            entry.vTargets = *answer;
    };
    try {
        m_pShared->fnRun(std::move(fnLookUp));
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_pShared->Lock);
        // If no thread could be started, nothing else would clear the mark, and Start would turn
        // away every later look-up for this endpoint.
        m_pShared->vEntries[sKey].bRunning = false;  // tried again at the next question
    }
}

namespace {
// Not owned: a cache set here has to outlive its use or be replaced before it is destroyed.
std::atomic<TProxyAddressCache *> g_pCacheInUse{nullptr};
}

TProxyAddressCache &ProxyAddressCache()
{
    static TProxyAddressCache cache;
    TProxyAddressCache *pInUse = g_pCacheInUse.load();
    return pInUse != nullptr ? *pInUse : cache;
}

// Returns the previous pointer so that the caller can put it back; null selects the built-in cache
// again.
TProxyAddressCache *UseProxyAddressCache(TProxyAddressCache *pCache)
{
    return g_pCacheInUse.exchange(pCache);
}

// ---- The checks ----------------------------------------------------------------------------

bool SourceIsProxy(const QString &sSource, const QString &sRegistrar, const TProxyTargets &vTargets)
{
    QHostAddress source;
    int nSourcePort = 0;
    if (!SplitSourceAddress(sSource, source, nSourcePort))
        return false;
    QHostAddress registrar;
    int nRegistrarPort = 0;
    // The registrar's address is compared first and needs no look-up, so it can match while
    // vTargets is still empty. Address and port must both agree, here and in the loop below.
    if (SplitSourceAddress(sRegistrar, registrar, nRegistrarPort) && nRegistrarPort == nSourcePort
        && registrar.isEqual(source, QHostAddress::TolerantConversion))
        return true;
    for (const TProxyTarget &target : vTargets)
        if (target.nPort == nSourcePort && target.address.isEqual(source, QHostAddress::TolerantConversion))
            return true;
    return false;
}

QString FromURIHost(const QString &sFromURI, bool &bFound)
{
    static const QString kSip = QStringLiteral("<sip:");
    const qsizetype nSip = sFromURI.indexOf(kSip, 0, Qt::CaseInsensitive);
    bFound = nSip >= 0;
    if (!bFound)
        return {};
    const QString sRest = sFromURI.mid(nSip + kSip.size());
    const qsizetype nAt = sRest.indexOf(QLatin1Char('@'));
    // bFound stays true here with an empty host, so CallerRefusal reports a host that does not
    // match and not a malformed address.
    if (nAt < 0)
        return {};
    const QString sAfterAt = sRest.mid(nAt + 1);
    const qsizetype nColon = sAfterAt.indexOf(QLatin1Char(':'));
    // "<sip:100@proxy:5070>" is cut at the colon and "<sip:100@proxy>" loses its last character,
    // the bracket; both give "proxy".
    const QString sHost = nColon >= 0 ? sAfterAt.left(nColon) : sAfterAt.left(sAfterAt.size() - 1);
    return sHost.trimmed();
}

// An empty result means the call is accepted, and any text is the reason for refusing it. The From
// host is checked before the source, so a call that fails both is reported for its host.
QString CallerRefusal(const TCallerFacts &facts)
{
    bool bFound = false;
    const QString sHost = FromURIHost(facts.sFromURI, bFound);
    if (!bFound)
        return QStringLiteral("the From address is not a sip: address in angle brackets");
    // The From host may be a configured proxy name or one of the resolved addresses, so vTargets
    // must have been fetched for the same proxies as vProxies.
    const bool bNamesProxy =
        std::any_of(facts.vProxies.cbegin(), facts.vProxies.cend(),
                    [&](const QString &sProxy) { return SameHost(sHost, sProxy); })
        || IsTargetAddress(sHost, facts.vTargets);
    if (!bNamesProxy)
        return QStringLiteral("the From host \"%1\" is not the proxy").arg(sHost);
    if (!SourceIsProxy(facts.sSource, facts.sRegistrar, facts.vTargets))
        return QStringLiteral("it came from %1, not from the proxy (registered through %2)")
            .arg(facts.sSource.isEmpty() ? QStringLiteral("an unknown address") : facts.sSource,
                 facts.sRegistrar.isEmpty() ? QStringLiteral("no address yet") : facts.sRegistrar);
    return {};
}
