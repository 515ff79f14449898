// The SIP user-agent component against real peers: Kamailio as registrar
// and proxy, baresip as the other party. Run inside scripts/sip-netns.
#include "TLinphoneUserAgent.h"
#include "TSipTestKit.h"
#include "TSipWire.h"
#include "TWireCapture.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>
#include <memory>

namespace {

// The hand-written NOTIFY requests further down spell this port out as 5070 in their request line,
// so a new value here has to be carried over to them.
constexpr int kPhonePort = 5070;
// Tests also open the line on this port plus 2 and try plus 4, so the few ports above it must be
// free too.
constexpr int kPhoneRtpPort = 12000;

// Gives each test its own component, event log and data directory. A test calls Start() for an
// unregistered phone or StartRegistered() for a registered one, then drives ua directly and reads
// the outcome from log or from the peer's events.
class SipComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ua = std::make_unique<TLinphoneUserAgent>(dataDir.path() + QStringLiteral("/engine"));
        // The sink is set before anything is started, so the log holds the events from the first
        // one on. RegistersWithTheRightPasswordOnly relies on this when it checks the first entry.
        ua->SetEventSink(&log);
    }
    // Runs after the test body's own peers and sockets are destroyed, and ends the component while
    // the log it reports to and the directory it was given still exist.
    void TearDown() override { ua.reset(); }

    // Brings the phone up without registering it. The steps are chained with &&, so the first
    // failure stops the rest and GetVaxObjectError() read afterwards speaks of that step; the
    // tests for taken ports and for the listen address depend on this.
    bool Start(const QString &sPassword = QStringLiteral("pw1001"), int nPort = kPhonePort)
    {
        // Codec numbers are the component's own: 3 is PCMU and 2 is PCMA. The list is emptied
        // first because the order of selection becomes the order of preference, here PCMU before
        // PCMA.
        return ua->InitializeEx(false, {}, nPort, "1001", "1001", sPassword, "Agent One",
                                kDomain, kProxy, {}, true, 1)
               && ua->OpenLine(0, false, {}, kPhoneRtpPort) && ua->SetUserAgentSIP("QelPhone")
               && ua->DeselectAllVoiceCodec() && ua->SelectVoiceCodec(3) && ua->SelectVoiceCodec(2)
               && ua->DisableEchoNoiseCancellation();
    }
    bool StartRegistered()
    {
        // The log is not cleared, so the registration events stay in it until the test or
        // CallPeer() clears them.
        return Start() && ua->RegisterToProxy(600) && log.WaitFor("OnSuccessToRegister");
    }
    // A call from the phone to a peer, answered.
    bool CallPeer(TBaresipPeer &peer)
    {
        // An OnSuccessToConnect left from an earlier call would otherwise pass for this one's. The
        // peer's events are not cleared here: a test that calls the same peer twice must clear
        // peer.vEvents itself, or the old CALL_INCOMING would be taken for the new call.
        log.vEvents.clear();
        // Minus one for both devices puts the call on the system's default ones. Waiting for
        // CALL_INCOMING makes sure the peer has a call to accept when the command reaches it.
        if (!ua->Connect(0, peer.Uri(), -1, -1) || !peer.WaitEvent("CALL_INCOMING"))
            return false;
        peer.Command("accept");
        return log.WaitFor("OnSuccessToConnect");
    }

    // Members are destroyed in reverse order, so ua, declared last, goes before the log and the
    // directory even if TearDown() did not reset it.
    QTemporaryDir dataDir;
    TEventLog log;
    std::unique_ptr<TLinphoneUserAgent> ua;
};

TEST_F(SipComponentTest, RegistersWithTheRightPasswordOnly)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ua->RegisterToProxy(600));
    ASSERT_TRUE(log.WaitFor("OnSuccessToRegister")) << log.vEvents.join('\n').toStdString();
    // The attempt must be announced before its result, and nothing may come before it.
    EXPECT_EQ(log.vEvents.first(), QStringLiteral("OnTryingToRegister"));

    // A refresh is a re-registration.
    log.vEvents.clear();
    // The same call made while registered is reported under the ReRegister name, which is how a
    // refresh is told from a first registration.
    ASSERT_TRUE(ua->RegisterToProxy(600));
    ASSERT_TRUE(log.WaitFor("OnSuccessToRegister"));
    EXPECT_TRUE(log.Has("OnTryingToReRegister"));

    ASSERT_TRUE(ua->UnRegisterToProxy());
    // A refused un-registration would be reported later, not by the return value, so the check for
    // its absence needs a pause first.
    AllowTimeForStrayEvents(500);
    EXPECT_FALSE(log.Has("OnFailToUnRegister"));
    ASSERT_TRUE(ua->UnInitialize());
    // The device list goes with the engine: after UnInitialize() the count is zero, not the last
    // known number.
    EXPECT_EQ(ua->GetAudioInDevTotal(), 0);

    // The same object is started a second time, so this also shows that UnInitialize() leaves it
    // fit for a new Start().
    ASSERT_TRUE(Start(QStringLiteral("wrong")));
    // The success events of the right password must go, or the last check of this test would find
    // them.
    log.vEvents.clear();
    ASSERT_TRUE(ua->RegisterToProxy(600));
    ASSERT_TRUE(log.WaitFor("OnFailToRegisterEx")) << log.vEvents.join('\n').toStdString();
    EXPECT_TRUE(log.Has("OnFailToRegister"));
    // Either code counts as a refusal of the password: 401 is a repeated challenge, 403 a flat
    // rejection. The Ex event carries the code as its first field.
    EXPECT_TRUE(log.Find("OnFailToRegisterEx").startsWith("OnFailToRegisterEx|401")
                || log.Find("OnFailToRegisterEx").startsWith("OnFailToRegisterEx|403"))
        << log.Find("OnFailToRegisterEx").toStdString();
    EXPECT_FALSE(log.Has("OnSuccessToRegister"));
}

