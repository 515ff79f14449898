#include "TSipDatagramCheck.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace {

constexpr QByteArrayView kVersion("SIP/2.0");

bool IsTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || QByteArrayView("-.!%*_+`'~").contains(c);
}

bool IsToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!IsTokenChar(c))
            return false;
    return true;
}

bool IsDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The lines of the header section, without their line ends.
QList<QByteArrayView> Lines(QByteArrayView head)
{
    QList<QByteArrayView> vLines;
    qsizetype nStart = 0;
    while (nStart <= head.size()) {
        qsizetype nEnd = head.indexOf('\n', nStart);
        if (nEnd < 0)
            nEnd = head.size();
        QByteArrayView line = head.sliced(nStart, nEnd - nStart);
        if (line.endsWith('\r'))
            line.chop(1);
        vLines.append(line);
        nStart = nEnd + 1;
    }
    return vLines;
}

bool HostWithinLimits(QByteArrayView hostport)
{
    QByteArrayView host = hostport;
    if (host.startsWith('[')) {
        const qsizetype nClose = host.indexOf(']');
        host = nClose < 0 ? host : host.first(nClose + 1);
    } else if (const qsizetype nColon = host.indexOf(':'); nColon >= 0) {
        host = host.first(nColon);
    }
    if (host.size() > kMaxHostBytes)
        return false;
    qsizetype nLabel = 0;
    for (char c : host) {
        nLabel = c == '.' ? 0 : nLabel + 1;
        if (nLabel > kMaxHostLabelBytes)
            return false;
    }
    return true;
}

// Every "sip:" or "sips:" URI in the text: user part and host within limits.
bool UrisWithinLimits(QByteArrayView text)
{
    const QByteArray baLower = text.toByteArray().toLower();
    qsizetype nFrom = 0;
    while ((nFrom = baLower.indexOf("sip", nFrom)) >= 0) {
        qsizetype nStart = nFrom + 3;
        nFrom = nStart;
        if (nStart < baLower.size() && baLower[nStart] == 's')
            ++nStart;
        if (nStart >= baLower.size() || baLower[nStart] != ':')
            continue;
        ++nStart;
        qsizetype nEnd = nStart;
        while (nEnd < baLower.size() && !QByteArrayView(";>?,\" \t").contains(baLower[nEnd]))
            ++nEnd;
        const QByteArrayView uri = text.sliced(nStart, nEnd - nStart);
        const qsizetype nAt = uri.indexOf('@');
        if (nAt > kMaxUriUserBytes || !HostWithinLimits(nAt < 0 ? uri : uri.sliced(nAt + 1)))
            return false;
    }
    return true;
}

bool IsStatusLine(QByteArrayView line)
{
    return line.startsWith(kVersion) && line.size() >= 11 && line[7] == ' ' && IsDigits(line.sliced(8, 3))
           && (line.size() == 11 || line[11] == ' ');
}

// "METHOD Request-URI SIP/2.0": the Request-URI, or empty when the line is
// not a request line.
QByteArrayView RequestUri(QByteArrayView line)
{
    const qsizetype nFirstSpace = line.indexOf(' ');
    const qsizetype nLastSpace = line.lastIndexOf(' ');
    if (nFirstSpace <= 0 || nLastSpace <= nFirstSpace + 1 || line.sliced(nLastSpace + 1) != kVersion
        || !IsToken(line.first(nFirstSpace)))
        return {};
    const QByteArrayView uri = line.sliced(nFirstSpace + 1, nLastSpace - nFirstSpace - 1);
    return uri.contains(' ') ? QByteArrayView() : uri;
}

TDatagramVerdict CheckRequestUri(QByteArrayView uri)
{
    if (uri.count(';') > kMaxRequestUriParameters)
        return TDatagramVerdict::TooManyUriParameters;
    return UrisWithinLimits(uri) ? TDatagramVerdict::Accept : TDatagramVerdict::UriTooLong;
}

TDatagramVerdict CheckContentLength(QByteArrayView value, qsizetype nBodyBytes)
{
    const QByteArrayView number = value.trimmed();
    if (!IsDigits(number) || number.size() > 9 || number.toLongLong() > nBodyBytes)
        return TDatagramVerdict::BadContentLength;
    return TDatagramVerdict::Accept;
}

TDatagramVerdict CheckHeaderLine(QByteArrayView line, qsizetype nBodyBytes)
{
    const bool bContinuation = line.startsWith(' ') || line.startsWith('\t');
    QByteArrayView value = line;
    if (!bContinuation) {
        const qsizetype nColon = line.indexOf(':');
        if (nColon < 0)
            return TDatagramVerdict::BadHeaderLine;
        const QByteArrayView name = line.first(nColon).trimmed();
        if (!IsToken(name))
            return TDatagramVerdict::BadHeaderLine;
        value = line.sliced(nColon + 1);
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0
            || name.compare("l", Qt::CaseInsensitive) == 0) {
            if (const auto verdict = CheckContentLength(value, nBodyBytes); verdict != TDatagramVerdict::Accept)
                return verdict;
        }
    }
    return UrisWithinLimits(value) ? TDatagramVerdict::Accept : TDatagramVerdict::UriTooLong;
}

}  // namespace

bool IsKeepAliveDatagram(QByteArrayView datagram)
{
    for (char c : datagram)
        if (c != '\r' && c != '\n')
            return false;
    return true;
}

TDatagramVerdict CheckSipDatagram(QByteArrayView datagram)
{
    if (IsKeepAliveDatagram(datagram))
        return TDatagramVerdict::Accept;
    // Empty lines before the start line are allowed (and ignored).
    while (datagram.startsWith('\r') || datagram.startsWith('\n'))
        datagram = datagram.sliced(1);
    const QByteArrayView startLine = Lines(datagram.first(std::max<qsizetype>(0, datagram.indexOf('\n')))).front();
    const bool bResponse = IsStatusLine(startLine);
    const QByteArrayView uri = bResponse ? QByteArrayView() : RequestUri(startLine);
    if (!bResponse && uri.isEmpty())
        return TDatagramVerdict::NotSip;

    qsizetype nHeadEnd = datagram.indexOf("\r\n\r\n");
    qsizetype nBodyStart = nHeadEnd + 4;
    if (nHeadEnd < 0) {
        nHeadEnd = datagram.indexOf("\n\n");
        nBodyStart = nHeadEnd + 2;
    }
    if (nHeadEnd < 0)
        return TDatagramVerdict::NoEndOfHeaders;
    const QByteArrayView head = datagram.first(nHeadEnd);
    if (head.contains('\0'))
        return TDatagramVerdict::NulInHeaders;
    const qsizetype nBodyBytes = datagram.size() - nBodyStart;

    TDatagramVerdict verdict = bResponse ? TDatagramVerdict::Accept : CheckRequestUri(uri);
    const QList<QByteArrayView> vLines = Lines(head);
    for (qsizetype i = 1; i < vLines.size() && verdict == TDatagramVerdict::Accept; ++i)
        verdict = CheckHeaderLine(vLines[i], nBodyBytes);
    return verdict;
}
