// Requests from outside the phone, on the real component: NOTIFY commands
// relayed by Kamailio are carried out, the same sent straight to the phone
// from elsewhere is not, and a call that bypasses the proxy is refused.
// Run inside scripts/sip-netns.
#include "TLinphoneUserAgent.h"
#include "TPhoneFixture.h"
#include "TRecordingPrincipalView.h"
#include "TSipPhoneKit.h"
#include "TSipTestKit.h"
#include "untMainTimers.h"
#include "untValidate.h"
#include "untVax.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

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

    // From another address, and from another port of the proxy's own host.
    TLoopbackSender intruder("127.0.0.2");
    intruder.Send(Notify(intruder, "sip:1001@127.0.0.1:5070", "forged-1",
                         "QelCmnd: QelPhoneDial\r\nQelDest: 900555\r\n"),
                  kPhonePort);
    TLoopbackSender neighbour("127.0.0.1");
    neighbour.Send(Notify(neighbour, "sip:1001@127.0.0.1:5070", "forged-2",
                          "QelCmnd: QelPhoneDial\r\nQelDest: 900556\r\n"),
                   kPhonePort);
    ASSERT_TRUE(WaitUntil([] { return MyAppInfo.nCountSIPMsgNotify == 2; }));
    // Through the proxy, from anyone but the telephony system: refused there.
    intruder.Send(Notify(intruder, "sip:1001@127.0.0.1", "forged-3", "QelCmnd: QelPhoneDial\r\nQelDest: 900557\r\n"),
                  kProxyPort);
    ASSERT_TRUE(WaitUntil([&] { return intruder.Statuses().contains(403); }));
    // A note relayed by the proxy afterwards, from the telephony system's
    // listed sender: once it shows, the forged requests before it have been
    // handled.
    TLoopbackSender server("127.0.0.3");
    server.Send(Notify(server, "sip:1001@127.0.0.1", "log-1", "QelCmnd: QelPhoneLog\r\nQelDest: 1\r\n"), kProxyPort);
    ASSERT_TRUE(WaitUntil([&] { return !view.vBalloons.empty(); }));
    EXPECT_TRUE(view.vBalloons[0].sText.contains(QStringLiteral("QelPhoneLog Command Received")));
    AllowTimeForStrayEvents(300);  // time for a worker that should not exist
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_FALSE(view.scboNumber.contains(QStringLiteral("90055")));
    EXPECT_EQ(MyAppInfo.nCountSIPMsgNotify, 3);
}

// Every line of header baName ("Via", "Record-Route", ...) of a message,
// without the name.
QList<QByteArray> HeaderLines(const QByteArray &baMessage, const QByteArray &baName)
{
    QList<QByteArray> vValues;
    for (const QByteArray &baLine : baMessage.left(baMessage.indexOf("\r\n\r\n")).split('\n')) {
        const QByteArray baTrimmed = baLine.trimmed();
        if (baTrimmed.toLower().startsWith(baName.toLower() + ':'))
            vValues << baTrimmed.mid(baName.size() + 1).trimmed();
    }
    return vValues;
}

QByteArray HeaderLine(const QByteArray &baMessage, const QByteArray &baName)
{
    const QList<QByteArray> vValues = HeaderLines(baMessage, baName);
    return vValues.isEmpty() ? QByteArray() : vValues.front();
}

QByteArray Md5Hex(const QByteArray &baText)
{
    return QCryptographicHash::hash(baText, QCryptographicHash::Md5).toHex();
}

