// Requests from outside the phone, on the real component: NOTIFY commands
// relayed by Kamailio are carried out, the same sent straight to the phone
// from elsewhere is not, and a call that bypasses the proxy is refused.
// Run inside scripts/sip-netns.
#include "TLinphoneUserAgent.h"
#include "TPhoneFixture.h"
#include "TRecordingPrincipalView.h"
#include "TSipPhoneKit.h"
#include "TSipTestKit.h"
#include "untValidate.h"
#include "untVax.h"

#include <gtest/gtest.h>

namespace {

constexpr int kPhonePort = 5070;

// A UDP socket on any loopback address: a server that sends NOTIFY, or a
// caller that does not go through the proxy.
class TLoopbackSender {
public:
    explicit TLoopbackSender(const char *pAddress)
    {
        m_Socket.bind(QHostAddress(QLatin1String(pAddress)), 0);
    }
    [[nodiscard]] int Port() const { return m_Socket.localPort(); }
    [[nodiscard]] QString Address() const { return m_Socket.localAddress().toString(); }
    void Send(const QByteArray &baText, int nPort)
    {
        m_Socket.writeDatagram(baText, QHostAddress(QStringLiteral("127.0.0.1")), static_cast<quint16>(nPort));
    }
    // Status codes of the responses received so far.
    QList<int> Statuses()
    {
        while (m_Socket.hasPendingDatagrams()) {
            QByteArray baData(static_cast<int>(m_Socket.pendingDatagramSize()), '\0');
            m_Socket.readDatagram(baData.data(), baData.size());
            if (baData.startsWith("SIP/2.0 "))
                m_vStatuses << baData.mid(8, 3).toInt();
        }
        return m_vStatuses;
    }

private:
    QUdpSocket m_Socket;
    QList<int> m_vStatuses;
};

QByteArray Notify(const TLoopbackSender &sender, const QByteArray &baRequestUri, const QByteArray &baBranch,
                  const QByteArray &baCommandLines)
{
    return "NOTIFY " + baRequestUri + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP " + sender.Address().toLatin1() + ":" + QByteArray::number(sender.Port())
           + ";branch=z9hG4bK-" + baBranch + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: \"Qel\" <sip:pbx@127.0.0.1>;tag=" + baBranch + "\r\n"
           "To: <sip:1001@127.0.0.1>\r\n"
           "Call-ID: " + baBranch + "@127.0.0.1\r\n"
           "CSeq: 1 NOTIFY\r\n"
           "Event: qel-command\r\n"
           + baCommandLines + "Content-Length: 0\r\n\r\n";
}

class SipRemoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTestAccount(kPhonePort, 600);
        controller.AttachView(&view);
        controller.AttachAdapter(&vax);
    }
    void TearDown() override
    {
        controller.StopNotifyPoller();
        controller.DisableSIP();
    }
    bool StartOnline()
    {
        return controller.EnableSIP()
               && WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; });
    }

    TPhoneFixture fx;
    TLinphoneUserAgent component{fx.dir.path() + QStringLiteral("/engine")};
    TValidate controller{fx.Services()};
    TVax vax{component, controller};
    TRecordingPrincipalView view{&controller};
};

TEST_F(SipRemoteTest, NotifyThroughTheProxyDialsAndHangsUp)
{
    TBaresipPeer peer("1003", 5082, 4443, "auto");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartOnline());
    ASSERT_TRUE(controller.StartNotifyPoller());

    TLoopbackSender server("127.0.0.1");
    server.Send(Notify(server, "sip:1001@127.0.0.1", "dial-1", "QelCmnd: QelPhoneDial\r\nQelDest: 10-03\r\n"),
                kProxyPort);
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_INCALL; }))
        << view.slblStatus.toStdString() << " " << fx.presenter.Texts().join('|').toStdString();
    ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED"));
    EXPECT_EQ(view.scboNumber, QStringLiteral("1003"));
    EXPECT_EQ(MyVaxSIPInfo.sNumber, QStringLiteral("1003"));

    server.Send(Notify(server, "sip:1001@127.0.0.1", "hangup-1", "QelCmnd: QelPhoneHangup\r\n"), kProxyPort);
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; }));
    EXPECT_TRUE(peer.WaitEvent("CALL_CLOSED"));
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("1003"));
    EXPECT_EQ(MyAppInfo.nCountSIPMsgNotify, 2);
}

