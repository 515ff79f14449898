// The edges of a call on the real component, against Kamailio, baresip and
// hand-made SIP peers: an answer the caller never acknowledges, an answer
// that crosses the phone's cancel. Run inside scripts/sip-netns.
#include "TLinphoneUserAgent.h"
#include "TPhoneFixture.h"
#include "TRecordingPrincipalView.h"
#include "TSipPhoneKit.h"
#include "TSipMessage.h"
#include "TSipTestKit.h"
#include "TSipWire.h"
#include "untTranslate.h"
#include "untValidate.h"
#include "untVax.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QHostAddress>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace {

constexpr int kPhonePort = 5070;
constexpr int kPhoneRtpPort = 12000;

// A port is closed when a plain bind() (without SO_REUSEADDR) succeeds.
bool UdpPortClosed(int nPort)
{
    const int nSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(nPort));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bFree = ::bind(nSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(nSocket);
    return bFree;
}

QByteArray Sdp(int nRtpPort)
{
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio " + QByteArray::number(nRtpPort) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
}

// An INVITE with an offer, straight from a hand-made caller to the phone.
QByteArray Invite(int nFromPort, const QByteArray &baTag, int nRtpPort)
{
    const QByteArray baBody = Sdp(nRtpPort);
    return "INVITE sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(nFromPort) + ";rport;branch=z9hG4bK" + baTag + "\r\n"
           "From: <sip:2001@127.0.0.1>;tag=" + baTag + "\r\n"
           "To: <sip:1001@127.0.0.1>\r\n"
           "Call-ID: " + baTag + "@127.0.0.1\r\n"
           "CSeq: 1 INVITE\r\n"
           "Contact: <sip:2001@127.0.0.1:" + QByteArray::number(nFromPort) + ">\r\n"
           "Max-Forwards: 70\r\n"
           "Content-Type: application/sdp\r\n"
           "Content-Length: " + QByteArray::number(baBody.size()) + "\r\n\r\n" + baBody;
}

// The registered phone, adapter and controller on the real component.
class SipCallEdgesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTestAccount(kPhonePort, 1800);
        MyConfigInfo.bAvoidInvalidRequest = false;  // hand-made callers call the phone directly
        controller.AttachView(&view);
        controller.AttachAdapter(&vax);
        ASSERT_TRUE(controller.EnableSIP());
        ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; })) << Status().toStdString();
    }
    void TearDown() override
    {
        MyAppInfo.bIsRunning = false;  // the closing form of the stop
        EXPECT_TRUE(controller.DisableSIP());
    }
    [[nodiscard]] QString Status() const { return view.slblStatus + " / " + fx.presenter.Texts().join('|'); }

    TPhoneFixture fx;
    TLinphoneUserAgent component{fx.dir.path() + QStringLiteral("/engine")};
    TValidate controller{fx.Services()};
    TVax vax{component, controller};
    TRecordingPrincipalView view{&controller};
};

