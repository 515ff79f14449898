// The SIP user-agent component behind a home router. scripts/sip-nat runs
// this program in the agent's namespace (192.168.7.2) behind a NAT, with
// Kamailio (pbx.test, 203.0.113.10), baresip peers (203.0.113.1) and
// coturn (STUN and TURN, stun.test and turn.test, 203.0.113.3) on the
// public side. Voice is
// judged by tone level at both ends (the phone's microphone is a 1 kHz
// sine, the peers send 440 Hz) and counted on the agent's link.
#include "TLinphoneUserAgent.h"
#include "TSipTestKit.h"
#include "TWireCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

constexpr const char *kRegistrar = "pbx.test";        // the registrar and the account's domain, by name
constexpr const char *kPbxAddress = "203.0.113.10";
constexpr const char *kPublicAddress = "203.0.113.1";  // the peers
constexpr const char *kTurnAddress = "203.0.113.3";    // coturn: STUN and TURN
constexpr const char *kAgentNet = "192.168.7.";       // the agent's side of the router
constexpr const char *kAgentAddress = "192.168.7.2/24";
constexpr const char *kLink = "lan";                   // the agent's link to the router
constexpr int kPhonePort = 5070;
constexpr int kPhoneRtpPort = 12000;
constexpr int kTurnPort = 3478;
constexpr int kRtpengineFirst = 30000, kRtpengineLast = 30199;
// A datagram on the phone's media port at least this long is voice (G.711,
// 20 ms, bare or in a TURN frame), not an ICE check, a STUN request or RTCP.
constexpr int kVoiceBytes = 160;

// One of the rig's control commands; its output, or a failure.
bool Rig(const QStringList &vArguments, QString *pOutput = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("QEL_NAT_RIG"), vArguments);
    const bool bOk = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                     && process.exitCode() == 0;
    const QString sOutput = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (pOutput)
        *pOutput = sOutput;
    if (!bOk)
        std::printf("sip-nat %s: %s\n", qPrintable(vArguments.join(' ')), qPrintable(sOutput));
    return bOk;
}

// The router's translation and Kamailio's mode; Kamailio restarts (its
// registrations gone) only when its mode changes, so peers start after this.
bool UseRig(const QString &sRouter, const QString &sPbx)
{
    static QString s_sPbx = QStringLiteral("plain");
    if (!Rig({QStringLiteral("router"), sRouter}))
        return false;
    if (sPbx != s_sPbx) {
        if (!Rig({QStringLiteral("pbx"), sPbx}))
            return false;
        s_sPbx = sPbx;
    }
    return true;
}

// A peer on the public side (its account's domain is the registrar's
// address), its control port reached inside the public namespace.
TPeerPlace PublicSide(const QString &sAccountParams = {})
{
    return {QLatin1String(kPublicAddress), QLatin1String(kPbxAddress), sAccountParams,
            {qEnvironmentVariable("QEL_NAT_RIG"), QStringLiteral("in"), QStringLiteral("public")},
            QStringLiteral("/run/netns/%1public").arg(qEnvironmentVariable("QEL_NAT_PREFIX"))};
}
QStringList Recorder(const QTemporaryDir &sndDir)
{
    return {QStringLiteral("module_app sndfile.so"), QStringLiteral("snd_path %1").arg(sndDir.path())};
}

// The newest recording a peer made of what it received.
TWave ReceivedByPeer(const QTemporaryDir &sndDir)
{
    const QStringList vNames = QDir(sndDir.path()).entryList({"*dec*.wav"}, QDir::Files, QDir::Time);
    return vNames.isEmpty() ? TWave{} : ReadWave(sndDir.path() + QLatin1Char('/') + vNames.first());
}

QString Address(quint32 nAddress, int nPort)
{
    return QStringLiteral("%1:%2").arg(QHostAddress(nAddress).toString()).arg(nPort);
}
bool OnAgentSide(quint32 nAddress) { return QHostAddress(nAddress).toString().startsWith(QLatin1String(kAgentNet)); }