TEST_F(SipComponentTest, KeepAlivesReachTheProxy)
{
    // This socket stands in for the proxy and must be bound before the REGISTER is sent. It never
    // answers, so the keep-alives have to come without a completed registration.
    TUdpEndpoint proxy(5999);
    ASSERT_TRUE(ua->EnableKeepAlive(1));  // taken by the next start
    ASSERT_TRUE(ua->InitializeEx(false, {}, kPhonePort, "1001", "1001", "pw1001", {}, kDomain,
                                 "127.0.0.1:5999", {}, true, 1));
    ASSERT_TRUE(ua->RegisterToProxy(600));
    ASSERT_FALSE(proxy.WaitFor("REGISTER ").isEmpty());
    // A keep-alive is a datagram of two CRLFs with no SIP message in it. At one per second, four
    // seconds leave room for several.
    EXPECT_FALSE(proxy.WaitFor("\r\n\r\n", 4000).isEmpty());
}

// A registrar's answer to a REGISTER: its dialog headers copied back, the
// phone's contact granted nExpires seconds, or a challenge.
QByteArray AnswerToRegister(const QByteArray &baRequest, const QByteArray &baStatus, int nExpires)
{
    const QString sRequest = QString::fromLatin1(baRequest);
    QByteArray baAnswer = "SIP/2.0 " + baStatus + "\r\n";
    // These headers go back unchanged because a SIP client matches a response to its request by
    // the Via branch and the CSeq; with other values the phone would ignore the answer.
    for (const char *pName : {"Via", "From", "Call-ID", "CSeq"})
        baAnswer += QByteArray(pName) + ": " + HeaderValue(sRequest, QLatin1String(pName)).toLatin1() + "\r\n";
    // A registrar adds its own tag to the To header, which the request carries without one.
    baAnswer += "To: " + HeaderValue(sRequest, QStringLiteral("To")).toLatin1() + ";tag=registrar\r\n";
    // A challenge carries a nonce and no Contact, so nExpires has no effect for a 401. Any other
    // status is written as a grant of nExpires seconds.
    if (baStatus.startsWith("401"))
        baAnswer += "WWW-Authenticate: Digest realm=\"127.0.0.1\", nonce=\"n0nce\", algorithm=MD5\r\n";
    else
        baAnswer += "Contact: " + HeaderValue(sRequest, QStringLiteral("Contact")).toLatin1()
                    + ";expires=" + QByteArray::number(nExpires) + "\r\n";
    return baAnswer + "Content-Length: 0\r\n\r\n";
}

// Between SIP datagrams the engine is iterated rarely; its own timers must
// still be served: the registration is refreshed before it lapses, again
// and again, and a refresh the registrar challenges is answered.
TEST_F(SipComponentTest, RegistrationIsRefreshedWhileIdle)
{
    // The phone asks for 600 seconds but is granted 10. The refresh must follow the granted time,
    // which also keeps the test short: each of the two rounds waits at most 10 seconds for its
    // refresh.
    constexpr int kGrantedSeconds = 10;
    TUdpEndpoint registrar(5999);
    ASSERT_TRUE(ua->InitializeEx(false, {}, kPhonePort, "1001", "1001", "pw1001", {}, kDomain,
                                 "127.0.0.1:5999", {}, true, 1));
    ASSERT_TRUE(ua->RegisterToProxy(600));
    QByteArray baRequest = registrar.WaitFor("REGISTER ");
    ASSERT_FALSE(baRequest.isEmpty());
    registrar.Send(AnswerToRegister(baRequest, "200 OK", kGrantedSeconds), kPhonePort);
    ASSERT_TRUE(log.WaitFor("OnSuccessToRegister"));

    // Round one answers the refresh with a challenge and then grants the repeated request; round
    // two grants at once. The second round shows that the timer was set again after a challenged
    // refresh.
    for (const QByteArray &baAnswer : {QByteArray("401 Unauthorized"), QByteArray("200 OK")}) {
        // The refresh is due before the granted time runs out.
        baRequest = registrar.WaitFor("REGISTER ", kGrantedSeconds * 1000);
        ASSERT_FALSE(baRequest.isEmpty()) << "no refresh before the registration lapsed";
        registrar.Send(AnswerToRegister(baRequest, baAnswer, kGrantedSeconds), kPhonePort);
        if (baAnswer.startsWith("401")) {
            baRequest = registrar.WaitFor("REGISTER ", 3000);
            // The repeated REGISTER must hold the nonce handed out in the challenge. A plain
            // retransmission of the first request would not contain it.
            ASSERT_TRUE(baRequest.contains("nonce=\"n0nce\"")) << baRequest.toStdString();
            registrar.Send(AnswerToRegister(baRequest, "200 OK", kGrantedSeconds), kPhonePort);
        }
    }
    // A challenge is a normal step of the refresh and must not be reported as a failure.
    EXPECT_FALSE(log.Has("OnFailToReRegister"));
}

TEST_F(SipComponentTest, OutgoingCallRingsConnectsAndEndsByRemoteHangup)
{
    TBaresipPeer peer("1002", 5072, 4442, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());
    ASSERT_TRUE(ua->Connect(0, peer.Uri(), -1, -1));
    // The line counts as busy from the moment of dialling, before any response has come.
    EXPECT_TRUE(ua->IsLineBusy(0));
    ASSERT_TRUE(log.WaitFor("OnProvisionalResponse|0|180")) << log.vEvents.join('\n').toStdString();
    peer.Command("accept");
    ASSERT_TRUE(log.WaitFor("OnSuccessToConnect"));
    // The event splits into its name, the line, an address and a number, so index 2 is the remote
    // address and index 3 must be a positive number.
    const QStringList vConnect = log.Find("OnSuccessToConnect").split('|');
    EXPECT_EQ(vConnect.value(2), QStringLiteral("127.0.0.1"));
    EXPECT_GT(vConnect.value(3).toInt(), 0);
    peer.Command("hangup");
    ASSERT_TRUE(log.WaitFor("OnDisconnectCall|0"));
    EXPECT_FALSE(ua->IsLineBusy(0));
    EXPECT_FALSE(log.Has("OnRequestFailureResponse"));
}


