/*
 * Builds the complete 200 reply as text from the request's own headers, and separately meters how
 * many replies may go out. AnswerToOptions splits the head into name and value pairs, copies the
 * Via lines as it meets them and holds the other echoed headers back until all are known to be
 * present; it keeps nothing between calls. The state is in TOptionsRateLimit, which charges each
 * reply to its source's token bucket and to a common one. Neither calls the other, so the limit
 * works only if the caller asks it before sending.
 */
#include "TSipOptionsAnswer.h"

#include <QCryptographicHash>
#include <QList>

#include <algorithm>

namespace {

struct THeader {
    QByteArray baName;   // lower case, compact forms expanded
    QByteArray baValue;  // trimmed; continuation lines joined
};

QByteArray LongName(const QByteArray &baName)
{
    // Only headers the answer repeats need their compact names here; CSeq has none. The name must
    // already be in lower case.
    static const QList<QPair<QByteArray, QByteArray>> kCompact = {
        {"v", "via"}, {"f", "from"}, {"t", "to"}, {"i", "call-id"}};
    for (const auto &[baShort, baLong] : kCompact)
        if (baName == baShort)
            return baLong;
    return baName;
}

QList<THeader> Headers(QByteArrayView request)
{
    qsizetype nEnd = request.indexOf("\r\n\r\n");
    if (nEnd < 0)
        nEnd = request.indexOf("\n\n");
    QList<THeader> vHeaders;
    // When no blank line is found nEnd is -1, and the clamp to 0 gives an empty head and so no
    // headers. The loop starts at 1 to skip the request line.
    const QList<QByteArray> vLines = request.first(std::max<qsizetype>(nEnd, 0)).toByteArray().split('\n');
    for (qsizetype i = 1; i < vLines.size(); ++i) {
        const QByteArray baLine = vLines[i].endsWith('\r') ? vLines[i].chopped(1) : vLines[i];
        if ((baLine.startsWith(' ') || baLine.startsWith('\t')) && !vHeaders.isEmpty()) {
            vHeaders.last().baValue += ' ' + baLine.trimmed();
            continue;
        }
        const qsizetype nColon = baLine.indexOf(':');
        if (nColon > 0)
            vHeaders.append({LongName(baLine.first(nColon).trimmed().toLower()), baLine.mid(nColon + 1).trimmed()});
    }
    return vHeaders;
}

// The host of a Via's sent-by: "SIP/2.0/UDP host:port;..." -> "host".
QByteArray SentByHost(const QByteArray &baVia)
{
    const QByteArray baSentBy = baVia.mid(baVia.indexOf(' ') + 1).split(';').front().trimmed();
    // An IPv6 host keeps its brackets and is cut at the closing one, since splitting at the first
    // colon would cut inside the address.
    if (baSentBy.startsWith('['))
        return baSentBy.left(baSentBy.indexOf(']') + 1);
    return baSentBy.split(':').front();
}

// The top Via tells where the answer went: rport=<port> when asked for, and
// received=<ip> then or when the sender named another host.
QByteArray MarkedVia(const QByteArray &baVia, const QByteArray &baSourceIp, int nSourcePort)
{
    // Only the entry before the first comma is marked; later ones are put back unchanged with
    // their comma. For example, host:5060;rport;branch=b from port 40000 becomes
    // host:5060;rport=40000;branch=b;received= followed by the source IP.
    const qsizetype nComma = baVia.indexOf(',');
    const QByteArray baTop = nComma < 0 ? baVia : baVia.first(nComma);
    const QByteArray baRest = nComma < 0 ? QByteArray() : baVia.mid(nComma);
    QList<QByteArray> vParts = baTop.split(';');
    bool bReceived = false;
    bool bRport = false;
    for (QByteArray &baPart : vParts) {
        const QByteArray baKey = baPart.trimmed().toLower();
        if (baKey == "rport") {
            baPart = "rport=" + QByteArray::number(nSourcePort);
            bRport = true;
        }
        bReceived = bReceived || baKey.startsWith("received=");
    }
    if (!bReceived && (bRport || SentByHost(baTop) != baSourceIp))
        vParts.append("received=" + baSourceIp);
    return vParts.join(';') + baRest;
}

// A byte that would end or break a line of the answer, or control a terminal.
bool HasControlCharacter(const QByteArray &baValue)
{
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count
    // as control characters.
    for (char c : baValue)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return true;
    return false;
}

// The bucket's size and its refill per second, in thousandths of an answer.
constexpr qint64 Capacity(int nPerSecond)
{
    // For 200 a second this is 150 answers, held as 150000; with the 50 refilled during a second
    // the total stays at 200.
    return nPerSecond * 3LL / 4 * 1000;
}

constexpr qint64 RefillPerSecond(int nPerSecond)
{
    return nPerSecond / 4 * 1000LL;
}

// The same tag for every retransmission of one request.
QByteArray ToTag(const QByteArray &baCallId, const QByteArray &baFrom)
{
    // Derived from the request alone, so no earlier request has to be remembered.
    return QCryptographicHash::hash(baCallId + '|' + baFrom, QCryptographicHash::Sha1).toHex().left(10);
}

}  // namespace

