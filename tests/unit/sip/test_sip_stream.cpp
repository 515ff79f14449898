// A SIP connection's bytes framed into what the engine reads, and the
// registrar's address for each way of writing the proxy.
#include "TNetworkWatch.h"
#include "TSipStream.h"
#include "TSipWire.h"

#include <gtest/gtest.h>

namespace {

QByteArray Message(const QByteArray &baMethod, const QByteArray &baBody = {}, const QByteArray &baExtra = {})
{
    return baMethod + " sip:1001@10.0.0.5:5070;transport=tls SIP/2.0\r\n"
           "Via: SIP/2.0/TLS 10.0.0.1:5061;branch=z9hG4bK" + baMethod + "\r\n"
           "From: <sip:1002@pbx.test>;tag=a1\r\n"
           "To: <sip:1001@pbx.test>\r\n"
           "Call-ID: c-" + baMethod + "\r\n"
           "CSeq: 1 " + baMethod + "\r\n"
           + baExtra + "Content-Length: " + QByteArray::number(baBody.size()) + "\r\n\r\n" + baBody;
}

QByteArrayList Units(TSipStreamFramer &framer)
{
    QByteArrayList vUnits;
    for (const auto &unit : framer.TakeUnits())
        vUnits << (unit.message ? unit.message->baMethod : QByteArray("keep-alive:") + QByteArray::number(unit.baBytes.size()));
    return vUnits;
}

TEST(SipStreamTest, MessagesAndKeepAlivesComeOutWholeAndInOrder)
{
    const QByteArray baBody = "v=0\r\nm=audio 4000 RTP/SAVP 0\r\n";
    const QByteArray baStream = "\r\n\r\n" + Message("INVITE", baBody) + "\r\n" + Message("NOTIFY");
    TSipStreamFramer framer;
    ASSERT_TRUE(framer.Append(baStream));
    EXPECT_EQ(Units(framer), (QByteArrayList{"keep-alive:4", "INVITE", "keep-alive:2", "NOTIFY"}));

    // The same bytes one at a time: each unit only once it is whole, with
    // its body, and nothing read twice.
    TSipStreamFramer bytewise;
    QByteArrayList vUnits;
    std::vector<QByteArray> vMessages;
    for (char c : baStream) {
        ASSERT_TRUE(bytewise.Append(QByteArrayView(&c, 1)));
        for (const auto &unit : bytewise.TakeUnits()) {
            if (unit.message)
                vMessages.push_back(unit.baBytes);
            vUnits << (unit.message ? unit.message->baMethod : QByteArray("keep-alive"));
        }
    }
    // Line ends arrive one by one, so a keep-alive may come in pieces.
    vUnits.removeAll("keep-alive");
    EXPECT_EQ(vUnits, (QByteArrayList{"INVITE", "NOTIFY"}));
    ASSERT_EQ(vMessages.size(), 2U);
    EXPECT_TRUE(vMessages[0].endsWith(baBody));
    EXPECT_EQ(vMessages[1], Message("NOTIFY"));
}

TEST(SipStreamTest, ARefusedMessageIsLeftOutAndTheStreamGoesOn)
{
    // A folded header line: the check refuses it, its framing is sound.
    TSipStreamFramer framer;
    ASSERT_TRUE(framer.Append(Message("INFO", {}, "Subject: one\r\n two\r\n") + Message("BYE")));
    EXPECT_EQ(Units(framer), (QByteArrayList{"BYE"}));
    EXPECT_EQ(framer.RefusedMessages(), 1);
    EXPECT_FALSE(framer.IsBroken());
}

TEST(SipStreamTest, AStreamThatCannotBeFramedIsBroken)
{
    struct TCase {
        const char *pWhat;
        QByteArray baBytes;
    };
    const QByteArray baHead = Message("BYE").chopped(QByteArray("Content-Length: 0\r\n\r\n").size());
    const std::vector<TCase> vCases = {
        {"a Content-Length that is no number", baHead + "Content-Length: 1x\r\n\r\n"},
        {"a Content-Length given twice", baHead + "Content-Length: 0\r\nl: 0\r\n\r\n"},
        {"a Content-Length beyond a message's size", baHead + "Content-Length: 70000\r\n\r\n"},
        {"no end of the headers within the size limit", baHead + QByteArray(70000, 'a')},
    };
    for (const TCase &c : vCases) {
        TSipStreamFramer framer;
        framer.Append(c.baBytes);
        EXPECT_TRUE(framer.TakeUnits().empty()) << c.pWhat;
        EXPECT_TRUE(framer.IsBroken()) << c.pWhat;
        EXPECT_FALSE(framer.Append(Message("BYE"))) << c.pWhat;
    }
    // Waiting for the rest of a message is not broken.
    TSipStreamFramer waiting;
    ASSERT_TRUE(waiting.Append(baHead + "Content-Length: 10\r\n\r\nshort"));
    EXPECT_TRUE(waiting.TakeUnits().empty());
    EXPECT_FALSE(waiting.IsBroken());
}

TEST(SipStreamTest, ContentLengthOfAHeaderSection)
{
    EXPECT_EQ(StreamContentLength("BYE sip:a@b SIP/2.0\r\nCall-ID: x"), 0);
    EXPECT_EQ(StreamContentLength("BYE sip:a@b SIP/2.0\r\nl:  12 "), 12);
    EXPECT_EQ(StreamContentLength("BYE sip:a@b SIP/2.0\r\ncontent-length: 7"), 7);
    EXPECT_EQ(StreamContentLength("BYE sip:a@b SIP/2.0\r\nContent-Length: -1"), std::nullopt);
}

TEST(SipServerTest, TheProxyAsWrittenGivesTheRegistrarAndItsTransport)
{
    struct TCase {
        const char *pProxy;
        int nSetting;
        const char *pAddress;
        int nTransport;
    };
    const std::vector<TCase> vCases = {
        {"pbx.test", 0, "sip:pbx.test;transport=udp", 0},
        {"sip:pbx.test:5080", 0, "sip:pbx.test:5080;transport=udp", 0},
        {"pbx.test", 2, "sip:pbx.test;transport=tls", 2},
        {"pbx.test", 1, "sip:pbx.test;transport=tcp", 1},
        {"sips:pbx.test", 0, "sip:pbx.test;transport=tls", 2},
        {"SIPS:pbx.test:5061", 1, "sip:pbx.test:5061;transport=tls", 2},
        {"pbx.test;transport=tls", 0, "sip:pbx.test;transport=tls", 2},
        {"sip:pbx.test;transport=TLS;lr", 0, "sip:pbx.test;lr;transport=tls", 2},
        {"pbx.test;transport=tcp", 0, "sip:pbx.test;transport=tcp", 1},
        // The setting never gives way to a weaker transport the proxy names.
        {"pbx.test;transport=udp", 2, "sip:pbx.test;transport=tls", 2},
    };
    for (const TCase &c : vCases) {
        const TSipServer server = SipServerFor(QString::fromLatin1(c.pProxy), c.nSetting);
        EXPECT_EQ(server.sAddress, QString::fromLatin1(c.pAddress)) << c.pProxy;
        EXPECT_EQ(server.nTransport, c.nTransport) << c.pProxy;
        EXPECT_FALSE(server.sAddress.contains(QStringLiteral("sips:"))) << c.pProxy;
    }
    EXPECT_EQ(SipServerFor(QStringLiteral("sips:pbx.test:5061;transport=tls"), 0).sHost, QStringLiteral("pbx.test:5061"));
}

}  // namespace

// The line's way to the registrar, as the kernel routes it. The unit tests
// run where loopback is up; 192.0.2.0/24 is a documentation range no
// machine holds.
TEST(NetworkWatchTest, TheLocalAddressTowardThePeer)
{
    EXPECT_EQ(TNetworkWatch::LocalAddressToward(QStringLiteral("127.0.0.1:5060")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(TNetworkWatch::LocalAddressToward(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(TNetworkWatch::LocalAddressToward(QStringLiteral("pbx.test:5060")), QString());  // no look-ups here
    EXPECT_EQ(TNetworkWatch::LocalAddressToward(QString()), QString());
    EXPECT_TRUE(TNetworkWatch::IsOwnAddress(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(TNetworkWatch::IsOwnAddress(QStringLiteral("192.0.2.77")));
    EXPECT_FALSE(TNetworkWatch::IsOwnAddress(QString()));
}