// The local addresses of this process's UDP sockets on nPort.
QStringList UdpAddresses(int nPort)
{
    QStringList vAddresses;
    // Descriptors of sockets are links to names such as socket:[123] that lead to no file. QDir
    // leaves such links out unless QDir::System is given.
    for (const QString &sFd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        sockaddr_in address{};
        socklen_t nLength = sizeof(address);
        int nType = 0;
        socklen_t nTypeLength = sizeof(nType);
        const int nFd = sFd.toInt();
        // Descriptors that are no sockets, or were closed since the listing, fail the first call
        // and are skipped. The family is checked before the port because only an IPv4 address fits
        // this structure; the port and address are in network byte order and are converted for the
        // comparison.
        if (::getsockopt(nFd, SOL_SOCKET, SO_TYPE, &nType, &nTypeLength) == 0 && nType == SOCK_DGRAM
            && ::getsockname(nFd, reinterpret_cast<sockaddr *>(&address), &nLength) == 0
            && address.sin_family == AF_INET && ntohs(address.sin_port) == nPort)
            vAddresses << QHostAddress(ntohl(address.sin_addr.s_addr)).toString();
    }
    // Each socket adds its own entry, so comparing with a list of one address also proves that
    // there is just one IPv4 socket on the port.
    return vAddresses;
}

TEST_F(SipComponentTest, ListensOnTheOneAddressItIsGiven)
{
    TBaresipPeer peer("1002", 5072, 4442, "auto");
    ASSERT_TRUE(peer.Start());
    qputenv("QELPHONE_LISTEN_ADDRESS", "127.0.0.1");
    // The result is kept and the variable removed before the assertion, because a failed ASSERT
    // leaves the test at once and would pass the setting on to the tests after it in this process.
    const bool bStarted = StartRegistered();
    qunsetenv("QELPHONE_LISTEN_ADDRESS");
    ASSERT_TRUE(bStarted);
    EXPECT_EQ(UdpAddresses(kPhonePort), QStringList{QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(ua->Connect(0, peer.Uri(), -1, -1));
    ASSERT_TRUE(log.WaitFor("OnSuccessToConnect"));
    // By now the variable is unset, so the RTP socket must have its address from the start of the
    // phone, not from a fresh look at the environment.
    EXPECT_EQ(UdpAddresses(kPhoneRtpPort), QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_TRUE(ua->Disconnect(0));

    // A text that is no address never means all addresses.
    qputenv("QELPHONE_LISTEN_ADDRESS", "loopback");
    EXPECT_FALSE(Start());
    qunsetenv("QELPHONE_LISTEN_ADDRESS");
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_NOT_STARTED);
}

TEST_F(SipComponentTest, FailureResponsesCarryTheirCodes)
{
    // One dialled name, the event it must end with and, if not null, an event that must come
    // before that.
    struct TCase {
        const char *sTarget;
        const char *sExpected;
        const char *sBefore;
    };
    // No baresip peer runs here; the calls go to the proxy's address. A 4xx code is reported as a
    // request failure and a 6xx code as a general failure, so 603 has another event name than 486.
    // The last case has a 183 before its 480.
    const TCase vCases[] = {
        {"busy", "OnRequestFailureResponse|0|486|Busy Here", nullptr},
        {"nobody", "OnRequestFailureResponse|0|404", nullptr},
        {"decline", "OnGeneralFailureResponse|0|603|Decline", nullptr},
        {"unavailable", "OnRequestFailureResponse|0|480", "OnProvisionalResponse|0|183"},
    };
    ASSERT_TRUE(StartRegistered());
    for (const TCase &c : vCases) {
        log.vEvents.clear();
        ASSERT_TRUE(ua->Connect(0, QStringLiteral("sip:%1@127.0.0.1").arg(c.sTarget), -1, -1));
        ASSERT_TRUE(log.WaitFor(QString::fromLatin1(c.sExpected))) << c.sTarget << ": "
            << log.vEvents.join(' ').toStdString();
        if (c.sBefore)
            EXPECT_LT(log.IndexOf(c.sBefore), log.IndexOf(c.sExpected)) << c.sTarget;
        // A call that was never answered has neither connected nor disconnected: the failure event
        // is its one ending, and the line must be free for the next case.
        EXPECT_FALSE(log.Has("OnDisconnectCall")) << c.sTarget;
        EXPECT_FALSE(log.Has("OnSuccessToConnect")) << c.sTarget;
        EXPECT_FALSE(ua->IsLineBusy(0));
    }
}

TEST_F(SipComponentTest, CancelledCallEndsQuietly)
{
    TBaresipPeer peer("1002", 5072, 4442, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());
    ASSERT_TRUE(ua->Connect(0, peer.Uri(), -1, -1));
    // SIP lets a caller cancel an INVITE once a provisional response has come, so the hang-up
    // waits for the 180.
    ASSERT_TRUE(log.WaitFor("OnProvisionalResponse|0|180"));
    ASSERT_TRUE(ua->Disconnect(0));
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED")) << peer.EventText().toStdString();
    // The cancelled INVITE is still answered with a failure code, normally 487. The pause gives it
    // time to arrive, so the checks below show that it is kept from the log's reader.
    AllowTimeForStrayEvents(500);
    EXPECT_FALSE(log.Has("OnRequestFailureResponse"));
    EXPECT_FALSE(log.Has("OnDisconnectCall"));
    EXPECT_TRUE(ua->Disconnect(0));  // nothing left to end
    EXPECT_FALSE(ua->IsLineBusy(0));
}

TEST_F(SipComponentTest, IncomingCallIsOfferedAcceptedAndEnded)
{
    TBaresipPeer peer("1002", 5072, 4442, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());
    peer.Command("dial", "sip:1001@127.0.0.1");
    // The ringing event is the later of the two, so once it is there the OnIncomingCall entry read
    // next is in the log as well.
    ASSERT_TRUE(log.WaitFor("OnIncomingCallRingingStart"));
    // The bar at the end keeps the search from matching OnIncomingCallRingingStart. The seven
    // fields are the event name, call id, display name, user, caller's address, called address and
    // the source of the request.
    const QStringList vCall = log.Find("OnIncomingCall|").split('|');
    ASSERT_EQ(vCall.size(), 7);
    EXPECT_FALSE(vCall[1].isEmpty());
    EXPECT_EQ(vCall[2], QStringLiteral("Peer 1002"));
    EXPECT_EQ(vCall[3], QStringLiteral("1002"));
    EXPECT_EQ(vCall[4], QStringLiteral("\"Peer 1002\" <sip:1002@127.0.0.1>"));
    EXPECT_EQ(vCall[5], QStringLiteral("sip:1001@127.0.0.1"));
    EXPECT_EQ(vCall[6], QStringLiteral("127.0.0.1:5060"));  // it came through the proxy
    EXPECT_LT(log.IndexOf("OnIncomingCall|"), log.IndexOf("OnIncomingCallRingingStart"));

    // An unknown call id and a device index that does not exist are refused, each with its own
    // error. Neither attempt may use up the offered call, which the third AcceptCall() still has
    // to answer.
    EXPECT_FALSE(ua->AcceptCall(0, QStringLiteral("no-such-call"), -1, -1));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_CALL_GONE);
    EXPECT_FALSE(ua->AcceptCall(0, log.sLastCallId, 0, 99));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_OUTPUT_DEVICE);
    ASSERT_TRUE(ua->AcceptCall(0, log.sLastCallId, 0, 0));
    ASSERT_TRUE(log.WaitFor("OnSuccessToConnect|0|127.0.0.1")) << log.vEvents.join(' ').toStdString();
    ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED"));
    ASSERT_TRUE(ua->Disconnect(0));
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED"));
    EXPECT_FALSE(log.Has("OnDisconnectCall"));  // our own hang-up raises nothing
}

