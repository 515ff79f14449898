/*
 * Tests AnswerToOptions, which turns the raw bytes of an OPTIONS request and the address and port
 * it came from into a complete 200 answer, or into nothing when the message is not one to answer.
 * The tests start from the one request in kOptions and edit copies of it. QByteArray::replace does
 * nothing when its text is not found, so a change to kOptions must be carried into the replace
 * calls as well.
 */
#include "TSipOptionsAnswer.h"

#include <gtest/gtest.h>

namespace {

// Mixes long and compact header names, and has two Via entries on one line with a third on a line
// of its own, so the answer has to handle both forms and keep the order of the entries.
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
    // The search starts at "To: " because the From line before it has a tag of its own, 77. Adding
    // 5 skips ";tag=", and the next 10 characters are taken as the tag. The comparison below
    // expects a line end right after them, so a tag of another length fails.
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
    // Holds only if the tag is worked out from the request; a tag drawn at random would differ on
    // the second call.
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
    // All rows are answered with source port 4000. An empty rport is filled with it, and received
    // is added even though the address matches. Without rport, received appears only when the host
    // in the Via differs from the source, and a received already there is kept.
    const TCase vCases[] = {
        {"SIP/2.0/UDP 10.0.0.7:5099;rport;branch=b", "10.0.0.7",
         "SIP/2.0/UDP 10.0.0.7:5099;rport=4000;branch=b;received=10.0.0.7"},
        {"SIP/2.0/UDP 10.0.0.7:5099;branch=b", "10.0.0.7", "SIP/2.0/UDP 10.0.0.7:5099;branch=b"},
        {"SIP/2.0/UDP pbx.example:5060;branch=b", "10.0.0.9", "SIP/2.0/UDP pbx.example:5060;branch=b;received=10.0.0.9"},
        {"SIP/2.0/UDP 10.0.0.7;received=1.2.3.4;branch=b", "10.0.0.9", "SIP/2.0/UDP 10.0.0.7;received=1.2.3.4;branch=b"},
    };
    for (const TCase &c : vCases) {
        QByteArray baRequest = kOptions;
        baRequest.replace("Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKproxy, SIP/2.0/UDP 10.0.0.7:5099;rport;branch=z9hG4bK2",
                          "Via: " + c.baVia);
        const auto answer = AnswerToOptions(baRequest, c.baSource, 4000);
        ASSERT_TRUE(answer.has_value()) << c.baVia.toStdString();
        // The line ends on both sides make this a match of the whole Via line, so a parameter too
        // many fails as well.
        EXPECT_TRUE(answer->contains("\r\nVia: " + c.baExpected + "\r\n")) << answer->toStdString();
    }
}

TEST(SipOptionsAnswerTest, TagOfAnEstablishedDialogIsKept)
{
    QByteArray baRequest = kOptions;
    baRequest.replace("t: <sip:1001@127.0.0.1>", "t: <sip:1001@127.0.0.1>;tag=mine");
    const auto answer = AnswerToOptions(baRequest, "127.0.0.1", 5060);
    ASSERT_TRUE(answer.has_value());
    // The line end right after "mine" shows that no second tag was added.
    EXPECT_TRUE(answer->contains("\r\nTo: <sip:1001@127.0.0.1>;tag=mine\r\n"));
}

TEST(SipOptionsAnswerTest, OtherMessagesAreLeftToTheEngine)
{
    QByteArray baInvite = kOptions;
    // The method is changed in both places, so this is a consistent INVITE. baWrongCSeq below
    // changes only the CSeq and contradicts its own request line.
    baInvite.replace("OPTIONS sip", "INVITE sip").replace("12 OPTIONS", "12 INVITE");
    QByteArray baNoCallId = kOptions;
    baNoCallId.replace("i: ping-1@127.0.0.1\r\n", "");
    QByteArray baWrongCSeq = kOptions;
    baWrongCSeq.replace("12 OPTIONS", "12 INVITE");
    QByteArray baNoVia = kOptions;
    // Both spellings are renamed; with only one changed, the request would still have a Via.
    baNoVia.replace("Via: ", "X-Via: ").replace("v: ", "x-v: ");
    for (const QByteArray &ba : {baInvite, baNoCallId, baWrongCSeq, baNoVia,
                                 QByteArray("SIP/2.0 200 OK\r\nCSeq: 1 OPTIONS\r\n\r\n")})
        EXPECT_FALSE(AnswerToOptions(ba, "127.0.0.1", 5060).has_value()) << ba.left(40).toStdString();
}

}  // namespace
