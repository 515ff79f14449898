// Secure calls: the component reaches the registrar over TLS, checks its
// certificate, and carries its voice in SRTP, against Kamailio's TLS side
// and baresip peers over TLS. What crosses the wire is read by a raw packet
// socket on loopback. Run inside scripts/sip-netns, which makes the run's
// certificates (QEL_SIP_CA_FILE signs the registrar's, QEL_SIP_OTHER_CA_FILE
// does not).
#include "TLinphoneUserAgent.h"
#include "TSipTestKit.h"
#include "TWireCapture.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int kPhonePort = 5070;
constexpr int kPhoneRtpPort = 12000;
constexpr int kTlsPort = 5061;
constexpr int kUdp = 0;
constexpr int kTls = 2;
constexpr int kPlainMedia = 0;
constexpr int kSrtp = 1;
constexpr int kSrtpRequired = 2;
// Bits per byte of the RTP payloads: SRTP is near 8, G.711 near 6.
constexpr double kCipherEntropy = 7.5;
constexpr double kPlainEntropy = 6.5;

QString CaFile() { return qEnvironmentVariable("QEL_SIP_CA_FILE"); }
QString OtherCaFile() { return qEnvironmentVariable("QEL_SIP_OTHER_CA_FILE"); }

// ---- The wire reading itself ----

// G.711 u-law of one sample in -1..1.
quint8 MuLaw(double dSample)
{
    int nSample = static_cast<int>(std::lround(std::clamp(dSample, -1.0, 1.0) * 32635.0));
    const int nSign = nSample < 0 ? 0x80 : 0;
    nSample = std::min(std::abs(nSample), 32635) + 0x84;
    int nExponent = 7;
    for (int nMask = 0x4000; (nSample & nMask) == 0 && nExponent > 0; nMask >>= 1)
        --nExponent;
    const int nMantissa = (nSample >> (nExponent + 3)) & 0x0f;
    return static_cast<quint8>(~(nSign | (nExponent << 4) | nMantissa));
}

TEST(WireReading, EntropyTellsCipherFromTone)
{
    QByteArray baRandom(32000, '\0');
    QRandomGenerator generator(7);
    for (char &c : baRandom)
        c = static_cast<char>(generator.bounded(256));
    // A tone as the peers send it, with the faint noise of a real line.
    QByteArray baTone;
    for (int n = 0; n < 32000; ++n)
        baTone += static_cast<char>(MuLaw(0.3 * std::sin(2 * M_PI * 440 * n / 8000.0)
                                          + 0.002 * (generator.generateDouble() - 0.5)));
    QByteArray baEvery;
    for (int n = 0; n < 256 * 4; ++n)
        baEvery += static_cast<char>(n % 256);

    EXPECT_DOUBLE_EQ(ByteEntropy(baEvery), 8.0);
    EXPECT_DOUBLE_EQ(ByteEntropy(QByteArray(500, 'x')), 0.0);
    EXPECT_DOUBLE_EQ(ByteEntropy({}), 0.0);
    EXPECT_GT(ByteEntropy(baRandom), kCipherEntropy);
    EXPECT_LT(ByteEntropy(baTone), kPlainEntropy);
    EXPECT_GT(ByteEntropy(baTone), 3.0);  // a tone, not silence
}

TEST(WireReading, RtpPayloadFollowsTheHeader)
{
    const QByteArray baVoice = "\x11\x22\x33\x44";
    const QByteArray baFixed = QByteArray::fromHex("80000001000000a0deadbeef");  // PCMU, no CSRC
    const QByteArray baTwoCsrc = QByteArray::fromHex("82000001000000a0deadbeef") + QByteArray(8, '\x01');
    const QByteArray baExtension = QByteArray::fromHex("90000001000000a0deadbeef" "bede0001" "01020304");
    struct Row {
        const char *pName;
        QByteArray baDatagram;
        QByteArray baPayload;
    };
    const Row vRows[] = {
        {"fixed header", baFixed + baVoice, baVoice},
        {"two CSRCs", baTwoCsrc + baVoice, baVoice},
        {"header extension", baExtension + baVoice, baVoice},
        {"header only", baFixed, {}},
        {"RTCP sender report", QByteArray::fromHex("80c80006deadbeef") + QByteArray(20, '\x05'), {}},
        {"version 1", QByteArray::fromHex("40000001000000a0deadbeef") + baVoice, {}},
        {"SIP text", QByteArray("INVITE sip:1002@127.0.0.1 SIP/2.0\r\n"), {}},
        {"truncated extension", baExtension.left(14), {}},
    };
    for (const Row &row : vRows)
        EXPECT_EQ(RtpPayload(row.baDatagram), row.baPayload) << row.pName;
}

