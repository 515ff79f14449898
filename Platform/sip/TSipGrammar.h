// The grammar of what the phone reads of a message (RFC 3261 section 25),
// kept strict: where a sender writes a URI, a Via or a parameter that these
// rules do not allow, the engine's parser may drop the header or the whole
// message while a lenient reading here would still find a value in it. So
// such a message is refused, and the phone and the engine never act on two
// different readings of it. Real peers write all of it in plain ASCII; only
// a quoted display name may carry other bytes (UTF-8, or Latin-1 from older
// peers).
#pragma once

#include <QByteArrayView>

// "sip:" or "sips:", user part, host, port, parameters and headers.
[[nodiscard]] bool IsSipUri(QByteArrayView text);
// "tel:" and a number (digits, "+", "*", "#", visual separators), and its
// parameters: how some systems write a caller that has no SIP address.
[[nodiscard]] bool IsTelUri(QByteArrayView text);
// One Via entry: "SIP/2.0/UDP host[:port]" and its parameters.
[[nodiscard]] bool IsViaEntry(QByteArrayView text);
// word ["@" word].
[[nodiscard]] bool IsCallId(QByteArrayView text);
// ";name[=value]" parameters, each value a token, a host or a quoted string.
[[nodiscard]] bool AreHeaderParameters(QByteArrayView text);
// A token, or tokens separated by spaces (a display name without quotes).
[[nodiscard]] bool AreTokens(QByteArrayView text);
[[nodiscard]] bool IsToken(QByteArrayView text);
// One or more decimal digits.
[[nodiscard]] bool IsDigits(QByteArrayView text);
// The end of a quoted string that starts at nOpen (its closing quote), -1
// when it has none or holds a control character. pContent, when given,
// receives the content with its escapes resolved.
[[nodiscard]] qsizetype QuotedStringEnd(QByteArrayView text, qsizetype nOpen, QByteArray *pContent = nullptr);
