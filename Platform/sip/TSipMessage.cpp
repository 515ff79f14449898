#include "TSipMessage.h"

#include "TSipGrammar.h"

#include <array>
#include <utility>

namespace {

struct THeader {
    QByteArray baName;   // lower case, compact forms written out
    QByteArray baValue;  // trimmed
    bool bTrailingBlank = false;  // the line ended in a blank
};

QByteArray LongName(QByteArray baName)
{
    static constexpr std::array<std::pair<char, const char *>, 12> kCompact = {{
        {'i', "call-id"}, {'m', "contact"}, {'c', "content-type"}, {'l', "content-length"}, {'f', "from"},
        {'t', "to"}, {'v', "via"}, {'o', "event"}, {'s', "subject"}, {'k', "supported"}, {'r', "refer-to"},
        {'e', "content-encoding"}}};
    baName = baName.toLower();
    if (baName.size() == 1)
        for (const auto &[cShort, pLong] : kCompact)
            if (baName[0] == cShort)
                return pLong;
    return baName;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The header lines of a head that passed CheckSipDatagram (every line ends
// in CR LF, every line after the first has a name and a colon; none is
// folded).
QList<THeader> HeadersOf(QByteArrayView head)
{
    QList<THeader> vHeaders;
    qsizetype nStart = head.indexOf("\r\n");
    while (nStart >= 0 && nStart + 2 <= head.size()) {
        nStart += 2;
        qsizetype nEnd = head.indexOf("\r\n", nStart);
        if (nEnd < 0)
            nEnd = head.size();
        const QByteArrayView line = head.sliced(nStart, nEnd - nStart);
        if (const qsizetype nColon = line.indexOf(':'); nColon > 0)
            vHeaders.append({LongName(line.first(nColon).trimmed().toByteArray()),
                             line.sliced(nColon + 1).trimmed().toByteArray(), IsBlank(line.back())});
        nStart = nEnd < head.size() ? nEnd : -1;
    }
    return vHeaders;
}

// The one value of a header the phone decides on: empty when absent,
// nullopt when given twice.
std::optional<QByteArray> OnlyValue(const QList<THeader> &vHeaders, const char *pName)
{
    std::optional<QByteArray> value = QByteArray();
    bool bSeen = false;
    for (const THeader &header : vHeaders) {
        if (header.baName != pName)
            continue;
        if (bSeen)
            return std::nullopt;
        bSeen = true;
        value = header.baValue;
    }
    return value;
}

// The entries of a comma-separated header value; commas inside quotes or
// angle brackets belong to the entry.
QList<QByteArray> Entries(QByteArrayView value)
{
    QList<QByteArray> vEntries;
    bool bInQuote = false;
    bool bInAngle = false;
    qsizetype nStart = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (bInQuote) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                bInQuote = false;
        } else if (c == '"') {
            bInQuote = true;
        } else if (c == '<') {
            bInAngle = true;
        } else if (c == '>') {
            bInAngle = false;
        } else if (c == ',' && !bInAngle) {
            vEntries.append(value.sliced(nStart, i - nStart).trimmed().toByteArray());
            nStart = i + 1;
        }
    }
    vEntries.append(value.sliced(nStart).trimmed().toByteArray());
    return vEntries;
}

// The value of a ";name=value" parameter in a parameter list. The name is
// matched as written, as the engine matches it (";TAG=" is no tag to it).
QByteArray Parameter(QByteArrayView parameters, QByteArrayView name)
{
    qsizetype nStart = 0;
    while ((nStart = parameters.indexOf(';', nStart)) >= 0) {
        ++nStart;
        qsizetype nEnd = parameters.indexOf(';', nStart);
        if (nEnd < 0)
            nEnd = parameters.size();
        const QByteArrayView parameter = parameters.sliced(nStart, nEnd - nStart);
        const qsizetype nEquals = parameter.indexOf('=');
        if (nEquals > 0 && parameter.first(nEquals).trimmed() == name)
            return parameter.sliced(nEquals + 1).trimmed().toByteArray();
        nStart = nEnd;
    }
    return {};
}

// Text of a status line: no control characters.
bool IsReasonPhrase(QByteArrayView text)
{
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return false;
    return true;
}

struct TStartLine {
    QByteArray baMethod;
    QByteArray baRequestUri;
    int nStatus = 0;
    QByteArray baReason;
};

TStartLine ReadStartLine(QByteArrayView line)
{
    TStartLine start;
    if (line.startsWith("SIP/2.0 ")) {
        start.nStatus = line.sliced(8, 3).toInt();
        start.baReason = line.size() > 12 ? line.sliced(12).toByteArray() : QByteArray();
    } else {
        const qsizetype nSpace = line.indexOf(' ');
        start.baMethod = line.first(nSpace).toByteArray();
        start.baRequestUri = line.sliced(nSpace + 1, line.lastIndexOf(' ') - nSpace - 1).toByteArray();
    }
    return start;
}

// The From, To, Call-ID, CSeq and top Via, which every message carries
// exactly once (Via at least once) and the phone decides on.
TDatagramVerdict ReadIdentity(const QList<THeader> &vHeaders, TSipMessage &message)
{
    const auto from = OnlyValue(vHeaders, "from");
    const auto to = OnlyValue(vHeaders, "to");
    const auto callId = OnlyValue(vHeaders, "call-id");
    const auto cseq = OnlyValue(vHeaders, "cseq");
    if (!from || !to || !callId || !cseq || !OnlyValue(vHeaders, "content-length"))
        return TDatagramVerdict::RepeatedHeader;
    QByteArray baTopVia;
    for (const THeader &header : vHeaders) {
        if (header.baName != "via")
            continue;
        // The engine's parser drops a Via that ends in a blank.
        if (header.bTrailingBlank || header.baValue.contains(" ,"))
            return TDatagramVerdict::BadHeaderValue;
        for (const QByteArray &baEntry : Entries(header.baValue))
            if (!IsViaEntry(baEntry))
                return TDatagramVerdict::BadHeaderValue;
        if (baTopVia.isEmpty())
            baTopVia = Entries(header.baValue).front();
    }
    if (from->isEmpty() || to->isEmpty() || callId->isEmpty() || cseq->isEmpty() || baTopVia.isEmpty())
        return TDatagramVerdict::MissingHeader;

    const auto fromAddress = ParseSipAddress(*from);
    const auto toAddress = ParseSipAddress(*to);
    const QList<QByteArray> vCSeq = cseq->simplified().split(' ');
    if (!fromAddress || !toAddress || !IsCallId(*callId) || vCSeq.size() != 2 || !IsDigits(vCSeq[0])
        || vCSeq[0].size() > 10 || !IsToken(vCSeq[1]))
        return TDatagramVerdict::BadHeaderValue;
    message.from = *fromAddress;
    message.to = *toAddress;
    message.baFromValue = *from;
    message.baToValue = *to;
    message.baCallId = *callId;
    message.nCSeq = vCSeq[0].toLongLong();
    message.baCSeqMethod = vCSeq[1];
    message.baTopVia = baTopVia;
    message.baBranch = Parameter(baTopVia, "branch");
    if (message.baCallId.size() > kMaxCallIdBytes || message.baBranch.size() > kMaxBranchBytes)
        return TDatagramVerdict::IdTooLong;
    return TDatagramVerdict::Accept;
}

// Contact, Record-Route and Event: what the phone reads of a few messages.
void ReadRouting(const QList<THeader> &vHeaders, TSipMessage &message)
{
    for (const THeader &header : vHeaders) {
        if (header.baName == "contact" && message.baContactUri.isEmpty()) {
            if (const auto contact = ParseSipAddress(Entries(header.baValue).front()))
                message.baContactUri = contact->baUri;
        } else if (header.baName == "record-route") {
            message.vRecordRoutes += Entries(header.baValue);
        } else if (header.baName == "event" && message.baEvent.isEmpty()) {
            message.baEvent = header.baValue.split(';').front().trimmed();
        }
    }
}

}  // namespace

