// The phone's own adapter and controller on the real component: register,
// dial a real peer, talk, and be hung up on. Run inside scripts/sip-netns.
#include "TLinphoneUserAgent.h"
#include "TPhoneFixture.h"
#include "TRecordingPrincipalView.h"
#include "TSipPhoneKit.h"
#include "TSipTestKit.h"
#include "TWireCapture.h"
#include "untValidate.h"
#include "untVax.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Drives the phone's controller and its SIP adapter against a real registrar and scripted baresip
// peers, and judges the result from several sides: the global phone state, the recorded view, and
// what the peer or the wire saw. All tests but the first share a fixture that joins component,
// adapter and controller; they enable SIP, wait for the registration, make or take a call, and
// leave with SIP disabled. State sits in globals such as MyVaxSIPInfo and MyConfigInfo. Because
// SIP events arrive later than the call that causes them, changes are awaited with WaitUntil.
TEST(SipPhoneTest, RegistersDialsTalksAndIsHungUpOn)
{
    // The "auto" peer picks up by itself, as nothing below tells it to answer, so it has to be
    // running before the phone dials 1003.
    TBaresipPeer peer("1003", 5082, 4443, "auto");
    ASSERT_TRUE(peer.Start());

    TPhoneFixture fx;
    SetTestAccount(5070, 600);

    TLinphoneUserAgent component(fx.dir.path() + QStringLiteral("/engine"));
    TValidate controller(fx.Services());
    // The adapter is built from the component and the controller, so both come first. The
    // controller then gets the view and the adapter by pointer, which closes the circle before
    // EnableSIP needs it.
    TVax vax(component, controller);
    TRecordingPrincipalView view(&controller);
    controller.AttachView(&view);
    controller.AttachAdapter(&vax);

    // A true result does not yet mean registered, hence the separate wait for STATE_ONLINE.
    ASSERT_TRUE(controller.EnableSIP());
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; }))
        << view.slblStatus.toStdString() << " " << int(MyVaxSIPInfo.tSIPState) << " "
        << fx.presenter.Texts().join('|').toStdString();
    EXPECT_EQ(view.slblStatus, QStringLiteral("1001 - Disponível"));
    EXPECT_FALSE(MyWindowComponentInfo.bDialPadBlocked);

    ASSERT_TRUE(controller.Dial(QStringLiteral("1003")));
    // Checked without a wait, so Dial itself must have set the state by the time it returns.
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_DIALING);
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_INCALL; })) << view.slblStatus.toStdString();
    EXPECT_EQ(view.slblStatus, QStringLiteral("1001 - Em uso"));
    ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED"));
    // More than a second of talk, so that the duration check below (at least 1) can hold.
    LetTheCallRun(1200);

    peer.Command("hangup");
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; }))
        << view.slblStatus.toStdString() << "\n" << peer.EventText().toStdString();
    // The newest call sits at index 0. CALL_NONE at index 1 then shows that this one call left
    // exactly one entry.
    const TCallHistoryInfo &entry = MyVaxSIPInfo.tCallHistory[0];
    EXPECT_EQ(entry.tCallDirection, CALL_OUTGOING);
    EXPECT_EQ(entry.sNumber, QStringLiteral("1003"));
    EXPECT_FALSE(entry.bMissedCall);
    EXPECT_GE(entry.nDuration, 1);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[1].tCallDirection, CALL_NONE);
    EXPECT_EQ(MyWindowComponentInfo.vLastCalls[0], QStringLiteral("1003"));
    EXPECT_TRUE(fx.presenter.vBoxes.empty()) << fx.presenter.Texts().join('|').toStdString();

    EXPECT_TRUE(controller.DisableSIP());
}

// The phone on the real component, registered, with its sounds.
class SipPhoneCallTest : public ::testing::Test {
protected:
    // Leaves SIP off on purpose: each test changes settings or starts its peer first and calls
    // EnableSIP itself.
    void SetUp() override
    {
        SetTestAccount(5070, 600);
        controller.AttachView(&view);
        controller.AttachAdapter(&vax);
    }
    // Runs even when an ASSERT ended the test early, so the line goes down while view and adapter
    // still exist. The codec tests disable SIP at the end of each round, so this can be the second
    // call in a row.
    void TearDown() override { controller.DisableSIP(); }