// The engine gives up on a dialog whose answer is never acknowledged after
// 64 x T1 = 32 s; the call ends with it, the ordinary way, and the line is
// free for the next caller at once. Only the caller's ACK would have kept it.
TEST_F(SipCallEdgesTest, AnswerNeverAcknowledgedEndsTheCallWithTheDialog)
{
    TBaresipPeer peer("1003", 5082, 4443, "manual");
    ASSERT_TRUE(peer.Start());
    MyVaxSIPInfo.bInAutoAnswer = true;
    TUdpEndpoint caller;
    TUdpEndpoint callerMedia;
    caller.Send(Invite(caller.Port(), "noack1", callerMedia.Port()), kPhonePort);
    const QByteArray baAnswer = caller.WaitFor("SIP/2.0 200", 5000);
    ASSERT_FALSE(baAnswer.isEmpty()) << Status().toStdString();
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    ASSERT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL) << Status().toStdString();
    // A stranger's ACK with the call's Call-ID (which the engine does not
    // match to the dialog) does not count as the caller's.
    TUdpEndpoint stranger;
    stranger.Send("ACK sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
                  "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(stranger.Port()) + ";branch=z9hG4bKforged\r\n"
                  "From: <sip:2001@127.0.0.1>;tag=other\r\nTo: <sip:1001@127.0.0.1>;tag=other\r\n"
                  "Call-ID: noack1@127.0.0.1\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n",
                  kPhonePort);
    const auto media = ParseSdpAudio(Body(QString::fromLatin1(baAnswer)));
    ASSERT_TRUE(media.has_value());
    EXPECT_FALSE(UdpPortClosed(media->nPort));

    // The caller's sound keeps flowing (a silent caller would be ended by
    // the engine's no-RTP timeout instead). The engine drops the dialog
    // after 32 s; a few seconds more for the end to reach the controller.
    quint16 nSequence = 0;
    QElapsedTimer sinceRtp;
    sinceRtp.start();
    ASSERT_TRUE(WaitUntil([&] {
        if (sinceRtp.elapsed() >= 20) {
            sinceRtp.restart();
            QByteArray baRtp(12 + 160, char(0xFF));
            baRtp[0] = char(0x80);
            baRtp[1] = 0;  // PCMU
            baRtp[2] = char(nSequence >> 8);
            baRtp[3] = char(nSequence & 0xFF);
            const quint32 nTimestamp = quint32(nSequence) * 160;
            for (int i = 0; i < 4; ++i)
                baRtp[4 + i] = char((nTimestamp >> (24 - 8 * i)) & 0xFF);
            baRtp[8] = 0x12;  // SSRC
            ++nSequence;
            callerMedia.Send(baRtp, media->nPort);
        }
        return MyVaxSIPInfo.tSIPState == STATE_ONLINE;
    }, 40000)) << Status().toStdString();
    std::cout << "the call ended " << sinceAnswer.elapsed() << " ms after the answer" << std::endl;
    EXPECT_FALSE(component.IsLineBusy(0));
    const TCallHistoryInfo &entry = MyVaxSIPInfo.tCallHistory[0];
    EXPECT_EQ(entry.tCallDirection, CALL_INCOMING);
    EXPECT_EQ(entry.sNumber, QStringLiteral("2001"));
    EXPECT_FALSE(entry.bMissedCall);
    EXPECT_EQ(view.nimgDial, PIC_imgDilal_Normal);
    EXPECT_TRUE(WaitUntil([&] { return UdpPortClosed(media->nPort); }, 2000)) << "media still open";

    MyVaxSIPInfo.bInAutoAnswer = false;
    peer.Command("dial", QStringLiteral("sip:1001@127.0.0.1"));
    EXPECT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_RINGING; }, 3000)) << Status().toStdString();
    EXPECT_TRUE(controller.HangUp(false, false, true));
}

// Settings that name no sound device (a file without an AUDIO section holds
// the default device's text) put calls on the system's default devices,
// with no device warning, whether the phone calls or is called.
TEST_F(SipCallEdgesTest, CallsOnTheDefaultDevicesRaiseNoDeviceWarning)
{
    TBaresipPeer peer("1003", 5082, 4443, "auto");
    ASSERT_TRUE(peer.Start());
    ASSERT_EQ(MyConfigInfo.sAudioDeviceOut, QStringLiteral("Dispositivo Padrão"));
    const auto deviceWarnings = [this] {
        return std::count_if(view.vBalloons.begin(), view.vBalloons.end(),
                             [](const auto &b) { return b.sText.contains(Msg(MSG_3003)); });
    };
    ASSERT_TRUE(controller.Dial(QStringLiteral("1003")));
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_INCALL; })) << Status().toStdString();
    EXPECT_EQ(MyVaxSIPInfo.nAudioDeviceOut, -1);
    ASSERT_TRUE(controller.HangUp(false, false, false));

    peer.vEvents.clear();
    peer.Command("dial", QStringLiteral("sip:1001@127.0.0.1"));
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_RINGING; })) << Status().toStdString();
    ASSERT_TRUE(controller.Answer());
    ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED")) << peer.EventText().toStdString();
    ASSERT_TRUE(controller.HangUp(false, false, false));
    EXPECT_EQ(deviceWarnings(), 0) << Status().toStdString();
}