std::optional<TSipAddress> ParseSipAddress(QByteArrayView value)
{
    value = value.trimmed();
    TSipAddress address;
    QByteArrayView parameters;
    if (!value.contains('<') && !value.startsWith('"')) {
        // A bare URI: the parameters after it are the header's, not the URI's.
        const qsizetype nSemicolon = value.indexOf(';');
        address.baUri = (nSemicolon < 0 ? value : value.first(nSemicolon)).trimmed().toByteArray();
        parameters = nSemicolon < 0 ? QByteArrayView() : value.sliced(nSemicolon);
    } else {
        // A name-addr: [display-name] "<" URI ">".
        qsizetype nOpen = 0;
        if (value.startsWith('"')) {
            const qsizetype nQuote = QuotedStringEnd(value, 0, &address.baDisplayName);
            if (nQuote < 0)
                return std::nullopt;
            nOpen = value.indexOf('<', nQuote + 1);
            if (nOpen < 0 || !value.sliced(nQuote + 1, nOpen - nQuote - 1).trimmed().isEmpty())
                return std::nullopt;
        } else {
            nOpen = value.indexOf('<');
            address.baDisplayName = value.first(nOpen).trimmed().toByteArray();
            if (!address.baDisplayName.isEmpty() && !AreTokens(address.baDisplayName))
                return std::nullopt;
        }
        const qsizetype nClose = value.indexOf('>', nOpen + 1);
        if (nClose < 0)
            return std::nullopt;
        address.baUri = value.sliced(nOpen + 1, nClose - nOpen - 1).toByteArray();
        parameters = value.sliced(nClose + 1);
    }
    if (!(IsSipUri(address.baUri) || IsTelUri(address.baUri)) || !AreHeaderParameters(parameters))
        return std::nullopt;
    address.baTag = Parameter(parameters, "tag");
    return address;
}