// A caller by hand (user 1004 on 127.0.0.1): calls the phone through the
// proxy, and may then send requests of its own inside the call's dialog.
class TFarEnd {
public:
    TFarEnd() { m_Socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0); }

    // The next datagram whose text contains baPart.
    QByteArray WaitFor(const QByteArray &baPart, int nTimeoutMs = 8000)
    {
        QByteArray baFound;
        WaitUntil([&] {
            while (m_Socket.hasPendingDatagrams()) {
                QByteArray baData(static_cast<int>(m_Socket.pendingDatagramSize()), '\0');
                m_Socket.readDatagram(baData.data(), baData.size());
                if (baData.contains(baPart)) {
                    baFound = baData;
                    return true;
                }
            }
            return false;
        }, nTimeoutMs);
        return baFound;
    }
    // INVITE, answered by the proxy's challenge, then INVITE with credentials.
    bool Call()
    {
        SendInvite(1, {});
        const QByteArray baChallenge = WaitFor("CSeq: 1 INVITE");
        const QByteArray baAuthenticate = HeaderLine(baChallenge, "Proxy-Authenticate");
        const QRegularExpression realm(QStringLiteral("realm=\"([^\"]*)\""));
        const QRegularExpression nonce(QStringLiteral("nonce=\"([^\"]*)\""));
        const QByteArray baRealm = realm.match(QString::fromLatin1(baAuthenticate)).captured(1).toLatin1();
        const QByteArray baNonce = nonce.match(QString::fromLatin1(baAuthenticate)).captured(1).toLatin1();
        if (!baChallenge.startsWith("SIP/2.0 407") || baNonce.isEmpty())
            return false;
        const QByteArray baUri = "sip:1001@127.0.0.1";
        const QByteArray baResponse = Md5Hex(Md5Hex("1004:" + baRealm + ":pw1004") + ':' + baNonce + ':'
                                             + Md5Hex("INVITE:" + baUri));
        SendInvite(2, "Proxy-Authorization: Digest username=\"1004\", realm=\"" + baRealm + "\", nonce=\""
                          + baNonce + "\", uri=\"" + baUri + "\", response=\"" + baResponse
                          + "\", algorithm=MD5\r\n");
        return true;
    }
    // Waits for the phone's 200 and acknowledges it.
    bool Acknowledge()
    {
        m_baAnswer = WaitFor("CSeq: 2 INVITE\r\n", 8000);
        while (!m_baAnswer.isEmpty() && !m_baAnswer.startsWith("SIP/2.0 200"))
            m_baAnswer = WaitFor("CSeq: 2 INVITE\r\n", 8000);
        if (m_baAnswer.isEmpty())
            return false;
        SendInDialog("ACK", 2, {});
        return true;
    }
    // A request in the dialog, along the route the proxy recorded.
    void SendInDialog(const QByteArray &baMethod, int nCSeq, const QByteArray &baExtraHeaders)
    {
        const QByteArray baContact = HeaderLine(m_baAnswer, "Contact");
        const QByteArray baTarget = baContact.mid(baContact.indexOf('<') + 1).split('>').front();
        QByteArray baRequest = baMethod + ' ' + baTarget + " SIP/2.0\r\n" + Via(baMethod) + "Max-Forwards: 70\r\n";
        QList<QByteArray> vRoutes = HeaderLines(m_baAnswer, "Record-Route");
        std::reverse(vRoutes.begin(), vRoutes.end());
        for (const QByteArray &baRoute : vRoutes)
            baRequest += "Route: " + baRoute + "\r\n";
        baRequest += "From: \"Qel\" <sip:1004@127.0.0.1>;tag=far1\r\nTo: " + HeaderLine(m_baAnswer, "To")
                     + "\r\nCall-ID: far-1@127.0.0.1\r\nCSeq: " + QByteArray::number(nCSeq) + ' ' + baMethod
                     + "\r\n" + baExtraHeaders + "Content-Length: 0\r\n\r\n";
        Send(baRequest);
    }

private:
    QByteArray Via(const QByteArray &baBranch)
    {
        return "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(m_Socket.localPort()) + ";rport;branch=z9hG4bK-far-"
               + baBranch + QByteArray::number(++m_nBranch) + "\r\n";
    }
    void SendInvite(int nCSeq, const QByteArray &baCredentials)
    {
        const QByteArray baSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                 "m=audio 41000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        Send("INVITE sip:1001@127.0.0.1 SIP/2.0\r\n" + Via("inv") + "Max-Forwards: 70\r\n"
             "From: \"Peer 1004\" <sip:1004@127.0.0.1>;tag=far1\r\nTo: <sip:1001@127.0.0.1>\r\n"
             "Call-ID: far-1@127.0.0.1\r\nCSeq: " + QByteArray::number(nCSeq) + " INVITE\r\n"
             "Contact: <sip:1004@127.0.0.1:" + QByteArray::number(m_Socket.localPort()) + ">\r\n" + baCredentials
             + "Content-Type: application/sdp\r\nContent-Length: " + QByteArray::number(baSdp.size()) + "\r\n\r\n"
             + baSdp);
    }
    void Send(const QByteArray &baText)
    {
        m_Socket.writeDatagram(baText, QHostAddress(QStringLiteral("127.0.0.1")), kProxyPort);
    }

    QUdpSocket m_Socket;
    QByteArray m_baAnswer;  // the phone's 200 to the INVITE
    int m_nBranch = 0;
};