TEST_F(SipComponentTest, IncomingCallRejectedOrAbandoned)
{
    TBaresipPeer peer("1002", 5072, 4442, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());

    peer.Command("dial", "sip:1001@127.0.0.1");
    ASSERT_TRUE(log.WaitFor("OnIncomingCallRingingStart"));
    ASSERT_TRUE(ua->RejectCall(log.sLastCallId));
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED", "486")) << peer.EventText().toStdString();
    AllowTimeForStrayEvents(300);
    // RingingStop means that the caller gave up. The phone's own rejection does not raise it, in
    // contrast to the second half of this test.
    EXPECT_FALSE(log.Has("OnIncomingCallRingingStop"));

    // The caller gives up before anyone answers.
    log.vEvents.clear();
    peer.vEvents.clear();
    peer.Command("dial", "sip:1001@127.0.0.1");
    ASSERT_TRUE(log.WaitFor("OnIncomingCallRingingStart"));
    // The id is kept for use after the call is gone: both accepting and rejecting it must then
    // fail with VAXERR_CALL_GONE.
    const QString sCallId = log.sLastCallId;
    peer.Command("hangup");
    ASSERT_TRUE(log.WaitFor("OnIncomingCallRingingStop|" + sCallId));
    EXPECT_FALSE(ua->AcceptCall(0, sCallId, -1, -1));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_CALL_GONE);
    EXPECT_FALSE(ua->RejectCall(sCallId));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_CALL_GONE);
}

TEST_F(SipComponentTest, DoNotDisturbRefusesCallsSilently)
{
    TBaresipPeer peer("1002", 5072, 4442, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());
    ASSERT_TRUE(ua->EnableDonotDisturb());
    peer.Command("dial", "sip:1001@127.0.0.1");
    // The caller gets the same 486 as from RejectCall(), but the phone's side hears nothing of the
    // call.
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED", "486")) << peer.EventText().toStdString();
    AllowTimeForStrayEvents(300);
    EXPECT_FALSE(log.Has("OnIncomingCall"));
    EXPECT_FALSE(log.Has("OnIncomingCallRingingStop"));

    ASSERT_TRUE(ua->DisableDonotDisturb());
    peer.Command("dial", "sip:1001@127.0.0.1");
    EXPECT_TRUE(log.WaitFor("OnIncomingCall|"));
}

TEST_F(SipComponentTest, TakenPortsAreReported)
{
    {
        // The inner block closes the squatter's socket at its end; without it the InitializeEx()
        // below would find the port still taken.
        TUdpEndpoint squatter(kPhonePort);
        EXPECT_FALSE(Start());
        EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_PORT_TAKEN);
    }
    // The component is started without Start() because the test needs to open the line itself,
    // first on a taken port and then on a free one.
    ASSERT_TRUE(ua->InitializeEx(false, {}, kPhonePort, "1001", "1001", "pw1001", {}, kDomain, kProxy, {}, true, 1));
    TUdpEndpoint rtpSquatter(kPhoneRtpPort);
    EXPECT_FALSE(ua->OpenLine(0, false, {}, kPhoneRtpPort));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_PORT_TAKEN);
    // A failed OpenLine() can be repeated with another port. The step is 2 because RTP by custom
    // takes an even port and RTCP the odd one after it: 12000 and 12001, then 12002 and 12003.
    EXPECT_TRUE(ua->OpenLine(0, false, {}, kPhoneRtpPort + 2));
    EXPECT_FALSE(ua->OpenLine(1, false, {}, kPhoneRtpPort + 4));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_LINE_NUMBER);
}