// What the socket reads matches what was sent, once, with its ports.
TEST(WireReading, CapturesEachLoopbackDatagramOnce)
{
    TWireCapture capture;
    ASSERT_TRUE(capture.Start()) << "a raw packet socket needs root in the test namespace";
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(QHostAddress::LocalHost, 0));
    const QByteArray baRtp = QByteArray::fromHex("80000001000000a0deadbeef") + QByteArray(160, '\x7f');
    sender.writeDatagram("OPTIONS sip:x@127.0.0.1 SIP/2.0\r\n\r\n", QHostAddress::LocalHost, receiver.localPort());
    for (int n = 0; n < 3; ++n)
        sender.writeDatagram(baRtp, QHostAddress::LocalHost, receiver.localPort());
    ASSERT_TRUE(WaitUntil([&] { return capture.Rtp(sender.localPort(), receiver.localPort()).nPackets >= 3; }));
    AllowTimeForStrayEvents(200);  // a second copy of any of them would show by now
    capture.Stop();

    const TRtpReport report = capture.Rtp(sender.localPort(), receiver.localPort());
    EXPECT_EQ(report.nPackets, 3);
    EXPECT_EQ(report.nBytes, 3 * 160);
    EXPECT_DOUBLE_EQ(report.dEntropy, 0.0);
    EXPECT_EQ(capture.Rtp(receiver.localPort(), 0).nPackets, 0);
    const QStringList vSip = capture.SipTextSeen();
    ASSERT_EQ(vSip.size(), 1) << vSip.join('\n').toStdString();
    EXPECT_EQ(vSip[0], QStringLiteral("udp %1>%2: OPTIONS sip:x@127.0.0.1 SIP/2.0")
                           .arg(sender.localPort())
                           .arg(receiver.localPort()));
}

// Some of the capture went to or came from the registrar's TLS port.
bool TalkedTls(const TWireCapture &capture)
{
    for (const TWirePacket &packet : capture.Packets())
        if (!packet.bUdp && (packet.nDstPort == kTlsPort || packet.nSrcPort == kTlsPort) && !packet.baPayload.isEmpty())
            return true;
    return false;
}

// TLS handshake records (content type 22) that neither came from nor went
// to the registrar's TLS port: a connection the registrar opened to a user
// agent's own listener rather than using the one the agent opened. (The
// peers' control connections carry JSON, never such a record.)
int TlsBesideTheRegistrar(const TWireCapture &capture)
{
    int nCount = 0;
    for (const TWirePacket &packet : capture.Packets())
        if (!packet.bUdp && packet.nDstPort != kTlsPort && packet.nSrcPort != kTlsPort
            && packet.baPayload.startsWith("\x16\x03"))
            ++nCount;
    return nCount;
}

// Every SIP text seen in clear, one a line; empty when none was.
std::string SipInClear(const TWireCapture &capture) { return capture.SipTextSeen().join('\n').toStdString(); }

// The newest recording the peer's sndfile module made of what it received.
QString ReceivedByPeer(const QString &sFolder)
{
    const QStringList vNames = QDir(sFolder).entryList({"*dec*.wav"}, QDir::Files, QDir::Time);
    return vNames.isEmpty() ? QString() : sFolder + QLatin1Char('/') + vNames.first();
}

