// The intake and the engine read every message alike.
//
// Datagrams are made by mutating real requests and answers the way a
// stranger on the network could: a second message behind the first, empty
// lines in front, NUL bytes, Latin-1 and broken UTF-8, long lines, folded
// headers, a wrong or missing Content-Length, headers given twice, compact
// names. Each goes through the intake; for every one it hands on, the
// engine's own parser, run on exactly the bytes handed on and framed the way
// the engine frames a datagram (headers to the first CR LF CR LF, then the
// body its Content-Length gives), must find one message, with the method,
// status, Call-ID, top branch, From and To tags and From display name the
// intake read. The seed is fixed: the same cases run every time.
// QEL_DIFFERENTIAL_SEED and QEL_DIFFERENTIAL_CASES run other and longer series.
#include "TSipMessage.h"

#include <QByteArray>
#include <QList>

#include <belle-sip/belle-sip.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

namespace {

const QByteArray kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                        "m=audio 40000 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n";

QByteArray WithLength(const QByteArray &baHead, const QByteArray &baBody = {})
{
    return baHead + "Content-Length: " + QByteArray::number(baBody.size()) + "\r\n\r\n" + baBody;
}

// Messages as real peers and Kamailio send them to the phone.
QList<QByteArray> RealMessages()
{
    return {
        WithLength("INVITE sip:1001@127.0.0.1:5070;transport=udp SIP/2.0\r\n"
                   "Record-Route: <sip:127.0.0.1;lr;ftag=8f2a>\r\n"
                   "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK2f3a.4b8c1a3d.0\r\n"
                   "Via: SIP/2.0/UDP 127.0.0.2:5062;received=127.0.0.2;rport=5062;branch=z9hG4bKPjs8d7f6\r\n"
                   "Max-Forwards: 69\r\n"
                   "From: \"Jos\xe9 Silva\" <sip:1003@pbx.test>;tag=8f2a\r\n"
                   "To: <sip:1001@pbx.test>\r\n"
                   "Contact: <sip:1003@127.0.0.2:5062;transport=udp>\r\n"
                   "Call-ID: 8f7d6s5a4f3d2s1a@127.0.0.2\r\n"
                   "CSeq: 12345 INVITE\r\n"
                   "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS, NOTIFY, REFER\r\n"
                   "User-Agent: baresip v2.0\r\n"
                   "Content-Type: application/sdp\r\n",
                   kSdp),
        WithLength("NOTIFY sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
                   "Via: SIP/2.0/UDP 127.0.0.3:5060;rport;branch=z9hG4bKn1\r\n"
                   "From: <sip:pbx@pbx.test>;tag=p1\r\nTo: <sip:1001@pbx.test>\r\n"
                   "Call-ID: n1@127.0.0.3\r\nCSeq: 1 NOTIFY\r\nEvent: qel\r\nSubscription-State: active\r\n"
                   "QelCmnd: dial;200\r\nContent-Type: text/plain\r\n",
                   "QelCmnd: hangup\r\n"),
        WithLength("BYE sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
                   "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKb1\r\n"
                   "From: <sip:1003@pbx.test>;tag=8f2a\r\nTo: <sip:1001@pbx.test>;tag=ph1\r\n"
                   "Call-ID: 8f7d6s5a4f3d2s1a@127.0.0.2\r\nCSeq: 12346 BYE\r\nMax-Forwards: 69\r\n"),
        WithLength("ACK sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
                   "v: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKa1\r\n"
                   "f: <sip:1003@pbx.test>;tag=8f2a\r\nt: <sip:1001@pbx.test>;tag=ph1\r\n"
                   "i: 8f7d6s5a4f3d2s1a@127.0.0.2\r\nCSeq: 12345 ACK\r\n"),
        WithLength("SIP/2.0 200 OK\r\n"
                   "Via: SIP/2.0/UDP 127.0.0.1:5070;rport=5070;branch=z9hG4bK.qel1\r\n"
                   "Record-Route: <sip:127.0.0.1;lr;ftag=me>, <sip:10.0.0.1;lr>\r\n"
                   "From: \"Qel\" <sip:1001@pbx.test>;tag=me\r\nTo: <sip:200@pbx.test>;tag=you\r\n"
                   "Call-ID: out-1\r\nCSeq: 21 INVITE\r\nContact: <sip:200@127.0.0.2:5080>\r\n"
                   "Content-Type: application/sdp\r\n",
                   kSdp),
        WithLength("INFO sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
                   "Via: SIP/2.0/UDP 127.0.0.9:5099;rport;branch=z9hG4bKi1\r\n"
                   "From: Stranger <sip:x@127.0.0.9>;tag=s\r\nTo: sip:1001@127.0.0.1;tag=t\r\n"
                   "Call-ID: info-1\r\nCSeq: 2 INFO\r\n"),
        WithLength("INVITE sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
                   "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKt1\r\n"
                   "From: \"Trunk\" <tel:+55-21-5555-1234;phone-context=pbx.test>;tag=t1\r\n"
                   "To: <sip:1001@pbx.test>\r\nCall-ID: tel-1@pbx.test\r\nCSeq: 1 INVITE\r\n"),
    };
}

class TMutator {
public:
    explicit TMutator(unsigned nSeed) : m_Random(nSeed) {}