TEST_F(SipComponentTest, CodecPreferenceOrderIsTheOfferOrder)
{
    ASSERT_TRUE(StartRegistered());
    EXPECT_FALSE(ua->SelectVoiceCodec(1));  // iLBC is not available here
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_CODEC_UNSUPPORTED);
    // Removes PCMU and PCMA as selected by Start(), so the three selections that follow alone
    // decide the order.
    ASSERT_TRUE(ua->DeselectAllVoiceCodec());
    ASSERT_TRUE(ua->SelectVoiceCodec(0));  // GSM
    ASSERT_TRUE(ua->SelectVoiceCodec(3));  // PCMU
    ASSERT_TRUE(ua->SelectVoiceCodec(2));  // PCMA
    TUdpEndpoint callee(5999);
    ASSERT_TRUE(ua->Connect(0, QStringLiteral("sip:sdp@127.0.0.1:5999"), -1, -1));
    const QByteArray baInvite = callee.WaitFor("INVITE ");
    ASSERT_FALSE(baInvite.isEmpty());
    const auto audio = ParseSdpAudio(Body(QString::fromUtf8(baInvite)));
    ASSERT_TRUE(audio.has_value());
    QString sMedia;
    for (const QString &sLine : Body(QString::fromUtf8(baInvite)).split("\r\n"))
        if (sLine.startsWith("m=audio"))
            sMedia = sLine;
    // The offer lists RTP payload types, not the component's codec numbers: GSM is 3, PCMU 0 and
    // PCMA 8. Selecting 0, 3, 2 therefore gives "3 0 8".
    EXPECT_TRUE(sMedia.contains(QStringLiteral(" RTP/AVP 3 0 8"))) << sMedia.toStdString();
    EXPECT_EQ(audio->nPort, kPhoneRtpPort);
}

TEST_F(SipComponentTest, HoldAndResume)
{
    TBaresipPeer peer("1002", 5072, 4442, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());
    EXPECT_FALSE(ua->HoldLine(0));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_NO_VOICE_SESSION);
    ASSERT_TRUE(CallPeer(peer));
    // Each of hold and resume is a new offer (re-INVITE) to the peer.
    auto offers = [&] {
        return std::count_if(peer.vEvents.begin(), peer.vEvents.end(), [](const QJsonObject &e) {
            return e.value("type").toString() == "CALL_REMOTE_SDP" && e.value("param").toString() == "offer";
        });
    };
    // The count is taken as a starting point because the call's own INVITE may already have been
    // logged as an offer. With one offer logged, the hold must make it 2 and the resume 3.
    const auto nOffers = offers();
    ASSERT_TRUE(ua->HoldLine(0));
    // The hold's offer must have reached the peer before the resume is asked, as a SIP dialog
    // carries one re-INVITE at a time.
    ASSERT_TRUE(WaitUntil([&] { return offers() == nOffers + 1; })) << peer.EventText().toStdString();
    ASSERT_TRUE(ua->UnHoldLine(0));
    ASSERT_TRUE(WaitUntil([&] { return offers() == nOffers + 2; })) << peer.EventText().toStdString();
    EXPECT_TRUE(ua->IsLineBusy(0));
    EXPECT_FALSE(log.Has("OnDisconnectCall"));
}

TEST_F(SipComponentTest, BlindTransferToAnsweringAndFailingTargets)
{
    // The two peers run side by side, so each needs its own pair of ports.
    TBaresipPeer caller("1002", 5072, 4442, "manual");
    TBaresipPeer target("1003", 5082, 4443, "auto");
    ASSERT_TRUE(caller.Start());
    ASSERT_TRUE(target.Start());
    ASSERT_TRUE(StartRegistered());

    ASSERT_TRUE(CallPeer(caller));
    ASSERT_TRUE(ua->TransferCallEx(0, QStringLiteral("1003")));
    ASSERT_TRUE(target.WaitEvent("CALL_ESTABLISHED")) << caller.EventText().toStdString();
    EXPECT_FALSE(log.Has("OnFailToTransfer"));
    // The transfer done ends the phone's call; the caller then ends its call
    // with the target, so the second half starts with no call left over.
    ASSERT_TRUE(log.WaitFor("OnDisconnectCall"));
    caller.Command("hangup");
    ASSERT_TRUE(target.WaitEvent("CALL_CLOSED")) << caller.EventText().toStdString();
    // The caller closes two calls, the one with the phone and the one with the target. Both must
    // be over before its events are cleared, or a late CALL_CLOSED would fall into the second
    // half.
    ASSERT_TRUE(WaitUntil([&] {
        return std::count_if(caller.vEvents.begin(), caller.vEvents.end(), [](const QJsonObject &e) {
                   return e.value("type").toString() == "CALL_CLOSED";
               }) == 2;
    })) << caller.EventText().toStdString();

    log.vEvents.clear();
    caller.vEvents.clear();
    // The captured exchange is used just in the failure message, to show which SIP step was
    // missing.
    TWireCapture wire;
    ASSERT_TRUE(wire.Start());
    ASSERT_TRUE(CallPeer(caller));
    ASSERT_TRUE(ua->TransferCallEx(0, QStringLiteral("busy")));
    // The caller's own INVITE to the target, its 486 and the NOTIFY that
    // reports it come first: on a loaded machine baresip takes its time.
    ASSERT_TRUE(log.WaitFor("OnFailToTransfer|0|486", 20000))
        << log.vEvents.join(' ').toStdString() << "\n" << caller.EventText().toStdString() << "\nSIP:\n"
        << wire.SipExchange().join('\n').toStdString();
}