// The rig without the phone: two peers call each other through the
// registrar, over TLS with SRTP, and across TLS and UDP in plain RTP.
TEST(SecureRig, PeersCallEachOtherThroughTheRegistrar)
{
    struct Row {
        const char *pName;
        TPeerSecurity caller;
        TPeerSecurity callee;
        bool bEncrypted;
    };
    const Row vRows[] = {
        {"both SRTP over TLS", TPeerSecurity::TlsSrtp, TPeerSecurity::TlsSrtp, true},
        {"both SRTP required over TLS", TPeerSecurity::TlsSrtpRequired, TPeerSecurity::TlsSrtpRequired, true},
        {"plain UDP caller, TLS callee", TPeerSecurity::PlainUdp, TPeerSecurity::TlsSrtp, false},
    };
    for (const Row &row : vRows) {
        SCOPED_TRACE(row.pName);
        QTemporaryDir sndDir;
        TBaresipPeer caller("1002", 5072, 4442, "manual", {}, row.caller);
        TBaresipPeer callee("1003", 5082, 4443, "auto",
                            {QStringLiteral("module_app sndfile.so"), QStringLiteral("snd_path %1").arg(sndDir.path())},
                            row.callee);
        ASSERT_TRUE(caller.Start()) << caller.Log().toStdString();
        ASSERT_TRUE(callee.Start()) << callee.Log().toStdString();
        TWireCapture capture;
        ASSERT_TRUE(capture.Start());
        caller.Command("dial", "sip:1003@127.0.0.1");
        ASSERT_TRUE(caller.WaitEvent("CALL_ESTABLISHED")) << caller.EventText().toStdString();
        LetTheCallRun(2000);
        caller.Command("hangup");
        ASSERT_TRUE(callee.WaitEvent("CALL_CLOSED"));
        capture.Stop();

        const TRtpReport rtp = capture.Rtp(0, 0);
        EXPECT_GT(rtp.nPackets, 100);
        std::printf("[ %s ] %d RTP packets, %.2f bits per byte\n", row.pName, rtp.nPackets, rtp.dEntropy);
        if (row.bEncrypted) {
            EXPECT_GT(rtp.dEntropy, kCipherEntropy);
            EXPECT_TRUE(caller.HasEvent("CALL_MENC")) << caller.EventText().toStdString();
            EXPECT_EQ(SipInClear(capture), "");
            EXPECT_EQ(TlsBesideTheRegistrar(capture), 0);
        } else {
            EXPECT_LT(rtp.dEntropy, kPlainEntropy);
            EXPECT_FALSE(capture.SipTextSeen().isEmpty());  // the UDP side's SIP is plain text
        }
        const QString sReceived = ReceivedByPeer(sndDir.path());
        ASSERT_FALSE(sReceived.isEmpty());
        EXPECT_GT(ToneLevel(ReadWave(sReceived), 440), 0.005);
    }
}

// ---- The component over TLS with SRTP ----

class SipSecureTest : public ::testing::Test {
protected:
    void SetUp() override { NewPhone(); }
    void TearDown() override { ua.reset(); }

    void NewPhone()
    {
        ua.reset();
        log.vEvents.clear();
        ua = std::make_unique<TLinphoneUserAgent>(dataDir.path() + QStringLiteral("/engine"));
        ua->SetEventSink(&log);
    }
    // The registrar by its host name, as the field configures it.
    bool Start(int nTransport, const QString &sCaFile, int nEncryption)
    {
        return ua->SetSIPTransport(nTransport, sCaFile) && ua->SetMediaEncryption(nEncryption)
               && ua->InitializeEx(false, {}, kPhonePort, "1001", "1001", "pw1001", "Agent One", kDomain, kProxy,
                                   {}, true, 1)
               && ua->OpenLine(0, false, {}, kPhoneRtpPort) && ua->SetUserAgentSIP("QelPhone")
               && ua->DeselectAllVoiceCodec() && ua->SelectVoiceCodec(3) && ua->SelectVoiceCodec(2)
               && ua->DisableEchoNoiseCancellation();
    }
    bool StartRegistered(int nTransport, const QString &sCaFile, int nEncryption)
    {
        return Start(nTransport, sCaFile, nEncryption) && ua->RegisterToProxy(600)
               && log.WaitFor("OnSuccessToRegister", 10000);
    }
    bool AnswerIncoming(TBaresipPeer &peer)
    {
        peer.Command("dial", "sip:1001@127.0.0.1");
        return log.WaitFor("OnIncomingCallRingingStart") && ua->AcceptCall(0, log.sLastCallId, -1, -1)
               && log.WaitFor("OnSuccessToConnect") && peer.WaitEvent("CALL_ESTABLISHED");
    }
    bool CallOut(TBaresipPeer &peer)
    {
        if (!ua->Connect(0, peer.Uri(), -1, -1) || !peer.WaitEvent("CALL_INCOMING"))
            return false;
        peer.Command("accept");
        return log.WaitFor("OnSuccessToConnect") && peer.WaitEvent("CALL_ESTABLISHED");
    }
    [[nodiscard]] std::string Events() const { return log.vEvents.join('\n').toStdString(); }

    QTemporaryDir dataDir;
    TEventLog log;
    std::unique_ptr<TLinphoneUserAgent> ua;
};

