#include "untSourceCheck.h"

#include <QHostInfo>

namespace {

constexpr auto kLookupLifetime = std::chrono::seconds(60);

QList<QHostAddress> LookUpHost(const QString &sHost)
{
    QHostAddress literal;
    if (literal.setAddress(sHost))
        return {literal};
    const QHostInfo info = QHostInfo::fromName(sHost);
    return info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{};
}

// -1 marks a port that is present but unusable, such as 0, 70000 or letters; LookUpProxy tells it
// from 0, which means that none was given.
int PortNumber(const QString &sText)
{
    bool bOk = false;
    const int nPort = sText.toInt(&bOk);
    return bOk && nPort > 0 && nPort <= 65535 ? nPort : -1;
}

}  // namespace

TProxyEndpoint SplitProxyEndpoint(const QString &sProxy)
{
    TProxyEndpoint endpoint;
    QString sText = sProxy.trimmed();
    if (sText.startsWith(QStringLiteral("sip:"), Qt::CaseInsensitive))
        sText = sText.mid(4);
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
    // Exactly one colon separates host and port, so pbx:5070 gives pbx and 5070. Two or more mean
    // a bare IPv6 address: ::1 is kept whole, and a port for it needs the form [::1]:5070.
    if (sText.count(QLatin1Char(':')) == 1) {
        endpoint.sHost = sText.section(QLatin1Char(':'), 0, 0);
        endpoint.nPort = PortNumber(sText.section(QLatin1Char(':'), 1));
        return endpoint;
    }
    endpoint.sHost = sText;  // a name, an IPv4 address or a bare IPv6 address
    return endpoint;
}

bool SplitSourceAddress(const QString &sSource, QHostAddress &address, int &nPort)
{
    // The last colon is taken because an IPv6 address has colons of its own. The outputs count
    // only when the result is true, since the port is set before the address is checked.
    const qsizetype nColon = sSource.lastIndexOf(QLatin1Char(':'));
    if (nColon <= 0)
        return false;
    QString sHost = sSource.left(nColon);
    if (sHost.startsWith(QLatin1Char('[')) && sHost.endsWith(QLatin1Char(']')))
        sHost = sHost.mid(1, sHost.size() - 2);
    nPort = PortNumber(sSource.mid(nColon + 1));
    return nPort > 0 && address.setAddress(sHost);
}

TProxyAddressCache::TProxyAddressCache(THostLookup fnLookup)
    : m_fnLookup(fnLookup ? std::move(fnLookup) : THostLookup(LookUpHost))
{
}

QList<QHostAddress> TProxyAddressCache::Addresses(const QString &sHost)
{
    if (sHost.isEmpty())
        return {};
    const auto tNow = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto it = m_vEntries.find(sHost);
        if (it != m_vEntries.end() && tNow - it->second.tFetched < kLookupLifetime)
            return it->second.vAddresses;
    }
    const QList<QHostAddress> vAddresses = m_fnLookup(sHost);
    std::lock_guard<std::mutex> lock(m_Lock);
    m_vEntries[sHost] = TEntry{vAddresses, tNow};
    return vAddresses;
}

TProxyAddressCache &ProxyAddressCache()
{
    static TProxyAddressCache cache;
    return cache;
}

bool SourceIsEndpoint(const QString &sSource, const TProxyEndpoint &proxy, const QList<QHostAddress> &vAddresses)
{
    QHostAddress source;
    int nSourcePort = 0;
    if (!SplitSourceAddress(sSource, source, nSourcePort))
        return false;
    if (proxy.sHost.isEmpty() || proxy.nPort < 0)
        return false;
    if (proxy.nPort != 0 && proxy.nPort != nSourcePort)
        return false;
    for (const QHostAddress &address : vAddresses)
        if (address.isEqual(source, QHostAddress::TolerantConversion))
            return true;
    return false;
}

bool SourceIsProxy(const QString &sSource, const QString &sProxy, TProxyAddressCache &cache)
{
    try {
        const TProxyEndpoint proxy = SplitProxyEndpoint(sProxy);
        if (proxy.sHost.isEmpty() || proxy.nPort < 0)
            return false;
        return SourceIsEndpoint(sSource, proxy, cache.Addresses(proxy.sHost));
    } catch (...) {
        return false;
    }
}

bool SourceIsOneOfProxies(const QString &sSource, const QStringList &vProxies, TProxyAddressCache &cache)
{
    for (const QString &sProxy : vProxies)
        if (SourceIsProxy(sSource, sProxy, cache))
            return true;
    return false;
}

// bFound tells a From without "<sip:" from one with no @ after it; both give an empty host. In
// <sip:100@pbx:5060> the host ends at the colon, in <sip:100@pbx> the last character, the bracket,
// is cut off: pbx in both cases.
QString FromURIHost(const QString &sFromURI, bool &bFound)
{
    static const QString kSip = QStringLiteral("<sip:");
    const qsizetype nSip = sFromURI.indexOf(kSip, 0, Qt::CaseInsensitive);
    bFound = nSip >= 0;
    if (!bFound)
        return {};
    const QString sRest = sFromURI.mid(nSip + kSip.size());
    const qsizetype nAt = sRest.indexOf(QLatin1Char('@'));
    if (nAt < 0)
        return {};
    const QString sAfterAt = sRest.mid(nAt + 1);
    const qsizetype nColon = sAfterAt.indexOf(QLatin1Char(':'));
    const QString sHost = nColon >= 0 ? sAfterAt.left(nColon) : sAfterAt.left(sAfterAt.size() - 1);
    return sHost.trimmed();
}