TEST_F(SipRemoteTest, NotifyStraightFromElsewhereIsCountedAndIgnored)
{
    ASSERT_TRUE(StartOnline());
    ASSERT_TRUE(controller.StartNotifyPoller());

    TLoopbackSender intruder("127.0.0.2");
    intruder.Send(Notify(intruder, "sip:1001@127.0.0.1:5070", "forged-1",
                         "QelCmnd: QelPhoneDial\r\nQelDest: 900555\r\n"),
                  kPhonePort);
    ASSERT_TRUE(WaitUntil([] { return MyAppInfo.nCountSIPMsgNotify == 1; }));
    // A note relayed by the proxy afterwards: once it shows, the forged
    // request before it has been handled.
    TLoopbackSender server("127.0.0.1");
    server.Send(Notify(server, "sip:1001@127.0.0.1", "log-1", "QelCmnd: QelPhoneLog\r\nQelDest: 1\r\n"), kProxyPort);
    ASSERT_TRUE(WaitUntil([&] { return !view.vBalloons.empty(); }));
    EXPECT_TRUE(view.vBalloons[0].sText.contains(QStringLiteral("QelPhoneLog Command Received")));
    WaitUntil([] { return false; }, 300);  // time for a worker that should not exist
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_FALSE(view.scboNumber.contains(QStringLiteral("900555")));
    EXPECT_EQ(MyAppInfo.nCountSIPMsgNotify, 2);
}

TEST_F(SipRemoteTest, CallThatBypassesTheProxyIsRefused)
{
    MyConfigInfo.bAvoidInvalidRequest = true;
    TBaresipPeer peer("1003", 5082, 4443, "auto");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartOnline());

    // Straight to the phone's port from another address, with a From that
    // names the proxy.
    TLoopbackSender caller("127.0.0.2");
    const QByteArray baSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                             "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    const QByteArray baInvite =
        "INVITE sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.2:" + QByteArray::number(caller.Port()) + ";branch=z9hG4bK-bypass-1\r\n"
        "Max-Forwards: 70\r\n"
        "From: \"Peer 1004\" <sip:1004@127.0.0.1>;tag=bp1\r\n"
        "To: <sip:1001@127.0.0.1>\r\n"
        "Call-ID: bypass-1@127.0.0.2\r\n"
        "CSeq: 1 INVITE\r\n"
        "Contact: <sip:1004@127.0.0.2:" + QByteArray::number(caller.Port()) + ">\r\n"
        "Content-Type: application/sdp\r\n"
        "Content-Length: " + QByteArray::number(baSdp.size()) + "\r\n\r\n" + baSdp;
    caller.Send(baInvite, kPhonePort);
    ASSERT_TRUE(WaitUntil([&] {
        const QList<int> vStatuses = caller.Statuses();
        return std::any_of(vStatuses.begin(), vStatuses.end(), [](int n) { return n >= 400; });
    })) << vax.LastInviteSource().toStdString();
    EXPECT_EQ(vax.LastInviteSource().section(QLatin1Char(':'), 0, 0), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].tCallDirection, CALL_NONE);

    // The same setting lets a call through the proxy ring.
    peer.Command("dial", "sip:1001@127.0.0.1");
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_RINGING; }))
        << vax.LastInviteSource().toStdString() << " " << MyVaxSIPInfo.MyIncomingCallInfo.sFromURI.toStdString();
    EXPECT_EQ(MyVaxSIPInfo.MyIncomingCallInfo.sFromURI, QStringLiteral("\"Peer 1003\" <sip:1003@127.0.0.1>"));
    EXPECT_TRUE(controller.HangUp(false, false, true));
}

}  // namespace