TEST_F(SipSecureTest, RegistersOverTlsWithNoSipInClear)
{
    TWireCapture capture;
    ASSERT_TRUE(capture.Start());
    ASSERT_TRUE(StartRegistered(kTls, CaFile(), kPlainMedia)) << Events();
    // A refresh too travels inside the connection.
    ASSERT_TRUE(ua->RegisterToProxy(600));
    ASSERT_TRUE(log.WaitFor("OnTryingToReRegister"));
    LetTimePass(1000);
    capture.Stop();
    EXPECT_TRUE(TalkedTls(capture));
    EXPECT_EQ(SipInClear(capture), "");
    EXPECT_FALSE(log.Has("OnFailToReRegister")) << Events();
}

// A server certificate that no trusted CA signed ends the registration
// before any SIP is sent: whether the CA is an unrelated one or the
// system's store.
TEST_F(SipSecureTest, RegistrarNotSignedByTheCaIsRefused)
{
    struct Row {
        const char *pName;
        QString sCaFile;
    };
    for (const Row &row : {Row{"an unrelated CA", OtherCaFile()}, Row{"the system's store", QString()}}) {
        SCOPED_TRACE(row.pName);
        NewPhone();
        TWireCapture capture;
        ASSERT_TRUE(capture.Start());
        ASSERT_TRUE(Start(kTls, row.sCaFile, kPlainMedia));
        ASSERT_TRUE(ua->RegisterToProxy(600));
        ASSERT_TRUE(log.WaitFor("OnFailToRegister", 40000)) << Events();
        capture.Stop();
        EXPECT_FALSE(log.Has("OnSuccessToRegister")) << Events();
        EXPECT_TRUE(TalkedTls(capture));  // it tried, and stopped at the handshake
        EXPECT_EQ(SipInClear(capture), "");
    }
}

// Voice both ways in each direction of call: encrypted on the wire when
// both ends speak SRTP over TLS, plain between plain ends (the measure's
// own control), and the tones arrive either way.
TEST_F(SipSecureTest, SrtpCallsCarryVoiceEncryptedBothWays)
{
    struct Row {
        const char *pName;
        TPeerSecurity peerSecurity;
        int nTransport;
        int nEncryption;
        bool bIncoming;
        bool bEncrypted;
    };
    const Row vRows[] = {
        {"outgoing, SRTP over TLS", TPeerSecurity::TlsSrtp, kTls, kSrtp, false, true},
        // A caller that offers RTP/SAVP; one that only adds keys to a plain
        // RTP/AVP offer (baresip's "srtp") is answered with plain RTP by
        // the engine, as an offer without SRTP.
        {"incoming, SRTP over TLS", TPeerSecurity::TlsSrtpRequired, kTls, kSrtp, true, true},
        {"incoming, SRTP required at both ends", TPeerSecurity::TlsSrtpRequired, kTls, kSrtpRequired, true, true},
        {"outgoing, plain over UDP", TPeerSecurity::PlainUdp, kUdp, kPlainMedia, false, false},
    };
    for (const Row &row : vRows) {
        SCOPED_TRACE(row.pName);
        NewPhone();
        QTemporaryDir sndDir;
        TBaresipPeer peer("1002", 5072, 4442, "manual",  // sends a 440 Hz tone
                          {QStringLiteral("module_app sndfile.so"), QStringLiteral("snd_path %1").arg(sndDir.path())},
                          row.peerSecurity);
        ASSERT_TRUE(peer.Start()) << peer.Log().toStdString();
        ASSERT_TRUE(StartRegistered(row.nTransport, CaFile(), row.nEncryption)) << Events();

        TWireCapture capture;
        ASSERT_TRUE(capture.Start());
        ASSERT_TRUE(row.bIncoming ? AnswerIncoming(peer) : CallOut(peer))
            << Events() << "\n" << peer.EventText().toStdString();
        ASSERT_TRUE(ua->ResetRecording(0));
        ASSERT_TRUE(ua->StartRecording(0, 2, false));
        LetTheCallRun(3000);
        ASSERT_TRUE(ua->StopRecording(0));
        ASSERT_TRUE(ua->Disconnect(0));
        ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED"));
        capture.Stop();

        const TRtpReport sent = capture.Rtp(kPhoneRtpPort, 0);
        const TRtpReport received = capture.Rtp(0, kPhoneRtpPort);
        EXPECT_GT(sent.nPackets, 50);
        EXPECT_GT(received.nPackets, 50);
        std::printf("[ %s ] RTP sent %d packets at %.2f bits per byte, received %d at %.2f\n", row.pName,
                    sent.nPackets, sent.dEntropy, received.nPackets, received.dEntropy);
        if (row.bEncrypted) {
            EXPECT_GT(sent.dEntropy, kCipherEntropy);
            EXPECT_GT(received.dEntropy, kCipherEntropy);
            EXPECT_EQ(SipInClear(capture), "");
            EXPECT_EQ(TlsBesideTheRegistrar(capture), 0);
            EXPECT_TRUE(log.Has("OnCallEncryption|0|1")) << Events();
            EXPECT_LT(log.IndexOf("OnSuccessToConnect"), log.IndexOf("OnCallEncryption|0|1")) << Events();
            EXPECT_TRUE(peer.HasEvent("CALL_MENC")) << peer.EventText().toStdString();
        } else {
            EXPECT_LT(sent.dEntropy, kPlainEntropy);
            EXPECT_LT(received.dEntropy, kPlainEntropy);
            EXPECT_FALSE(log.Has("OnCallEncryption|0|1")) << Events();
        }

        // The phone's microphone is a 1 kHz sine; the peer sends 440 Hz.
        const QString sFile = dataDir.path() + QStringLiteral("/call.wav");
        ASSERT_TRUE(ua->SaveRecordingToWaveFile(0, sFile));
        EXPECT_GT(ToneLevel(ReadWave(sFile), 440), 0.005) << "the peer's voice did not reach the phone";
        const QString sReceived = ReceivedByPeer(sndDir.path());
        ASSERT_FALSE(sReceived.isEmpty()) << QDir(sndDir.path()).entryList().join(' ').toStdString();
        const TWave atPeer = ReadWave(sReceived);
        EXPECT_GT(ToneLevel(atPeer, 1000), 0.005) << "the phone's voice did not reach the peer";
        EXPECT_GT(ToneLevel(atPeer, 1000), 5 * ToneLevel(atPeer, 440));
    }
}

