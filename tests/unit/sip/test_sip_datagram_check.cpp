/*
 * Checks the screening of SIP datagrams: CheckSipDatagram gives a verdict on the bytes,
 * ReadSipDatagram gives a verdict together with the one message found, and ParseSipAddress reads a
 * single address value. Options and Invite build well-formed requests, and many cases are made by
 * changing one part of them. Several cases are sized from the limit constants of the code under
 * test and so move with them. One test also bounds the time spent on the largest datagram. A
 * keep-alive is accepted without a message, so the verdict alone does not tell that there is one.
 */
#include "TSipDatagramCheck.h"
#include "TSipMessage.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// An OPTIONS request; sUri replaces the Request-URI, baExtra is added to
// the headers, baBody follows the empty line.
QByteArray Options(const QByteArray &baUri = "sip:1001@127.0.0.1:5070", const QByteArray &baExtra = {},
                   const QByteArray &baContentLength = "0", const QByteArray &baBody = {})
{
    // baContentLength is a text of its own, not taken from baBody, so a case can state a length
    // that is too long, too short or no number.
    return "OPTIONS " + baUri + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5099;rport;branch=z9hG4bK77\r\n"
           "From: <sip:probe@127.0.0.1>;tag=9\r\n"
           "To: <sip:1001@127.0.0.1>\r\n"
           "Call-ID: c1@127.0.0.1\r\n"
           "CSeq: 1 OPTIONS\r\n"
           "Max-Forwards: 70\r\n"
           + baExtra + "Content-Length: " + baContentLength + "\r\n\r\n" + baBody;
}

// Params(2) gives ";p0=x;p1=x".
QByteArray Params(int n)
{
    QByteArray ba;
    for (int i = 0; i < n; ++i)
        ba += ";p" + QByteArray::number(i) + "=x";
    return ba;
}

struct TCase {
    const char *sName;
    QByteArray baDatagram;
    TDatagramVerdict tExpected;
};