// The component alone, registered, against a hand-made callee.
class SipCrossingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ua = std::make_unique<TLinphoneUserAgent>(dataDir.path() + QStringLiteral("/engine"));
        ua->SetEventSink(&log);
        ASSERT_TRUE(ua->InitializeEx(false, {}, kPhonePort, "1001", "1001", "pw1001", {}, kProxy, kProxy, {},
                                     true, 1));
        ASSERT_TRUE(ua->OpenLine(0, false, {}, kPhoneRtpPort));
        ASSERT_TRUE(ua->DeselectAllVoiceCodec() && ua->SelectVoiceCodec(3));
        ASSERT_TRUE(ua->RegisterToProxy(600));
        ASSERT_TRUE(log.WaitFor("OnSuccessToRegister"));
    }

    QTemporaryDir dataDir;
    TEventLog log;
    std::unique_ptr<TLinphoneUserAgent> ua;
};

// A hand-made callee: answers built on the request they answer.
class TCallee {
public:
    explicit TCallee(int nPort) { m_Socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), static_cast<quint16>(nPort)); }
    [[nodiscard]] int Port() const { return m_Socket.localPort(); }

    // The next request of that method.
    QByteArray Next(const QByteArray &baMethod, int nTimeoutMs = 5000)
    {
        QByteArray baFound;
        WaitUntil([&] {
            for (const QByteArray &baDatagram : Read())
                if (baFound.isEmpty() && baDatagram.startsWith(baMethod + ' '))
                    baFound = baDatagram;
            return !baFound.isEmpty();
        }, nTimeoutMs);
        return baFound;
    }
    // Every datagram of the next nMs, in order; a CANCEL or BYE is answered 200.
    QList<QByteArray> Collect(int nMs)
    {
        QList<QByteArray> vAll;
        WaitUntil([&] {
            for (const QByteArray &baDatagram : Read()) {
                vAll << baDatagram;
                if (baDatagram.startsWith("CANCEL ") || baDatagram.startsWith("BYE "))
                    Answer(baDatagram, "200 OK");
            }
            return false;
        }, nMs);
        return vAll;
    }
    void Send(const QByteArray &baText, int nPort)
    {
        m_Socket.writeDatagram(baText, QHostAddress(QStringLiteral("127.0.0.1")), static_cast<quint16>(nPort));
    }
    void Answer(const QByteArray &baRequest, const QByteArray &baStatus, const QByteArray &baBody = {})
    {
        const QString sRequest = QString::fromLatin1(baRequest);
        QByteArray baAnswer = "SIP/2.0 " + baStatus + "\r\n";
        for (QByteArray baLine : baRequest.left(baRequest.indexOf("\r\n\r\n")).split('\n')) {
            baLine = baLine.trimmed();
            if (baLine.startsWith("Via:") || baLine.startsWith("Record-Route:"))
                baAnswer += baLine + "\r\n";
        }
        for (const char *pName : {"From", "Call-ID", "CSeq"})
            baAnswer += QByteArray(pName) + ": " + HeaderValue(sRequest, QLatin1String(pName)).toLatin1() + "\r\n";
        QByteArray baTo = HeaderValue(sRequest, QStringLiteral("To")).toLatin1();
        if (!baTo.contains(";tag="))
            baTo += ";tag=callee";
        baAnswer += "To: " + baTo + "\r\n";
        baAnswer += "Contact: <sip:callee@127.0.0.1:" + QByteArray::number(Port()) + ">\r\n";
        if (!baBody.isEmpty())
            baAnswer += "Content-Type: application/sdp\r\n";
        baAnswer += "Content-Length: " + QByteArray::number(baBody.size()) + "\r\n\r\n" + baBody;
        m_Socket.writeDatagram(baAnswer, QHostAddress(QStringLiteral("127.0.0.1")),
                               static_cast<quint16>(TopViaPort(sRequest)));
    }