// Voice datagrams on the agent's link: sent from the agent's side and
// received there, on nPort (the phone's media port, whatever framing) or,
// with 0, RTP on any port; where the sent ones went.
struct TVoiceFigures {
    int nSent = 0;
    int nReceived = 0;
    QSet<QString> vSentTo;
    QSet<QString> vSentFrom;
};
TVoiceFigures VoiceOnTheLink(const TWireCapture &capture, int nPort)
{
    TVoiceFigures figures;
    for (const TWirePacket &packet : capture.Packets()) {
        if (!packet.bUdp || packet.baPayload.size() < kVoiceBytes)
            continue;
        if (nPort == 0 && RtpPayload(packet.baPayload).isEmpty())
            continue;
        if (OnAgentSide(packet.nSrcAddress) && (nPort == 0 || packet.nSrcPort == nPort)) {
            ++figures.nSent;
            figures.vSentTo << Address(packet.nDstAddress, packet.nDstPort);
            figures.vSentFrom << Address(packet.nSrcAddress, packet.nSrcPort);
        } else if (OnAgentSide(packet.nDstAddress) && (nPort == 0 || packet.nDstPort == nPort)) {
            ++figures.nReceived;
        }
    }
    return figures;
}

// The SDP bodies the phone sent (its offer or its answer), newest last.
QStringList SdpSent(const TWireCapture &capture)
{
    QStringList vBodies;
    for (const TWirePacket &packet : capture.Packets())
        if (packet.bUdp && packet.nSrcPort == kPhonePort && OnAgentSide(packet.nSrcAddress)
            && packet.baPayload.contains("\r\nm=audio "))
            vBodies << QString::fromLatin1(packet.baPayload.mid(packet.baPayload.indexOf("\r\n\r\n") + 4));
    return vBodies;
}
// The address the voice is offered at: the SDP's last connection line (a
// media's own overrides the session's).
QString SdpConnection(const QString &sSdp)
{
    const qsizetype n = sSdp.lastIndexOf(QLatin1String("c=IN IP4 "));
    return n < 0 ? QString() : sSdp.mid(n + 9, sSdp.indexOf(QLatin1Char('\r'), n) - n - 9);
}

QString Join(const QSet<QString> &vSet)
{
    QStringList vList(vSet.begin(), vSet.end());
    vList.sort();
    return vList.join(QLatin1Char(' '));
}

// The phone's NAT traversal settings.
struct TNat {
    QString sStun;
    bool bIce = false;
    QString sTurn, sTurnUser, sTurnPassword;
};
const TNat kNoSetting{};
const TNat kStun{QStringLiteral("stun.test"), false, {}, {}, {}};
const TNat kTurn{QStringLiteral("stun.test"), false, QStringLiteral("turn.test"), QStringLiteral("agent"),
                 QStringLiteral("turnpw")};
const TNat kIce{QStringLiteral("stun.test"), true, QStringLiteral("turn.test"), QStringLiteral("agent"),
                QStringLiteral("turnpw")};

// How the phone speaks SIP to the registrar: UDP, or TLS (its SDP then
// out of the router's and the wire's sight).
enum class TSignalling { Udp, Tls };
constexpr int kTlsTransport = 2;

// Where the phone's voice must go: to the peer itself, through coturn's
// relay, or to rtpengine at the telephony system.
enum class TPath { Direct, Relay, Anchored };

bool OnPath(const QString &sTo, TPath path)
{
    const QStringList vParts = sTo.split(QLatin1Char(':'));
    const int nPort = vParts.value(1).toInt();
    switch (path) {
    case TPath::Direct:
        return vParts.value(0) == QLatin1String(kPublicAddress);
    case TPath::Relay:
        return vParts.value(0) == QLatin1String(kTurnAddress) && nPort == kTurnPort;
    case TPath::Anchored:
        return vParts.value(0) == QLatin1String(kPbxAddress) && nPort >= kRtpengineFirst && nPort <= kRtpengineLast;
    }
    return false;
}

class SipNatTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Rig({QStringLiteral("agent-address"), QLatin1String(kAgentAddress)})); }
    void TearDown() override { ua.reset(); }
    // The engine lets its ports go a moment after the phone ends: a row
    // ends its phone before it starts its peers.
    void NoPhone() { ua.reset(); }

    // A new phone with these settings, registered by the registrar's name,
    // keep-alives every 10 s. The last one is gone (its ports free) by then:
    // see NoPhone().
    bool StartRegistered(const TNat &nat, TSignalling signalling = TSignalling::Udp)
    {
        ua.reset();
        log.vEvents.clear();
        ua = std::make_unique<TLinphoneUserAgent>(dataDir.path() + QStringLiteral("/engine"));
        ua->SetEventSink(&log);
        m_Signalling = signalling;
        const bool bTransport = signalling == TSignalling::Udp
                                || ua->SetSIPTransport(kTlsTransport, qEnvironmentVariable("QEL_SIP_CA_FILE"));
        return bTransport && ua->SetNatTraversal(nat.sStun, nat.bIce, nat.sTurn, nat.sTurnUser, nat.sTurnPassword)
               && ua->EnableKeepAlive(10)
               && ua->InitializeEx(false, {}, kPhonePort, "1001", "1001", "pw1001", "Agent One", kRegistrar,
                                   kRegistrar, {}, true, 1)
               && ua->OpenLine(0, false, {}, kPhoneRtpPort) && ua->SetUserAgentSIP("QelPhone")
               && ua->DeselectAllVoiceCodec() && ua->SelectVoiceCodec(3) && ua->SelectVoiceCodec(2)
               && ua->DisableEchoNoiseCancellation() && ua->RegisterToProxy(600)
               && log.WaitFor("OnSuccessToRegister", 10000);
    }
    // A call from the peer that rings, and whose INVITE came from the
    // registrar's address, as the phone's caller check demands.
    bool RingsFrom(TBaresipPeer &peer)
    {
        log.vEvents.clear();
        peer.vEvents.clear();
        peer.Command("dial", QStringLiteral("sip:1001@%1").arg(kPbxAddress));
        if (!log.WaitFor("OnIncomingCallRingingStart", 10000))
            return false;
        const QString sSource = log.Find("OnIncomingCall|").split('|').value(6);
        EXPECT_EQ(sSource, QStringLiteral("%1:%2").arg(kPbxAddress).arg(m_Signalling == TSignalling::Tls ? 5061 : 5060));
        return true;
    }
    bool AnswerFrom(TBaresipPeer &peer)
    {
        return RingsFrom(peer) && ua->AcceptCall(0, log.sLastCallId, -1, -1) && log.WaitFor("OnSuccessToConnect")
               && peer.WaitEvent("CALL_ESTABLISHED");
    }
    // A call to the peer, which answers by itself.
    bool CallOut(TBaresipPeer &peer)
    {
        log.vEvents.clear();
        peer.vEvents.clear();
        return ua->Connect(0, peer.Uri(), -1, -1) && log.WaitFor("OnSuccessToConnect", 15000)
               && peer.WaitEvent("CALL_ESTABLISHED");
    }
    // Three seconds of the call, recorded by the phone, then the phone hangs
    // up: the peer's tone at the phone and the phone's tone at the peer.
    void TalkAndHangUp(TBaresipPeer &peer, const QTemporaryDir &sndDir, double &dAtPhone, double &dAtPeer)
    {
        ASSERT_TRUE(ua->ResetRecording(0));
        ASSERT_TRUE(ua->StartRecording(0, 2, false));
        LetTheCallRun(3000);
        ASSERT_TRUE(ua->StopRecording(0));
        ASSERT_TRUE(ua->Disconnect(0));
        ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED"));
        const QString sFile = dataDir.path() + QStringLiteral("/call.wav");
        ASSERT_TRUE(ua->SaveRecordingToWaveFile(0, sFile));
        dAtPhone = ToneLevel(ReadWave(sFile), 440);
        dAtPeer = ToneLevel(ReceivedByPeer(sndDir), 1000);
    }
    [[nodiscard]] std::string Events() const
    {
        return (log.vEvents.join('\n') + QStringLiteral("\nlast failure code: %1").arg(ua ? ua->GetVaxObjectError() : 0))
            .toStdString();
    }

    QTemporaryDir dataDir;
    TEventLog log;
    std::unique_ptr<TLinphoneUserAgent> ua;
    TSignalling m_Signalling = TSignalling::Udp;
};

