// Where requests really came from, and where the line's REGISTER really
// goes, as the phone's SIP socket sees them.
//
// The engine's own records name a channel's peer as the channel was opened:
// for the registrar that is the proxy's host name as configured, not an
// address. The intake, which reads every datagram of the SIP socket, notes
// the datagram's address and port here, tied to the request's Call-ID and
// top Via branch; the sender checks read it back from here and nowhere else.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>
#include <chrono>
#include <mutex>

class TSipSourceBook {
public:
    // A request is looked up right after the engine read it; older entries
    // only serve retransmissions, which a transaction's lifetime bounds.
    static constexpr std::size_t kCapacity = 256;
    static constexpr auto kLifetime = std::chrono::seconds(32);

    // A datagram the engine is about to read, from sSource ("ip:port").
    // Only requests are noted.
    void NoteReceived(QByteArrayView datagram, const QString &sSource);
    // A datagram the engine sent to sDestination ("ip:port"): a REGISTER
    // names the line's registrar transport address.
    void NoteSent(QByteArrayView datagram, const QString &sDestination);

    // "ip:port" of the newest request with this Call-ID and branch; empty
    // when none is known (or it is older than kLifetime).
    [[nodiscard]] QString SourceOf(const QString &sCallId, const QString &sBranch) const;
    // "ip:port" the last REGISTER went to; empty before the first one.
    [[nodiscard]] QString RegistrarAddress() const;

    // When the line starts again.
    void Clear();

private:
    struct TEntry {
        QString sCallId;
        QString sBranch;
        QString sSource;
        std::chrono::steady_clock::time_point tNoted;
    };
    mutable std::mutex m_Lock;
    std::array<TEntry, kCapacity> m_vEntries;  // guarded by m_Lock; a ring
    std::size_t m_nNext = 0;                   // guarded by m_Lock
    QString m_sRegistrar;                      // guarded by m_Lock
};

// The book of the phone's SIP socket.
[[nodiscard]] TSipSourceBook &SipSourceBook();