TEST(SipDatagramCheckTest, WellFormedMessagesPassHostileOnesAreNamed)
{
    using V = TDatagramVerdict;
    const QByteArray baSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
                             "t=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
    // "Subject: " has 9 characters, so a value of kMaxHeaderLineBytes - 9 makes a line of exactly
    // the limit, line end not counted, and - 8 is one too many. Data with a NUL needs its size
    // given, as a plain literal would end at the NUL. Some inputs break two rules and fix which
    // one is reported: a fold with a tab is ControlInHeaders, not FoldedHeader, and the 8 KB user
    // part is LineTooLong, not UriTooLong.
    const TCase vCases[] = {
        // What real peers send.
        {"plain request", Options(), V::Accept},
        {"response", "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1\r\n"
                     "Contact: <sip:1003@127.0.0.1:5082;transport=udp>;+sip.instance=\"<urn:uuid:1>\"\r\n"
                     "Content-Length: 0\r\n\r\n", V::Accept},
        {"status line only", "SIP/2.0 100\r\n\r\n", V::Accept},
        {"body with its length", Options("sip:1001@127.0.0.1", "Content-Type: application/sdp\r\n",
                                         QByteArray::number(baSdp.size()), baSdp), V::Accept},
        {"length shorter than the body", Options("sip:1001@127.0.0.1", {}, "3", "abcdef"), V::Accept},
        {"compact length", "MESSAGE sip:1001@h SIP/2.0\r\nl: 2\r\n\r\nhi", V::Accept},
        {"keep-alive", "\r\n\r\n", V::Accept},
        {"leading empty line", "\r\n" + Options(), V::Accept},
        {"unknown method", Options().replace("OPTIONS sip", "FOO sip"), V::Accept},
        {"ten Request-URI parameters", Options("sip:1001@127.0.0.1" + Params(10)), V::Accept},
        {"header line at the limit",
         Options("sip:1001@h", "Subject: " + QByteArray(kMaxHeaderLineBytes - 9, 'a') + "\r\n"), V::Accept},
        {"URIs inside URIs", Options("sip:1001@h", "X: <sip:sip:sips:a@sip:[sip:@h>\r\n"), V::Accept},
        {"user part at the limit", Options("sip:" + QByteArray(kMaxUriUserBytes, '1') + "@h"), V::Accept},
        {"digest uri", Options("sip:h", "Authorization: Digest username=\"1001\", uri=\"sip:127.0.0.1\"\r\n"),
         V::Accept},
        {"IPv6 host", Options("sip:1001@[::1]:5070"), V::Accept},
        {"NUL in the body only", Options("sip:1001@h", {}, "3", QByteArray("a\0b", 3)), V::Accept},

        // What the engine's parser cannot take.
        {"RTP or other binary", QByteArray("\x80\x00\x12\x34 data\r\n\r\n", 14), V::NotSip},
        {"no version", "OPTIONS sip:1001@h\r\n\r\n", V::NotSip},
        {"no end of headers", "OPTIONS sip:1001@h SIP/2.0\r\nVia: x\r\n", V::NoEndOfHeaders},
        {"eleven Request-URI parameters", Options("sip:1001@h" + Params(11)), V::TooManyUriParameters},
        {"500 Request-URI parameters", Options("sip:1001@h" + Params(500)), V::TooManyUriParameters},
        {"long user part", Options("sip:" + QByteArray(200, '1') + "@127.0.0.1"), V::UriTooLong},
        {"8 KB user part", Options("sip:" + QByteArray(8192, '1') + "@127.0.0.1"), V::LineTooLong},
        {"long user part in To", Options().replace("To: <sip:1001@", "To: <sip:" + QByteArray(200, 'a') + "@"),
         V::UriTooLong},
        {"long host label", Options("sip:1001@" + QByteArray(64, 'a') + ".example"), V::UriTooLong},
        {"long host", Options("sip:1001@" + (QByteArray(60, 'a') + '.').repeated(5)), V::UriTooLong},
        {"huge Content-Length", Options("sip:1001@h", {}, "99999999"), V::BadContentLength},
        {"Content-Length past 2^64", Options("sip:1001@h", {}, "18446744073709551617"), V::BadContentLength},
        {"Content-Length one past the body", Options("sip:1001@h", {}, "4", "abc"), V::BadContentLength},
        {"Content-Length not a number", Options("sip:1001@h", {}, "-1"), V::BadContentLength},
        {"NUL in a header value", Options("sip:1001@h", QByteArray("Subject: a\0b\r\n", 14)), V::NulInHeaders},
        {"empty header name", Options("sip:1001@h", ": 70\r\n"), V::BadHeaderLine},
        {"folded header", Options("sip:1001@h", "Subject: a\r\n  b\r\n"), V::FoldedHeader},
        {"folded with a tab", Options("sip:1001@h", "Subject: a\r\n\tb\r\n"), V::ControlInHeaders},
        {"tab after the colon", Options("sip:1001@h", "Subject:\ta\r\n"), V::ControlInHeaders},
        {"form feed before a name", Options("sip:1001@h", "\fSubject: a\r\n"), V::ControlInHeaders},
        {"bare line feed", Options("sip:1001@h", "Subject: a\n"), V::BadLineEnd},
        {"long Request-URI", Options("sip:1001@h;x=" + QByteArray(kMaxRequestUriBytes, 'a')), V::LineTooLong},
        {"long method", Options().replace("OPTIONS sip", QByteArray(kMaxMethodBytes + 1, 'O') + " sip"), V::NotSip},
        {"header without colon", Options("sip:1001@h", "Subject\r\n"), V::BadHeaderLine},
        {"space in header name", Options("sip:1001@h", "Sub ject: x\r\n"), V::BadHeaderLine},
        {"header line past the limit",
         Options("sip:1001@h", "Subject: " + QByteArray(kMaxHeaderLineBytes - 8, 'a') + "\r\n"), V::LineTooLong},
        {"start line past the limit", Options("sip:1001@h;x=" + QByteArray(kMaxHeaderLineBytes, 'a')),
         V::LineTooLong},
        {"long user part after a URI", Options("sip:1001@h", "X: sip:sip:" + QByteArray(200, '7') + "@h\r\n"),
         V::UriTooLong},
        {"long host after a URI", Options("sip:1001@h", "X: sip:a@sip:" + QByteArray(300, 'h') + "\r\n"),
         V::UriTooLong},
        {"past 64 KB", Options("sip:1001@h", {}, "0", QByteArray(kMaxDatagramBytes, 'b')), V::TooLarge},
    };
    // A stated length of 3 for the 6 bytes abcdef is accepted and 4 for the 3 bytes abc is not:
    // bytes may follow the body, but none may be missing.
    for (const TCase &c : vCases)
        EXPECT_EQ(CheckSipDatagram(c.baDatagram), c.tExpected) << c.sName;
}