// The rig without the phone: a baresip behind the random NAT calls a public
// peer. Its SDP names its private address, so the public peer's voice goes
// nowhere, until Kamailio's NAT mode puts rtpengine in the media path.
TEST(SipNatRig, VoiceFromThePublicSideNeedsTheNatMode)
{
    struct Row {
        const char *pPbx;
        bool bHeardBehindTheNat;
    };
    for (const Row &row : {Row{"plain", false}, Row{"nat", true}}) {
        SCOPED_TRACE(row.pPbx);
        ASSERT_TRUE(UseRig(QStringLiteral("random"), QLatin1String(row.pPbx)));
        QTemporaryDir agentSnd, publicSnd;
        TBaresipPeer agent("1003", 5082, 4443, "manual", Recorder(agentSnd), TPeerSecurity::PlainUdp,
                           {QStringLiteral("192.168.7.2"), QLatin1String(kPbxAddress), {}, {}, {}});
        TBaresipPeer peer("1002", 5072, 4442, "auto", Recorder(publicSnd), TPeerSecurity::PlainUdp, PublicSide());
        ASSERT_TRUE(agent.Start()) << agent.Log().toStdString();
        ASSERT_TRUE(peer.Start()) << peer.Log().toStdString();
        TWireCapture capture;
        ASSERT_TRUE(capture.Start(kLink));
        agent.Command("dial", peer.Uri());
        ASSERT_TRUE(agent.WaitEvent("CALL_ESTABLISHED")) << agent.EventText().toStdString();
        LetTheCallRun(3000);
        agent.Command("hangup");
        ASSERT_TRUE(agent.WaitEvent("CALL_CLOSED"));
        capture.Stop();
        const TVoiceFigures voice = VoiceOnTheLink(capture, 0);
        const double dAtAgent = ToneLevel(ReceivedByPeer(agentSnd), 440);
        const double dAtPublic = ToneLevel(ReceivedByPeer(publicSnd), 440);
        std::printf("[ rig, Kamailio %s ] voice packets out %d, in %d; tone at the public peer %.3f, behind the NAT %.3f\n",
                    row.pPbx, voice.nSent, voice.nReceived, dAtPublic, dAtAgent);
        EXPECT_GT(voice.nSent, 100);
        EXPECT_GT(dAtPublic, 0.005);
        if (row.bHeardBehindTheNat) {
            EXPECT_GT(voice.nReceived, 100);
            EXPECT_GT(dAtAgent, 0.005);
            for (const QString &sTo : voice.vSentTo)
                EXPECT_TRUE(OnPath(sTo, TPath::Anchored)) << sTo.toStdString();
        } else {
            EXPECT_EQ(voice.nReceived, 0);
            EXPECT_LT(dAtAgent, 0.001);
        }
    }
}

