/*
 * Feeds hand-written SIP text to the wire helpers and checks what they read out of it or build
 * from it. The first tests work on fixed messages: start line, headers and body, then message
 * counts, SDP and sipfrag. The later ones assemble whole responses with small lambdas and run them
 * through tables of cases, one for lost registrations and one for the ACK of an answer. The last
 * test drives a bounded table whose time values are passed in as plain numbers, so nothing here
 * waits on a clock.
 */
#include "TSipWire.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Each oddity serves a check below: the compact names v and i, a second Via under its long name, a
// doubled QelVar, and a body whose lines look like headers. Tidying one of them up would leave its
// check passing without testing anything.
const QString kNotify = QStringLiteral(
    "NOTIFY sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
    "v: SIP/2.0/UDP 10.0.0.1:5060;rport;branch=z9hG4bKabc\r\n"
    "Via: SIP/2.0/UDP 10.0.0.9:5060;branch=z9hG4bKlower\r\n"
    "i: call-1@pbx\r\n"
    "CSeq: 7 NOTIFY\r\n"
    "Event: message-summary;id=1\r\n"
    "QelVar: a\r\n"
    "QelVar: b\r\n"
    "\r\n"
    "Messages-Waiting: yes\r\n"
    "Message-Account: sip:*97@pbx\r\n"
    "Voice-Message: 3/12 (1/0)\r\n");

TEST(SipWireTest, HeadersStartLinesAndBodies)
{
    EXPECT_TRUE(IsRequest(kNotify, "NOTIFY"));
    // NOT is a prefix of NOTIFY, so the method has to match as a whole.
    EXPECT_FALSE(IsRequest(kNotify, "NOT"));
    // A request has no status code, and 0 says so.
    EXPECT_EQ(StatusCode(kNotify), 0);
    EXPECT_EQ(HeaderValue(kNotify, QStringLiteral("Call-ID")), QStringLiteral("call-1@pbx"));  // compact
    EXPECT_EQ(HeaderValue(kNotify, QStringLiteral("qelvar")), QStringLiteral("a"));            // first of two
    EXPECT_EQ(HeaderValue(kNotify, QStringLiteral("Messages-Waiting")), QString());            // body is no header
    // The top Via is the compact one, with rport ahead of its branch. A lookup by the long name
    // alone would return z9hG4bKlower from the second.
    EXPECT_EQ(TopViaBranch(kNotify), QStringLiteral("z9hG4bKabc"));
    EXPECT_TRUE(Body(kNotify).startsWith(QStringLiteral("Messages-Waiting: yes")));

    const QString sResponse = QStringLiteral("SIP/2.0 183 Session Progress\r\nCSeq: 1 INVITE\r\n\r\n");
    EXPECT_EQ(StatusCode(sResponse), 183);
    EXPECT_EQ(ReasonPhrase(sResponse), QStringLiteral("Session Progress"));
    EXPECT_EQ(Body(sResponse), QString());
}

TEST(SipWireTest, MessageSummaryCounts)
{
    // Voice-Message: 3/12 (1/0) reads as new/old, then urgent new/urgent old in the brackets.
    const TMessageSummary summary = ParseMessageSummary(Body(kNotify));
    EXPECT_TRUE(summary.bWaiting);
    EXPECT_EQ(summary.nNew, 3);
    EXPECT_EQ(summary.nOld, 12);
    EXPECT_EQ(summary.nNewUrgent, 1);
    EXPECT_EQ(summary.nOldUrgent, 0);
    EXPECT_EQ(summary.sAccount, QStringLiteral("sip:*97@pbx"));

    // Bare line feeds must split lines as well as CRLF does, and a count without the bracketed
    // part leaves the urgent figures at 0.
    const TMessageSummary none = ParseMessageSummary(QStringLiteral("Messages-Waiting: no\nVoice-Message: 0/4\n"));
    EXPECT_FALSE(none.bWaiting);
    EXPECT_EQ(none.nOld, 4);
    EXPECT_EQ(none.nNewUrgent, 0);
}