std::optional<QByteArray> AnswerToOptions(QByteArrayView baRequest, const QByteArray &baSourceIp, int nSourcePort)
{
    if (!baRequest.startsWith("OPTIONS "))
        return std::nullopt;
    const QList<THeader> vHeaders = Headers(baRequest);
    QByteArray baAnswer = "SIP/2.0 200 OK\r\n";
    QByteArray baCallId;
    QByteArray baFrom;
    QByteArray baTo;
    QByteArray baCSeq;
    bool bTopVia = true;
    // Via lines go out at once, which keeps their order as a response requires. The others wait,
    // because To may still need a tag.
    for (const THeader &header : vHeaders) {
        if (header.baName == "via") {
            baAnswer += "Via: " + (bTopVia ? MarkedVia(header.baValue, baSourceIp, nSourcePort) : header.baValue)
                        + "\r\n";
            bTopVia = false;
        } else if (header.baName == "from") {
            baFrom = header.baValue;
        } else if (header.baName == "to") {
            baTo = header.baValue;
        } else if (header.baName == "call-id") {
            baCallId = header.baValue;
        } else if (header.baName == "cseq") {
            baCSeq = header.baValue;
        }
    }
    // Anything short of a complete OPTIONS request is left to the engine.
    if (bTopVia || baFrom.isEmpty() || baTo.isEmpty() || baCallId.isEmpty() || !baCSeq.endsWith(" OPTIONS"))
        return std::nullopt;
    // Runs after the completeness check, so an incomplete request still goes to the engine, while
    // a complete one with a control character gets the empty answer.
    for (const THeader &header : vHeaders)
        if ((header.baName == "via" || header.baName == "from" || header.baName == "to"
             || header.baName == "call-id" || header.baName == "cseq")
            && HasControlCharacter(header.baValue))
            return QByteArray();
    if (!baTo.toLower().contains(";tag="))
        baTo += ";tag=" + ToTag(baCallId, baFrom);
    baAnswer += "From: " + baFrom + "\r\nTo: " + baTo + "\r\nCall-ID: " + baCallId + "\r\nCSeq: " + baCSeq
                + "\r\nAllow: " + kAllowedMethods + "\r\nAccept: application/sdp\r\nContent-Length: 0\r\n\r\n";
    return baAnswer;
}

void TOptionsRateLimit::Refill(TBucket &bucket, int nPerSecond, qint64 nNowMs)
{
    const qint64 nElapsedMs = std::max<qint64>(0, nNowMs - bucket.nStampMs);
    // One millisecond earns a single source 50 thousandths, so an answer is earned back in 20 ms
    // and an empty bucket is full after 3 seconds.
    bucket.nMilliTokens = std::min(Capacity(nPerSecond),
                                   bucket.nMilliTokens + nElapsedMs * RefillPerSecond(nPerSecond) / 1000);
    bucket.nStampMs = nNowMs;
}

void TOptionsRateLimit::ForgetFullBuckets(qint64 nNowMs)
{
    m_nLastPruneMs = nNowMs;
    for (auto it = m_vSources.begin(); it != m_vSources.end();) {
        // The stored count dates from the bucket's last refill, so it is brought up to date before
        // the test. A full bucket can go because a returning source starts with a full one anyway.
        Refill(it.value(), kOptionsPerSourcePerSecond, nNowMs);
        if (it.value().nMilliTokens >= Capacity(kOptionsPerSourcePerSecond))
            it = m_vSources.erase(it);
        else
            ++it;
    }
}

bool TOptionsRateLimit::Allow(const QByteArray &baSource, qint64 nNowMs)
{
    if (!m_bStarted) {
        m_bStarted = true;
        m_All = {Capacity(kOptionsPerSecond), nNowMs};
        m_nLastPruneMs = nNowMs;
    }
    Refill(m_All, kOptionsPerSecond, nNowMs);
    if (nNowMs - m_nLastPruneMs >= 10000)
        ForgetFullBuckets(nNowMs);
    auto it = m_vSources.find(baSource);
    if (it == m_vSources.end()) {
        // Pruned at most once a second, so a flood from ever new addresses
        // costs no walk over the table per datagram.
        if (m_vSources.size() >= kMaxOptionsSources && nNowMs - m_nLastPruneMs >= 1000)
            ForgetFullBuckets(nNowMs);
        if (m_vSources.size() >= kMaxOptionsSources)
            return false;
        it = m_vSources.insert(baSource, {Capacity(kOptionsPerSourcePerSecond), nNowMs});
    } else {
        Refill(it.value(), kOptionsPerSourcePerSecond, nNowMs);
    }
    // Both buckets are tested before either is charged, so a refusal by one costs the other
    // nothing.
    if (it.value().nMilliTokens < 1000 || m_All.nMilliTokens < 1000)
        return false;
    it.value().nMilliTokens -= 1000;
    m_All.nMilliTokens -= 1000;
    return true;
}
