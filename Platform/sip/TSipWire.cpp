/*
 * Picks single facts out of SIP messages held as text, and builds two texts to send or hand on: an
 * ACK and a server address. The readers keep nothing between calls and scan the text afresh;
 * StartLine feeds the status and reason readers, and HeaderLines feeds HeaderValue, on which the
 * Via and registration checks build. Something absent shows as an empty string, 0 or nullopt.
 * AckForAnswer instead takes an already parsed TSipMessage and checks its parts before it writes
 * the first byte.
 */
#include "TSipWire.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// Compact header forms (RFC 3261 section 7.3.3 and extensions).
QString CompactForm(const QString &sName)
{
    static const QList<QPair<QString, QString>> kCompact = {
        {"call-id", "i"}, {"contact", "m"}, {"content-type", "c"}, {"content-length", "l"},
        {"from", "f"}, {"to", "t"}, {"via", "v"}, {"event", "o"}, {"subject", "s"},
        {"supported", "k"}, {"refer-to", "r"}, {"content-encoding", "e"}};
    // The table holds lower-case names, so the lookup has to be lowered too.
    const QString sLower = sName.toLower();
    for (const auto &pair : kCompact)
        if (pair.first == sLower)
            return pair.second;
    // Empty means that the name has no short form here; HeaderValue tests for that before it
    // compares.
    return {};
}

QStringList HeaderLines(const QString &sMessage)
{
    // The first blank line ends the headers. Without one the whole text counts as headers, so a
    // message cut off before its body still yields them.
    qsizetype nEnd = sMessage.indexOf(QStringLiteral("\r\n\r\n"));
    const QString sHead = nEnd < 0 ? sMessage : sMessage.left(nEnd);
    QStringList vLines = sHead.split(QStringLiteral("\r\n"));
    if (!vLines.isEmpty())
        vLines.removeFirst();  // start line
    return vLines;
}

}  // namespace

QString StartLine(const QString &sMessage)
{
    const qsizetype nEnd = sMessage.indexOf(QStringLiteral("\r\n"));
    return nEnd < 0 ? sMessage : sMessage.left(nEnd);
}

bool IsRequest(const QString &sMessage, const char *pMethod)
{
    // The space is part of the match, so "INFO" does not match a method that merely begins with
    // those letters. The comparison is case-sensitive.
    return sMessage.startsWith(QLatin1String(pMethod) + QLatin1Char(' '));
}

int StatusCode(const QString &sMessage)
{
    const QString sLine = StartLine(sMessage);
    if (!sLine.startsWith(QStringLiteral("SIP/2.0 ")))
        return 0;
    // "SIP/2.0 " is 8 characters long, so the code is the three at index 8: "SIP/2.0 180 Ringing"
    // gives 180. Text that is no number gives 0, the same as a request.
    return sLine.mid(8, 3).toInt();
}

QString ReasonPhrase(const QString &sMessage)
{
    const QString sLine = StartLine(sMessage);
    // Index 12 is 8 for the version, 3 for the code and 1 for the space after it.
    return sLine.startsWith(QStringLiteral("SIP/2.0 ")) ? sLine.mid(12) : QString();
}

QString HeaderValue(const QString &sMessage, const QString &sName)
{
    const QString sCompact = CompactForm(sName);
    for (const QString &sLine : HeaderLines(sMessage)) {
        const qsizetype nColon = sLine.indexOf(QLatin1Char(':'));
        // Skips lines with no colon or with nothing before it. Only the first colon splits the
        // line, so a value such as "sip:user@host" stays whole.
        if (nColon <= 0)
            continue;
        const QString sHeader = sLine.left(nColon).trimmed();
        if (sHeader.compare(sName, Qt::CaseInsensitive) == 0
            || (!sCompact.isEmpty() && sHeader.compare(sCompact, Qt::CaseInsensitive) == 0))
            return sLine.mid(nColon + 1).trimmed();
    }
    return {};
}

QString Body(const QString &sMessage)
{
    const qsizetype nEnd = sMessage.indexOf(QStringLiteral("\r\n\r\n"));
    return nEnd < 0 ? QString() : sMessage.mid(nEnd + 4);
}