    QByteArray Next(const QList<QByteArray> &vBases)
    {
        QByteArray ba = vBases[Pick(vBases.size())];
        const int nMutations = 1 + Pick(3);
        for (int i = 0; i < nMutations; ++i)
            Mutate(ba, vBases);
        return ba;
    }

private:
    int Pick(qsizetype n) { return static_cast<int>(std::uniform_int_distribution<qsizetype>(0, n - 1)(m_Random)); }
    // A place in the header section.
    qsizetype InHead(const QByteArray &ba)
    {
        const qsizetype nEnd = ba.indexOf("\r\n\r\n");
        return Pick(nEnd > 0 ? nEnd : std::max<qsizetype>(1, ba.size()));
    }
    // The start of a header line (after a CR LF).
    qsizetype LineStart(const QByteArray &ba)
    {
        QList<qsizetype> vStarts;
        const qsizetype nEnd = ba.indexOf("\r\n\r\n");
        for (qsizetype n = ba.indexOf("\r\n"); n >= 0 && n < nEnd; n = ba.indexOf("\r\n", n + 2))
            vStarts << n + 2;
        return vStarts.isEmpty() ? 0 : vStarts[Pick(vStarts.size())];
    }
    void Replace(QByteArray &ba, const QByteArray &baFrom, const QByteArray &baTo)
    {
        const qsizetype n = ba.indexOf(baFrom);
        if (n >= 0)
            ba.replace(n, baFrom.size(), baTo);
    }

