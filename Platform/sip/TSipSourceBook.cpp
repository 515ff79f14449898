/*
 * Remembers where the phone's own REGISTER and INVITE requests were sent, so that the registrar's
 * address and a call's destination can be looked up later. One mutex guards the latest registrar
 * and a ring of kInvites entries, where a new INVITE overwrites the oldest.
 */
#include "TSipSourceBook.h"

#include "TSipWire.h"

void TSipSourceBook::NoteSent(QByteArrayView datagram, const QString &sDestination)
{
    if (datagram.startsWith("REGISTER ")) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_sRegistrar = sDestination;
        return;
    }
    if (!datagram.startsWith("INVITE "))
        return;
    // The phone's own message: its Call-ID line is read as the engine wrote it.
    const qsizetype nHeadEnd = datagram.indexOf("\r\n\r\n");
    const QString sHead = QString::fromUtf8(nHeadEnd < 0 ? datagram : datagram.first(nHeadEnd));
    const QByteArray baCallId = HeaderValue(sHead, QStringLiteral("Call-ID")).toUtf8();
    if (baCallId.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_vInvites[m_nNextInvite] = {baCallId, sDestination};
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
        // Adding kInvites before subtracting keeps the unsigned index from wrapping: with
        // m_nNextInvite at 0, n = 1 gives slot kInvites - 1.
        const TInvite &invite = m_vInvites[(m_nNextInvite + kInvites - n) % kInvites];
        // Unused slots have an empty Call-ID, which must not match an empty argument.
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