TSipReading ReadSipDatagram(QByteArrayView datagram)
{
    TSipReading reading;
    reading.eVerdict = CheckSipDatagram(datagram);
    while (datagram.startsWith('\r') || datagram.startsWith('\n'))
        datagram = datagram.sliced(1);
    if (reading.eVerdict != TDatagramVerdict::Accept || datagram.isEmpty())
        return reading;

    const qsizetype nBodyStart = datagram.indexOf("\r\n\r\n") + 4;
    const QList<THeader> vHeaders = HeadersOf(datagram.first(nBodyStart - 4));
    TSipMessage message;
    if ((reading.eVerdict = ReadIdentity(vHeaders, message)) != TDatagramVerdict::Accept)
        return reading;
    // The message ends where its Content-Length says: what follows in the
    // datagram is no part of it, and the engine never sees it.
    const QByteArray baLength = OnlyValue(vHeaders, "content-length").value_or(QByteArray());
    const qsizetype nBodyBytes = baLength.isEmpty() ? 0 : baLength.toLongLong();
    message.baBytes = datagram.first(nBodyStart + nBodyBytes).toByteArray();
    message.nBodyStart = nBodyStart;
    const TStartLine start = ReadStartLine(datagram.first(datagram.indexOf("\r\n")));
    if (!start.baRequestUri.isEmpty() ? !IsSipUri(start.baRequestUri) : !IsReasonPhrase(start.baReason)) {
        reading.eVerdict = TDatagramVerdict::BadHeaderValue;
        return reading;
    }
    message.baMethod = start.baMethod;
    message.nStatus = start.nStatus;
    message.baReason = start.baReason;
    ReadRouting(vHeaders, message);
    reading.message = std::move(message);
    return reading;
}