private:
    QList<QByteArray> Read()
    {
        QList<QByteArray> vDatagrams;
        while (m_Socket.hasPendingDatagrams()) {
            QByteArray baData(static_cast<int>(m_Socket.pendingDatagramSize()), '\0');
            m_Socket.readDatagram(baData.data(), baData.size());
            vDatagrams << baData;
        }
        return vDatagrams;
    }
    static int TopViaPort(const QString &sRequest)
    {
        const QString sVia = HeaderValue(sRequest, QStringLiteral("Via")).section(QLatin1Char(','), 0, 0);
        const QString sHost = sVia.section(QLatin1Char(' '), 1).section(QLatin1Char(';'), 0, 0);
        const int nPort = sHost.section(QLatin1Char(':'), 1).toInt();
        return nPort > 0 ? nPort : 5060;
    }

    QUdpSocket m_Socket;
};

// The phone calls the callee, which rings; the phone hangs up just after
// the 180, before any answer. baInvite: the INVITE as the callee got it.
bool CallAndCancel(TLinphoneUserAgent &ua, TEventLog &log, TCallee &callee, QByteArray &baInvite)
{
    if (!ua.Connect(0, QStringLiteral("sip:far@127.0.0.1:5999"), -1, -1))
        return false;
    baInvite = callee.Next("INVITE");
    if (baInvite.isEmpty())
        return false;
    callee.Answer(baInvite, "180 Ringing");
    if (!log.WaitFor("OnProvisionalResponse|0|180"))
        return false;
    LetTimePass(15);
    return ua.Disconnect(0);
}

// The phone hangs up just after the callee's 180, while the callee's answer
// is on its way: the answer is acknowledged and the call ended with a BYE,
// so the callee stops repeating its answer.
TEST_F(SipCrossingTest, AnswerCrossingTheCancelIsAcknowledgedThenEnded)
{
    TCallee callee(5999);
    QByteArray baInvite;
    ASSERT_TRUE(CallAndCancel(*ua, log, callee, baInvite));
    // The callee answers before it reads the cancel.
    callee.Answer(baInvite, "200 OK", Sdp(40000));
    const QList<QByteArray> vSeen = callee.Collect(2500);
    QStringList vStarts;
    for (const QByteArray &baDatagram : vSeen)
        vStarts << QString::fromLatin1(baDatagram.left(baDatagram.indexOf(' ')));
    std::cout << "after the answer the callee got: " << vStarts.join(' ').toStdString() << std::endl;
    const qsizetype nAck = vStarts.indexOf(QStringLiteral("ACK"));
    const qsizetype nBye = vStarts.indexOf(QStringLiteral("BYE"));
    ASSERT_GE(nAck, 0) << vStarts.join(' ').toStdString();
    EXPECT_GT(nBye, nAck) << vStarts.join(' ').toStdString();
    // The ACK belongs to the answered INVITE's dialog.
    const QString sAck = QString::fromLatin1(vSeen[nAck]);
    const QString sInvite = QString::fromLatin1(baInvite);
    std::cout << sAck.toStdString() << std::endl;
    EXPECT_TRUE(StartLine(sAck).startsWith(QStringLiteral("ACK sip:callee@127.0.0.1:5999"))) << sAck.toStdString();
    EXPECT_EQ(HeaderValue(sAck, QStringLiteral("Call-ID")), HeaderValue(sInvite, QStringLiteral("Call-ID")));
    EXPECT_EQ(HeaderValue(sAck, QStringLiteral("CSeq")),
              HeaderValue(sInvite, QStringLiteral("CSeq")).replace(QStringLiteral("INVITE"), QStringLiteral("ACK")));
    EXPECT_TRUE(HeaderValue(sAck, QStringLiteral("To")).endsWith(QStringLiteral(";tag=callee")));
    EXPECT_TRUE(WaitUntil([&] { return !ua->IsLineBusy(0); }, 3000));
    EXPECT_FALSE(log.Has("OnDisconnectCall"));
}