    // False means the wait timed out. It also serves to wait for the line to become free again
    // after a call or a restart.
    bool Registered()
    {
        return WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; });
    }
    // The peer calls the phone, which rings.
    bool Ringing(TBaresipPeer &peer)
    {
        peer.Command("dial", QStringLiteral("sip:1001@127.0.0.1"));
        // Judged by the phone's own state, not by an event at the peer.
        return WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_RINGING; });
    }
    QString Status() const { return view.slblStatus + " / " + fx.presenter.Texts().join('|'); }

    // The order of these members matters. Each is built from ones above it, and destruction runs
    // backwards, so the fixture with the directory that holds the engine's files goes last, after
    // the component that uses them.
    TPhoneFixture fx;
    TLinphoneUserAgent component{fx.dir.path() + QStringLiteral("/engine")};
    TValidate controller{fx.Services()};
    TVax vax{component, controller};
    TRecordingPrincipalView view{&controller};
};

// A feature code with "#" leaves the phone with the "#" escaped in the
// request URI, and the registrar takes it (here: nobody is registered
// under it, so it answers 404).
TEST_F(SipPhoneCallTest, FeatureCodeWithHashReachesTheRegistrar)
{
    ASSERT_TRUE(controller.EnableSIP());
    ASSERT_TRUE(Registered()) << Status().toStdString();
    QFile log(qEnvironmentVariable("QEL_SIP_RUN_DIR") + QStringLiteral("/kamailio.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Start at the end of the log, before dialling, so that an INVITE logged earlier cannot
    // satisfy the search.
    log.seek(log.size());
    ASSERT_TRUE(controller.Dial(QStringLiteral("*#21#")));
    QByteArray baLogged;
    // Each read returns just what was added since the last one, and a log line may come in two
    // pieces, so the text is collected. "*#21#" must show as "*%2321%23": each "#" becomes %23
    // while "*" stays as it is.
    EXPECT_TRUE(WaitUntil([&] { return (baLogged += log.readAll()).contains("INVITE ruri=sip:*%2321%23@"); }, 5000))
        << baLogged.toStdString() << " / " << Status().toStdString();
    EXPECT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_DIAL_ERROR; })) << Status().toStdString();
    EXPECT_TRUE(view.slblStatus.endsWith(QStringLiteral("(404)"))) << Status().toStdString();
}