QString TopViaBranch(const QString &sMessage)
{
    // The value ends at a semicolon, comma or space, so when several Vias share one line the match
    // stops within its own entry.
    static const QRegularExpression kBranch(QStringLiteral(";\\s*branch=([^;,\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return kBranch.match(HeaderValue(sMessage, QStringLiteral("Via"))).captured(1);
}

TMessageSummary ParseMessageSummary(const QString &sBody)
{
    // RFC 3842: "Messages-Waiting: yes", "Message-Account: sip:...",
    // "Voice-Message: 2/8 (0/2)" = new/old (urgent new/urgent old).
    static const QRegularExpression kCounts(
        QStringLiteral("^\\s*(\\d+)\\s*/\\s*(\\d+)\\s*(?:\\(\\s*(\\d+)\\s*/\\s*(\\d+)\\s*\\))?"));
    // Lines that are missing or do not parse leave these defaults; a repeated line overwrites the
    // earlier one.
    TMessageSummary summary;
    for (const QString &sRawLine : sBody.split(QRegularExpression(QStringLiteral("\\r?\\n")))) {
        const qsizetype nColon = sRawLine.indexOf(QLatin1Char(':'));
        if (nColon <= 0)
            continue;
        const QString sName = sRawLine.left(nColon).trimmed().toLower();
        const QString sValue = sRawLine.mid(nColon + 1).trimmed();
        if (sName == QLatin1String("messages-waiting")) {
            summary.bWaiting = sValue.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
        } else if (sName == QLatin1String("message-account")) {
            summary.sAccount = sValue;
        } else if (sName == QLatin1String("voice-message")) {
            const QRegularExpressionMatch match = kCounts.match(sValue);
            if (match.hasMatch()) {
                summary.nNew = match.captured(1).toInt();
                summary.nOld = match.captured(2).toInt();
                // The bracketed part is optional. For "2/8" groups 3 and 4 are empty and toInt
                // makes them 0; "2/8 (0/2)" gives 2, 8, 0 and 2.
                summary.nNewUrgent = match.captured(3).toInt();
                summary.nOldUrgent = match.captured(4).toInt();
            }
        }
    }
    return summary;
}

std::optional<TSdpAudio> ParseSdpAudio(const QString &sBody)
{
    TSdpAudio audio;
    QString sSessionAddress;
    bool bInMedia = false;  // past the first m= line
    bool bInAudio = false;
    for (const QString &sLine : sBody.split(QRegularExpression(QStringLiteral("\\r?\\n")))) {
        if (sLine.startsWith(QStringLiteral("m="))) {
            bInMedia = true;
            // Only the first audio stream with a non-zero port counts. After "m=audio 0 ..." the
            // port is still 0, so a later audio line may fill it; once it is set, further audio
            // lines and their c= lines are passed over.
            bInAudio = sLine.startsWith(QStringLiteral("m=audio ")) && audio.nPort == 0;
            if (bInAudio)
                audio.nPort = sLine.section(QLatin1Char(' '), 1, 1).toInt();
        } else if (sLine.startsWith(QStringLiteral("c="))) {
            const QString sAddress = sLine.section(QLatin1Char(' '), 2, 2).section(QLatin1Char('/'), 0, 0);
            if (bInAudio)
                audio.sAddress = sAddress;
            else if (!bInMedia)
                sSessionAddress = sAddress;
        }
    }
    if (audio.nPort == 0)
        return std::nullopt;
    // The session-level c= line applies only when the audio stream brought no address of its own.
    if (audio.sAddress.isEmpty())
        audio.sAddress = sSessionAddress;
    return audio;
}

int SipfragStatus(const QString &sBody, QString &sReason)
{
    const QString sLine = StartLine(sBody).trimmed();
    // sReason is written only on success; on 0 the caller's string keeps its old content.
    if (!sLine.startsWith(QStringLiteral("SIP/2.0 ")))
        return 0;
    sReason = sLine.mid(12);
    return sLine.mid(8, 3).toInt();
}

bool SaysBindingGone(const QString &sResponse, const QString &sOwnContact)
{
    const int nStatus = StatusCode(sResponse);
    const QString sCSeq = HeaderValue(sResponse, QStringLiteral("CSeq"));
    // The method comes from CSeq because a response's start line does not name it. A 200 to
    // another method falls through to the last return and gives false.
    if (nStatus == 200 && sCSeq.endsWith(QStringLiteral(" REGISTER"))) {
        // A 200 to a REGISTER lists every binding the registrar holds.
        for (const QString &sLine : HeaderLines(sResponse)) {
            const QString sName = sLine.section(QLatin1Char(':'), 0, 0).trimmed();
            if ((sName.compare(QLatin1String("Contact"), Qt::CaseInsensitive) == 0 || sName == QLatin1String("m"))
                && sLine.contains(sOwnContact, Qt::CaseInsensitive))
                return false;
        }
        return true;
    }
    // The code alone is not enough, as a 403 may refuse for other reasons: "403 Not Registered"
    // counts, "403 Forbidden" does not.
    return (nStatus == 403 || nStatus == 404 || nStatus == 480)
           && ReasonPhrase(sResponse).contains(QStringLiteral("regist"), Qt::CaseInsensitive);
}

std::optional<QByteArray> AckForAnswer(const TSipMessage &answer, const QByteArray &baBranch)
{
    if (answer.nStatus < 200 || answer.nStatus > 299 || answer.baCSeqMethod != "INVITE"
        || !answer.baContactUri.startsWith("sip:")
        || answer.vRecordRoutes.size() > kMaxAckRoutes)
        return std::nullopt;
    // Takes the second word of the Via up to its first semicolon: "SIP/2.0/UDP host:5060;branch=x"
    // gives "host:5060". value(1) yields an empty array when there is no second word, which the
    // next check catches.
    const QByteArray baSentBy = answer.baTopVia.simplified().split(' ').value(1).split(';').front();
    if (baSentBy.isEmpty())
        return std::nullopt;
    // The caller's route set is the Record-Route of the answer, reversed;
    // each entry a name-addr, the first a loose route (strict routing is
    // not spoken here).
    QList<QByteArray> vRoutes;
    // Walks backwards, so Record-Route entries A, B become Route entries B, A. One unreadable
    // entry gives up the whole ACK, since a shortened route could miss a proxy.
    for (auto it = answer.vRecordRoutes.crbegin(); it != answer.vRecordRoutes.crend(); ++it) {
        const auto route = ParseSipAddress(*it);
        if (!route || !it->trimmed().startsWith('<') || !route->baUri.startsWith("sip:"))
            return std::nullopt;
        vRoutes << *it;
    }
    // The front entry was parsed in the loop above, so the optional is known to hold a value here.
    // An empty route set skips the check.
    if (!vRoutes.isEmpty() && !ParseSipAddress(vRoutes.front())->baUri.toLower().contains(";lr"))
        return std::nullopt;
    QByteArray baAck = "ACK " + answer.baContactUri + " SIP/2.0\r\n";
    baAck += "Via: SIP/2.0/UDP " + baSentBy + ";rport;branch=" + baBranch + "\r\n";
    baAck += "Max-Forwards: 70\r\n";
    for (const QByteArray &baRoute : vRoutes)
        baAck += "Route: " + baRoute + "\r\n";
    baAck += "From: " + answer.baFromValue + "\r\nTo: " + answer.baToValue + "\r\nCall-ID: " + answer.baCallId
             + "\r\nCSeq: " + QByteArray::number(answer.nCSeq) + " ACK\r\nContent-Length: 0\r\n\r\n";
    return baAck;
}

TSipServer SipServerFor(const QString &sSIPProxy, int nTransport)
{
    static constexpr std::array<const char *, 3> kTransports = {"udp", "tcp", "tls"};
    TSipServer server;
    // The number indexes kTransports below, so it must stay within 0 to 2: -1 becomes 0 and 7
    // becomes 2.
    server.nTransport = std::clamp(nTransport, 0, 2);
    QString sRest = sSIPProxy.trimmed();
    if (sRest.startsWith(QStringLiteral("sips:"), Qt::CaseInsensitive)) {
        server.nTransport = 2;
        sRest = sRest.mid(5);
    } else if (sRest.startsWith(QStringLiteral("sip:"), Qt::CaseInsensitive)) {
        sRest = sRest.mid(4);
    }
    QStringList vParts = sRest.split(QLatin1Char(';'));
    server.sHost = vParts.takeFirst().trimmed();
    QStringList vKept;
    for (const QString &sParameter : vParts) {
        const QString sName = sParameter.section(QLatin1Char('='), 0, 0).trimmed();
        if (sName.compare(QStringLiteral("transport"), Qt::CaseInsensitive) != 0) {
            if (!sParameter.trimmed().isEmpty())
                vKept << sParameter.trimmed();
            continue;
        }
        const QString sValue = sParameter.section(QLatin1Char('='), 1).trimmed().toLower();
        // max lets a parameter raise the transport but not lower it: with TLS set, "transport=udp"
        // still leaves 2. An unknown value changes nothing.
        for (int n = 0; n < static_cast<int>(kTransports.size()); ++n)
            if (sValue == QLatin1String(kTransports[n]))
                server.nTransport = std::max(server.nTransport, n);
    }
    // The proxy's own transport parameters were left out of vKept, so this is the only one.
    // "sips:host;transport=tcp;x=1" ends as "sip:host;x=1;transport=tls".
    vKept << QStringLiteral("transport=") + QLatin1String(kTransports[server.nTransport]);
    server.sAddress = QStringLiteral("sip:") + server.sHost + QLatin1Char(';') + vKept.join(QLatin1Char(';'));
    return server;
}
