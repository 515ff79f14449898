// The phone's answer to an OPTIONS request ("are you there, what do you
// support"), made without the engine. Proxies and monitors send OPTIONS
// often, scanners send them in floods; the engine's parser costs about a
// millisecond per message, so each one would take the GUI thread's time and
// delay the requests that matter. The answer is the engine's own: 200 with
// the request's Via, From, To (given a tag), Call-ID and CSeq.
//
// An answer goes wherever the request claims to come from, and is larger
// than it: left unchecked the phone would be an amplifier for anyone who
// spoofs a victim's address. Echoed headers with control characters (a
// bare CR that would end a line in the answer) get no answer at all, and
// TOptionsRateLimit caps the answers per source and in all.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <optional>

// Methods the phone takes (MESSAGE is refused: the phone has no chat).
inline constexpr const char *kAllowedMethods = "INVITE, ACK, CANCEL, BYE, OPTIONS, INFO, REFER, NOTIFY, UPDATE";

// The 200 answer to baRequest when it is an OPTIONS request that passed
// CheckSipDatagram; nothing for any other message (the engine takes it);
// an empty answer for an OPTIONS that is dropped unanswered (a control
// character in a header the answer would repeat). sSourceIp and
// nSourcePort: where it came from, recorded in the top Via (received,
// rport) as the answer goes back there.
[[nodiscard]] std::optional<QByteArray> AnswerToOptions(QByteArrayView baRequest, const QByteArray &baSourceIp,
                                                        int nSourcePort);

// Answers in any one second, at most: to one source address and port, and
// to all sources together.
inline constexpr int kOptionsPerSourcePerSecond = 200;
inline constexpr int kOptionsPerSecond = 5000;

// Token buckets, one per source and one for all. A bucket holds three
// quarters of its second's answers and refills a quarter a second, so a
// burst (a proxy's monitor after a restart, a benchmark) is answered at
// once while no second ever sees more than the limit. Sources are kept
// only while their bucket is not full again (a few seconds); at most
// kMaxOptionsSources at a time, and a new one beyond that gets no answer.
inline constexpr int kMaxOptionsSources = 4096;

class TOptionsRateLimit {
public:
    // Whether one more answer may go to baSource at nNowMs (a monotonic
    // clock in milliseconds); takes its token when it may.
    [[nodiscard]] bool Allow(const QByteArray &baSource, qint64 nNowMs);
    [[nodiscard]] qsizetype Sources() const { return m_vSources.size(); }

private:
    struct TBucket {
        qint64 nMilliTokens = 0;
        qint64 nStampMs = 0;
    };
    static void Refill(TBucket &bucket, int nPerSecond, qint64 nNowMs);
    void ForgetFullBuckets(qint64 nNowMs);

    QHash<QByteArray, TBucket> m_vSources;
    TBucket m_All;
    bool m_bStarted = false;
    qint64 m_nLastPruneMs = 0;
};

// The registrar checks that the phone is reachable with OPTIONS of its own:
// those are answered from a share apart, so that no flood from anyone else
// (whose answers go to whatever address the flood names) leaves the
// registrar's unanswered.
class TOptionsAnswerShares {
public:
    [[nodiscard]] bool Allow(const QByteArray &baSource, bool bFromRegistrar, qint64 nNowMs)
    {
        return (bFromRegistrar ? m_Registrar : m_Others).Allow(baSource, nNowMs);
    }

private:
    TOptionsRateLimit m_Registrar;
    TOptionsRateLimit m_Others;
};
