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
    if (baSentBy.startsWith('['))
        return baSentBy.left(baSentBy.indexOf(']') + 1);
    return baSentBy.split(':').front();
}

// The top Via tells where the answer went: rport=<port> when asked for, and
// received=<ip> then or when the sender named another host.
QByteArray MarkedVia(const QByteArray &baVia, const QByteArray &baSourceIp, int nSourcePort)
{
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

// The same tag for every retransmission of one request.
QByteArray ToTag(const QByteArray &baCallId, const QByteArray &baFrom)
{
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
    if (!baTo.toLower().contains(";tag="))
        baTo += ";tag=" + ToTag(baCallId, baFrom);
    baAnswer += "From: " + baFrom + "\r\nTo: " + baTo + "\r\nCall-ID: " + baCallId + "\r\nCSeq: " + baCSeq
                + "\r\nAllow: " + kAllowedMethods + "\r\nAccept: application/sdp\r\nContent-Length: 0\r\n\r\n";
    return baAnswer;
}