// A transfer asked while a hold is still being negotiated cannot send its
// REFER: it is refused, and the call goes on.
TEST_F(SipComponentTest, TransferWhileAHoldIsPendingIsRefused)
{
    TBaresipPeer caller("1002", 5072, 4442, "manual");
    TBaresipPeer target("1003", 5082, 4443, "auto");
    ASSERT_TRUE(caller.Start());
    ASSERT_TRUE(target.Start());
    ASSERT_TRUE(StartRegistered());
    ASSERT_TRUE(CallPeer(caller));
    // Nothing is waited for between the hold and the transfer, so the answer to the re-INVITE is
    // still outstanding when the transfer is asked.
    ASSERT_TRUE(ua->HoldLine(0));
    EXPECT_FALSE(ua->TransferCallEx(0, QStringLiteral("1003")));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_NO_VOICE_SESSION);
    // Time for a transfer sent late to show itself: the target would then get a call and the
    // caller might lose its own.
    AllowTimeForStrayEvents(1500);
    EXPECT_FALSE(target.HasEvent("CALL_INCOMING"));
    EXPECT_TRUE(ua->IsLineBusy(0));
    EXPECT_FALSE(caller.HasEvent("CALL_CLOSED"));  // the caller is not dropped
}

TEST_F(SipComponentTest, DtmfReachesThePeerInEveryModeAndComesBack)
{
    TBaresipPeer peer("1002", 5072, 4442, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());
    // A DTMF mode to force, with its own digit, so that a digit from the other round cannot be
    // mistaken for this one.
    struct TMode {
        const char *sName;
        std::function<bool()> enable;
        const char *sDigit;
    };
    const TMode vModes[] = {
        {"rfc2833", [&] { return ua->EnableForceRfc2833DTMF(0); }, "5"},
        {"info", [&] { return ua->EnableForceInfoDTMF(0); }, "7"},
    };
    for (const TMode &mode : vModes) {
        ASSERT_TRUE(mode.enable()) << mode.sName;
        peer.vEvents.clear();
        log.vEvents.clear();
        ASSERT_TRUE(CallPeer(peer)) << mode.sName;
        ASSERT_TRUE(ua->DigitDTMF(0, QString::fromLatin1(mode.sDigit)))
            << mode.sName << " " << ua->GetVaxObjectError() << " " << log.vEvents.join(' ').toStdString();
        EXPECT_TRUE(peer.WaitEvent("CALL_DTMF_START", mode.sDigit)) << mode.sName << "\n"
            << peer.EventText().toStdString();
        ASSERT_TRUE(ua->Disconnect(0));
        ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED"));
        // Both forced modes are switched off after each round, so the next one starts from the
        // default and tests its own mode alone.
        ASSERT_TRUE(ua->DisableForceInfoDTMF(0) && ua->DisableForceRfc2833DTMF(0));
    }
    EXPECT_FALSE(ua->DigitDTMF(0, QStringLiteral("5")));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_NO_VOICE_SESSION);

    // Digits the peer sends arrive as events.
    peer.vEvents.clear();
    ASSERT_TRUE(CallPeer(peer));
    // A character that is no DTMF digit is refused as out of range, although the call is up.
    // Without a call the error is VAXERR_NO_VOICE_SESSION, as checked above.
    EXPECT_FALSE(ua->DigitDTMF(0, QStringLiteral("x")));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_OUT_OF_RANGE);
    peer.Command("sndcode", "9");
    EXPECT_TRUE(log.WaitFor("OnDTMFDigit|0|9")) << log.vEvents.join(' ').toStdString();
}

TEST_F(SipComponentTest, InbandDtmfIsATone)
{
    QTemporaryDir sndDir;
    // The sndfile module makes the peer write the call's sound to wave files in sndDir. The file
    // with "dec" in its name holds what it decoded, that is, what the phone sent.
    TBaresipPeer peer("1002", 5072, 4442, "manual", {QStringLiteral("module_app sndfile.so"),
                                                   QStringLiteral("snd_path %1").arg(sndDir.path())});
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());
    ASSERT_TRUE(ua->EnableForceInbandDTMF(0));
    ASSERT_TRUE(ua->MuteMic(true));  // only the tones on the line
    ASSERT_TRUE(CallPeer(peer));
    // The sound must be flowing before the digit is sent, and the second wait lets the whole tone
    // reach the peer before the hang-up.
    LetTheCallRun(500);
    ASSERT_TRUE(ua->DigitDTMF(0, QStringLiteral("5")));
    LetTheCallRun(1000);
    ASSERT_TRUE(ua->Disconnect(0));
    // The file is read after the peer has closed the call, when it has finished writing.
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED"));
    // The peer wrote what it received; '5' is 770 Hz + 1336 Hz.
    QString sReceived;
    for (const QString &sName : QDir(sndDir.path()).entryList({"*.wav"}))
        if (sName.contains("dec"))
            sReceived = sndDir.path() + "/" + sName;
    ASSERT_FALSE(sReceived.isEmpty()) << QDir(sndDir.path()).entryList().join(' ').toStdString();
    const TWave wave = ReadWave(sReceived);
    ASSERT_GT(wave.vSamples.size(), 1000u);
    // Each digit is one low and one high tone. The levels at 770 and 1336 Hz are compared with 941
    // and 1477 Hz, the pair of '#', so the test needs no absolute level and would notice a wrong
    // digit or plain noise.
    EXPECT_GT(ToneLevel(wave, 770), 5 * ToneLevel(wave, 941));
    EXPECT_GT(ToneLevel(wave, 1336), 5 * ToneLevel(wave, 1477));
}