// The payload number the SDP on the wire gives sRtpMap ("opus/48000"), or -1.
int PayloadNumberOnTheWire(const TWireCapture &capture, const QString &sRtpMap)
{
    // The name is escaped to match literally, and case is ignored because SDP encoding names are
    // case-insensitive. With no anchor at the end, "a=rtpmap:96 opus/48000/2" matches "opus/48000"
    // and gives 96.
    const QRegularExpression rx(QStringLiteral("a=rtpmap:(\\d+) ") + QRegularExpression::escape(sRtpMap),
                                QRegularExpression::CaseInsensitiveOption);
    for (const TWirePacket &packet : capture.Packets()) {
        // Latin-1 turns every byte into one character, so binary RTP packets can be searched along
        // with the SIP text. The first packet that matches decides.
        const QRegularExpressionMatch match = rx.match(QString::fromLatin1(packet.baPayload));
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return -1;
}

// With the codecs of a new phone (OPUS, G722, then the narrowband ones) a
// caller that offers Opus gets Opus, one that offers only G.722 gets G.722:
// the RTP both ways carries that payload type, and the tones arrive both
// ways (the phone's microphone is a 1 kHz sine, the peer sends 440 Hz).
TEST_F(SipPhoneCallTest, WidebandCodecNegotiatedWithTheCallerAndVoiceBothWays)
{
    struct TRow {
        const char *pName;
        const char *pModule;
        const char *pAccountCodecs;
        const char *pRtpMap;
        int nStaticType;  // -1: a dynamic number from the SDP
    };
    // G.722 samples at 16 kHz, but its RTP clock is fixed at 8000 by the standard, which is why
    // the peer's setting says 16000 and the SDP name 8000. Its payload type 9 is static, so it
    // needs no lookup.
    const TRow vRows[] = {
        {"Opus", "opus.so", "opus/48000/2,pcmu", "opus/48000", -1},
        {"G.722 only", "g722.so", "g722/16000/1", "G722/8000", 9},
    };
    MyConfigInfo.MyCodecsInfo = DEFAULT_CODECS;
    MyVaxSIPInfo.nMicVol = MyVaxSIPInfo.nSpkVol = 10;  // unit gain
    for (const TRow &row : vRows) {
        SCOPED_TRACE(row.pName);
        // Declared before the peer, so the directory is deleted only after the peer that writes
        // into it is gone.
        QTemporaryDir sndDir;
        TBaresipPeer peer("1002", 5072, 4442, "manual",
                          {QStringLiteral("module %1").arg(row.pModule), QStringLiteral("module_app sndfile.so"),
                           QStringLiteral("snd_path %1").arg(sndDir.path())},
                          TPeerSecurity::PlainUdp,
                          TPeerPlace{.sAccountParams = QStringLiteral(";audio_codecs=%1").arg(row.pAccountCodecs)});
        ASSERT_TRUE(peer.Start()) << peer.Log().toStdString();
        ASSERT_TRUE(controller.EnableSIP());
        ASSERT_TRUE(Registered()) << Status().toStdString();

        // Started before the peer dials, so that the SDP of the call setup is in the capture; the
        // Opus number is read from it.
        TWireCapture capture;
        ASSERT_TRUE(capture.Start());
        ASSERT_TRUE(Ringing(peer)) << Status().toStdString();
        ASSERT_TRUE(controller.Answer());
        ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED")) << peer.EventText().toStdString();
        ASSERT_TRUE(component.ResetRecording(0));
        ASSERT_TRUE(component.StartRecording(0, 2, false));
        LetTheCallRun(3000);
        ASSERT_TRUE(component.StopRecording(0));
        // Both rounds use this name, so the file must be read before the next round saves its own.
        const QString sFile = fx.dir.path() + QStringLiteral("/call.wav");
        ASSERT_TRUE(component.SaveRecordingToWaveFile(0, sFile));
        ASSERT_TRUE(controller.HangUp(false, false, false));
        ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED"));
        capture.Stop();

        const int nType = row.nStaticType >= 0 ? row.nStaticType
                                               : PayloadNumberOnTheWire(capture, QLatin1String(row.pRtpMap));
        ASSERT_GE(nType, 0) << "no " << row.pRtpMap << " in the SDP on the wire";
        // The phone's RTP port as source selects what it sent, and as destination what it
        // received. 0 takes the place of the port that is not fixed.
        const TRtpReport sent = capture.Rtp(MyConfigInfo.nRTPPort, 0);
        const TRtpReport received = capture.Rtp(0, MyConfigInfo.nRTPPort);
        // At the common 20 ms per packet, 3 s make about 150 packets each way, so 50 leaves ample
        // room.
        EXPECT_GT(sent.nPackets, 50);
        EXPECT_GT(received.nPackets, 50);
        // Comparing whole sets also fails when a second payload type turns up beside the expected
        // one.
        EXPECT_EQ(sent.vPayloadTypes, std::set<int>{nType});
        EXPECT_EQ(received.vPayloadTypes, std::set<int>{nType});

        const TWave atPhone = ReadWave(sFile);
        EXPECT_GT(ToneLevel(atPhone, 440), 0.005) << "the peer's voice did not reach the phone";
        // QDir::Time sorts newest first, so first() is the latest sound the peer decoded.
        const QStringList vReceived = QDir(sndDir.path()).entryList({"*dec*.wav"}, QDir::Files, QDir::Time);
        ASSERT_FALSE(vReceived.isEmpty()) << QDir(sndDir.path()).entryList().join(' ').toStdString();
        const TWave atPeer = ReadWave(sndDir.path() + QLatin1Char('/') + vReceived.first());
        std::printf("[ %s ] tone at the peer %.4f (440 Hz %.4f), at the phone %.4f, rate %d\n", row.pName,
                    ToneLevel(atPeer, 1000), ToneLevel(atPeer, 440), ToneLevel(atPhone, 440), atPeer.nRate);
        EXPECT_GT(ToneLevel(atPeer, 1000), 0.005) << "the phone's voice did not reach the peer";
        // 440 Hz is the peer's own tone. If it were strong here, the peer would be hearing itself
        // and not the phone's microphone.
        EXPECT_GT(ToneLevel(atPeer, 1000), 5 * ToneLevel(atPeer, 440));
        EXPECT_TRUE(fx.presenter.vBoxes.empty()) << fx.presenter.Texts().join('|').toStdString();
        // The next round has to register afresh, with a new peer on the same ports.
        controller.DisableSIP();
    }
}


// The RMS of each whole second of the wave, in 16-bit steps.
std::vector<double> SecondRms(const TWave &wave)
{
    std::vector<double> vRms;
    const std::size_t nSecond = static_cast<std::size_t>(wave.nRate);
    // A rate of 0 would never advance nStart, so it yields an empty result. A last part shorter
    // than a second is dropped: 20000 samples at 8000 Hz give two values.
    for (std::size_t nStart = 0; nSecond > 0 && nStart + nSecond <= wave.vSamples.size(); nStart += nSecond) {
        double dSum = 0;
        for (std::size_t n = nStart; n < nStart + nSecond; ++n)
            dSum += wave.vSamples[n] * wave.vSamples[n];
        // Samples are fractions of full scale, so a constant 0.5 comes out as 16384.
        vRms.push_back(std::sqrt(dSum / static_cast<double>(nSecond)) * 32768.0);
    }
    return vRms;
}

// A steady tone into the microphone, with the echo canceller and noise
// suppression on as the field has them, arrives at the peer as a steady
// level, second after second, for as long as the canceller needs to settle
// and reset (it did, every few seconds, when its microphone came two
// seconds late and all at once: the sent sound then carried bursts of twice
// the tone's level). The first two seconds are the canceller's to adapt.
TEST_F(SipPhoneCallTest, SteadyToneIntoTheMicrophoneArrivesWithoutBursts)
{
    struct TRow {
        const char *pName, *pModule, *pAccountCodecs;
    };
    const TRow vRows[] = {{"PCMU", "", "pcmu"}, {"G.722", "g722.so", "g722/16000/1"}};
    MyConfigInfo.MyCodecsInfo = DEFAULT_CODECS;
    MyConfigInfo.bEnableEchoNoiseCancellation = true;
    MyVaxSIPInfo.nMicVol = MyVaxSIPInfo.nSpkVol = 10;  // unit gain
    for (const TRow &row : vRows) {
        SCOPED_TRACE(row.pName);
        QTemporaryDir sndDir;
        QStringList vConfig{QStringLiteral("module_app sndfile.so"), QStringLiteral("snd_path %1").arg(sndDir.path())};
        // The PCMU row names no module, and an empty name must not become a "module" line in the
        // peer's configuration.
        if (*row.pModule)
            vConfig << QStringLiteral("module %1").arg(row.pModule);
        TBaresipPeer peer("1002", 5072, 4442, "manual", vConfig, TPeerSecurity::PlainUdp,
                          TPeerPlace{.sAccountParams = QStringLiteral(";audio_codecs=%1").arg(row.pAccountCodecs)});
        ASSERT_TRUE(peer.Start()) << peer.Log().toStdString();
        ASSERT_TRUE(controller.EnableSIP());
        ASSERT_TRUE(Registered()) << Status().toStdString();
        ASSERT_TRUE(Ringing(peer)) << Status().toStdString();
        ASSERT_TRUE(controller.Answer());
        ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED")) << peer.EventText().toStdString();
        LetTheCallRun(14000);
        ASSERT_TRUE(controller.HangUp(false, false, false));
        ASSERT_TRUE(peer.WaitEvent("CALL_CLOSED"));

        const QStringList vReceived = QDir(sndDir.path()).entryList({"*dec*.wav"}, QDir::Files, QDir::Time);
        ASSERT_FALSE(vReceived.isEmpty()) << QDir(sndDir.path()).entryList().join(' ').toStdString();
        const TWave atPeer = ReadWave(sndDir.path() + QLatin1Char('/') + vReceived.first());
        std::vector<double> vRms = SecondRms(atPeer);
        // 14 s of call should give about 14 values. At least 12 are required, so 10 or more remain
        // after the first two are removed, and the erase and the median index stay in range.
        ASSERT_GE(vRms.size(), 12u);
        vRms.erase(vRms.begin(), vRms.begin() + 2);
        // A sorted copy, because vRms must keep the order in time for the printed list.
        std::vector<double> vSorted = vRms;
        std::sort(vSorted.begin(), vSorted.end());
        // The median, unlike the mean, is hardly moved by a single burst or gap. With 10 values
        // this takes index 5, the upper of the two middle ones.
        const double dMedian = vSorted[vSorted.size() / 2];
        QStringList vSeconds;
        for (double d : vRms)
            vSeconds << QString::number(d, 'f', 0);
        std::printf("[ %s ] RMS each second at the peer: %s\n", row.pName, qPrintable(vSeconds.join(' ')));
        // Near silence the ratios below would say nothing, so the level itself is checked first.
        ASSERT_GT(dMedian, 100.0) << "the tone did not arrive";
        // With a median of 1000 each second must stay between 670 and 1500. As RMS averages power,
        // sound at twice the level crosses the upper limit once it fills about 0.42 s of a second:
        // the root of 1 + 3 * 0.42 is 1.5.
        EXPECT_LT(vSorted.back(), 1.5 * dMedian) << "a burst: " << vSeconds.join(' ').toStdString();
        // By the same sum, silence crosses the lower limit after about 0.55 s within one second.
        EXPECT_GT(vSorted.front(), 0.67 * dMedian) << "a gap: " << vSeconds.join(' ').toStdString();
        controller.DisableSIP();
    }
}

// Runs Kamailio again after it was stopped, as the SIP environment started it.
bool RestartProxy(bool bStart)
{
    const QString sRun = qEnvironmentVariable("QEL_SIP_RUN_DIR");
    QFile pidFile(sRun + QStringLiteral("/kamailio.pid"));
    // The argument picks one half of a restart: false stops the running proxy, true starts it
    // again. A test calls it twice and can act in the gap between.
    if (!bStart) {
        if (!pidFile.open(QIODevice::ReadOnly))
            return false;
        // Without trimming, a newline at the end of the file would spoil both the argument to kill
        // and the /proc path.
        const QByteArray baPid = pidFile.readAll().trimmed();
        pidFile.close();
        QProcess::execute(QStringLiteral("kill"), {QString::fromLatin1(baPid)});
        // kill only sends the signal, so the end of the process is read from its /proc entry. An
        // empty pid would leave "/proc/", which exists, and the wait would time out with false.
        return WaitUntil([&] { return !QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(baPid)); }, 5000);
    }
    // The old file must go first, or the size check at the end could pass on the pid of the
    // stopped process.
    pidFile.remove();
    const int nCode = QProcess::execute(QStringLiteral("kamailio"),
        {QStringLiteral("-f"), sRun + QStringLiteral("/kamailio.cfg"), QStringLiteral("-P"), pidFile.fileName(),
         QStringLiteral("-w"), sRun, QStringLiteral("-E")});
    // execute returns once the started command exits, and the pid file may fill a little later.
    // size() on the closed file asks the file system and gives 0 while there is none.
    return nCode == 0 && WaitUntil([&] { return pidFile.size() > 0; }, 5000);
}

