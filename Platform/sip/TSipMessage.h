// One SIP datagram, read once, where it arrives.
//
// The intake frames each datagram as RFC 3261 frames UDP: empty lines in
// front of the start line are keep-alives and go; the message ends where its
// Content-Length says (no Content-Length: no body), and whatever follows is
// not part of it. The engine is handed exactly the framed bytes, so what the
// phone screened and read here is what the engine parses and acts on.
//
// Every decision the phone makes about a received message (which method,
// which call, which transaction, who sent it, whether it is in a dialog)
// comes from this one reading, never from the engine's log records.
//
// This reader is written for the purpose rather than calling the engine's
// own parser, which costs about a millisecond per message: doubling that for
// every datagram would halve the rate at which the phone takes in a flood.
// What it accepts is held to the engine's reading by a differential test
// (tests/unit/test_sip_differential.cpp); where the two could read a message
// differently (a header the phone decides on given twice, a bare line feed)
// the datagram is refused.
#pragma once

#include "TSipDatagramCheck.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// Identifiers a sender chooses and the phone keeps for a while: real ones
// are a few dozen bytes.
inline constexpr int kMaxCallIdBytes = 256;
inline constexpr int kMaxBranchBytes = 256;

struct TSipAddress {
    QByteArray baDisplayName;  // unquoted and unescaped, in whatever encoding it came
    QByteArray baUri;          // without angle brackets
    QByteArray baTag;
};

struct TSipMessage {
    QByteArray baBytes;           // the framed message: exactly what the engine is handed
    qsizetype nBodyStart = 0;     // offset of the body in baBytes
    QByteArray baMethod;          // of a request; empty for a response
    int nStatus = 0;              // of a response; 0 for a request
    QByteArray baReason;          // of a response
    QByteArray baCallId;
    QByteArray baBranch;          // of the top Via
    TSipAddress from;
    TSipAddress to;
    QByteArray baFromValue;       // the From and To values as sent
    QByteArray baToValue;
    qint64 nCSeq = 0;
    QByteArray baCSeqMethod;
    QByteArray baTopVia;          // the top Via entry as sent
    QByteArray baContactUri;      // of the first Contact, without angle brackets
    QList<QByteArray> vRecordRoutes;  // every entry, in order, as sent
    QByteArray baEvent;           // the Event package, without parameters

    [[nodiscard]] bool IsRequest() const { return !baMethod.isEmpty(); }
    [[nodiscard]] bool IsRequest(const char *pMethod) const { return baMethod == pMethod; }
    // A request inside a dialog: its To carries a tag.
    [[nodiscard]] bool InDialog() const { return !to.baTag.isEmpty(); }
    [[nodiscard]] QByteArrayView Body() const { return QByteArrayView(baBytes).sliced(nBodyStart); }
    [[nodiscard]] QByteArrayView Head() const { return QByteArrayView(baBytes).first(nBodyStart); }
};

struct TSipReading {
    TDatagramVerdict eVerdict = TDatagramVerdict::Accept;
    std::optional<TSipMessage> message;  // none for a keep-alive or a refused datagram
};

// Frames, screens and reads one datagram.
[[nodiscard]] TSipReading ReadSipDatagram(QByteArrayView datagram);

// The address of a From, To, Contact or Route value: a URI, bare or in
// angle brackets after a display name.
[[nodiscard]] std::optional<TSipAddress> ParseSipAddress(QByteArrayView value);