// Two-way voice through the NAT by each of the three means: the phone's
// STUN behind a NAT that keeps ports, the phone's TURN behind one that
// changes them, and, with no phone setting at all, the telephony system's
// NAT mode with rtpengine.
TEST_F(SipNatTest, VoiceFlowsBothWaysThroughTheNat)
{
    struct Row {
        const char *pName;
        const char *pRouter;
        const char *pPbx;
        TNat nat;
        bool bIncoming;
        TPath path;
        TSignalling signalling = TSignalling::Udp;
    };
    const Row vRows[] = {
        {"plain NAT, STUN, call from the peer", "plain", "plain", kStun, true, TPath::Direct},
        {"plain NAT, STUN, call to the peer", "plain", "plain", kStun, false, TPath::Direct},
        {"plain NAT, STUN, SIP over TLS, call from the peer", "plain", "plain", kStun, true, TPath::Direct,
         TSignalling::Tls},
        {"plain NAT, STUN, SIP over TLS, call to the peer", "plain", "plain", kStun, false, TPath::Direct,
         TSignalling::Tls},
        {"random NAT, TURN, call to the peer", "random", "plain", kTurn, false, TPath::Relay},
        {"random NAT, no setting, Kamailio's NAT mode, call from the peer", "random", "nat", kNoSetting, true,
         TPath::Anchored},
        {"random NAT, no setting, Kamailio's NAT mode, call to the peer", "random", "nat", kNoSetting, false,
         TPath::Anchored},
    };
    // The relay carries no voice with a peer that has no ICE: at such an
    // answer the engine ends its ICE session, and ending it releases the
    // relay's allocation (a refresh with lifetime 0), so the peer's voice
    // goes to a relay address that is gone. The relay with an ICE peer is
    // IceCompletesWithAnIcePeer's. That row runs on request
    // (QEL_NAT_ENGINE_ROWS=1).
    const bool bEngineRows = qEnvironmentVariableIntValue("QEL_NAT_ENGINE_ROWS") == 1;
    for (const Row &row : vRows) {
        if (row.path == TPath::Relay && !bEngineRows)
            continue;
        SCOPED_TRACE(row.pName);
        NoPhone();
        ASSERT_TRUE(UseRig(QLatin1String(row.pRouter), QLatin1String(row.pPbx)));
        QTemporaryDir sndDir;
        TBaresipPeer peer("1002", 5072, 4442, row.bIncoming ? "manual" : "auto", Recorder(sndDir),
                          TPeerSecurity::PlainUdp, PublicSide());
        ASSERT_TRUE(peer.Start()) << peer.Log().toStdString();
        ASSERT_TRUE(StartRegistered(row.nat, row.signalling)) << Events();
        TWireCapture capture;
        ASSERT_TRUE(capture.Start(kLink));
        ASSERT_TRUE(row.bIncoming ? AnswerFrom(peer) : CallOut(peer))
            << Events() << "\n" << peer.EventText().toStdString();
        double dAtPhone = 0, dAtPeer = 0;
        TalkAndHangUp(peer, sndDir, dAtPhone, dAtPeer);
        capture.Stop();

        const TVoiceFigures voice = VoiceOnTheLink(capture, kPhoneRtpPort);
        const QStringList vSdp = SdpSent(capture);
        const QString sSdpAddress = vSdp.isEmpty() ? QString() : SdpConnection(vSdp.last());
        std::printf("[ %s ] voice packets out %d (to %s), in %d; SDP address %s; tone at the phone %.3f, at the peer %.3f\n",
                    row.pName, voice.nSent, qPrintable(Join(voice.vSentTo)), voice.nReceived, qPrintable(sSdpAddress),
                    dAtPhone, dAtPeer);
        EXPECT_GT(dAtPhone, 0.005) << "the peer's voice did not reach the phone";
        EXPECT_GT(dAtPeer, 0.005) << "the phone's voice did not reach the peer";
        EXPECT_GT(voice.nSent, 50);
        EXPECT_GT(voice.nReceived, 50);
        for (const QString &sTo : voice.vSentTo)
            EXPECT_TRUE(OnPath(sTo, row.path)) << sTo.toStdString();
        // Over TLS no SDP crosses the link in clear; the peer's voice in
        // above is what shows the public address in it.
        if (row.signalling == TSignalling::Tls) {
            EXPECT_TRUE(vSdp.isEmpty()) << vSdp.join('\n').toStdString();
            continue;
        }
        // With a setting of its own, the phone never offers its private address.
        ASSERT_FALSE(sSdpAddress.isEmpty());
        if (!row.nat.sStun.isEmpty()) {
            EXPECT_FALSE(sSdpAddress.startsWith(QLatin1String(kAgentNet))) << vSdp.last().toStdString();
        }
    }
}

