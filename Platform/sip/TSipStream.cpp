/*
 * Cuts a connection's byte stream into units by collecting bytes in one pending buffer and taking
 * whole units off its front. Append adds bytes, and TakeUnits then steps through the buffer until
 * a unit is incomplete or the framing fails. Failure latches: later bytes are ignored until Reset.
 */
#include "TSipStream.h"

#include "TSipDatagramCheck.h"

#include <utility>

namespace {

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

}  // namespace

std::optional<qsizetype> StreamContentLength(QByteArrayView head)
{
    std::optional<qsizetype> length;
    bool bFirstLine = true;
    while (!head.isEmpty()) {
        const qsizetype nEnd = head.indexOf("\r\n");
        const QByteArrayView line = nEnd < 0 ? head : head.first(nEnd);
        head = nEnd < 0 ? QByteArrayView() : head.sliced(nEnd + 2);
        if (std::exchange(bFirstLine, false))
            continue;  // the start line
        const qsizetype nColon = line.indexOf(':');
        if (nColon < 0)
            continue;
        const QByteArrayView name = line.first(nColon).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0 && name.compare("l", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArrayView value = line.sliced(nColon + 1).trimmed();
        // Six digits at most keeps the conversion far from overflow; a zero-padded "0000010" is
        // refused for its length.
        bool bDigits = !value.isEmpty() && value.size() <= 6;
        for (char c : value)
            bDigits = bDigits && c >= '0' && c <= '9';
        // A second length is refused even when it equals the first.
        if (!bDigits || length.has_value())
            return std::nullopt;
        length = value.toByteArray().toLongLong();
        if (*length > kMaxDatagramBytes)
            return std::nullopt;
    }
    return length.value_or(0);
}

bool TSipStreamFramer::Append(QByteArrayView bytes)
{
    if (!m_bBroken)
        m_baPending.append(bytes.data(), bytes.size());
    return !m_bBroken;
}

// The refused count survives, so it keeps growing across resets.
void TSipStreamFramer::Reset()
{
    m_baPending.clear();
    m_bBroken = false;
}

std::vector<TSipStreamFramer::TUnit> TSipStreamFramer::TakeUnits()
{
    std::vector<TUnit> vUnits;
    for (;;) {
        TUnit unit;
        const TStep step = NextUnit(unit);
        if (step == TStep::Unit)
            vUnits.push_back(std::move(unit));
        else if (step == TStep::Skipped)
            ++m_nRefused;
        else if (step == TStep::Broken) {
            // Units framed before the break are still returned.
            m_bBroken = true;
            m_baPending.clear();
            return vUnits;
        } else
            return vUnits;
    }
}

TSipStreamFramer::TStep TSipStreamFramer::NextUnit(TUnit &unit)
{
    if (m_baPending.isEmpty())
        return TStep::NeedMore;
    qsizetype nLineEnds = 0;
    // Line ends must go first: a leading CR LF CR LF would otherwise be found below as the end of
    // an empty header section.
    while (nLineEnds < m_baPending.size() && IsLineEnd(m_baPending.at(nLineEnds)))
        ++nLineEnds;
    if (nLineEnds > 0) {
        unit.baBytes = m_baPending.first(nLineEnds);
        m_baPending.remove(0, nLineEnds);
        return TStep::Unit;
    }
    const qsizetype nHeadEnd = m_baPending.indexOf("\r\n\r\n");
    if (nHeadEnd < 0)
        return m_baPending.size() > kMaxDatagramBytes ? TStep::Broken : TStep::NeedMore;
    const std::optional<qsizetype> bodyBytes = StreamContentLength(QByteArrayView(m_baPending).first(nHeadEnd));
    if (!bodyBytes)
        return TStep::Broken;
    // With the header section ending at 300 and a body of 20, the message takes 324 bytes;
    // anything after it stays pending.
    const qsizetype nMessageBytes = nHeadEnd + 4 + *bodyBytes;
    // Tested before waiting for the body, so an oversized message fails at once instead of being
    // buffered.
    if (nMessageBytes > kMaxDatagramBytes)
        return TStep::Broken;
    if (m_baPending.size() < nMessageBytes)
        return TStep::NeedMore;
    const QByteArray baMessage = m_baPending.first(nMessageBytes);
    // Removed before the verdict, so a refused message cannot be met again and the loop moves on.
    m_baPending.remove(0, nMessageBytes);
    TSipReading reading = ReadSipDatagram(baMessage);
    // The reader frames the same bytes the same way, or the message is not
    // handed on: the phone and the engine must not read two different ones.
    if (reading.eVerdict != TDatagramVerdict::Accept || !reading.message
        || reading.message->baBytes.size() != baMessage.size())
        return TStep::Skipped;
    unit.baBytes = baMessage;
    unit.message = std::move(reading.message);
    return TStep::Unit;
}
