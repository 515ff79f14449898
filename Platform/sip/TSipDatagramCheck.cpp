#include "TSipDatagramCheck.h"

#include "TSipGrammar.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace {

constexpr QByteArrayView kVersion("SIP/2.0");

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

// Every CR is followed by LF and every LF follows a CR.
bool LineEndsAreCrLf(QByteArrayView head)
{
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\r' && (i + 1 >= head.size() || head[i + 1] != '\n'))
            return false;
        if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r'))
            return false;
    }
    return true;
}

// A byte below space other than CR and LF, or DEL. Tabs are among them:
// the engine's parser takes a tab in some places of a header and drops the
// header (or the message) for one in others, and real peers write spaces.
bool HasControlByte(QByteArrayView head)
{
    for (char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\r' && c != '\n') || u == 0x7f)
            return true;
    }
    return false;
}

bool IsUriEnd(char c)
{
    return c == ';' || c == '>' || c == '?' || c == ',' || c == '"' || c == ' ' || c == '\t';
}

bool IsIpv6ReferenceChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'
           || c == '%' || c == ']';
}

// The host of a URI's "host[:port]...": at most kMaxHostBytes, labels at
// most kMaxHostLabelBytes. Reads no more than kMaxHostBytes + 1 bytes: an
// IPv6 reference ends at "]" (or at the first byte that cannot be in one),
// any other host at ":".
bool HostWithinLimits(QByteArrayView hostport)
{
    const bool bReference = hostport.startsWith('[');
    qsizetype nLabel = 0;
    for (qsizetype i = 0; i < hostport.size(); ++i) {
        const char c = hostport[i];
        if (bReference ? (i > 0 && !IsIpv6ReferenceChar(c)) : c == ':')
            break;
        if (i >= kMaxHostBytes)
            return false;
        nLabel = c == '.' ? 0 : nLabel + 1;
        if (nLabel > kMaxHostLabelBytes)
            return false;
        if (bReference && c == ']')
            break;
    }
    return true;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every "sip:" or "sips:" URI in the text: user part and host within limits.
//
// One pass: a URI runs to the next delimiter, and every "sip:" inside that
// run ("sip:sip:sip:...") shares its end and its first "@" at or after it,
// so the run's end and each "@" are found once; a host is read once per
// "@" and, without one, only up to the next ":" (which is where the next
// "sip:" of the run can start) or kMaxHostBytes.
bool UrisWithinLimits(QByteArrayView text)
{
    const qsizetype nSize = text.size();
    qsizetype nRunEnd = 0;       // end of the URI run the scan is in
    qsizetype nAt = -1;          // the first "@" at or after the last URI start, or nRunEnd
    qsizetype nHostChecked = -1; // the "@" whose host has been read
    for (qsizetype i = 0; i + 4 <= nSize; ++i) {
        if (Lower(text[i]) != 's' || Lower(text[i + 1]) != 'i' || Lower(text[i + 2]) != 'p')
            continue;
        qsizetype nStart = i + 3;
        if (Lower(text[nStart]) == 's')
            ++nStart;
        if (nStart >= nSize || text[nStart] != ':')
            continue;
        ++nStart;
        if (nStart >= nRunEnd) {
            nRunEnd = nStart;
            while (nRunEnd < nSize && !IsUriEnd(text[nRunEnd]))
                ++nRunEnd;
            nAt = -1;
        }
        if (nAt < nStart) {
            nAt = nStart;
            while (nAt < nRunEnd && text[nAt] != '@')
                ++nAt;
        }
        if (nAt < nRunEnd) {
            if (nAt - nStart > kMaxUriUserBytes)
                return false;
            if (nAt != nHostChecked && !HostWithinLimits(text.sliced(nAt + 1, nRunEnd - nAt - 1)))
                return false;
            nHostChecked = nAt;
        } else if (!HostWithinLimits(text.sliced(nStart, nRunEnd - nStart))) {
            return false;
        }
        i = nStart - 1;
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
    if (nFirstSpace <= 0 || nFirstSpace > kMaxMethodBytes || nLastSpace <= nFirstSpace + 1 || line.sliced(nLastSpace + 1) != kVersion
        || !IsToken(line.first(nFirstSpace)))
        return {};
    const QByteArrayView uri = line.sliced(nFirstSpace + 1, nLastSpace - nFirstSpace - 1);
    return uri.contains(' ') ? QByteArrayView() : uri;
}

TDatagramVerdict CheckRequestUri(QByteArrayView uri)
{
    if (uri.count(';') > kMaxRequestUriParameters)
        return TDatagramVerdict::TooManyUriParameters;
    if (!UrisWithinLimits(uri))
        return TDatagramVerdict::UriTooLong;
    return uri.size() > kMaxRequestUriBytes ? TDatagramVerdict::LineTooLong : TDatagramVerdict::Accept;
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
    if (line.startsWith(' ') || line.startsWith('\t'))
        return TDatagramVerdict::FoldedHeader;
    const qsizetype nColon = line.indexOf(':');
    if (nColon < 0)
        return TDatagramVerdict::BadHeaderLine;
    const QByteArrayView name = line.first(nColon).trimmed();
    if (!IsToken(name))
        return TDatagramVerdict::BadHeaderLine;
    const QByteArrayView value = line.sliced(nColon + 1);
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 || name.compare("l", Qt::CaseInsensitive) == 0) {
        if (const auto verdict = CheckContentLength(value, nBodyBytes); verdict != TDatagramVerdict::Accept)
            return verdict;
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
    if (datagram.size() > kMaxDatagramBytes)
        return TDatagramVerdict::TooLarge;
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

    const qsizetype nHeadEnd = datagram.indexOf("\r\n\r\n");
    if (nHeadEnd < 0)
        return TDatagramVerdict::NoEndOfHeaders;
    const qsizetype nBodyStart = nHeadEnd + 4;
    const QByteArrayView head = datagram.first(nHeadEnd);
    if (head.contains('\0'))
        return TDatagramVerdict::NulInHeaders;
    if (!LineEndsAreCrLf(head))
        return TDatagramVerdict::BadLineEnd;
    if (HasControlByte(head))
        return TDatagramVerdict::ControlInHeaders;
    const qsizetype nBodyBytes = datagram.size() - nBodyStart;

    const QList<QByteArrayView> vLines = Lines(head);
    if (vLines.size() > kMaxHeaderLines + 1)
        return TDatagramVerdict::TooManyHeaders;
    for (const QByteArrayView line : vLines)
        if (line.size() > kMaxHeaderLineBytes)
            return TDatagramVerdict::LineTooLong;
    TDatagramVerdict verdict = bResponse ? TDatagramVerdict::Accept : CheckRequestUri(uri);
    for (qsizetype i = 1; i < vLines.size() && verdict == TDatagramVerdict::Accept; ++i)
        verdict = CheckHeaderLine(vLines[i], nBodyBytes);
    return verdict;
}
