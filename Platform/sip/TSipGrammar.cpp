/*
 * Decides whether a piece of a SIP message is well formed by cutting it at its separators and
 * testing each part against a set of allowed bytes. URIs, Via entries and parameter values share
 * the host and port check, and whatever may contain quotes is split with the help of
 * QuotedStringEnd(), so that a separator inside a quoted string does not count. The functions keep
 * no state and work on views into the caller's bytes, which must stay alive during the call.
 */
#include "TSipGrammar.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace {

bool IsAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsIn(char c, QByteArrayView set)
{
    return set.contains(c);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// unreserved = alphanum / mark
bool IsUnreserved(char c)
{
    return IsAlnum(c) || IsIn(c, "-_.!~*'()");
}

// Every byte is unreserved, an escape "%HH", or one of baExtra.
bool IsEscapedRun(QByteArrayView text, QByteArrayView extra)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both hex digits must lie within the text: "%4" has size 2, so 0 + 2 >= 2 refuses it,
            // while "%41" passes.
            if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!IsUnreserved(c) && !IsIn(c, extra)) {
            return false;
        }
    }
    return true;
}

bool IsPort(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

// hostname / IPv4address / IPv6reference
bool IsHost(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    if (text.startsWith('[')) {
        // The shortest address accepted is "[::]", four bytes. Inside the brackets the bytes are
        // checked, not the grouping.
        if (!text.endsWith(']') || text.size() < 4)
            return false;
        for (char c : text.sliced(1, text.size() - 2))
            if (!IsHex(c) && c != ':' && c != '.')
                return false;
        return true;
    }
    // The final dot goes before the split, or "pbx.example." would end in an empty label and be
    // refused. It is remembered because an IPv4 address may not have one.
    const bool bFinalDot = text.endsWith('.');
    if (bFinalDot)
        text.chop(1);
    const QList<QByteArray> vLabels = text.toByteArray().split('.');
    bool bAllDigits = true;
    for (const QByteArray &baLabel : vLabels) {
        // An empty label comes from two dots in a row, or from a text that was just ".".
        if (baLabel.isEmpty() || baLabel.startsWith('-') || baLabel.endsWith('-'))
            return false;
        for (char c : baLabel) {
            if (!IsAlnum(c) && c != '-')
                return false;
            bAllDigits = bAllDigits && IsDigit(c);
        }
    }
    // IPv4address, or a hostname. The engine's parser takes no top label
    // of one character ("pbx.t"), nor a top label that, with the rest,
    // reads as part of an address ("127.0.0.w").
    if (bAllDigits)
        return !bFinalDot && vLabels.size() == 4
               && std::all_of(vLabels.cbegin(), vLabels.cend(), [](const QByteArray &baLabel) {
                      return baLabel.size() <= 3 && baLabel.toInt() <= 255;
                  });
    // "localhost" passes as a single label; "127.0.0.w" gets here because of its "w" and fails on
    // the length of that last label.
    return vLabels.back().size() >= 2;
}

// An IPv4 address, or an IPv6 address with or without brackets.
bool IsAddress(QByteArrayView text)
{
    // A colon can only mean IPv6 here, since no port is allowed. Brackets are added where missing
    // so that IsHost() takes its IPv6 branch: "::1" is checked as "[::1]".
    if (text.contains(':'))
        return IsHost(text.startsWith('[') ? text : QByteArray('[' + text.toByteArray() + ']'));
    // Demanding a digit at the end, and digits and dots elsewhere, keeps host names out, so
    // IsHost() below can accept nothing but four numbers.
    if (text.isEmpty() || !IsDigit(text.back()))
        return false;
    for (char c : text)
        if (!IsDigit(c) && c != '.')
            return false;
    return IsHost(text);
}

// host [":" port]
bool IsHostPort(QByteArrayView text)
{
    // The search for the port's colon starts at the closing bracket: in "[::1]:5060" it finds the
    // one at index 5, not those of the address. An unclosed bracket leaves a host that IsHost()
    // refuses.
    const qsizetype nClose = text.startsWith('[') ? text.indexOf(']') : -1;
    const qsizetype nColon = text.indexOf(':', nClose < 0 ? 0 : nClose);
    if (nColon < 0)
        return IsHost(text);
    return IsHost(text.first(nColon)) && IsPort(text.sliced(nColon + 1));
}

// Splits at every byte c outside quoted strings; false when a quote is left open.
bool SplitOutsideQuotes(QByteArrayView text, char cAt, QList<QByteArrayView> &vParts)
{
    qsizetype nStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            // Jumps to the closing quote; the loop's increment then steps past it.
            i = QuotedStringEnd(text, i);
            if (i < 0)
                return false;
        } else if (text[i] == cAt) {
            vParts.append(text.sliced(nStart, i - nStart));
            nStart = i + 1;
        }
    }
    // The rest is appended even when empty, so there is at least one part, and "a;" yields "a" and
    // an empty part that AreParameters() refuses.
    vParts.append(text.sliced(nStart));
    return true;
}

