// Reading SIP texts: start lines, header values and the bodies the phone
// reads (message summaries, SDP, sipfrag), and the ACK the phone builds for
// an answer that crossed its CANCEL. Which message a received datagram holds
// is read once, at the intake (TSipMessage).
#pragma once

#include "TSipMessage.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

// The first line of a message: "NOTIFY sip:..." or "SIP/2.0 180 Ringing".
[[nodiscard]] QString StartLine(const QString &sMessage);
[[nodiscard]] bool IsRequest(const QString &sMessage, const char *pMethod);
// Status code of a response, 0 for a request.
[[nodiscard]] int StatusCode(const QString &sMessage);
[[nodiscard]] QString ReasonPhrase(const QString &sMessage);
// First value of a header (case-insensitive name, compact forms for the
// usual ones), trimmed; empty when absent.
[[nodiscard]] QString HeaderValue(const QString &sMessage, const QString &sName);
[[nodiscard]] QString Body(const QString &sMessage);
// The branch parameter of the top Via: tells a retransmission from a new request.
[[nodiscard]] QString TopViaBranch(const QString &sMessage);

struct TMessageSummary {
    bool bWaiting = false;
    int nNew = 0;
    int nOld = 0;
    int nNewUrgent = 0;
    int nOldUrgent = 0;
    QString sAccount;
};
// A message-summary body (voice-mail waiting indication).
[[nodiscard]] TMessageSummary ParseMessageSummary(const QString &sBody);

struct TSdpAudio {
    QString sAddress;
    int nPort = 0;
};
// Connection address and port of the audio stream of an SDP body.
[[nodiscard]] std::optional<TSdpAudio> ParseSdpAudio(const QString &sBody);

// Status line of a message/sipfrag body ("SIP/2.0 486 Busy Here").
[[nodiscard]] int SipfragStatus(const QString &sBody, QString &sReason);

// A registrar's answer that shows it no longer holds the phone's binding: a
// 200 to a REGISTER whose Contact list lacks sOwnContact ("sip:user@host:port",
// the phone's contact without parameters), or a refusal of a request that
// names a missing registration ("403 Not Registered", "404 User not
// registered", ...). Meant for answers to registrations, not un-registrations.
[[nodiscard]] bool SaysBindingGone(const QString &sResponse, const QString &sOwnContact);

// The registrar as the engine is given it. A proxy is written "host",
// "host:port", "sip:host" or "sips:host", with parameters after ';'. It is
// reached over the set transport (0 UDP, 1 TCP, 2 TLS), or over a safer one
// that the proxy itself names: "sips:" and ";transport=tls" mean TLS,
// ";transport=tcp" at least TCP. The address is always a "sip:" URI with
// one transport parameter ("sip:host:port;transport=tls"), never
// "sip:sips:...".
struct TSipServer {
    QString sAddress;
    QString sHost;  // host[:port], without scheme and parameters
    int nTransport = 0;
};
[[nodiscard]] TSipServer SipServerFor(const QString &sSIPProxy, int nTransport);

// Route entries an ACK built here follows at most.
inline constexpr int kMaxAckRoutes = 8;

// The ACK of a 2xx answer to an INVITE (RFC 3261 13.2.2.4), to the answer's
// Contact, through the route set that its Record-Route gives in reverse,
// with its From, To, Call-ID and the INVITE's sequence number, and a new top
// Via (sent-by as in the answer's Via, branch sBranch). None for another
// message, an answer without a Contact, a strict route, or a route set that
// cannot be read or is longer than kMaxAckRoutes. Where it is sent is the
// caller's business: where the INVITE went.
[[nodiscard]] std::optional<QByteArray> AckForAnswer(const TSipMessage &answer, const QByteArray &baBranch);

// What the component remembers about messages from the network, keyed by
// what the sender wrote (a Via branch, a Call-ID): each entry for the life
// of a transaction after it was added, and at most nCapacity entries (the
// oldest go first), so a flood of fresh keys costs a bounded amount.
inline constexpr qint64 kSipTransactionLifetimeMs = 32000;

// The monotonic clock those lifetimes are counted on, in milliseconds.
[[nodiscard]] inline qint64 MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <typename TValue>
class TBoundedTable {
public:
    explicit TBoundedTable(qsizetype nCapacity) : m_nCapacity(nCapacity) {}

    // Adds or replaces; a replaced entry keeps its age.
    void Insert(const QString &sKey, const TValue &value, qint64 nNowMs)
    {
        Expire(nNowMs);
        auto it = m_vEntries.find(sKey);
        if (it != m_vEntries.end()) {
            it.value().first = value;
            return;
        }
        m_vEntries.insert(sKey, {value, nNowMs});
        m_vOrder.emplace_back(sKey, nNowMs);
        while (m_vEntries.size() > m_nCapacity)
            DropOldest();
        // Keys taken out early leave their place in the order behind.
        if (m_vOrder.size() > 2 * static_cast<std::size_t>(m_nCapacity) + 16)
            Compact();
    }
    [[nodiscard]] bool Contains(const QString &sKey, qint64 nNowMs)
    {
        Expire(nNowMs);
        return m_vEntries.contains(sKey);
    }
    // Removes the entry and hands its value over.
    std::optional<TValue> Take(const QString &sKey)
    {
        auto it = m_vEntries.find(sKey);
        if (it == m_vEntries.end())
            return std::nullopt;
        TValue value = it.value().first;
        m_vEntries.erase(it);
        return value;
    }
    void Clear()
    {
        m_vEntries.clear();
        m_vOrder.clear();
    }
    [[nodiscard]] qsizetype Size() const { return m_vEntries.size(); }
    [[nodiscard]] std::size_t OrderSize() const { return m_vOrder.size(); }

private:
    void Expire(qint64 nNowMs)
    {
        while (!m_vOrder.empty() && nNowMs - m_vOrder.front().second >= kSipTransactionLifetimeMs)
            DropOldest();
    }
    void DropOldest()
    {
        const auto [sKey, nStamp] = m_vOrder.front();
        m_vOrder.pop_front();
        auto it = m_vEntries.find(sKey);
        if (it != m_vEntries.end() && it.value().second == nStamp)
            m_vEntries.erase(it);
    }
    void Compact()
    {
        std::deque<std::pair<QString, qint64>> vOrder;
        for (auto &entry : m_vOrder) {
            auto it = m_vEntries.find(entry.first);
            if (it != m_vEntries.end() && it.value().second == entry.second)
                vOrder.push_back(std::move(entry));
        }
        m_vOrder.swap(vOrder);
    }

    qsizetype m_nCapacity;
    QHash<QString, std::pair<TValue, qint64>> m_vEntries;  // key -> value, time added
    std::deque<std::pair<QString, qint64>> m_vOrder;       // keys by age
};