TEST_F(SipComponentTest, RecordingHoldsBothDirections)
{
    TBaresipPeer peer("1002", 5072, 4442, "manual");  // sends a 440 Hz tone
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());
    ASSERT_TRUE(ua->SelectVoiceCodec(3));
    EXPECT_FALSE(ua->StartRecording(0, 2, false));  // nothing to record yet
    ASSERT_TRUE(CallPeer(peer));
    ASSERT_TRUE(ua->ResetRecording(0));
    ASSERT_TRUE(ua->StartRecording(0, 2, false));
    EXPECT_TRUE(ua->IsRecording(0));
    LetTheCallRun(2500);
    // The call ends while the recording is still on: the recorded sound must outlive the call and
    // be there to stop and save afterwards.
    ASSERT_TRUE(ua->Disconnect(0));
    ASSERT_TRUE(ua->StopRecording(0));
    EXPECT_FALSE(ua->IsRecording(0));
    const QString sFile = dataDir.path() + QStringLiteral("/call.wav");
    ASSERT_TRUE(ua->SaveRecordingToWaveFile(0, sFile));
    const TWave wave = ReadWave(sFile);
    ASSERT_GT(wave.nRate, 0);
    // The number of samples divided by the rate is the length in seconds. At 8000 Hz, for example,
    // the 2.5 seconds of the call give about 20000 samples, well above the 8000 needed.
    ASSERT_GT(wave.vSamples.size(), static_cast<size_t>(wave.nRate));  // more than a second
    EXPECT_GT(Rms(wave), 0.01);
    // Our microphone is the 1 kHz sine source; the peer sends 440 Hz.
    EXPECT_GT(ToneLevel(wave, 440), 0.005);
    // The 1 kHz tone can come from the phone's side only and the 440 Hz tone from the peer's, so a
    // recording of one direction fails one of the two checks.
    EXPECT_GT(ToneLevel(wave, 1000), 0.005);
}

TEST_F(SipComponentTest, NotifyArrivesWholeWithItsSource)
{
    ASSERT_TRUE(StartRegistered());
    TUdpEndpoint server;
    // The body is 5 + 2 + 5 = 12 bytes, as Content-Length says; both must change together. QelVar
    // appears twice on purpose, to show that repeated headers are neither merged nor dropped.
    const QByteArray baNotify =
        "NOTIFY sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(server.Port()) + ";branch=z9hG4bK-qel-1\r\n"
        "Max-Forwards: 70\r\n"
        "From: <sip:pbx@127.0.0.1>;tag=abc\r\n"
        "To: <sip:1001@127.0.0.1>\r\n"
        "Call-ID: notify-test-1@127.0.0.1\r\n"
        "CSeq: 1 NOTIFY\r\n"
        "Event: talk\r\n"
        "QelCmnd: QelPhoneDial\r\n"
        "QelVar: first\r\n"
        "QelVar: second\r\n"
        "QelDest: 5511\r\n"
        "Content-Type: text/plain\r\n"
        "Content-Length: 12\r\n"
        "\r\n"
        "hello\r\nworld";
    server.Send(baNotify, kPhonePort);
    server.Send(baNotify, kPhonePort);  // a retransmission is the same request
    ASSERT_TRUE(log.WaitFor("OnMsgNOTIFY"));
    AllowTimeForStrayEvents(300);
    ASSERT_EQ(log.vNotifies.size(), 1);
    // The whole text is compared, so header order, repeated headers and the line break in the body
    // must arrive as they were sent.
    EXPECT_EQ(log.vNotifies[0], QString::fromUtf8(baNotify));
    EXPECT_EQ(log.Find("OnMsgNOTIFY"), QStringLiteral("OnMsgNOTIFY|127.0.0.1:%1").arg(server.Port()));

    // Through the proxy: the source is the proxy.
    log.vEvents.clear();
    QByteArray baViaProxy = baNotify;
    // The request line loses its port so that the proxy finds the phone by its registration. The
    // Via branch changes too, since with the old one the request could be taken for another
    // retransmission.
    baViaProxy.replace("sip:1001@127.0.0.1:5070", "sip:1001@127.0.0.1").replace("qel-1", "qel-2");
    server.Send(baViaProxy, kProxyPort);
    ASSERT_TRUE(log.WaitFor("OnMsgNOTIFY"));
    EXPECT_EQ(log.Find("OnMsgNOTIFY"), QStringLiteral("OnMsgNOTIFY|127.0.0.1:5060"));
    // The text cannot be compared whole this time, because a proxy adds headers such as its own
    // Via. The log's notifies were not cleared, hence last().
    EXPECT_TRUE(log.vNotifies.last().contains("QelVar: first\r\nQelVar: second\r\n"));
    EXPECT_TRUE(log.vNotifies.last().endsWith("\r\n\r\nhello\r\nworld"));
}

TEST_F(SipComponentTest, MessageWaitingIndication)
{
    ASSERT_TRUE(StartRegistered());
    TUdpEndpoint server;
    // The Voice-Message line reads new/old and, in brackets, urgent new/old. So 2/8 (1/3) becomes
    // the fields 2, 8, 1, 3 of the event, after a 1 for "yes" and before the account.
    const QByteArray baBody = "Messages-Waiting: yes\r\nMessage-Account: sip:*97@127.0.0.1\r\nVoice-Message: 2/8 (1/3)\r\n";
    const QByteArray baNotify =
        "NOTIFY sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(server.Port()) + ";branch=z9hG4bK-mwi-1\r\n"
        "Max-Forwards: 70\r\nFrom: <sip:*97@127.0.0.1>;tag=m1\r\nTo: <sip:1001@127.0.0.1>\r\n"
        "Call-ID: mwi-1@127.0.0.1\r\nCSeq: 1 NOTIFY\r\nEvent: message-summary\r\n"
        "Subscription-State: active\r\nContent-Type: application/simple-message-summary\r\n"
        "Content-Length: " + QByteArray::number(baBody.size()) + "\r\n\r\n" + baBody;
    server.Send(baNotify, kPhonePort);
    ASSERT_TRUE(log.WaitFor("OnVoiceMailMsg"));
    EXPECT_EQ(log.Find("OnVoiceMailMsg"), QStringLiteral("OnVoiceMailMsg|1|2|8|1|3|sip:*97@127.0.0.1"));
    // The summary is an addition: the same request is still reported as a plain NOTIFY.
    EXPECT_TRUE(log.Has("OnMsgNOTIFY"));
}