TEST_F(SipRemoteTest, CommandFromTheFarEndInsideItsDialogDoesNothing)
{
    ASSERT_TRUE(StartOnline());
    ASSERT_TRUE(controller.StartNotifyPoller());
    TFarEnd far;
    ASSERT_TRUE(far.Call());
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_RINGING; })) << view.slblStatus.toStdString();
    ASSERT_TRUE(controller.Answer());
    ASSERT_TRUE(far.Acknowledge());
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_INCALL; })) << view.slblStatus.toStdString();

    // Relayed by the proxy along the dialog's route, as any far end of a
    // call can send it.
    far.SendInDialog("NOTIFY", 3,
                     "Event: qel\r\nSubscription-State: active\r\nQelCmnd: QelPhoneDial\r\nQelDest: 900555\r\n");
    ASSERT_FALSE(far.WaitFor("CSeq: 3 NOTIFY").isEmpty()) << "the phone answered it";
    // A note from the telephony system afterwards: once it shows, the
    // request before it has been handled.
    TLoopbackSender server("127.0.0.1");
    server.Send(Notify(server, "sip:1001@127.0.0.1", "log-2", "QelCmnd: QelPhoneLog\r\nQelDest: 1\r\n"), kProxyPort);
    ASSERT_TRUE(WaitUntil([&] { return !view.vBalloons.empty(); }));
    AllowTimeForStrayEvents(300);  // time for a worker that should not exist
    EXPECT_FALSE(view.scboNumber.contains(QStringLiteral("900555")));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    EXPECT_TRUE(controller.HangUp(false, false, true));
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
    ASSERT_TRUE(controller.Answer());
    EXPECT_TRUE(peer.WaitEvent("CALL_ESTABLISHED")) << peer.EventText().toStdString();
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    EXPECT_TRUE(controller.HangUp(false, false, false));
}

// The keep-alive refreshes the registration every 15 s with the defaults:
// calls offered one after the other, 0.5 s apart at the most, all through
// three of its periods must every one ring (the caller hears 180, never 404
// or 486).
TEST_F(SipRemoteTest, EveryCallRingsThroughKeepAliveRefreshes)
{
    TBaresipPeer peer("1003", 5082, 4443, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartOnline());
    TQuietTimersView timersView;
    TMainTimers timers(controller, timersView, LetTimePass);
    timers.ResetCounters();
    QTimer tmrMain;
    QObject::connect(&tmrMain, &QTimer::timeout, [&] { timers.tmrMainTimer(); });
    tmrMain.start(TMainTimers::kMainPeriodMs);

    constexpr int kSeriesMs = 40000;
    constexpr int kOfferGapMs = 500;
    QElapsedTimer series;
    series.start();
    int nOffers = 0;
    QStringList vMissed;  // offers that did not ring, with what the caller heard
    while (series.elapsed() < kSeriesMs) {
        QElapsedTimer offer;
        offer.start();
        peer.vEvents.clear();
        peer.Command("dial", QStringLiteral("sip:1001@127.0.0.1"));
        ++nOffers;
        const bool bRang = peer.WaitEvent("CALL_RINGING", {}, 5000) && !peer.HasEvent("CALL_CLOSED");
        if (!bRang)
            vMissed << QStringLiteral("offer %1 at %2 ms: %3").arg(nOffers).arg(series.elapsed()).arg(peer.EventText());
        peer.Command("hangup");
        WaitUntil([&] { return peer.HasEvent("CALL_CLOSED") && MyVaxSIPInfo.tSIPState == STATE_ONLINE; }, 5000);
        WaitUntil([&] { return offer.elapsed() >= kOfferGapMs; }, kOfferGapMs);
    }
    tmrMain.stop();
    // Each offer waits for the one before to end (the line takes one call),
    // and the peer cancels about 2 s after the ring: some 18 offers in all.
    EXPECT_GE(nOffers, 12);
    EXPECT_TRUE(vMissed.isEmpty()) << vMissed.join(QLatin1Char('\n')).toStdString();
    std::fprintf(stderr, "keep-alive series: %d offers in %lld ms, %lld did not ring\n", nOffers,
                 static_cast<long long>(series.elapsed()), static_cast<long long>(vMissed.size()));
}

}  // namespace