    void Mutate(QByteArray &ba, const QList<QByteArray> &vBases)
    {
        static const char *const kNames[] = {"Call-ID", "From", "To", "Via", "CSeq", "Content-Length"};
        static const char *const kCompact[] = {"i", "f", "t", "v", "CSeq", "l"};
        switch (Pick(18)) {
        case 0: ba.prepend(QByteArray("\r\n").repeated(1 + Pick(3))); break;
        case 1: ba += vBases[Pick(vBases.size())]; break;                                  // a second message
        case 2: ba += "INFO sip:" + QByteArray(2000 + Pick(16000), '7') + "@h SIP/2.0\r\n\r\n"; break;
        case 3: ba.insert(InHead(ba), '\0'); break;
        case 4: ba.insert(InHead(ba), static_cast<char>(0x80 + Pick(128))); break;         // Latin-1, broken UTF-8
        case 5: ba.insert(InHead(ba), QByteArray(100 + Pick(9000), 'a' + Pick(26))); break;  // a long line
        case 6: {  // fold a line at a space or a semicolon
            const qsizetype nAt = ba.indexOf(Pick(2) ? ';' : ' ', InHead(ba));
            if (nAt > 0 && nAt < ba.indexOf("\r\n\r\n"))
                ba.insert(nAt, Pick(2) ? "\r\n " : "\r\n\t");
            break;
        }
        case 7: Replace(ba, "Content-Length: ", "Content-Length: " + QByteArray::number(Pick(400))); break;
        case 8: Replace(ba, "Content-Length: ", "X-Length: "); break;
        case 9: {  // a header given twice
            const QByteArray baName = kNames[Pick(6)];
            ba.insert(LineStart(ba), baName + ": dup" + QByteArray::number(Pick(9)) + "\r\n");
            break;
        }
        case 10: {  // compact or odd-case names
            const int n = Pick(6);
            Replace(ba, QByteArray(kNames[n]) + ':', Pick(2) ? QByteArray(kCompact[n]) + ':' : QByteArray(kNames[n]).toUpper() + ':');
            break;
        }
        case 11: ba[InHead(ba)] = static_cast<char>(Pick(256)); break;                   // any byte anywhere
        case 12: Replace(ba, "<sip:", "\"a \\\"b\\\" " + QByteArray(1, static_cast<char>(0xc3)) + "\" <sip:"); break;
        case 13: {  // a header taken out
            const qsizetype nStart = LineStart(ba);
            ba.remove(nStart, ba.indexOf("\r\n", nStart) + 2 - nStart);
            break;
        }
        case 14: ba.replace(InHead(ba), 2, "\n"); break;                                 // a bare line feed
        case 15: Replace(ba, Pick(2) ? "Call-ID:" : "CSeq:", Pick(2) ? "Call-ID :  " : "CSeq:\t"); break;
        case 16: Replace(ba, ";tag=", Pick(2) ? " ; tag = " : ";TAG="); break;
        case 17: Replace(ba, ";branch=", Pick(2) ? ";branch=z9hG4bK" + QByteArray(300, 'b') + ";x=" : ";BRANCH="); break;
        }
    }