// A stranger who learns the Call-ID of a call the phone cancelled forges
// its answer straight to the phone, with a route set and a Contact that
// name the stranger, padded with empty route entries: the phone sends
// nothing anywhere for it, and still acknowledges the callee's own answer.
TEST_F(SipCrossingTest, ForgedAnswerToACancelledCallGetsNothing)
{
    TCallee callee(5999);
    TCallee forger(5998);
    QByteArray baInvite;
    ASSERT_TRUE(CallAndCancel(*ua, log, callee, baInvite));
    const TSipMessage invite = ReadSipDatagram(baInvite).message.value();
    QByteArray baPhoneVia;  // the phone's own Via, below the proxy's
    for (const QByteArray &baLine : baInvite.split('\n'))
        if (baLine.startsWith("Via:") && baLine.contains(":5070"))
            baPhoneVia = baLine.trimmed();
    ASSERT_FALSE(baPhoneVia.isEmpty());
    const QByteArray baForged = "SIP/2.0 200 OK\r\n" + baPhoneVia + "\r\n"
                                "Record-Route: <sip:127.0.0.1:5998;lr>" + QByteArray(",").repeated(3000) + "\r\n"
                                "From: " + invite.baFromValue + "\r\nTo: " + invite.baToValue + ";tag=forged\r\n"
                                "Call-ID: " + invite.baCallId + "\r\nCSeq: " + QByteArray::number(invite.nCSeq)
                                + " INVITE\r\nContact: <sip:x@127.0.0.1:5998>\r\nContent-Length: 0\r\n\r\n";
    const QByteArray baTidyForged = QByteArray(baForged).replace(QByteArray(",").repeated(3000), "");
    for (const QByteArray &baAnswer : {baForged, baTidyForged})
        forger.Send(baAnswer, kPhonePort);
    const QList<QByteArray> vToForger = forger.Collect(2000);
    EXPECT_TRUE(vToForger.isEmpty()) << vToForger.value(0).left(300).toStdString();
    // The callee's own answer, crossing the cancel, is still acknowledged.
    callee.Answer(baInvite, "200 OK", Sdp(40000));
    QStringList vStarts;
    for (const QByteArray &baDatagram : callee.Collect(2000))
        vStarts << QString::fromLatin1(baDatagram.left(baDatagram.indexOf(' ')));
    EXPECT_TRUE(vStarts.contains(QStringLiteral("ACK"))) << vStarts.join(' ').toStdString();
    EXPECT_TRUE(forger.Collect(500).isEmpty());
}

// A registrar's answer to a REGISTER granting the phone's contact.
QByteArray GrantRegistration(const QByteArray &baRequest)
{
    const QString sRequest = QString::fromLatin1(baRequest);
    QByteArray baAnswer = "SIP/2.0 200 OK\r\n";
    for (const char *pName : {"Via", "From", "Call-ID", "CSeq"})
        baAnswer += QByteArray(pName) + ": " + HeaderValue(sRequest, QLatin1String(pName)).toLatin1() + "\r\n";
    baAnswer += "To: " + HeaderValue(sRequest, QStringLiteral("To")).toLatin1() + ";tag=registrar\r\n";
    baAnswer += "Contact: " + HeaderValue(sRequest, QStringLiteral("Contact")).toLatin1() + ";expires=600\r\n";
    return baAnswer + "Content-Length: 0\r\n\r\n";
}

