/*
 * Checks the verdicts that CheckSipDatagram gives on raw datagrams, and which bytes
 * IsKeepAliveDatagram takes for a keep-alive. Options builds a well-formed request in which one
 * part at a time can be replaced, so a row of the big table differs from a good message in just
 * the point it names. LargestOf fills a datagram up to the size limit with a repeated piece of
 * URI, and the second test puts a time bound on the check of it. No state is shared between the
 * tests.
 */
#include "TSipDatagramCheck.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// An OPTIONS request; sUri replaces the Request-URI, baExtra is added to
// the headers, baBody follows the empty line.
QByteArray Options(const QByteArray &baUri = "sip:1001@127.0.0.1:5070", const QByteArray &baExtra = {},
                   const QByteArray &baContentLength = "0", const QByteArray &baBody = {})
{
    // baExtra goes directly in front of Content-Length, so it must bring its own line end. The
    // length is passed as text, apart from the body, so that a row can make the two disagree: "4"
    // with the body "abc" claims one byte too many.
    return "OPTIONS " + baUri + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5099;rport;branch=z9hG4bK77\r\n"
           "From: <sip:probe@127.0.0.1>;tag=9\r\n"
           "To: <sip:1001@127.0.0.1>\r\n"
           "Call-ID: c1@127.0.0.1\r\n"
           "CSeq: 1 OPTIONS\r\n"
           "Max-Forwards: 70\r\n"
           + baExtra + "Content-Length: " + baContentLength + "\r\n\r\n" + baBody;
}

// Builds n URI parameters with different names: Params(2) gives ";p0=x;p1=x", and Params(0) gives
// nothing.
QByteArray Params(int n)
{
    QByteArray ba;
    for (int i = 0; i < n; ++i)
        ba += ";p" + QByteArray::number(i) + "=x";
    return ba;
}

struct TCase {
    // Printed when the row fails; it plays no part in the check itself.
    const char *sName;
    QByteArray baDatagram;
    TDatagramVerdict tExpected;
};

TEST(SipDatagramCheckTest, WellFormedMessagesPassHostileOnesAreNamed)
{
    using V = TDatagramVerdict;
    // The row that uses this body takes its Content-Length from size(), so the text can be edited
    // without breaking the row.
    const QByteArray baSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
                             "t=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
    // Limits are tested from both sides. "Subject: " is 9 bytes, so a value of kMaxHeaderLineBytes
    // - 9 fills the line exactly and - 8 is one byte over; the line end is not counted. In the
    // same way ten URI parameters pass and eleven fail. A host label of 64 bytes is one past what
    // DNS allows, while five labels of 60 with their dots make 305 bytes, too long only as a
    // whole. The 8 KB user part breaks two limits, and the line limit is the one reported. Data
    // with a NUL needs an explicit size, or the QByteArray would end there.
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
        {"folded header", Options("sip:1001@h", "Subject: a\r\n  b\r\n"), V::Accept},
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
    // EXPECT rather than ASSERT lets the rows after a failing one still run.
    for (const TCase &c : vCases)
        EXPECT_EQ(CheckSipDatagram(c.baDatagram), c.tExpected) << c.sName;
}

// The largest datagram the check takes, its header lines at the limit and
// filled with a pattern: each byte must be read a bounded number of times.
QByteArray LargestOf(const QByteArray &baPattern)
{
    // The header name comes first, so the line has a valid name and colon whatever pattern
    // follows. Only whole patterns are added, which leaves the line short of the limit by less
    // than one pattern.
    QByteArray baLine = "X: ";
    while (baLine.size() + baPattern.size() <= kMaxHeaderLineBytes)
        baLine += baPattern;
    QByteArray baHeaders;
    // The whole request is built again on each turn, so the size compared includes the fixed
    // headers and the empty line. The loop ends when one more full line would not fit.
    while (Options("sip:1001@h", baHeaders + baLine + "\r\n").size() <= kMaxDatagramBytes)
        baHeaders += baLine + "\r\n";
    // What is left for the last line, less its own line end. With 100 bytes free, nRest is 98, and
    // 98 bytes of the line plus two for the line end fill the datagram exactly. A full line did
    // not fit, so nRest is always shorter than baLine and left() really cuts.
    const qsizetype nRest = kMaxDatagramBytes - Options("sip:1001@h", baHeaders).size() - 2;
    return Options("sip:1001@h", baHeaders + baLine.left(nRest) + "\r\n");
}

TEST(SipDatagramCheckTest, LargestHostileDatagramIsScreenedQuickly)
{
    // Each pattern starts a new URI every few bytes, with an empty host, a user part, an open
    // bracket or a dot after it. A check that read on to the end of the line from every "sip:"
    // would need time that grows with the square of the line length.
    for (const QByteArray &baPattern : {QByteArray("sip:"), QByteArray("sips:a@"), QByteArray("sip:["),
                                        QByteArray("sip:@"), QByteArray("sip:a.")}) {
        const QByteArray baDatagram = LargestOf(baPattern);
        // Stops the test if LargestOf missed the limit, because the time measured below would then
        // be for a smaller datagram.
        ASSERT_EQ(baDatagram.size(), kMaxDatagramBytes);
        QElapsedTimer clock;
        clock.start();
        // Only this call lies between the start of the clock and its reading; building the
        // datagram is not timed.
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
    // Begins and ends with an empty line, so a test of only the two ends would take it for a
    // keep-alive.
    EXPECT_FALSE(IsKeepAliveDatagram("\r\nX\r\n"));
}

}  // namespace
