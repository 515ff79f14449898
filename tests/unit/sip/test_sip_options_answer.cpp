/*
 * Checks the answers AnswerToOptions() makes to an OPTIONS request and the limits on how many
 * requests get one. The answer tests start from one request, kOptions, and change a copy by
 * replacing exact text, so an edit to kOptions must be carried into those replacements or they
 * silently change nothing. A result without a value leaves the message to the engine, an empty one
 * means an OPTIONS that gets no answer, and anything else is the whole response. The rate tests
 * hand the limiters made-up times in milliseconds and never wait on a clock.
 */
#include "TSipOptionsAnswer.h"

#include <gtest/gtest.h>

namespace {

// Three Vias over two header lines, one of them compact, so the answer must keep both their order
// and their grouping while writing the names out in full.
const QByteArray kOptions =
    "OPTIONS sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKproxy, SIP/2.0/UDP 10.0.0.7:5099;rport;branch=z9hG4bK2\r\n"
    "v: SIP/2.0/UDP 10.0.0.8:5099;branch=z9hG4bK3\r\n"
    "f: <sip:monitor@127.0.0.1>;tag=77\r\n"
    "t: <sip:1001@127.0.0.1>\r\n"
    "i: ping-1@127.0.0.1\r\n"
    "CSeq: 12 OPTIONS\r\n"
    "Max-Forwards: 69\r\n"
    "Content-Length: 0\r\n\r\n";

TEST(SipOptionsAnswerTest, AnswersWithTheRequestsFieldsAndOneTag)
{
    const auto answer = AnswerToOptions(kOptions, "127.0.0.1", 5060);
    ASSERT_TRUE(answer.has_value());
    // The search starts at the To header because From carries a tag of its own, 77. Taking exactly
    // 10 characters also pins the length: a longer or shorter tag breaks the comparison below.
    const QByteArray baTag = answer->mid(answer->indexOf(";tag=", answer->indexOf("To: ")) + 5, 10);
    EXPECT_EQ(*answer,
              "SIP/2.0 200 OK\r\n"
              "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKproxy, SIP/2.0/UDP 10.0.0.7:5099;rport;branch=z9hG4bK2\r\n"
              "Via: SIP/2.0/UDP 10.0.0.8:5099;branch=z9hG4bK3\r\n"
              "From: <sip:monitor@127.0.0.1>;tag=77\r\n"
              "To: <sip:1001@127.0.0.1>;tag=" + baTag + "\r\n"
              "Call-ID: ping-1@127.0.0.1\r\n"
              "CSeq: 12 OPTIONS\r\n"
              "Allow: " + QByteArray(kAllowedMethods) + "\r\n"
              "Accept: application/sdp\r\n"
              "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(AnswerToOptions(kOptions, "127.0.0.1", 5060), answer) << "a retransmission gets the same answer";
    QByteArray baOther = kOptions;
    baOther.replace("ping-1", "ping-2");
    EXPECT_FALSE(AnswerToOptions(baOther, "127.0.0.1", 5060)->contains(";tag=" + baTag)) << "another request, another tag";
}

TEST(SipOptionsAnswerTest, TopViaRecordsWhereTheAnswerGoes)
{
    struct TCase {
        QByteArray baVia;
        QByteArray baSource;
        QByteArray baExpected;
    };
    // With an rport the source port 4000 is filled in and received is added even though the host
    // matches. Without one, received appears only where the host differs from the source, and a
    // received already there stays as it is.
    const TCase vCases[] = {
        {"SIP/2.0/UDP 10.0.0.7:5099;rport;branch=b", "10.0.0.7",
         "SIP/2.0/UDP 10.0.0.7:5099;rport=4000;branch=b;received=10.0.0.7"},
        {"SIP/2.0/UDP 10.0.0.7:5099;branch=b", "10.0.0.7", "SIP/2.0/UDP 10.0.0.7:5099;branch=b"},
        {"SIP/2.0/UDP pbx.example:5060;branch=b", "10.0.0.9", "SIP/2.0/UDP pbx.example:5060;branch=b;received=10.0.0.9"},
        {"SIP/2.0/UDP 10.0.0.7;received=1.2.3.4;branch=b", "10.0.0.9", "SIP/2.0/UDP 10.0.0.7;received=1.2.3.4;branch=b"},
    };
    for (const TCase &c : vCases) {
        QByteArray baRequest = kOptions;
        // Replaces the whole first Via line, so the case's Via is the top one; the compact v line
        // stays below it.
        baRequest.replace("Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKproxy, SIP/2.0/UDP 10.0.0.7:5099;rport;branch=z9hG4bK2",
                          "Via: " + c.baVia);
        const auto answer = AnswerToOptions(baRequest, c.baSource, 4000);
        ASSERT_TRUE(answer.has_value()) << c.baVia.toStdString();
        // The line ends on both sides make this match the whole header line, so an extra parameter
        // fails too.
        EXPECT_TRUE(answer->contains("\r\nVia: " + c.baExpected + "\r\n")) << answer->toStdString();
    }
}

TEST(SipOptionsAnswerTest, TagOfAnEstablishedDialogIsKept)
{
    QByteArray baRequest = kOptions;
    baRequest.replace("t: <sip:1001@127.0.0.1>", "t: <sip:1001@127.0.0.1>;tag=mine");
    const auto answer = AnswerToOptions(baRequest, "127.0.0.1", 5060);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->contains("\r\nTo: <sip:1001@127.0.0.1>;tag=mine\r\n"));
}

TEST(SipOptionsAnswerTest, OtherMessagesAreLeftToTheEngine)
{
    QByteArray baInvite = kOptions;
    // Method and CSeq change together, so this is a consistent INVITE; baWrongCSeq below covers
    // the two disagreeing.
    baInvite.replace("OPTIONS sip", "INVITE sip").replace("12 OPTIONS", "12 INVITE");
    QByteArray baNoCallId = kOptions;
    baNoCallId.replace("i: ping-1@127.0.0.1\r\n", "");
    QByteArray baWrongCSeq = kOptions;
    baWrongCSeq.replace("12 OPTIONS", "12 INVITE");
    QByteArray baNoVia = kOptions;
    // Both spellings must go, as either line alone would still give the request a Via.
    baNoVia.replace("Via: ", "X-Via: ").replace("v: ", "x-v: ");
    for (const QByteArray &ba : {baInvite, baNoCallId, baWrongCSeq, baNoVia,
                                 QByteArray("SIP/2.0 200 OK\r\nCSeq: 1 OPTIONS\r\n\r\n")})
        EXPECT_FALSE(AnswerToOptions(ba, "127.0.0.1", 5060).has_value()) << ba.left(40).toStdString();
}

TEST(SipOptionsAnswerTest, ControlCharactersInRepeatedHeadersGetNoAnswer)
{
    struct TCase {
        const char *sName;
        QByteArray baFrom, baTo;
        bool bAnswered;
    };
    // From and To are copied into the answer, where a control character would travel along. Tab is
    // the one allowed here.
    const TCase vCases[] = {
        {"bare CR in From", "f: <sip:monitor@127.0.0.1>;tag=77\rX-Injected: 1", "t: <sip:1001@127.0.0.1>", false},
        {"escape in To", "f: <sip:monitor@127.0.0.1>;tag=77", "t: <sip:1001@127.0.0.1>\x1b[2J", false},
        {"DEL in To", "f: <sip:monitor@127.0.0.1>;tag=77", "t: <sip:1001@127.0.0.1>\x7f", false},
        {"tab in From", "f: \"A\tB\" <sip:monitor@127.0.0.1>;tag=77", "t: <sip:1001@127.0.0.1>", true},
    };
    for (const TCase &c : vCases) {
        QByteArray baRequest = kOptions;
        baRequest.replace("f: <sip:monitor@127.0.0.1>;tag=77", c.baFrom).replace("t: <sip:1001@127.0.0.1>", c.baTo);
        const auto answer = AnswerToOptions(baRequest, "127.0.0.1", 5060);
        ASSERT_TRUE(answer.has_value()) << c.sName << ": an OPTIONS is never the engine's";
        // Empty is not the same as no value: the request is used up without a reply.
        EXPECT_EQ(answer->isEmpty(), !c.bAnswered) << c.sName;
    }
}

// The answers a flood gets, in every one-second window.
int MostInOneSecond(const QList<qint64> &vAnsweredMs)
{
    int nMost = 0;
    // The times must be ascending. For 0, 400, 999 and 1000 the last step moves j to 1, since 0
    // and 1000 are a full second apart, and the most is 3. An empty list gives 0.
    for (qsizetype i = 0, j = 0; i < vAnsweredMs.size(); ++i) {
        while (vAnsweredMs[i] - vAnsweredMs[j] >= 1000)
            ++j;
        nMost = std::max(nMost, static_cast<int>(i - j + 1));
    }
    return nMost;
}

TEST(SipOptionsRateLimitTest, FloodIsAnsweredAtNoMoreThanTheBucketsRate)
{
    // One source sending 1,000 a second for three seconds.
    TOptionsRateLimit one;
    QList<qint64> vAnswered;
    for (qint64 nUs = 0; nUs < 3'000'000; nUs += 1000)
        if (one.Allow("10.0.0.1:5060", 1000 + nUs / 1000))
            vAnswered << nUs / 1000;
    EXPECT_LE(MostInOneSecond(vAnswered), kOptionsPerSourcePerSecond);
    EXPECT_GE(vAnswered.size(), kOptionsPerSourcePerSecond) << "a source is not shut out";

    // 100 sources, 200 a second each: all of them together are capped.
    TOptionsRateLimit many;
    vAnswered.clear();
    // Each source sends every 5 ms, so 100 sources make 20,000 requests a second.
    for (qint64 nMs = 0; nMs < 3000; ++nMs)
        for (int nSource = 0; nSource < 100; ++nSource)
            if (nMs % 5 == 0 && many.Allow("10.0.1." + QByteArray::number(nSource) + ":5060", 50 + nMs))
                vAnswered << nMs;
    EXPECT_LE(MostInOneSecond(vAnswered), kOptionsPerSecond);
    EXPECT_GE(vAnswered.size(), kOptionsPerSecond);

    // Fresh addresses without end: the table stays bounded.
    TOptionsRateLimit spoofed;
    for (int n = 0; n < 3 * kMaxOptionsSources; ++n)
        (void)spoofed.Allow("10.2." + QByteArray::number(n) + ":1", 1000 + n / 10);
    EXPECT_LE(spoofed.Sources(), kMaxOptionsSources);
}

// A flood from every address there is, at the rate of all answers, while
// the registrar pings once a second: every ping is answered.
TEST(SipOptionsRateLimitTest, RegistrarsPingsAreAnsweredThroughAFlood)
{
    TOptionsAnswerShares shares;
    int nFloodAnswered = 0;
    int nPingsAnswered = 0;
    for (int nMs = 0; nMs < 10000; ++nMs) {
        for (int n = 0; n < 20; ++n)  // 20,000 a second from fresh sources
            nFloodAnswered += shares.Allow("10.9." + QByteArray::number(nMs) + '.' + QByteArray::number(n) + ":5060",
                                           false, nMs)
                                  ? 1
                                  : 0;
        // The ping comes after the flood's 20 requests of the same millisecond, when they have
        // already taken what they can. It falls at 0, 1000 and so on to 9000, ten times in all.
        if (nMs % 1000 == 0)
            nPingsAnswered += shares.Allow("192.0.2.1:5060", true, nMs) ? 1 : 0;
    }
    EXPECT_EQ(nPingsAnswered, 10);
    EXPECT_LE(nFloodAnswered, 10 * kOptionsPerSecond);
}

TEST(SipOptionsRateLimitTest, BurstFromSixteenPortsIsAnsweredWhole)
{
    TOptionsRateLimit limit;
    int nAnswered = 0;
    // Two requests a millisecond over 1,000 ms, spread over ports 40000 to 40015, make 125 from
    // each port; neither the limit per source nor the one for all may refuse any.
    for (int i = 0; i < 2000; ++i)
        nAnswered += limit.Allow("127.0.0.1:" + QByteArray::number(40000 + i % 16), 7 + i / 2) ? 1 : 0;
    EXPECT_EQ(nAnswered, 2000);
}

}  // namespace