TEST(SipWireTest, SdpAudioAddressAndSipfrag)
{
    const QString sSdp = QStringLiteral(
        "v=0\r\no=- 1 1 IN IP4 10.0.0.5\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
        "m=video 9000 RTP/AVP 96\r\nc=IN IP4 10.0.0.7\r\n"
        "m=audio 40000 RTP/AVP 0 8 101\r\n");
    const auto audio = ParseSdpAudio(sSdp);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->sAddress, QStringLiteral("10.0.0.5"));  // the session address, not video's
    EXPECT_EQ(audio->nPort, 40000);
    // Here the only c= line follows m=audio, so it must be read after the port is already known.
    // The /127 suffix is not part of the address and is cut off.
    const auto own = ParseSdpAudio(QStringLiteral("m=audio 5004 RTP/AVP 0\r\nc=IN IP4 192.168.1.2/127\r\n"));
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->sAddress, QStringLiteral("192.168.1.2"));
    EXPECT_FALSE(ParseSdpAudio(QStringLiteral("v=0\r\n")).has_value());

    QString sReason;
    EXPECT_EQ(SipfragStatus(QStringLiteral("SIP/2.0 486 Busy Here\r\n"), sReason), 486);
    EXPECT_EQ(sReason, QStringLiteral("Busy Here"));
    // Text that is no status line gives 0, the same value StatusCode gives for a request.
    EXPECT_EQ(SipfragStatus(QStringLiteral("garbage"), sReason), 0);
}

}  // namespace