bool IsParameterValue(QByteArrayView value)
{
    // The closing quote must be the last byte, so nothing may follow the string.
    if (value.startsWith('"'))
        return QuotedStringEnd(value, 0) == value.size() - 1;
    return IsToken(value) || IsHostPort(value);
}

// "name" or "name=value" each, spaces only before the next ";": the
// engine's parser reads some blanks around "=" or after ";" as the end of
// the header, so none are taken there.
bool AreParameters(const QList<QByteArrayView> &vParts)
{
    // An empty list passes, as for a Via without parameters. An empty part fails in IsToken().
    for (QByteArrayView parameter : vParts) {
        while (parameter.endsWith(' '))
            parameter.chop(1);
        const qsizetype nEquals = parameter.indexOf('=');
        if (nEquals < 0 ? !IsToken(parameter)
                        : !IsToken(parameter.first(nEquals)) || !IsParameterValue(parameter.sliced(nEquals + 1)))
            return false;
    }
    return true;
}

}  // namespace

bool IsToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!IsAlnum(c) && !IsIn(c, "-.!%*_+`'~"))
            return false;
    return true;
}

bool IsDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

bool AreTokens(QByteArrayView text)
{
    bool bAny = false;
    qsizetype nStart = -1;
    // Runs one step past the last byte, so that the end of the text closes a token as a space
    // does. The size test comes first and keeps text[i] from being read there.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool bEnd = i == text.size() || text[i] == ' ';
        if (!bEnd && nStart < 0)
            nStart = i;
        if (bEnd && nStart >= 0) {
            if (!IsToken(text.sliced(nStart, i - nStart)))
                return false;
            bAny = true;
            nStart = -1;
        }
    }
    return bAny;
}

// nOpen is the index of the opening quote. Content is appended to pContent without clearing it,
// and part of it may already be there when -1 is returned.
qsizetype QuotedStringEnd(QByteArrayView text, qsizetype nOpen, QByteArray *pContent)
{
    for (qsizetype i = nOpen + 1; i < text.size(); ++i) {
        // Unsigned, because a UTF-8 or Latin-1 byte could be negative as a plain char and would
        // then be taken for a control character.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"')
            return i;
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return -1;
        // Steps over the backslash, so that the escaped byte is taken as content and an escaped
        // quote does not end the string.
        if (c == '\\') {
            if (i + 1 >= text.size() || text[i + 1] == '\r' || text[i + 1] == '\n'
                || static_cast<unsigned char>(text[i + 1]) >= 0x80)
                return -1;
            ++i;
        }
        if (pContent != nullptr)
            *pContent += text[i];
    }
    return -1;
}

bool IsSipUri(QByteArrayView text)
{
    qsizetype nStart = 0;
    if (text.startsWith("sip:") || text.startsWith("SIP:"))
        nStart = 4;
    else if (text.startsWith("sips:") || text.startsWith("SIPS:"))
        nStart = 5;
    else
        return false;
    QByteArrayView rest = text.sliced(nStart);
    const qsizetype nQuestion = rest.indexOf('?');
    if (nQuestion >= 0) {
        // headers: "name=value" pairs joined by "&", never empty
        const QByteArrayView headers = rest.sliced(nQuestion + 1);
        if (!headers.contains('=') || headers.startsWith('=') || !IsEscapedRun(headers, "[]/?:+$=&"))
            return false;
        rest = rest.first(nQuestion);
    }
    // With the last "@" taken, an earlier one falls into the user or password, where it is not an
    // allowed byte.
    const qsizetype nAt = rest.lastIndexOf('@');
    if (nAt >= 0) {
        // user [":" password], the user not empty
        const QByteArrayView userInfo = rest.first(nAt);
        const qsizetype nColon = userInfo.indexOf(':');
        const QByteArrayView user = nColon < 0 ? userInfo : userInfo.first(nColon);
        if (user.isEmpty() || !IsEscapedRun(user, "&=+$,;?/")
            || (nColon >= 0 && !IsEscapedRun(userInfo.sliced(nColon + 1), "&=+$,")))
            return false;
        rest = rest.sliced(nAt + 1);
    }
    const qsizetype nSemicolon = rest.indexOf(';');
    if (nSemicolon >= 0) {
        // Two semicolons in a row, or one at the end, give an empty name and are refused. "lr"
        // needs no value, but "transport=" with nothing after the sign fails.
        const QList<QByteArray> vParameters = rest.sliced(nSemicolon + 1).toByteArray().split(';');
        for (const QByteArray &baParameter : vParameters) {
            const QByteArrayView parameter(baParameter);
            const qsizetype nEquals = parameter.indexOf('=');
            const QByteArrayView name = nEquals < 0 ? parameter : parameter.first(nEquals);
            if (name.isEmpty() || !IsEscapedRun(name, "[]/:&+$")
                || (nEquals >= 0 && (parameter.size() == nEquals + 1
                                     || !IsEscapedRun(parameter.sliced(nEquals + 1), "[]/:&+$"))))
                return false;
        }
        rest = rest.first(nSemicolon);
    }
    return IsHostPort(rest);
}