// The largest datagram the check takes, its header lines at the limit and
// filled with a pattern: each byte must be read a bounded number of times.
QByteArray LargestOf(const QByteArray &baPattern)
{
    QByteArray baLine = "X: ";
    while (baLine.size() + baPattern.size() <= kMaxHeaderLineBytes)
        baLine += baPattern;
    QByteArray baHeaders;
    // The size is taken of the complete message, so the fixed headers and the final empty line are
    // counted in.
    while (Options("sip:1001@h", baHeaders + baLine + "\r\n").size() <= kMaxDatagramBytes)
        baHeaders += baLine + "\r\n";
    // The 2 is the line end of the last, shortened line. The loop above stopped because a full
    // line did not fit, so nRest is less than the line's length and left() fills the datagram to
    // the exact byte.
    const qsizetype nRest = kMaxDatagramBytes - Options("sip:1001@h", baHeaders).size() - 2;
    return Options("sip:1001@h", baHeaders + baLine.left(nRest) + "\r\n");
}

TEST(SipDatagramCheckTest, LargestHostileDatagramIsScreenedQuickly)
{
    // Each pattern offers a new URI start or an unfinished host every few bytes. A scan that ran
    // on to the line's end from every start would grow with the square of the line's length.
    for (const QByteArray &baPattern : {QByteArray("sip:"), QByteArray("sips:a@"), QByteArray("sip:["),
                                        QByteArray("sip:@"), QByteArray("sip:a.")}) {
        const QByteArray baDatagram = LargestOf(baPattern);
        ASSERT_EQ(baDatagram.size(), kMaxDatagramBytes);
        QElapsedTimer clock;
        clock.start();
        const TDatagramVerdict tVerdict = CheckSipDatagram(baDatagram);
        const qint64 nMs = clock.elapsed();
        EXPECT_EQ(tVerdict, TDatagramVerdict::Accept) << baPattern.toStdString();  // read to its end
        EXPECT_LT(nMs, 50) << baPattern.toStdString();
    }
}

TEST(SipDatagramCheckTest, KeepAlivesAreOnlyEmptyLines)
{
    EXPECT_TRUE(IsKeepAliveDatagram("\r\n"));
    EXPECT_TRUE(IsKeepAliveDatagram("\r\n\r\n"));
    // Line ends alone make a keep-alive: one other byte between them is enough for the datagram
    // not to count as one.
    EXPECT_FALSE(IsKeepAliveDatagram("\r\nX\r\n"));
}

}  // namespace