// Keep-alives belong to the registrar's flow: senders of one request each
// hear nothing more from the phone once answered, while the registrar keeps
// getting its keep-alives.
TEST(SipKeepAliveTest, OnlyTheRegistrarGetsKeepAlives)
{
    constexpr int kSenders = 16;
    constexpr int kKeepAliveSeconds = 2;
    QTemporaryDir dataDir;
    TEventLog log;
    TLinphoneUserAgent ua(dataDir.path() + QStringLiteral("/engine"));
    ua.SetEventSink(&log);
    TCallee registrar(5999);
    ASSERT_TRUE(ua.EnableKeepAlive(kKeepAliveSeconds));
    ASSERT_TRUE(ua.InitializeEx(false, {}, kPhonePort, "1001", "1001", "pw1001", {}, kProxy, "127.0.0.1:5999", {},
                                true, 1));
    ASSERT_TRUE(ua.RegisterToProxy(600));
    const QByteArray baRegister = registrar.Next("REGISTER");
    ASSERT_FALSE(baRegister.isEmpty());
    registrar.Send(GrantRegistration(baRegister), kPhonePort);
    ASSERT_TRUE(log.WaitFor("OnSuccessToRegister"));

    // Each sender pings the phone, and sends it a NOTIFY, which the engine itself answers.
    std::vector<std::unique_ptr<TCallee>> vSenders;
    for (int i = 0; i < kSenders; ++i) {
        vSenders.push_back(std::make_unique<TCallee>(0));
        TCallee &sender = *vSenders.back();
        const QByteArray baTag = "ka" + QByteArray::number(i);
        auto request = [&](const QByteArray &baMethod, const QByteArray &baExtra, const QByteArray &baBody) {
            return baMethod + " sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
                   "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(sender.Port()) + ";rport;branch=z9hG4bK"
                   + baMethod + baTag + "\r\nFrom: <sip:probe@127.0.0.1>;tag=" + baTag + "\r\n"
                   "To: <sip:1001@127.0.0.1>\r\nCall-ID: " + baMethod + baTag + "@127.0.0.1\r\n"
                   "CSeq: 1 " + baMethod + "\r\nMax-Forwards: 70\r\n" + baExtra
                   + "Content-Length: " + QByteArray::number(baBody.size()) + "\r\n\r\n" + baBody;
        };
        sender.Send(request("OPTIONS", {}, {}), kPhonePort);
        sender.Send(request("NOTIFY", "Event: message-summary\r\nSubscription-State: active\r\n"
                                      "Content-Type: application/simple-message-summary\r\n",
                            "Messages-Waiting: yes\r\nVoice-Message: 1/0\r\n"),
                    kPhonePort);
    }
    // Their answers, and whatever comes to them and to the registrar later.
    for (auto &pSender : vSenders)
        pSender->Collect(0);
    AllowTimeForStrayEvents(1000);
    QList<QByteArray> vAnswers;
    for (auto &pSender : vSenders)
        vAnswers += pSender->Collect(0);
    EXPECT_GE(vAnswers.size(), kSenders) << "the senders were not answered";
    QElapsedTimer watch;
    watch.start();
    int nToSenders = 0;
    int nToRegistrar = 0;
    while (watch.elapsed() < 4 * kKeepAliveSeconds * 1000) {
        for (auto &pSender : vSenders)
            for (const QByteArray &baDatagram : pSender->Collect(0))
                if (!baDatagram.startsWith("SIP/2.0 "))  // a late answer to a repeated request is fine
                    ++nToSenders;
        for (const QByteArray &baDatagram : registrar.Collect(50))
            if (baDatagram == "\r\n\r\n")
                ++nToRegistrar;
    }
    EXPECT_EQ(nToSenders, 0);
    EXPECT_GE(nToRegistrar, 2);
    EXPECT_FALSE(log.Has("OnFailToReRegister"));
}

