#include "TSipSourceBook.h"

#include "TSipWire.h"

namespace {

bool IsRequestDatagram(QByteArrayView datagram)
{
    return !datagram.isEmpty() && !datagram.startsWith("SIP/") && datagram.front() >= 'A' && datagram.front() <= 'Z';
}

// The header part of a datagram as text (the body is of no interest here).
QString HeaderText(QByteArrayView datagram)
{
    const qsizetype nEnd = datagram.indexOf(QByteArrayView("\r\n\r\n"));
    return QString::fromUtf8(nEnd < 0 ? datagram : datagram.first(nEnd + 2));
}

}  // namespace

void TSipSourceBook::NoteReceived(QByteArrayView datagram, const QString &sSource)
{
    if (!IsRequestDatagram(datagram))
        return;
    const QString sHeaders = HeaderText(datagram);
    TEntry entry{HeaderValue(sHeaders, QStringLiteral("Call-ID")), TopViaBranch(sHeaders), sSource,
                 std::chrono::steady_clock::now()};
    std::lock_guard<std::mutex> lock(m_Lock);
    m_vEntries[m_nNext] = std::move(entry);
    m_nNext = (m_nNext + 1) % kCapacity;
}

void TSipSourceBook::NoteSent(QByteArrayView datagram, const QString &sDestination)
{
    if (!datagram.startsWith("REGISTER "))
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_sRegistrar = sDestination;
}

QString TSipSourceBook::SourceOf(const QString &sCallId, const QString &sBranch) const
{
    const auto tOldest = std::chrono::steady_clock::now() - kLifetime;
    std::lock_guard<std::mutex> lock(m_Lock);
    for (std::size_t n = 1; n <= kCapacity; ++n) {  // newest first
        const TEntry &entry = m_vEntries[(m_nNext + kCapacity - n) % kCapacity];
        if (entry.sSource.isEmpty() || entry.tNoted < tOldest)
            continue;
        if (entry.sCallId == sCallId && entry.sBranch == sBranch)
            return entry.sSource;
    }
    return {};
}

QString TSipSourceBook::RegistrarAddress() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_sRegistrar;
}

void TSipSourceBook::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_vEntries = {};
    m_nNext = 0;
    m_sRegistrar.clear();
}

TSipSourceBook &SipSourceBook()
{
    static TSipSourceBook book;
    return book;
}
