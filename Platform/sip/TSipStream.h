// One SIP connection's bytes (TCP, or TLS once decrypted), framed as
// RFC 3261 frames streams: empty lines between messages are keep-alives
// (a ping of CR LF CR LF, its answer of one CR LF); a message is its header
// section up to the first empty line and then as many bytes of body as its
// Content-Length says.
//
// Each message is framed and read by the same reader as a datagram
// (ReadSipDatagram), so a message that arrives over a connection is held to
// the same checks and gives the same reading: what the phone decides on is
// what the engine parses. The engine is handed the keep-alives and the
// messages that pass, in order, and nothing else. A message that fails the
// check is left out whole. A stream that cannot be framed any further (no
// end of the header section within the size limit, a Content-Length that
// cannot be read) is broken: its connection has to close, as nothing that
// follows can be told apart.
#pragma once

#include "TSipMessage.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

class TSipStreamFramer {
public:
    // What the engine is to read next: keep-alive line ends, or a message
    // with the reading of it.
    struct TUnit {
        QByteArray baBytes;
        std::optional<TSipMessage> message;
    };

    // Takes in received bytes; false once the stream is broken.
    bool Append(QByteArrayView bytes);
    // Every whole unit received so far, in order; a refused message is
    // counted and left out. Bytes of a unit not yet whole wait for more.
    [[nodiscard]] std::vector<TUnit> TakeUnits();

    [[nodiscard]] bool IsBroken() const { return m_bBroken; }
    [[nodiscard]] long long RefusedMessages() const { return m_nRefused; }
    void Reset();

private:
    enum class TStep { NeedMore, Unit, Skipped, Broken };
    TStep NextUnit(TUnit &unit);

    QByteArray m_baPending;
    bool m_bBroken = false;
    long long m_nRefused = 0;
};

// The Content-Length of a header section (the bytes before its empty
// line): 0 when it has none, nullopt when it cannot be read (not digits,
// beyond a datagram's size, or given twice).
[[nodiscard]] std::optional<qsizetype> StreamContentLength(QByteArrayView head);
