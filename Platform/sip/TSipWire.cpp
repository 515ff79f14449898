#include "TSipWire.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// Compact header forms (RFC 3261 section 7.3.3 and extensions).
QString CompactForm(const QString &sName)
{
    static const QList<QPair<QString, QString>> kCompact = {
        {"call-id", "i"}, {"contact", "m"}, {"content-type", "c"}, {"content-length", "l"},
        {"from", "f"}, {"to", "t"}, {"via", "v"}, {"event", "o"}, {"subject", "s"},
        {"supported", "k"}, {"refer-to", "r"}, {"content-encoding", "e"}};
    const QString sLower = sName.toLower();
    for (const auto &pair : kCompact)
        if (pair.first == sLower)
            return pair.second;
    return {};
}

QStringList HeaderLines(const QString &sMessage)
{
    qsizetype nEnd = sMessage.indexOf(QStringLiteral("\r\n\r\n"));
    const QString sHead = nEnd < 0 ? sMessage : sMessage.left(nEnd);
    QStringList vLines = sHead.split(QStringLiteral("\r\n"));
    if (!vLines.isEmpty())
        vLines.removeFirst();  // start line
    return vLines;
}

}  // namespace

std::optional<TWireMessage> ParseReceivedRecord(const QString &sRecord)
{
    static const QRegularExpression kRecord(
        QStringLiteral("^channel \\[[^\\]]*\\]: received \\[\\d+\\] new bytes from "
                       "\\[\\w+://(\\[[^\\]]*\\]|[^\\]]*):(\\d+)\\]:\\r?\\n"));
    const QRegularExpressionMatch match = kRecord.match(sRecord);
    if (!match.hasMatch())
        return std::nullopt;
    QString sHost = match.captured(1);
    if (sHost.startsWith(QLatin1Char('[')) && sHost.endsWith(QLatin1Char(']')))
        sHost = sHost.mid(1, sHost.size() - 2);
    TWireMessage message;
    message.sSourceAddress = sHost + QLatin1Char(':') + match.captured(2);
    message.sText = sRecord.mid(match.capturedEnd(0));
    return message;
}

QString StartLine(const QString &sMessage)
{
    const qsizetype nEnd = sMessage.indexOf(QStringLiteral("\r\n"));
    return nEnd < 0 ? sMessage : sMessage.left(nEnd);
}

bool IsRequest(const QString &sMessage, const char *pMethod)
{
    return sMessage.startsWith(QLatin1String(pMethod) + QLatin1Char(' '));
}

int StatusCode(const QString &sMessage)
{
    const QString sLine = StartLine(sMessage);
    if (!sLine.startsWith(QStringLiteral("SIP/2.0 ")))
        return 0;
    return sLine.mid(8, 3).toInt();
}

QString ReasonPhrase(const QString &sMessage)
{
    const QString sLine = StartLine(sMessage);
    return sLine.startsWith(QStringLiteral("SIP/2.0 ")) ? sLine.mid(12) : QString();
}