TEST_F(SipComponentTest, DevicesVolumesAndThePlayer)
{
    ASSERT_TRUE(StartRegistered());
    ASSERT_GT(ua->GetAudioOutDevTotal(), 0);
    ASSERT_GT(ua->GetAudioInDevTotal(), 0);
    QStringList vOutputs;
    for (int i = 0; i < ua->GetAudioOutDevTotal(); ++i)
        vOutputs << ua->GetAudioOutDevName(i);
    EXPECT_TRUE(vOutputs.contains(QStringLiteral("Speaker0"))) << vOutputs.join(',').toStdString();
    EXPECT_TRUE(ua->GetAudioOutDevName(99).isEmpty());

    EXPECT_TRUE(ua->SetMicVolume(5));
    // The volume scale ends at 255; 256 is refused and not cut down to the limit.
    EXPECT_TRUE(ua->SetSpkVolume(255));
    EXPECT_FALSE(ua->SetSpkVolume(256));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_OUT_OF_RANGE);
    EXPECT_TRUE(ua->MuteMic(true));
    EXPECT_TRUE(ua->MuteSpk(false));

    const QString sBeep = QStringLiteral(QEL_BUILD_DIR "/Lib/Beep.wav");
    // The index comes from the list read above, as the position of Speaker0 is not fixed.
    ASSERT_TRUE(ua->PlayerSelectOutputDevice(static_cast<int>(vOutputs.indexOf("Speaker0"))));
    ASSERT_TRUE(ua->PlayerSetVolume(50));
    ASSERT_TRUE(ua->PlayerStart(sBeep));
    EXPECT_TRUE(ua->PlayerIsPlaying());
    // A second start while a sound plays is refused, and the first sound still runs to its end,
    // which the wait for OnPlayerEnded shows.
    EXPECT_FALSE(ua->PlayerStart(sBeep));  // one sound at a time
    ASSERT_TRUE(log.WaitFor("OnPlayerEnded", 3000));
    EXPECT_FALSE(ua->PlayerIsPlaying());
    EXPECT_FALSE(ua->PlayerStart(dataDir.path() + "/missing.wav"));
    EXPECT_EQ(ua->GetVaxObjectError(), VAXERR_WAVE_OPEN);
}

// A speaker that vanishes in a call: the engine's list drops it once the call
// is over, so the next call cannot be sent to a device that is gone (the
// device check then finds the configured speaker missing), and a speaker that
// comes back is listed again.
TEST_F(SipComponentTest, DeviceListFollowsVanishingSpeaker)
{
    // Asks the component anew each time, so a WaitUntil() on it sees the list change.
    const auto outputs = [this] {
        QStringList vNames;
        for (int i = 0; i < ua->GetAudioOutDevTotal(); ++i)
            vNames << ua->GetAudioOutDevName(i);
        return vNames;
    };
    const auto pactl = [](const QString &sArguments) {
        // The command goes through a shell because the arguments hold a pipeline and a $( )
        // substitution.
        return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("pactl ") + sArguments});
    };
    TBaresipPeer peer("1002", 5072, 4442, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());
    const int nSpeaker = outputs().indexOf(QStringLiteral("Speaker1"));
    ASSERT_GE(nSpeaker, 0) << outputs().join(',').toStdString();
    log.vEvents.clear();
    // The call plays on Speaker1, so the device removed below is the one in use.
    ASSERT_TRUE(ua->Connect(0, peer.Uri(), -1, nSpeaker));
    ASSERT_TRUE(peer.WaitEvent("CALL_INCOMING"));
    peer.Command("accept");
    ASSERT_TRUE(log.WaitFor("OnSuccessToConnect"));

    // The number in the first column of the line naming spk1 is the module to unload; removing it
    // takes the speaker away.
    ASSERT_EQ(pactl(QStringLiteral("unload-module $(pactl list short modules | grep 'sink_name=spk1' | cut -f1)")), 0);
    AllowTimeForStrayEvents(800);
    EXPECT_TRUE(outputs().contains(QStringLiteral("Speaker1")));  // no reload in a call
    EXPECT_TRUE(ua->IsLineBusy(0));
    peer.Command("hangup");
    ASSERT_TRUE(log.WaitFor("OnDisconnectCall|0"));
    // The reload put off during the call happens soon after its end, not with the event itself, so
    // the check polls for up to five seconds.
    EXPECT_TRUE(WaitUntil([&] { return !outputs().contains(QStringLiteral("Speaker1")); }, 5000))
        << outputs().join(',').toStdString();
    EXPECT_TRUE(outputs().contains(QStringLiteral("Speaker0")));

    // The sink gets its former name and description, so the list shows Speaker1 again and later
    // tests find the devices they expect.
    ASSERT_EQ(pactl(QStringLiteral("load-module module-null-sink sink_name=spk1 "
                                   "sink_properties=device.description=Speaker1 >/dev/null")), 0);
    EXPECT_TRUE(WaitUntil([&] { return outputs().contains(QStringLiteral("Speaker1")); }, 5000))
        << outputs().join(',').toStdString();
}

}  // namespace

int main(int argc, char **argv)
{
    // Qt's sockets, timers and processes need an application object, so it is created before any
    // test runs and lives until the last one is done.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