    std::mt19937 m_Random;
};

QByteArray Text(const char *pText)
{
    return pText != nullptr ? QByteArray(pText) : QByteArray();
}

// The engine's reading of the bytes handed on, framed as its channel frames them.
struct TEngineReading {
    bool bOneMessage = false;  // headers and body take exactly the bytes handed on
    QByteArray baMethod;
    int nStatus = 0;
    QByteArray baCallId, baBranch, baFromName, baFromTag, baToTag;
};

TEngineReading EngineReading(const QByteArray &baBytes)
{
    TEngineReading reading;
    const qsizetype nHeadEnd = baBytes.indexOf("\r\n\r\n");
    if (nHeadEnd < 0)
        return reading;
    std::string head(baBytes.constData(), static_cast<size_t>(nHeadEnd + 4));
    size_t nRead = 0;
    belle_sip_message_t *pMessage = belle_sip_message_parse_raw(head.c_str(), head.size(), &nRead);
    if (pMessage == nullptr)
        return reading;
    belle_sip_object_ref(pMessage);
    auto *pLength = belle_sip_message_get_header_by_type(pMessage, belle_sip_header_content_length_t);
    const qsizetype nBody = pLength ? static_cast<qsizetype>(belle_sip_header_content_length_get_content_length(pLength)) : 0;
    reading.bOneMessage = static_cast<qsizetype>(nRead) == nHeadEnd + 4 && nHeadEnd + 4 + nBody == baBytes.size();
    if (belle_sip_message_is_request(pMessage))
        reading.baMethod = Text(belle_sip_request_get_method(BELLE_SIP_REQUEST(pMessage)));
    else
        reading.nStatus = belle_sip_response_get_status_code(BELLE_SIP_RESPONSE(pMessage));
    if (auto *pCallId = belle_sip_message_get_header_by_type(pMessage, belle_sip_header_call_id_t))
        reading.baCallId = Text(belle_sip_header_call_id_get_call_id(pCallId));
    if (auto *pVia = belle_sip_message_get_header_by_type(pMessage, belle_sip_header_via_t))
        reading.baBranch = Text(belle_sip_header_via_get_branch(pVia));
    if (auto *pFrom = belle_sip_message_get_header_by_type(pMessage, belle_sip_header_from_t)) {
        reading.baFromName = Text(belle_sip_header_address_get_displayname(BELLE_SIP_HEADER_ADDRESS(pFrom)));
        reading.baFromTag = Text(belle_sip_header_from_get_tag(pFrom));
    }
    if (auto *pTo = belle_sip_message_get_header_by_type(pMessage, belle_sip_header_to_t))
        reading.baToTag = Text(belle_sip_header_to_get_tag(pTo));
    belle_sip_object_unref(pMessage);
    return reading;
}

// Where the two readings differ, by field; empty when they agree.
QByteArray Difference(const TSipMessage &intake, const TEngineReading &engine)
{
    QByteArray ba;
    auto compare = [&](const char *pField, const QByteArray &baIntake, const QByteArray &baEngine) {
        if (baIntake != baEngine)
            ba += QByteArray(pField) + ": intake \"" + baIntake.left(60) + "\", engine \"" + baEngine.left(60) + "\"; ";
    };
    if (!engine.bOneMessage)
        ba += "the engine does not read exactly one message; ";
    compare("method", intake.baMethod, engine.baMethod);
    compare("status", QByteArray::number(intake.nStatus), QByteArray::number(engine.nStatus));
    compare("Call-ID", intake.baCallId, engine.baCallId);
    compare("branch", intake.baBranch, engine.baBranch);
    compare("From name", intake.from.baDisplayName, engine.baFromName);
    compare("From tag", intake.from.baTag, engine.baFromTag);
    compare("To tag", intake.to.baTag, engine.baToTag);
    return ba;
}

struct TTally {
    int nTried = 0;
    int nHandedOn = 0;
    int nDisagreements = 0;
};

TTally RunSeries(unsigned nSeed, int nCases)
{
    TMutator mutator(nSeed);
    const QList<QByteArray> vBases = RealMessages();
    TTally tally;
    for (int i = 0; i < nCases; ++i) {
        const QByteArray baDatagram = i < vBases.size() ? vBases[i] : mutator.Next(vBases);
        ++tally.nTried;
        const TSipReading reading = ReadSipDatagram(baDatagram);
        if (!reading.message)
            continue;
        ++tally.nHandedOn;
        const QByteArray baDifference = Difference(*reading.message, EngineReading(reading.message->baBytes));
        if (baDifference.isEmpty())
            continue;
        if (++tally.nDisagreements <= 10)
            ADD_FAILURE() << "case " << i << ": " << baDifference.toStdString() << "\n"
                          << QByteArray(reading.message->baBytes).toPercentEncoding(" <>@;:=\"/,.-_\r\n").toStdString();
    }
    return tally;
}

TEST(SipDifferentialTest, IntakeAndEngineReadEveryHandedOnMessageAlike)
{
    belle_sip_set_log_level(BELLE_SIP_LOG_FATAL);
    const unsigned nSeed = qEnvironmentVariableIsSet("QEL_DIFFERENTIAL_SEED")
                               ? qEnvironmentVariableIntValue("QEL_DIFFERENTIAL_SEED")
                               : 20261214U;
    const int nCases = qEnvironmentVariableIsSet("QEL_DIFFERENTIAL_CASES")
                           ? qEnvironmentVariableIntValue("QEL_DIFFERENTIAL_CASES")
                           : 3000;
    const TTally tally = RunSeries(nSeed, nCases);
    std::cout << "datagrams tried " << tally.nTried << ", handed on " << tally.nHandedOn << ", disagreements "
              << tally.nDisagreements << " (seed " << nSeed << ")" << std::endl;
    EXPECT_EQ(tally.nDisagreements, 0);
    // The series must reach the comparison often enough to mean something.
    EXPECT_GT(tally.nHandedOn, tally.nTried / 5);
}

}  // namespace
