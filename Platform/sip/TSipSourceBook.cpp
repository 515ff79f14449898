#include "TSipSourceBook.h"

#include "TSipMessage.h"

void TSipSourceBook::NoteSent(QByteArrayView datagram, const QString &sDestination)
{
    if (datagram.startsWith("REGISTER ")) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_sRegistrar = sDestination;
        return;
    }
    if (!datagram.startsWith("INVITE "))
        return;
    const TSipReading reading = ReadSipDatagram(datagram);
    if (!reading.message)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_vInvites[m_nNextInvite] = {reading.message->baCallId, sDestination};
    m_nNextInvite = (m_nNextInvite + 1) % kInvites;
}

QString TSipSourceBook::RegistrarAddress() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_sRegistrar;
}

QString TSipSourceBook::InviteDestination(const QByteArray &baCallId) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (std::size_t n = 1; n <= kInvites; ++n) {  // newest first
        const TInvite &invite = m_vInvites[(m_nNextInvite + kInvites - n) % kInvites];
        if (!invite.baCallId.isEmpty() && invite.baCallId == baCallId)
            return invite.sDestination;
    }
    return {};
}

void TSipSourceBook::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_sRegistrar.clear();
    m_vInvites = {};
    m_nNextInvite = 0;
}

TSipSourceBook &SipSourceBook()
{
    static TSipSourceBook book;
    return book;
}
