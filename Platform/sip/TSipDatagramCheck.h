// A look at each SIP datagram before the engine's parser sees it. The
// engine's parser backtracks: a long user or host part of a URI, or many
// Request-URI parameters, cost it seconds of CPU and gigabytes of memory; a
// Content-Length beyond the datagram, a NUL in a header or an empty header
// name leave its channel to that address waiting for the rest of a message
// that never comes (or crash it at clean-up). Such datagrams are refused
// here; every well-formed SIP message within the size limits passes.
//
// The check itself reads each byte a bounded number of times: it runs on
// the GUI thread for every datagram anyone sends, so its cost must grow
// with the datagram's size and no faster, whatever the bytes are.
#pragma once

#include <QByteArrayView>

enum class TDatagramVerdict {
    Accept,
    NotSip,                  // neither a request line nor a status line
    NoEndOfHeaders,          // no empty line after the headers
    NulInHeaders,
    ControlInHeaders,        // a control byte other than CR and LF (a tab too) in the headers
    BadHeaderLine,           // empty or invalid header name, or no ':'
    BadContentLength,        // not a number, or more than the datagram carries
    UriTooLong,              // a URI's user or host part beyond the limits
    TooManyUriParameters,    // in the Request-URI
    TooLarge,                // beyond kMaxDatagramBytes
    LineTooLong,             // a start or header line beyond kMaxHeaderLineBytes, a
                             // Request-URI beyond kMaxRequestUriBytes, a method
                             // beyond kMaxMethodBytes
    BadLineEnd,              // a line of the header section not ended by CR LF
    FoldedHeader,            // a header line continued on the next
    TooManyHeaders,          // beyond kMaxHeaderLines
    MissingHeader,           // no Via, From, To, Call-ID or CSeq
    RepeatedHeader,          // From, To, Call-ID, CSeq or Content-Length given twice
    BadHeaderValue,          // one of those that cannot be read
    IdTooLong,               // a Call-ID or branch beyond its limit
};

// The header section ends at the first empty line, CR LF CR LF, as the
// engine finds it; a bare CR or LF in it is refused, so that no line is read
// one way here and another way there. So is a header line continued on the
// next (folded): the engine's parser reads many of them as no header at
// all, or the message as no message, and real peers never fold.
//
// Limits a real SIP message stays far below: telephone numbers and user
// names fit in 128 bytes, a DNS label in 63, a host name in 253; a
// Request-URI carries a handful of parameters (transport, lr, user, ...).
inline constexpr int kMaxUriUserBytes = 128;
inline constexpr int kMaxHostLabelBytes = 63;
inline constexpr int kMaxHostBytes = 253;
inline constexpr int kMaxRequestUriParameters = 10;
// The engine's parser takes time that grows with the square of the start
// line: a 256-byte Request-URI costs it about 25 ms, an 8 KB one half a
// minute. Requests to a phone name a short contact (user, host, port and a
// parameter or two, a GRUU at most), methods are short words.
inline constexpr int kMaxRequestUriBytes = 256;
inline constexpr int kMaxMethodBytes = 32;
// A UDP datagram carries at most 64 KB; the longest header lines real
// peers send (Via, Record-Route, Authorization) stay under a kilobyte or two.
inline constexpr int kMaxDatagramBytes = 65536;
inline constexpr int kMaxHeaderLineBytes = 8192;
// Real requests carry a few dozen header lines, Via and Record-Route included.
inline constexpr int kMaxHeaderLines = 128;

[[nodiscard]] TDatagramVerdict CheckSipDatagram(QByteArrayView datagram);

// Keep-alive datagrams (empty lines only) carry no message.
[[nodiscard]] bool IsKeepAliveDatagram(QByteArrayView datagram);
