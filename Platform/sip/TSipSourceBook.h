// Where the line's requests really go, as the phone's SIP socket sends them.
//
// The engine's own records name a channel's peer as the channel was opened:
// for the registrar that is the proxy's host name as configured, not an
// address. The intake's send function notes here the transport address each
// REGISTER and INVITE goes to: the registrar's is the address the sender
// checks trust, an INVITE's is where answers to it must come from.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <mutex>

class TSipSourceBook {
public:
    // The phone's own INVITEs remembered: one call at a time, and a few it
    // ended just before.
    static constexpr std::size_t kInvites = 8;

    // A datagram the engine sent to sDestination ("ip:port").
    void NoteSent(QByteArrayView datagram, const QString &sDestination);

    // "ip:port" the last REGISTER went to; empty before the first one.
    [[nodiscard]] QString RegistrarAddress() const;
    // "ip:port" the last INVITE with this Call-ID went to; empty when none.
    [[nodiscard]] QString InviteDestination(const QByteArray &baCallId) const;

    // When the line starts again.
    void Clear();

private:
    struct TInvite {
        QByteArray baCallId;
        QString sDestination;
    };
    mutable std::mutex m_Lock;
    QString m_sRegistrar;                     // guarded by m_Lock
    std::array<TInvite, kInvites> m_vInvites;  // guarded by m_Lock; a ring
    std::size_t m_nNextInvite = 0;             // guarded by m_Lock
};

// The book of the phone's SIP socket.
[[nodiscard]] TSipSourceBook &SipSourceBook();