// A registration refresh goes unanswered in the middle of a call. Neither the call state nor the
// dial button may change, and the peer's hang-up must still end the call once the proxy is back.
TEST_F(SipPhoneCallTest, ProxyRestartDuringACallKeepsTheCallAndItsHangUp)
{
    TBaresipPeer peer("1003", 5082, 4443, "auto");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(controller.EnableSIP());
    ASSERT_TRUE(Registered()) << Status().toStdString();
    ASSERT_TRUE(controller.Dial(QStringLiteral("1003")));
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_INCALL; })) << Status().toStdString();

    // The registrar goes away and comes back while the phone refreshes.
    ASSERT_TRUE(RestartProxy(false));
    // True although no proxy is running: the result does not wait for an answer.
    ASSERT_TRUE(controller.RegisterToProxy());
    // That nothing happens cannot be awaited as a condition, so a fixed time passes before the
    // state is checked.
    AllowTimeForStrayEvents(700);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    EXPECT_TRUE(view.Enabled(CTRL_imgDial));
    ASSERT_TRUE(RestartProxy(true));
    LetTheCallRun(3000);  // the refresh is answered by the new registrar
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL) << Status().toStdString();

    peer.Command("hangup");
    // Waits for the end of the call only, not for STATE_ONLINE, since the registration may still
    // be settling; Registered checks that afterwards.
    ASSERT_TRUE(WaitUntil([] { return !IsCallState(MyVaxSIPInfo.tSIPState); })) << Status().toStdString();
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("1003"));
    EXPECT_EQ(view.nimgDial, PIC_imgDilal_Normal);
    EXPECT_TRUE(Registered()) << Status().toStdString();
}

