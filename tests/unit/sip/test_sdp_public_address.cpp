/*
 * Checks that WithPublicMediaAddress puts the public address into the SDP connection lines of a
 * SIP message, and that it gives back an empty array where it changes nothing. Answer builds a SIP
 * response around a body, and IsOwn tells the function which address is the machine's. The changed
 * message is read again with ReadSipDatagram, so a length that no longer fits the body shows up as
 * a refused message or a cut body.
 */
#include "TSdpPublicAddress.h"

#include "TSipMessage.h"

#include <gtest/gtest.h>

namespace {

bool IsOwn(const QString &sAddress) { return sAddress == QLatin1String("192.168.7.2"); }

QByteArray Answer(const QByteArray &baSdp, const char *pLengthName = "Content-Length")
{
    return "SIP/2.0 200 Ok\r\n"
           "Via: SIP/2.0/UDP 203.0.113.10:5060;branch=z9hG4bK1\r\n"
           "From: <sip:1002@pbx.test>;tag=a\r\n"
           "To: <sip:1001@pbx.test>;tag=b\r\n"
           "Call-ID: c1@pbx\r\n"
           "CSeq: 1 INVITE\r\n"
           "Content-Type: application/sdp\r\n"
           + QByteArray(pLengthName) + ": " + QByteArray::number(baSdp.size()) + "\r\n\r\n" + baSdp;
}

// The machine's address stands in three places: the origin line, the session's connection line and
// that of the audio stream. Only the two connection lines may change.
const QByteArray kPlainSdp = "v=0\r\n"
                             "o=1001 1 1 IN IP4 192.168.7.2\r\n"
                             "s=Talk\r\n"
                             "c=IN IP4 192.168.7.2\r\n"
                             "t=0 0\r\n"
                             "m=audio 12000 RTP/AVP 0\r\n"
                             "c=IN IP4 192.168.7.2\r\n";

// The connection lines that name the machine's address name the public
// one, and the message still frames: its length matches the new body.
TEST(SdpPublicAddressTest, ConnectionLinesNameThePublicAddressAndTheLengthFollows)
{
    struct Row {
        const char *pName;
        const char *pPublic;
        const char *pLengthName;
    };
    for (const Row &row : {Row{"same length", "203.0.113.2", "Content-Length"},
                           Row{"shorter", "198.51.100.7", "Content-Length"},
                           Row{"longer", "100.64.100.200", "Content-Length"},
                           Row{"compact header", "9.9.9.9", "l"}}) {
        SCOPED_TRACE(row.pName);
        const QByteArray baOut = WithPublicMediaAddress(Answer(kPlainSdp, row.pLengthName),
                                                        QString::fromLatin1(row.pPublic), IsOwn);
        const TSipReading reading = ReadSipDatagram(baOut);
        ASSERT_TRUE(reading.message.has_value()) << baOut.toStdString();
        const QByteArray baBody = reading.message->Body().toByteArray();
        const QByteArray baLine = QByteArray("c=IN IP4 ") + row.pPublic + "\r\n";
        EXPECT_EQ(baBody.count(baLine), 2) << baBody.toStdString();
        EXPECT_FALSE(baBody.contains("c=IN IP4 192.168.7.2")) << baBody.toStdString();
        EXPECT_TRUE(baBody.contains("o=1001 1 1 IN IP4 192.168.7.2\r\n"));
        EXPECT_TRUE(baBody.contains("m=audio 12000 RTP/AVP 0\r\n"));
        // A length left too small would cut the end of the body, and the last connection line is
        // what would be lost.
        EXPECT_TRUE(baBody.endsWith("c=IN IP4 " + QByteArray(row.pPublic) + "\r\n"));
        EXPECT_EQ(reading.message->baCallId, "c1@pbx");
    }
}

// What is left as the engine made it.
TEST(SdpPublicAddressTest, LeavesAloneWhatIsNotAPrivateSdpWithoutIce)
{
    // One candidate line is enough to keep the connection lines as they are, though they still
    // name the machine's address.
    const QByteArray kIceSdp = kPlainSdp + "a=candidate:1 1 UDP 2130706303 192.168.7.2 12000 typ host\r\n";
    QByteArray baOtherAddress = kPlainSdp;
    // replace changes all three places in this copy; kPlainSdp stays as it was for the other rows.
    baOtherAddress.replace("192.168.7.2", "10.1.1.1");
    struct Row {
        const char *pName;
        QByteArray baDatagram;
        QString sPublic;
    };
    const Row vRows[] = {
        {"ICE candidates", Answer(kIceSdp), QStringLiteral("203.0.113.2")},
        {"no public address known", Answer(kPlainSdp), QString()},
        {"an address not the machine's", Answer(baOtherAddress), QStringLiteral("203.0.113.2")},
        {"no body", "SIP/2.0 180 Ringing\r\nCall-ID: c1@pbx\r\nContent-Length: 0\r\n\r\n", QStringLiteral("203.0.113.2")},
        {"no Content-Length", Answer(kPlainSdp, "X-Length"), QStringLiteral("203.0.113.2")},
        {"a keep-alive", "\r\n\r\n", QStringLiteral("203.0.113.2")},
    };
    for (const Row &row : vRows) {
        SCOPED_TRACE(row.pName);
        EXPECT_TRUE(WithPublicMediaAddress(row.baDatagram, row.sPublic, IsOwn).isEmpty());
    }
}

}  // namespace