QString HeaderValue(const QString &sMessage, const QString &sName)
{
    const QString sCompact = CompactForm(sName);
    for (const QString &sLine : HeaderLines(sMessage)) {
        const qsizetype nColon = sLine.indexOf(QLatin1Char(':'));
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
    if (audio.sAddress.isEmpty())
        audio.sAddress = sSessionAddress;
    return audio;
}

int SipfragStatus(const QString &sBody, QString &sReason)
{
    const QString sLine = StartLine(sBody).trimmed();
    if (!sLine.startsWith(QStringLiteral("SIP/2.0 ")))
        return 0;
    sReason = sLine.mid(12);
    return sLine.mid(8, 3).toInt();
}

bool SaysBindingGone(const QString &sResponse, const QString &sOwnContact)
{
    const int nStatus = StatusCode(sResponse);
    const QString sCSeq = HeaderValue(sResponse, QStringLiteral("CSeq"));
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
    return (nStatus == 403 || nStatus == 404 || nStatus == 480)
           && ReasonPhrase(sResponse).contains(QStringLiteral("regist"), Qt::CaseInsensitive);
}

namespace {

// Every value of a header, repeated lines and comma-separated lists alike
// (commas inside <...> or quotes belong to the value).
QStringList HeaderValues(const QString &sMessage, const QString &sName)
{
    QStringList vValues;
    for (const QString &sLine : HeaderLines(sMessage)) {
        const qsizetype nColon = sLine.indexOf(QLatin1Char(':'));
        if (nColon <= 0 || sLine.left(nColon).trimmed().compare(sName, Qt::CaseInsensitive) != 0)
            continue;
        QString sValue;
        bool bInAngle = false;
        bool bInQuote = false;
        for (const QChar c : sLine.mid(nColon + 1)) {
            if (c == QLatin1Char('"'))
                bInQuote = !bInQuote;
            else if (c == QLatin1Char('<') && !bInQuote)
                bInAngle = true;
            else if (c == QLatin1Char('>') && !bInQuote)
                bInAngle = false;
            if (c == QLatin1Char(',') && !bInAngle && !bInQuote) {
                vValues << sValue.trimmed();
                sValue.clear();
            } else {
                sValue += c;
            }
        }
        if (!sValue.trimmed().isEmpty())
            vValues << sValue.trimmed();
    }
    return vValues;
}

// The URI of an address with a display name ("Name" <sip:a@b;lr>) or of a bare URI.
QString UriOf(const QString &sValue)
{
    const qsizetype nOpen = sValue.indexOf(QLatin1Char('<'));
    const qsizetype nClose = sValue.indexOf(QLatin1Char('>'), nOpen + 1);
    if (nOpen >= 0 && nClose > nOpen)
        return sValue.mid(nOpen + 1, nClose - nOpen - 1).trimmed();
    return sValue.section(QLatin1Char(';'), 0, 0).trimmed();
}

// Host and port of a SIP URI (5060 when it names none).
bool HostPortOf(const QString &sUri, QString &sHost, int &nPort)
{
    QString sRest = sUri;
    if (!sRest.startsWith(QStringLiteral("sip:"), Qt::CaseInsensitive))
        return false;
    sRest = sRest.mid(4).section(QLatin1Char(';'), 0, 0).section(QLatin1Char('?'), 0, 0);
    sRest = sRest.section(QLatin1Char('@'), -1);
    sHost = sRest.section(QLatin1Char(':'), 0, 0);
    const QString sPort = sRest.section(QLatin1Char(':'), 1, 1);
    bool bOk = true;
    nPort = sPort.isEmpty() ? 5060 : sPort.toInt(&bOk);
    return bOk && !sHost.isEmpty() && nPort > 0 && nPort < 65536;
}

}  // namespace

std::optional<TAckForAnswer> AckForAnswer(const QString &sAnswer, const QString &sBranch)
{
    const int nStatus = StatusCode(sAnswer);
    const QString sCSeq = HeaderValue(sAnswer, QStringLiteral("CSeq"));
    const QString sSequence = sCSeq.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (nStatus < 200 || nStatus > 299 || !sCSeq.endsWith(QStringLiteral("INVITE"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString sTarget = UriOf(HeaderValue(sAnswer, QStringLiteral("Contact")));
    const QString sVia = HeaderValue(sAnswer, QStringLiteral("Via")).section(QLatin1Char(','), 0, 0);
    const QString sSentBy = sVia.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty).section(QLatin1Char(';'), 0, 0);
    TAckForAnswer ack;
    if (sTarget.isEmpty() || sSentBy.isEmpty() || !HostPortOf(sTarget, ack.sHost, ack.nPort))
        return std::nullopt;
    // The caller's route set is the Record-Route of the answer, reversed.
    QStringList vRoutes = HeaderValues(sAnswer, QStringLiteral("Record-Route"));
    std::reverse(vRoutes.begin(), vRoutes.end());
    if (!vRoutes.isEmpty()) {
        const QString sFirst = UriOf(vRoutes.first());
        if (!sFirst.contains(QStringLiteral(";lr"), Qt::CaseInsensitive) || !HostPortOf(sFirst, ack.sHost, ack.nPort))
            return std::nullopt;  // strict routing is not spoken here
    }
    QString sText = QStringLiteral("ACK ") + sTarget + QStringLiteral(" SIP/2.0\r\n");
    sText += QStringLiteral("Via: SIP/2.0/UDP ") + sSentBy + QStringLiteral(";rport;branch=") + sBranch + QStringLiteral("\r\n");
    sText += QStringLiteral("Max-Forwards: 70\r\n");
    for (const QString &sRoute : vRoutes)
        sText += QStringLiteral("Route: ") + sRoute + QStringLiteral("\r\n");
    for (const char *pName : {"From", "To", "Call-ID"})
        sText += QLatin1String(pName) + QStringLiteral(": ") + HeaderValue(sAnswer, QLatin1String(pName))
                 + QStringLiteral("\r\n");
    sText += QStringLiteral("CSeq: ") + sSequence + QStringLiteral(" ACK\r\nContent-Length: 0\r\n\r\n");
    ack.sText = sText;
    return ack;
}