// With SRTP required, a peer that speaks only plain RTP is refused both
// ways: its call gets 488, and a call to it fails.
TEST_F(SipSecureTest, SrtpRequiredRefusesAPlainPeer)
{
    TBaresipPeer peer("1002", 5072, 4442, "auto");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered(kTls, CaFile(), kSrtpRequired)) << Events();

    peer.Command("dial", "sip:1001@127.0.0.1");
    ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED")) << peer.EventText().toStdString();
    EXPECT_TRUE(peer.HasEvent("CALL_CLOSED", "488")) << peer.EventText().toStdString();
    EXPECT_FALSE(log.Has("OnSuccessToConnect")) << Events();

    log.vEvents.clear();
    ASSERT_TRUE(ua->Connect(0, peer.Uri(), -1, -1));
    ASSERT_TRUE(WaitUntil([&] {
        return log.Has("OnRequestFailureResponse|0") || log.Has("OnGeneralFailureResponse|0");
    })) << Events();
    EXPECT_FALSE(log.Has("OnCallEncryption|0|1")) << Events();
    EXPECT_TRUE(WaitUntil([&] { return !ua->IsLineBusy(0); }));
}

// The registrar restarts and forgets every binding, and the phone's
// connection with it: the phone connects and registers again by itself,
// and a call to it arrives over the new connection. (The caller registers
// after the restart: baresip notices a lost registration only at its next
// refresh.)
TEST_F(SipSecureTest, RegisteredAgainAfterTheRegistrarRestarts)
{
    ASSERT_TRUE(StartRegistered(kTls, CaFile(), kSrtp)) << Events();
    log.vEvents.clear();
    ASSERT_EQ(QProcess::execute(QStringLiteral(QEL_SOURCE_DIR "/scripts/sip-env"),
                                {QStringLiteral("restart"), qEnvironmentVariable("QEL_SIP_RUN_DIR")}),
              0);
    ASSERT_TRUE(log.WaitFor("OnSuccessToRegister", 90000)) << Events();
    EXPECT_FALSE(log.Has("OnFailToReRegister")) << Events();

    TBaresipPeer peer("1002", 5072, 4442, "manual", {}, TPeerSecurity::TlsSrtpRequired);
    ASSERT_TRUE(peer.Start()) << peer.Log().toStdString();
    ASSERT_TRUE(AnswerIncoming(peer)) << Events() << "\n" << peer.EventText().toStdString();
    EXPECT_TRUE(log.WaitFor("OnCallEncryption|0|1")) << Events();
    ASSERT_TRUE(ua->Disconnect(0));
    EXPECT_TRUE(peer.WaitEvent("CALL_CLOSED"));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