namespace {

// The Via line carries two values, so the top one, the proxy's, has to be picked out of a list. To
// has no tag, which makes this a request outside a dialog. The stated length is that of the body
// given.
QByteArray Invite(const QByteArray &baExtra = {}, const QByteArray &baBody = {})
{
    return "INVITE sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKproxy, SIP/2.0/UDP 127.0.0.2:5062;branch=z9hG4bKcaller\r\n"
           "From: \"Ana\" <sip:1003@pbx.test>;tag=f1\r\n"
           "To: <sip:1001@pbx.test>\r\n"
           "Call-ID: call-1@127.0.0.2\r\n"
           "CSeq: 20 INVITE\r\n"
           + baExtra + "Content-Length: " + QByteArray::number(baBody.size()) + "\r\n\r\n" + baBody;
}

// Framing: what the engine is handed is one message, from its start line
// to the end its Content-Length gives, and nothing else.
TEST(SipDatagramReadingTest, EngineIsHandedExactlyOneMessage)
{
    struct TCase {
        const char *sName;
        QByteArray baDatagram;
        TDatagramVerdict eVerdict;
        QByteArray baHandedOn;  // for an accepted message
    };
    using V = TDatagramVerdict;
    // On its own this would be refused for its long line. Placed behind a complete message it must
    // not matter, which shows that the rules are applied to the first message alone.
    const QByteArray baSecond = "INFO sip:" + QByteArray(16000, '7') + "@127.0.0.1 SIP/2.0\r\n\r\n";
    const TCase vCases[] = {
        {"one message", Invite({}, "v=0\r\n"), V::Accept, Invite({}, "v=0\r\n")},
        {"keep-alives in front", "\r\n\r\n" + Invite(), V::Accept, Invite()},
        {"a second message behind", Invite() + Invite().replace("call-1", "call-2"), V::Accept, Invite()},
        {"a second message with a long line", Invite() + baSecond, V::Accept, Invite()},
        {"a second message in the body's place", Invite({}, "v=0\r\n") + baSecond, V::Accept,
         Invite({}, "v=0\r\n")},
        {"no Content-Length", Invite().replace("Content-Length: 0\r\n", "") + "junk", V::Accept,
         Invite().replace("Content-Length: 0\r\n", "")},
        {"bare line feeds", Invite().replace("CSeq: 20 INVITE\r\n", "CSeq: 20 INVITE\n"), V::BadLineEnd, {}},
        {"head ended by bare line feeds", QByteArray(Invite()).replace("\r\n\r\n", "\n\n"), V::NoEndOfHeaders, {}},
        {"Call-ID twice", Invite("i: call-2@127.0.0.2\r\n"), V::RepeatedHeader, {}},
        {"Content-Length twice", Invite("l: 0\r\n"), V::RepeatedHeader, {}},
        {"To twice", Invite("t: <sip:1001@pbx.test>;tag=x\r\n"), V::RepeatedHeader, {}},
        {"no Call-ID", Invite().replace("Call-ID: call-1@127.0.0.2\r\n", ""), V::MissingHeader, {}},
        {"no Via", Invite().replace("Via:", "X-Via:"), V::MissingHeader, {}},
        {"Call-ID with a space", Invite().replace("call-1@", "call 1@"), V::BadHeaderValue, {}},
        {"CSeq without a method", Invite().replace("20 INVITE", "20"), V::BadHeaderValue, {}},
        {"long Call-ID", Invite().replace("call-1", QByteArray(kMaxCallIdBytes, 'c')), V::IdTooLong, {}},
        {"long branch", Invite().replace("z9hG4bKproxy", "z9hG4bK" + QByteArray(kMaxBranchBytes, 'b')), V::IdTooLong,
         {}},
        {"too many headers", Invite(QByteArray("X: y\r\n").repeated(kMaxHeaderLines)), V::TooManyHeaders, {}},
    };
    for (const TCase &c : vCases) {
        const TSipReading reading = ReadSipDatagram(c.baDatagram);
        EXPECT_EQ(reading.eVerdict, c.eVerdict) << c.sName;
        // For these cases a message is there exactly when the verdict is Accept; the bare
        // keep-alive after the loop is the exception.
        EXPECT_EQ(reading.message.has_value(), c.eVerdict == V::Accept) << c.sName;
        if (reading.message)
            EXPECT_EQ(reading.message->baBytes, c.baHandedOn) << c.sName;
    }
    EXPECT_FALSE(ReadSipDatagram("\r\n\r\n").message.has_value());
    EXPECT_EQ(ReadSipDatagram("\r\n\r\n").eVerdict, V::Accept);
}

// What the phone decides on, read from the one message.
TEST(SipDatagramReadingTest, MessageGivesWhatThePhoneDecidesOn)
{
    // value() throws when there is no message, and googletest reports that as a failure of this
    // test.
    const TSipMessage invite =
        ReadSipDatagram(Invite("Contact: <sip:1003@127.0.0.2:5062>;expires=60, <sip:other@h>\r\n"
                               "Record-Route: <sip:127.0.0.1;lr;ftag=f1>\r\nRecord-Route: <sip:10.0.0.1;lr>\r\n"
                               "o: message-summary;id=2\r\n",
                               "v=0\r\n"))
            .message.value();
    EXPECT_EQ(invite.baMethod, "INVITE");
    // 0 marks a request; a response has its code here and an empty baMethod, as the second message
    // below shows.
    EXPECT_EQ(invite.nStatus, 0);
    EXPECT_EQ(invite.baCallId, "call-1@127.0.0.2");
    // Of the two Via values the first one counts: its branch is the proxy's, not z9hG4bKcaller.
    EXPECT_EQ(invite.baBranch, "z9hG4bKproxy");
    EXPECT_EQ(invite.from.baDisplayName, "Ana");
    EXPECT_EQ(invite.from.baUri, "sip:1003@pbx.test");
    EXPECT_EQ(invite.from.baTag, "f1");
    // The tag on From does not count; a dialog needs one on To.
    EXPECT_FALSE(invite.InDialog());
    EXPECT_EQ(invite.nCSeq, 20);
    EXPECT_EQ(invite.baCSeqMethod, "INVITE");
    // The first of two contacts is taken, without its brackets and without ;expires=60, which
    // stands behind them.
    EXPECT_EQ(invite.baContactUri, "sip:1003@127.0.0.2:5062");
    // Route values keep their brackets, their parameters and the order of the lines.
    EXPECT_EQ(invite.vRecordRoutes, (QList<QByteArray>{"<sip:127.0.0.1;lr;ftag=f1>", "<sip:10.0.0.1;lr>"}));
    // o is the short name of Event, and the value ends before its parameter id=2.
    EXPECT_EQ(invite.baEvent, "message-summary");
    EXPECT_EQ(invite.Body(), "v=0\r\n");

    // A To tag on a folded line is no tag to the engine: such a message is
    // not taken in at all.
    EXPECT_EQ(ReadSipDatagram(Invite().replace("To: <sip:1001@pbx.test>", "To: <sip:1001@pbx.test>\r\n ;tag=t9"))
                  .eVerdict,
              TDatagramVerdict::FoldedHeader);
    // Nor is it one when its name is written in capitals, as the engine
    // reads parameter names.
    EXPECT_FALSE(ReadSipDatagram(Invite().replace("To: <sip:1001@pbx.test>", "To: <sip:1001@pbx.test>;TAG=t9"))
                     .message.value()
                     .InDialog());

    // Via, From, To and Call-ID are given by their short names, and there is no Content-Length;
    // both are allowed.
    const TSipMessage answer =
        ReadSipDatagram("SIP/2.0 183 Session Progress\r\nv: SIP/2.0/UDP pbx.test;branch=z9hG4bK1\r\n"
                        "f: <sip:a@pbx.test>;tag=1\r\nt: <sip:b@pbx.test>;tag=2\r\ni: x\r\nCSeq: 1 INVITE\r\n\r\n")
            .message.value();
    EXPECT_TRUE(answer.baMethod.isEmpty());
    EXPECT_EQ(answer.nStatus, 183);
    EXPECT_EQ(answer.baReason, "Session Progress");
    EXPECT_EQ(answer.to.baTag, "2");
}

// A display name is read as written: quotes, escapes, any bytes.
TEST(SipDatagramReadingTest, AddressesAsWritten)
{
    struct TCase {
        QByteArray baValue;
        bool bRead;
        QByteArray baName, baUri, baTag;
    };
    // Parameters inside the brackets belong to the URI, so ;transport=udp stays in it, while a tag
    // behind the bracket is the header's. Without brackets ;tag=c is the header's too and is cut
    // from the URI. A tag without a value is read as an empty tag, not as an error. In a quoted
    // name the backslash is dropped and the quote behind it kept, so the name reads say "hi".
    const TCase vCases[] = {
        {"\"Jos\xe9 Silva\" <sip:1003@pbx.test>;tag=a", true, "Jos\xe9 Silva", "sip:1003@pbx.test", "a"},
        {"\"say \\\"hi\\\"\" <sip:1@pbx.test>", true, "say \"hi\"", "sip:1@pbx.test", ""},
        {"Ana Souza <sip:1@pbx.test;transport=udp>;tag=b", true, "Ana Souza", "sip:1@pbx.test;transport=udp", "b"},
        {"sip:1@pbx.test;tag=c", true, "", "sip:1@pbx.test", "c"},
        {"<sip:1@[::1]:5060>", true, "", "sip:1@[::1]:5060", ""},
        {"\"open quote <sip:1@pbx.test>", false, {}, {}, {}},
        {"<sip:1@pbx.test", false, {}, {}, {}},
        {"\"a\" b <sip:1@pbx.test>", false, {}, {}, {}},
        {"Jos\xe9 <sip:1@pbx.test>", false, {}, {}, {}},  // other bytes only within quotes
        {"<sip:1@pbx.t>", false, {}, {}, {}},                // the engine reads no such host
        {"<sip:1@127.0.0.w>", false, {}, {}, {}},
        {"\"Ana\" <tel:+55-21-5555;phone-context=x>;tag=d", true, "Ana", "tel:+55-21-5555;phone-context=x", "d"},
        {"<tel:+55 21>", false, {}, {}, {}},
        {"<mailto:a@pbx.test>", false, {}, {}, {}},
        {"<sip:1@pbx.test>;tag", true, "", "sip:1@pbx.test", ""},
        {"<sip:1@pbx.test>;tag=a b", false, {}, {}, {}},
        {"", false, {}, {}, {}},
    };
    for (const TCase &c : vCases) {
        const auto address = ParseSipAddress(c.baValue);
        ASSERT_EQ(address.has_value(), c.bRead) << c.baValue.toStdString();
        // A refused value ends here: the optional holds nothing to compare.
        if (!address)
            continue;
        EXPECT_EQ(address->baDisplayName, c.baName) << c.baValue.toStdString();
        EXPECT_EQ(address->baUri, c.baUri) << c.baValue.toStdString();
        EXPECT_EQ(address->baTag, c.baTag) << c.baValue.toStdString();
    }
}

}  // namespace