bool IsTelUri(QByteArrayView text)
{
    if (!text.startsWith("tel:"))
        return false;
    QByteArrayView rest = text.sliced(4);
    const qsizetype nSemicolon = rest.indexOf(';');
    if (nSemicolon >= 0) {
        if (!IsEscapedRun(rest.sliced(nSemicolon + 1), "/:&+$=;"))
            return false;
        rest = rest.first(nSemicolon);
    }
    // One leading "+" is taken off and a number must follow: "tel:+49(30)12-34" passes, "tel:+"
    // does not.
    if (rest.startsWith('+'))
        rest = rest.sliced(1);
    if (rest.isEmpty())
        return false;
    for (char c : rest)
        if (!IsHex(c) && !IsIn(c, "-.()"))
            return false;
    return true;
}

bool IsViaEntry(QByteArrayView text)
{
    if (!text.startsWith("SIP/2.0/"))
        return false;
    QList<QByteArrayView> vParts;
    if (!SplitOutsideQuotes(text, ';', vParts))
        return false;
    // "SIP/2.0/UDP host:port", one or more spaces (no tab) before the host.
    QByteArrayView protocol = vParts.front();
    while (!protocol.isEmpty() && IsBlank(protocol.back()))
        protocol.chop(1);
    const qsizetype nSpace = protocol.indexOf(' ');
    if (nSpace < 0 || !IsToken(protocol.sliced(8, nSpace - 8)))
        return false;
    QByteArrayView sentBy = protocol.sliced(nSpace);
    while (sentBy.startsWith(' '))
        sentBy = sentBy.sliced(1);
    if (!IsHostPort(sentBy))
        return false;
    // What remains are the parameters alone, which AreParameters() expects.
    vParts.removeFirst();
    for (const QByteArrayView part : vParts)
        if (part.contains(' '))
            return false;  // no blank among a Via's parameters, as real peers write them
    if (!AreParameters(vParts))
        return false;
    // The engine reads these values as an address and a port.
    for (const QByteArrayView part : vParts) {
        QByteArrayView parameter = part;
        while (parameter.endsWith(' '))
            parameter.chop(1);
        // Stricter than the general check above: "received=pbx.example" is a valid parameter but
        // not an address. A bare "rport" has no "=" and is left alone.
        if (parameter.startsWith("received=") && !IsAddress(parameter.sliced(9)))
            return false;
        if (parameter.startsWith("rport=") && !IsPort(parameter.sliced(6)))
            return false;
    }
    return true;
}

bool IsCallId(QByteArrayView text)
{
    const qsizetype nAt = text.indexOf('@');
    const auto isWord = [](QByteArrayView word) {
        if (word.isEmpty())
            return false;
        for (char c : word)
            if (!IsAlnum(c) && !IsIn(c, "-.!%*_+`'~()<>:\\\"/[]?{}"))
                return false;
        return true;
    };
    // "@" is not an allowed byte of a word, so a second one is refused, as is an empty word on
    // either side.
    return nAt < 0 ? isWord(text) : isWord(text.first(nAt)) && isWord(text.sliced(nAt + 1));
}

bool AreHeaderParameters(QByteArrayView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return true;
    if (!text.startsWith(';'))
        return false;
    // The leading ";" is cut off first, or the split would start with an empty part and the whole
    // text would be refused.
    QList<QByteArrayView> vParts;
    return SplitOutsideQuotes(text.sliced(1), ';', vParts) && AreParameters(vParts);
}