// Sends a refresh between ring and answer and looks from both ends: the phone stays in
// STATE_RINGING and the peer sees no CALL_CLOSED. Answering afterwards proves that the call was
// still alive.
TEST_F(SipPhoneCallTest, RefreshWhileRingingLeavesTheCallerRinging)
{
    TBaresipPeer peer("1003", 5082, 4443, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(controller.EnableSIP());
    ASSERT_TRUE(Registered()) << Status().toStdString();
    ASSERT_TRUE(Ringing(peer)) << Status().toStdString();

    ASSERT_TRUE(controller.RegisterToProxy());
    AllowTimeForStrayEvents(1500);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_RINGING);
    EXPECT_FALSE(peer.HasEvent("CALL_CLOSED"));
    ASSERT_TRUE(controller.Answer());
    EXPECT_TRUE(peer.WaitEvent("CALL_ESTABLISHED")) << peer.EventText().toStdString();
    ASSERT_TRUE(controller.HangUp(false, false, false));
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].tCallDirection, CALL_INCOMING);
    // An empty second slot shows that the refresh did not split the call into two history entries.
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[1].sNumber.isEmpty());
}

// Restarts the line under a ringing call. The old call must end as missed with its ring layout
// gone, and the player must be free to sound again for the next caller.
TEST_F(SipPhoneCallTest, RestartWhileTheRingPlaysLetsTheNextRingPlay)
{
    TBaresipPeer peer("1003", 5082, 4443, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(controller.EnableSIP());
    ASSERT_TRUE(Registered()) << Status().toStdString();
    ASSERT_TRUE(Ringing(peer)) << Status().toStdString();
    ASSERT_TRUE(component.PlayerIsPlaying());

    ASSERT_TRUE(controller.EnableSIP());  // a configuration save restarts the line
    EXPECT_TRUE(peer.WaitEvent("CALL_CLOSED")) << peer.EventText().toStdString();  // the caller hears it end
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[0].bMissedCall);
    EXPECT_FALSE(view.bRingLayout);
    // Online again before the second dial, so the STATE_RINGING awaited next can only belong to
    // the new call.
    ASSERT_TRUE(Registered()) << Status().toStdString();

    peer.vEvents.clear();
    ASSERT_TRUE(Ringing(peer)) << Status().toStdString();
    EXPECT_TRUE(component.PlayerIsPlaying());
    EXPECT_TRUE(MyAppInfo.bAudioControlRunning);
    ASSERT_TRUE(controller.HangUp(false, false, true));
}

}  // namespace

// Own main, because the Qt application object must exist before the tests use sockets, processes
// and events. InitGoogleTest removes its own flags from the arguments.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