// The sound devices vanish in a call and come back after it: the next call
// carries the microphone's sound again (the 1 kHz tone microphone, as the peer
// received it).
TEST_F(SipCrossingTest, SoundReturnsWithItsDevices)
{
    const auto pactl = [](const QString &sArguments) {
        return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("pactl ") + sArguments});
    };
    const auto inputs = [this] {
        QStringList vNames;
        for (int i = 0; i < ua->GetAudioInDevTotal(); ++i)
            vNames << ua->GetAudioInDevName(i);
        return vNames;
    };
    const QStringList vBefore = inputs();
    QTemporaryDir sndDir;
    TBaresipPeer peer("1002", 5072, 4442, "manual", {QStringLiteral("module_app sndfile.so"),
                                                   QStringLiteral("snd_path %1").arg(sndDir.path())});
    ASSERT_TRUE(peer.Start());
    auto call = [&](int nMs) {
        log.vEvents.clear();
        peer.vEvents.clear();
        if (!ua->Connect(0, peer.Uri(), -1, -1) || !peer.WaitEvent("CALL_INCOMING"))
            return false;
        peer.Command("accept");
        if (!log.WaitFor("OnSuccessToConnect"))
            return false;
        LetTheCallRun(nMs);
        return ua->Disconnect(0) && peer.WaitEvent("CALL_CLOSED");
    };
    ASSERT_TRUE(call(1000));
    const auto unloadAll = [&] {
        for (const char *pName : {"sink_name=spk0", "sink_name=spk1", "source_name=mic0", "sink=mic0_feed ",
                                  "sink_name=mic0_feed"})
            pactl(QStringLiteral("unload-module $(pactl list short modules | grep '%1' | cut -f1)").arg(pName));
    };
    log.vEvents.clear();
    peer.vEvents.clear();
    ASSERT_TRUE(ua->Connect(0, peer.Uri(), -1, -1));
    ASSERT_TRUE(peer.WaitEvent("CALL_INCOMING"));
    peer.Command("accept");
    ASSERT_TRUE(log.WaitFor("OnSuccessToConnect"));
    unloadAll();
    LetTheCallRun(1000);
    ASSERT_TRUE(ua->Disconnect(0));
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED"));
    EXPECT_TRUE(WaitUntil([&] { return inputs() != vBefore; }, 6000)) << inputs().join(',').toStdString();

    // The devices again, as the SIP environment made them.
    const auto soundDevice = [](const QStringList &vArguments) {
        return QProcess::execute(QStringLiteral(QEL_SOURCE_DIR "/scripts/sound-device"), vArguments);
    };
    ASSERT_EQ(soundDevice({QStringLiteral("speaker"), QStringLiteral("spk0"), QStringLiteral("Speaker0")}), 0);
    ASSERT_EQ(soundDevice({QStringLiteral("speaker"), QStringLiteral("spk1"), QStringLiteral("Speaker1")}), 0);
    ASSERT_EQ(soundDevice({QStringLiteral("microphone"), QStringLiteral("mic0"), QStringLiteral("1000")}), 0);
    ASSERT_EQ(soundDevice({QStringLiteral("settle")}), 0);
    EXPECT_TRUE(WaitUntil([&] { return inputs() == vBefore; }, 6000)) << inputs().join(',').toStdString();

    for (const QString &sName : QDir(sndDir.path()).entryList({"*.wav"}))
        QFile::remove(sndDir.path() + "/" + sName);
    ASSERT_TRUE(call(10000));
    QString sReceived;
    for (const QString &sName : QDir(sndDir.path()).entryList({"*.wav"}))
        if (sName.contains("dec"))
            sReceived = sndDir.path() + "/" + sName;
    ASSERT_FALSE(sReceived.isEmpty()) << QDir(sndDir.path()).entryList().join(' ').toStdString();
    const TWave wave = ReadWave(sReceived);
    ASSERT_GT(wave.vSamples.size(), static_cast<size_t>(5 * wave.nRate));
    std::cout << "at the peer: RMS " << Rms(wave) * 32768 << ", 1 kHz level " << ToneLevel(wave, 1000) << std::endl;
    EXPECT_GT(ToneLevel(wave, 1000), 0.005);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