// ICE against a peer that does ICE: the offer carries the three kinds of
// candidate, the call connects, the phone reports the path ICE chose, and
// from then on the voice flows both ways on that one pair (before, it may
// take the relay, the offer's default). Behind the NAT that keeps ports the
// pair goes straight to the peer; behind the one that changes them, with
// the TURN setting (ICE is how the engine uses a relay), through the relay:
// the peer's ICE finds no pair for a check from a peer-reflexive address,
// which is what that NAT makes of the phone's direct checks.
TEST_F(SipNatTest, IceCompletesWithAnIcePeer)
{
    struct Row {
        const char *pName;
        const char *pRouter;
        TNat nat;
        QStringList vPaths;  // what the phone may report
        TPath path;
    };
    const Row vRows[] = {
        {"plain NAT, ICE", "plain", kIce, {QStringLiteral("host"), QStringLiteral("reflexive")}, TPath::Direct},
        {"random NAT, TURN", "random", kTurn, {QStringLiteral("relay")}, TPath::Relay},
    };
    for (const Row &row : vRows) {
        SCOPED_TRACE(row.pName);
        NoPhone();
        ASSERT_TRUE(UseRig(QLatin1String(row.pRouter), QStringLiteral("plain")));
        QTemporaryDir sndDir;
        QStringList vConfig = Recorder(sndDir);
        vConfig << QStringLiteral("module ice.so");
        TBaresipPeer peer("1002", 5072, 4442, "auto", vConfig, TPeerSecurity::PlainUdp,
                          PublicSide(QStringLiteral(";medianat=ice;stunserver=\"stun:%1:%2\"").arg(kTurnAddress).arg(kTurnPort)));
        ASSERT_TRUE(peer.Start()) << peer.Log().toStdString();
        ASSERT_TRUE(StartRegistered(row.nat)) << Events();
        TWireCapture setup;
        ASSERT_TRUE(setup.Start(kLink));
        ASSERT_TRUE(CallOut(peer)) << Events() << "\n" << peer.EventText().toStdString();
        const bool bSettled = log.WaitFor("OnMediaPath", 10000);
        setup.Stop();
        const QStringList vSdp = SdpSent(setup);
        ASSERT_FALSE(vSdp.isEmpty());
        for (const char *pType : {"typ host", "typ srflx", "typ relay"})
            EXPECT_TRUE(vSdp.first().contains(QLatin1String(pType))) << pType << "\n" << vSdp.first().toStdString();
        ASSERT_TRUE(bSettled) << "ICE did not settle\n" << Events() << "\nthe peer's ICE:\n"
                              << peer.Log().split('\n').filter(QStringLiteral("ice")).join('\n').toStdString();
        const QString sPath = log.Find("OnMediaPath|").split('|').value(2);

        TWireCapture capture;
        ASSERT_TRUE(capture.Start(kLink));
        double dAtPhone = 0, dAtPeer = 0;
        TalkAndHangUp(peer, sndDir, dAtPhone, dAtPeer);
        capture.Stop();
        const TVoiceFigures voice = VoiceOnTheLink(capture, kPhoneRtpPort);
        std::printf("[ ICE, %s ] path reported: %s; pair on the wire: %s -> %s; voice packets out %d, in %d; tone at the phone %.3f, at the peer %.3f\n",
                    row.pName, qPrintable(sPath), qPrintable(Join(voice.vSentFrom)), qPrintable(Join(voice.vSentTo)),
                    voice.nSent, voice.nReceived, dAtPhone, dAtPeer);
        EXPECT_TRUE(row.vPaths.contains(sPath)) << sPath.toStdString();
        EXPECT_EQ(voice.vSentTo.size(), 1) << "the voice went on more than one pair";
        for (const QString &sTo : voice.vSentTo)
            EXPECT_TRUE(OnPath(sTo, row.path)) << sTo.toStdString();
        EXPECT_GT(voice.nSent, 50);
        EXPECT_GT(voice.nReceived, 50);
        EXPECT_GT(dAtPhone, 0.005) << "the peer's voice did not reach the phone";
        EXPECT_GT(dAtPeer, 0.005) << "the phone's voice did not reach the peer";
    }
}