namespace {

TEST(SipWireTest, RegistrarAnswersThatSayTheBindingIsGone)
{
    // The bare URI, without brackets or parameters. It must still be found in a Contact that adds
    // ;transport=udp inside the brackets and ;expires outside them.
    const QString sOwn = QStringLiteral("sip:1001@127.0.0.1:5070");
    // sContacts brings its own line ends, because %3 sits directly before Content-Length; an empty
    // string therefore leaves no blank line that would end the headers early.
    auto response = [](const QString &sStatus, const QString &sCSeq, const QString &sContacts) {
        return QStringLiteral("SIP/2.0 %1\r\nVia: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1\r\nCSeq: %2\r\n%3"
                              "Content-Length: 0\r\n\r\n").arg(sStatus, sCSeq, sContacts);
    };
    struct TCase {
        const char *sName;
        QString sResponse;
        bool bGone;
    };
    // Two kinds of answer count as gone: a 200 to a REGISTER whose contacts, long or compact, do
    // not include the own one, and a 403 or 404 whose reason says not registered. The status alone
    // does not decide, since a plain 404 Not Found to an INVITE may just mean an unknown callee.
    const TCase vCases[] = {
        {"own binding listed", response("200 OK", "21 REGISTER",
                                        "Contact: <sip:1001@127.0.0.1:5070;transport=udp>;expires=1800\r\n"), false},
        {"own binding among others", response("200 OK", "21 REGISTER",
                                              "m: <sip:1001@10.0.0.9:5060>;expires=60\r\n"
                                              "Contact: <sip:1001@127.0.0.1:5070>;expires=1800\r\n"), false},
        {"only other bindings", response("200 OK", "21 REGISTER", "Contact: <sip:1001@10.0.0.9:5060>;expires=60\r\n"),
         true},
        {"no binding at all", response("200 OK", "21 REGISTER", {}), true},
        {"not registered", response("403 Not Registered", "5 INVITE", {}), true},
        {"user not registered", response("404 User not registered", "2 SUBSCRIBE", {}), true},
        {"an ordinary 404", response("404 Not Found", "5 INVITE", {}), false},
        {"a 200 to another request", response("200 OK", "3 OPTIONS", {}), false},
        {"a challenge", response("401 Unauthorized", "20 REGISTER", {}), false},
    };
    for (const TCase &c : vCases)
        EXPECT_EQ(SaysBindingGone(c.sResponse, sOwn), c.bGone) << c.sName;
}

// The ACK of an answer that crossed the phone's CANCEL goes through the
// route set the answer recorded, reversed, to the callee's Contact; a route
// set that cannot be read exactly gets no ACK at all.
TEST(SipWireTest, AckForAnAnswer)
{
    // value() throws when the text does not parse as a message, so a mistake in a case stops the
    // test instead of passing as an answer that gets no ACK. baExtra must end in CRLF.
    auto answer = [](const QByteArray &baStatus, const QByteArray &baCSeq, const QByteArray &baExtra) {
        return ReadSipDatagram("SIP/2.0 " + baStatus + "\r\nVia: SIP/2.0/UDP 192.0.2.7:5070;rport=5070;branch=z9hG4bK1\r\n"
                               "From: <sip:1001@pbx.test>;tag=me\r\nTo: <sip:200@pbx.test>;tag=you\r\n"
                               "Call-ID: c1\r\nCSeq: " + baCSeq + "\r\n" + baExtra + "Content-Length: 0\r\n\r\n")
            .message.value();
    };
    const QByteArray baContact = "Contact: <sip:200@198.51.100.9:5080;transport=udp>\r\n";
    // The first route plus kMaxAckRoutes more makes exactly one over the limit, whatever the limit
    // is. The line end is added where the case uses it.
    QByteArray baNineRoutes = "Record-Route: <sip:10.0.0.1;lr>";
    for (int i = 2; i <= kMaxAckRoutes + 1; ++i)
        baNineRoutes += ", <sip:10.0.0." + QByteArray::number(i) + ";lr>";
    struct TCase {
        const char *sName;
        TSipMessage answer;
        bool bAck;
        QStringList vRoutes;
    };
    // Routes come out in reverse order with their parameters intact, whether they arrive in one
    // comma-separated line or in several: .2 then .1 becomes .1 then .2. Any entry that is empty,
    // lacks brackets or lacks lr refuses the whole ACK instead of being skipped.
    const TCase vCases[] = {
        {"two proxies", answer("200 OK", "7 INVITE",
                               "Record-Route: <sip:10.0.0.2;lr>, <sip:10.0.0.1:5062;lr;ftag=x>\r\n" + baContact),
         true, {"<sip:10.0.0.1:5062;lr;ftag=x>", "<sip:10.0.0.2;lr>"}},
        {"two Record-Route lines", answer("200 OK", "7 INVITE",
                                          "Record-Route: <sip:10.0.0.2;lr>\r\nRecord-Route: <sip:10.0.0.1;lr>\r\n"
                                          + baContact),
         true, {"<sip:10.0.0.1;lr>", "<sip:10.0.0.2;lr>"}},
        {"straight to the callee", answer("200 OK", "7 INVITE", baContact), true, {}},
        {"a strict route", answer("200 OK", "7 INVITE", "Record-Route: <sip:10.0.0.1>\r\n" + baContact), false, {}},
        {"empty route entries", answer("200 OK", "7 INVITE", "Record-Route: <sip:10.0.0.1;lr>,,,\r\n" + baContact),
         false, {}},
        {"a route without brackets", answer("200 OK", "7 INVITE", "Record-Route: sip:10.0.0.1;lr\r\n" + baContact),
         false, {}},
        {"more routes than an ACK follows", answer("200 OK", "7 INVITE", baNineRoutes + "\r\n" + baContact), false,
         {}},
        {"no Contact", answer("200 OK", "7 INVITE", {}), false, {}},
        {"a provisional answer", answer("180 Ringing", "7 INVITE", baContact), false, {}},
        {"a 200 to a BYE", answer("200 OK", "8 BYE", baContact), false, {}},
    };
    for (const TCase &c : vCases) {
        const auto ack = AckForAnswer(c.answer, "z9hG4bKack");
        // An assertion, because the code below dereferences the ACK; past it, an empty result is
        // the expected one.
        ASSERT_EQ(ack.has_value(), c.bAck) << c.sName;
        if (!ack)
            continue;
        const QString sAck = QString::fromLatin1(*ack);
        // The target is the URI from the Contact, with its transport parameter but without the
        // brackets, and not the address in To.
        EXPECT_EQ(StartLine(sAck), QStringLiteral("ACK sip:200@198.51.100.9:5080;transport=udp SIP/2.0")) << c.sName;
        // The sent-by address is taken from the answer's Via, but rport loses its filled-in value
        // and the branch is the new one handed in.
        EXPECT_EQ(HeaderValue(sAck, QStringLiteral("Via")),
                  QStringLiteral("SIP/2.0/UDP 192.0.2.7:5070;rport;branch=z9hG4bKack")) << c.sName;
        // The number must stay that of the INVITE, 7, for the callee to match the ACK to it; only
        // the method changes.
        EXPECT_EQ(HeaderValue(sAck, QStringLiteral("CSeq")), QStringLiteral("7 ACK")) << c.sName;
        EXPECT_EQ(HeaderValue(sAck, QStringLiteral("To")), QStringLiteral("<sip:200@pbx.test>;tag=you")) << c.sName;
        EXPECT_EQ(HeaderValue(sAck, QStringLiteral("From")), QStringLiteral("<sip:1001@pbx.test>;tag=me")) << c.sName;
        QStringList vRoutes;
        // Collects the Route lines in the order they are sent, which is what the table compares; 7
        // is the length of the prefix with its space.
        for (const QString &sLine : sAck.split(QStringLiteral("\r\n")))
            if (sLine.startsWith(QStringLiteral("Route: ")))
                vRoutes << sLine.mid(7);
        EXPECT_EQ(vRoutes, c.vRoutes) << c.sName;
        EXPECT_TRUE(sAck.endsWith(QStringLiteral("Content-Length: 0\r\n\r\n"))) << c.sName;
        // About the answer's size, whatever it carries: no amplifier.
        EXPECT_LE(ack->size(), c.answer.baBytes.size() + 128) << c.sName;
    }
}

TEST(SipWireTest, TableKeyedBySendersKeepsATransactionsLifeAndACap)
{
    TBoundedTable<int> table(3);
    table.Insert(QStringLiteral("a"), 1, 0);
    table.Insert(QStringLiteral("b"), 2, 10);
    table.Insert(QStringLiteral("a"), 5, 20);  // replaced, keeps its age
    EXPECT_EQ(table.Size(), 2);
    table.Insert(QStringLiteral("c"), 3, 30);
    table.Insert(QStringLiteral("d"), 4, 40);  // over the cap: the oldest goes
    // At 40 the entry is pushed out by the cap. Had the second insert of a renewed its age, b
    // would have been the oldest and gone instead.
    EXPECT_FALSE(table.Contains(QStringLiteral("a"), 40));
    EXPECT_TRUE(table.Contains(QStringLiteral("b"), 40));
    EXPECT_EQ(table.Take(QStringLiteral("c")), 3);
    EXPECT_FALSE(table.Take(QStringLiteral("c")).has_value());
    // Age counts from the insert at 10. The last millisecond before the full lifetime still counts
    // as present, the lifetime itself does not; d, inserted at 40, then has 30 ms left.
    EXPECT_TRUE(table.Contains(QStringLiteral("b"), 10 + kSipTransactionLifetimeMs - 1));
    EXPECT_FALSE(table.Contains(QStringLiteral("b"), 10 + kSipTransactionLifetimeMs));
    EXPECT_TRUE(table.Contains(QStringLiteral("d"), 10 + kSipTransactionLifetimeMs));

    // A flood of fresh keys, some taken out early: the table and its order stay bounded.
    TBoundedTable<int> flood(100);
    // A hundred inserts share each time value, so the cap has to do the work rather than age.
    // Every third key is taken straight out again, which must not let the order list grow with the
    // number of inserts: its bound is 216 for a cap of 100.
    for (int i = 0; i < 100000; ++i) {
        flood.Insert(QString::number(i), i, i / 100);
        if (i % 3 == 0)
            (void)flood.Take(QString::number(i));
    }
    EXPECT_LE(flood.Size(), 100);
    EXPECT_LE(flood.OrderSize(), 2 * 100 + 16);
}

}  // namespace