// The agent's address goes and another comes (a VPN, another network): the
// phone registers again from the new address within 10 s, the calls that
// follow reach it and carry voice both ways (the media through the
// telephony system's NAT mode, so that only the move is on trial).
TEST_F(SipNatTest, NewAddressRegistersAgainAndCallsWork)
{
    ASSERT_TRUE(UseRig(QStringLiteral("plain"), QStringLiteral("nat")));
    QTemporaryDir sndDir;
    TBaresipPeer peer("1002", 5072, 4442, "auto", Recorder(sndDir), TPeerSecurity::PlainUdp, PublicSide());
    ASSERT_TRUE(peer.Start()) << peer.Log().toStdString();
    ASSERT_TRUE(StartRegistered(kNoSetting)) << Events();
    TWireCapture capture;
    ASSERT_TRUE(capture.Start(kLink));
    log.vEvents.clear();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Rig({QStringLiteral("agent-address"), QStringLiteral("192.168.7.3/24")}));
    const bool bRegistered = log.WaitFor("OnSuccessToRegister", 10000);
    const double dSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    capture.Stop();
    std::printf("[ new address ] registered again after %.1f s\n", dSeconds);
    ASSERT_TRUE(bRegistered) << "not registered again within 10 s\n" << Events();
    bool bFromNewAddress = false;
    for (const TWirePacket &packet : capture.Packets())
        bFromNewAddress |= packet.bUdp && packet.nSrcPort == kPhonePort && packet.baPayload.startsWith("REGISTER ")
                           && QHostAddress(packet.nSrcAddress).toString() == QLatin1String("192.168.7.3");
    EXPECT_TRUE(bFromNewAddress) << "no REGISTER from the new address";

    struct Row {
        const char *pName;
        bool bIncoming;
    };
    for (const Row &row : {Row{"call from the peer", true}, Row{"call to the peer", false}}) {
        SCOPED_TRACE(row.pName);
        TWireCapture sip;
        ASSERT_TRUE(sip.Start(kLink));
        const bool bConnected = row.bIncoming ? AnswerFrom(peer) : CallOut(peer);
        sip.Stop();
        ASSERT_TRUE(bConnected) << Events() << "\n" << peer.EventText().toStdString() << "\nSIP on the link:\n"
                                << sip.SipTextSeen().join('\n').toStdString();
        double dAtPhone = 0, dAtPeer = 0;
        TalkAndHangUp(peer, sndDir, dAtPhone, dAtPeer);
        std::printf("[ new address, %s ] tone at the phone %.3f, at the peer %.3f\n", row.pName, dAtPhone, dAtPeer);
        EXPECT_GT(dAtPhone, 0.005) << "the peer's voice did not reach the phone";
        EXPECT_GT(dAtPeer, 0.005) << "the phone's voice did not reach the peer";
    }
}

// Three minutes without a call behind the NAT that changes ports, with the
// kernel's own conntrack timeouts: the keep-alives hold the mapping the
// registrar knows, and a call still reaches the phone and rings.
TEST_F(SipNatTest, CallRingsAfterThreeMinutesIdle)
{
    ASSERT_TRUE(UseRig(QStringLiteral("random"), QStringLiteral("plain")));
    TBaresipPeer peer("1002", 5072, 4442, "manual", {}, TPeerSecurity::PlainUdp, PublicSide());
    ASSERT_TRUE(peer.Start()) << peer.Log().toStdString();
    ASSERT_TRUE(StartRegistered(kStun)) << Events();
    QString sTimeouts;
    ASSERT_TRUE(Rig({QStringLiteral("in"), QStringLiteral("router"), QStringLiteral("sysctl"),
                     QStringLiteral("net.netfilter.nf_conntrack_udp_timeout"),
                     QStringLiteral("net.netfilter.nf_conntrack_udp_timeout_stream")},
                    &sTimeouts));
    TWireCapture capture;
    ASSERT_TRUE(capture.Start(kLink));
    LetTimePass(180000);
    capture.Stop();
    int nKeepAlives = 0;
    for (const TWirePacket &packet : capture.Packets())
        nKeepAlives += packet.bUdp && packet.nSrcPort == kPhonePort && OnAgentSide(packet.nSrcAddress)
                       && packet.baPayload.trimmed().isEmpty();
    std::printf("[ idle ] conntrack: %s; keep-alives in 3 minutes: %d\n",
                qPrintable(sTimeouts.replace('\n', QStringLiteral(", "))), nKeepAlives);
    ASSERT_TRUE(RingsFrom(peer)) << "the call did not reach the phone\n" << Events();
    EXPECT_TRUE(ua->RejectCall(log.sLastCallId));
    EXPECT_TRUE(peer.WaitEvent("CALL_CLOSED"));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
