// The main window's timers and its feature keys, driven tick by tick with
// the test's clock, on the fake component.
#include "TCallFixture.h"
#include "untFeatureKeys.h"
#include "untMainTimers.h"
#include "untTranslate.h"

#include <functional>

namespace {

class TRecordingTimersView final : public IMainTimersView {
public:
    void SettmrMainEnabled(bool b) override { vMainEnabled.push_back(b); }
    void SettmrVoicemailBlinkEnabled(bool b) override { bBlinkEnabled = b; }
    void SetlblDateTime(const QString &s) override
    {
        slblDateTime = s;
        ++nClockWrites;
    }
    void SetlblDuration(const QString &s) override { slblDuration = s; }
    void SetimgVoiceMessage(int n, const QString &sHint) override
    {
        nVoiceMessagePicture = n;
        sVoiceMessageHint = sHint;
    }
    bool HistoryPanelExists() const override { return nPanelsCreated > 0; }
    void CreateHistoryPanel() override { ++nPanelsCreated; }
    void RestoreDefaultCursor() override { ++nCursorResets; }

    std::vector<bool> vMainEnabled;
    bool bBlinkEnabled = true;
    QString slblDateTime, slblDuration, sVoiceMessageHint;
    int nClockWrites = 0, nVoiceMessagePicture = -1, nPanelsCreated = 0, nCursorResets = 0;
};

class TimersTest : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        timers = std::make_unique<TMainTimers>(*controller, timersView, [this](int nMs) { vWaits.push_back(nMs); });
        timers->ResetCounters();
    }
    // The five-second ticks (1-based) at which fnEvent was seen, over nTicks ticks.
    std::vector<int> MainTicksWhere(int nTicks, const std::function<bool()> &fnEvent)
    {
        std::vector<int> vTicks;
        for (int nTick = 1; nTick <= nTicks; ++nTick) {
            Advance(5);
            timers->tmrMainTimer();
            if (fnEvent())
                vTicks.push_back(nTick);
        }
        return vTicks;
    }
    // A refresh in place: a registration without an un-registration first.
    bool Refreshed()
    {
        const bool bSeen = ua.Count("UnRegisterToProxy") == 0 && ua.Count("RegisterToProxy") == 1;
        ua.Clear();
        return bSeen;
    }
    bool ReRegistered()
    {
        const bool bSeen = ua.Count("UnRegisterToProxy") > 0 && ua.Count("RegisterToProxy") > 0;
        ua.Clear();
        return bSeen;
    }

    TRecordingTimersView timersView;
    std::vector<int> vWaits;
    std::unique_ptr<TMainTimers> timers;
};

TEST_F(TimersTest, FiveSecondTickThresholds)
{
    SetStateRaw(STATE_ONLINE);
    TVaxTimerInfo &timer = MyVaxTimerInfo;
    timer.bKeepAliveActive = true;

    // Keep-alive of 10 s refreshes every 15 s; of 0 s on every tick. The
    // binding is never dropped and nothing waits in the tick.
    timer.nKeepAliveSeconds = 10;
    EXPECT_EQ(MainTicksWhere(9, [this] { return Refreshed(); }), (std::vector<int>{3, 6, 9}));
    EXPECT_TRUE(vWaits.empty());
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    timer.nKeepAliveSeconds = 0;
    EXPECT_EQ(MainTicksWhere(3, [this] { return Refreshed(); }), (std::vector<int>{1, 2, 3}));

    // During a call the count goes on without acting.
    timer.nKeepAliveSeconds = 10;
    timers->ResetCounters();
    SetStateRaw(STATE_INCALL);
    EXPECT_TRUE(MainTicksWhere(6, [this] { return ua.Count("RegisterToProxy") > 0; }).empty());
    timer.bKeepAliveActive = false;

    // A failed registration with a keep-alive of 3 s retries after 10 s, on the third tick.
    MyConfigInfo.nKeepAliveTime = 3;
    SetStateRaw(STATE_ONLINE);
    Events().OnFailToRegister();
    ASSERT_EQ(MyVaxSIPInfo.tSIPState, STATE_OFFLINE);
    ua.Clear();
    EXPECT_EQ(MainTicksWhere(6, [this] { return ReRegistered(); }), (std::vector<int>{3}));
    EXPECT_FALSE(timer.bRegisterRetryPending);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_REGISTERING);

    // The timer is stopped during its own tick and started again after it.
    ASSERT_GE(timersView.vMainEnabled.size(), 2u);
    EXPECT_FALSE(timersView.vMainEnabled[timersView.vMainEnabled.size() - 2]);
    EXPECT_TRUE(timersView.vMainEnabled.back());

    // While closing the tick does nothing.
    MyAppInfo.bIsRunning = false;
    timersView.vMainEnabled.clear();
    timers->tmrMainTimer();
    EXPECT_TRUE(timersView.vMainEnabled.empty());
}

TEST_F(TimersTest, AudioCheckEvery65SecondsWhileADeviceIsMissing)
{
    SetStateRaw(STATE_ONLINE);
    MyConfigInfo.sAudioDeviceRing = QStringLiteral("Unplugged headset");
    auto trayErrors = [this] {
        return std::count_if(view->vBalloons.begin(), view->vBalloons.end(),
                             [](const auto &b) { return b.sText == QStringLiteral("\r\n") + Msg(MSG_3003); });
    };
    std::vector<int> vTicks;
    long nSeen = 0;
    for (int nTick = 1; nTick <= 26; ++nTick) {
        timers->tmrMainTimer();
        if (trayErrors() > nSeen) {
            nSeen = trayErrors();
            vTicks.push_back(nTick);
        }
    }
    EXPECT_EQ(vTicks, (std::vector<int>{13, 26}));  // 65 s and 130 s
    EXPECT_EQ(view->vBalloons.back().nTimeoutMs, 6000);
}

// A call placed or answered while a configured device is gone runs on the
// default device and says so at once, without waiting for the device check.
// A device that the settings do not name (no AUDIO section: the default
// device's text, in any language, or nothing) is the system's default, and
// nothing is said about it.
TEST_F(TimersTest, CallWithAMissingDeviceWarnsAtOnce)
{
    struct TCase {
        const char *sName;
        QString sSpeakerName;  // the setting DeviceOut
        bool bSpeakerPresent;
        std::function<bool()> start;
        const char *sOperation;
        int nOutput;  // device handed to the component
        bool bWarned;
    };
    auto dial = [this] { return controller->Dial(QStringLiteral("5511")); };
    auto answer = [this] { Offer(); return controller->Answer(); };
    const QString sSpeaker = QStringLiteral("Speaker");
    const std::vector<TCase> vCases = {
        {"dial, devices present", sSpeaker, true, dial, "Connect", 0, false},
        {"dial, speaker gone", sSpeaker, false, dial, "Connect", -1, true},
        {"answer, speaker gone", sSpeaker, false, answer, "AcceptCall", -1, true},
        {"dial, no speaker named", QStringLiteral("Dispositivo Padrão"), true, dial, "Connect", -1, false},
        {"answer, no speaker named (English)", QStringLiteral("Default Device"), true, answer, "AcceptCall", -1, false},
        {"dial, empty speaker name", QString(), false, dial, "Connect", -1, false},
        {"dial, name of another case", QStringLiteral("speaker"), true, dial, "Connect", -1, true},
    };
    for (const TCase &c : vCases) {
        SetStateRaw(STATE_ONLINE);
        view->vBalloons.clear();
        ua.Clear();
        MyConfigInfo.sAudioDeviceOut = c.sSpeakerName;
        ua.SetDevices({QStringLiteral("Microphone")},
                      c.bSpeakerPresent ? QStringList{QStringLiteral("Speaker"), QStringLiteral("Ringer")}
                                        : QStringList{QStringLiteral("Ringer")});
        ASSERT_TRUE(c.start()) << c.sName;
        EXPECT_EQ(ua.Arg(QLatin1String(c.sOperation), "nOutputDeviceId"), c.nOutput) << c.sName;
        const bool bWarned = std::any_of(view->vBalloons.begin(), view->vBalloons.end(), [](const auto &b) {
            return b.sText == QStringLiteral("\r\n") + Msg(MSG_3003);
        });
        EXPECT_EQ(bWarned, c.bWarned) << c.sName;
        controller->HangUp(false, false, false);
    }
}

TEST_F(TimersTest, ClockAndCallTimer)
{
    tNow = QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7));
    timers->tmrOneSecTimer();
    EXPECT_EQ(timersView.slblDateTime, QStringLiteral("09h05"));
    timers->tmrOneSecTimer();
    EXPECT_EQ(timersView.nClockWrites, 1);  // an unchanged clock is not written again

    Connected();
    Advance(3600 + 2 * 60 + 3);
    timers->tmrOneSecTimer();
    EXPECT_EQ(timersView.slblDuration, QStringLiteral("02:03"));
    EXPECT_EQ(CallTimerText(59), QStringLiteral("00:59"));
    EXPECT_EQ(ClockText(23, 0), QStringLiteral("23h00"));
}

TEST_F(TimersTest, OneSecondRepetitionsAndTimeouts)
{
    struct TCase {
        const char *sName;
        TVaxSIPState_OPT tState;
        std::function<void(CallFixture &)> prepare;
        std::function<bool(TFakeSIPUserAgent &)> event;
        std::vector<int> vExpectedTicks;
    };
    auto playerStarts = [](const char *pFile) {
        return [pFile](TFakeSIPUserAgent &ua) {
            const bool bSeen = ua.Arg("PlayerStart", "sWaveFile").Text().endsWith(QLatin1String(pFile));
            ua.Clear();
            ua.bPlaying = false;
            MyAppInfo.bAudioControlRunning = false;  // each sound has ended by the next tick
            return bSeen;
        };
    };
    const TCase vCases[] = {
        {"ring repeats every 6 s", STATE_RINGING, [](CallFixture &) {}, playerStarts("RingIn.wav"), {6, 12}},
        {"ring-back after a 180", STATE_DIALING,
         [](CallFixture &f) { f.GetEvents().OnProvisionalResponse(0, 180, "Ringing"); }, playerStarts("RingOut.wav"),
         {1, 7}},
        {"no ring-back after a 183", STATE_DIALING,
         [](CallFixture &f) {
             f.GetEvents().OnProvisionalResponse(0, 180, "Ringing");
             f.GetEvents().OnProvisionalResponse(0, 183, "Session Progress");
         },
         playerStarts("RingOut.wav"), {}},
        {"no answer ends on the sixth tick", STATE_DIAL_NOANSWER, [](CallFixture &) {},
         [](TFakeSIPUserAgent &) { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; }, {6, 7, 8, 9, 10, 11, 12}},
    };
    for (const TCase &c : vCases) {
        SetStateRaw(STATE_ONLINE);
        MyVaxSIPInfo.MyIncomingCallInfo = {};
        MyVaxSIPInfo.MyOutgoingCallInfo = {};
        MyVaxSIPInfo.nErrorCount = 0;
        SetStateRaw(c.tState);
        c.prepare(*this);
        ua.Clear();
        std::vector<int> vTicks;
        for (int nTick = 1; nTick <= 12; ++nTick) {
            timers->tmrOneSecTimer();
            if (c.event(ua))
                vTicks.push_back(nTick);
        }
        EXPECT_EQ(vTicks, c.vExpectedTicks) << c.sName;
    }
}

TEST_F(TimersTest, HistoryPanelShutdownCountAndVoicemailBlink)
{
    timers->tmrOneSecTimer();
    EXPECT_EQ(timersView.nPanelsCreated, 0);  // not before the line has started
    SetStateRaw(STATE_OFFLINE);
    timers->tmrOneSecTimer();
    timers->tmrOneSecTimer();
    EXPECT_EQ(timersView.nPanelsCreated, 1);

    MyAppInfo.bIsRunning = false;
    MyAppInfo.nTimesToClose = 0;
    timers->tmrOneSecTimer();
    timers->tmrOneSecTimer();
    EXPECT_EQ(MyAppInfo.nTimesToClose, 2);

    MyVaxTimerInfo.bVoiceMailWaiting = true;
    timers->tmrVoicemailBlinkTimer();
    EXPECT_EQ(timersView.nVoiceMessagePicture, PIC_imgVoiceMessage_Pressed);
    EXPECT_EQ(timersView.sVoiceMessageHint, Msg(TXT_VOICEMAIL_WAITING));
    timers->tmrVoicemailBlinkTimer();
    EXPECT_EQ(timersView.nVoiceMessagePicture, PIC_imgVoiceMessage_Normal);
    timers->tmrVoicemailBlinkTimer();
    MyVaxTimerInfo.bVoiceMailWaiting = false;  // the voice-mail key was pressed
    timers->tmrVoicemailBlinkTimer();
    EXPECT_EQ(timersView.nVoiceMessagePicture, PIC_imgVoiceMessage_Normal);
    EXPECT_EQ(timersView.sVoiceMessageHint, Msg(TXT_HINT_VOICEMAIL));
    EXPECT_FALSE(timersView.bBlinkEnabled);
}

// ---- Feature keys ------------------------------------------------------------------

using FeatureKeysTest = CallFixture;

TEST_F(FeatureKeysTest, HoverTable)
{
    struct TCase {
        TFeatureKey tKey;
        TVaxSIPState_OPT tState;
        bool bBlocked;
        std::function<void()> prepare;
        std::optional<int> nEnter, nLeave;
    };
    auto none = [] {};
    const TCase vCases[] = {
        {FK_imgAutoAnswer, STATE_ONLINE, false, none, 1, 0},
        {FK_imgAutoAnswer, STATE_ONLINE, false, [] { MyVaxSIPInfo.bInAutoAnswer = true; }, {}, {}},
        {FK_imgAutoAnswer, STATE_ONLINE, false, [] { MyConfigFeaturesInfo.MyConfigCustomButtonsInfo.bAutoAnswerOn = true; }, {}, {}},
        {FK_imgAutoAnswer, STATE_OFFLINE, true, none, {}, {}},
        {FK_imgDoNotDisturb, STATE_ONLINE, false, none, 3, 2},
        {FK_imgDoNotDisturb, STATE_ONLINE, false, [] { MyVaxSIPInfo.bInDND = true; }, {}, {}},
        {FK_imgHold, STATE_INCALL, false, none, 5, 4},
        {FK_imgHold, STATE_ONLINE, false, none, {}, {}},
        {FK_imgHold, STATE_INCALL, false, [] { MyVaxSIPInfo.tTransferState = TRANSFER_WAITINGDIGITS; }, {}, {}},
        {FK_imgRecording, STATE_ONLINE, false, none, 7, 6},
        {FK_imgRecording, STATE_ONLINE, false, [] { MyVaxSIPInfo.bInRec = true; }, {}, {}},
        {FK_imgCallTransfer, STATE_INCALL, false, none, 9, 8},
        {FK_imgCallTransfer, STATE_ONLINE, false, none, 8, {}},
        {FK_imgCallTransfer, STATE_INCALL, false, [] { MyVaxSIPInfo.tTransferState = TRANSFER_WAITINGDIGITS; }, {}, {}},
        {FK_imgCallPickup, STATE_ONLINE, false, none, 17, 16},
        {FK_imgCallPickup, STATE_INCALL, false, none, {}, 16},
        {FK_imgConference, STATE_ONLINE, false, none, 13, 12},
        {FK_imgVoiceMessage, STATE_ONLINE, false, none, 15, 14},
        {FK_imgVoiceMessage, STATE_REGISTERING, true, none, {}, {}},
        {FK_imgMicrophone, STATE_ONLINE, false, none, {}, {}},
    };
    int nRow = 0;
    for (const TCase &c : vCases) {
        MyVaxSIPInfo = TVaxSIPInfo{};
        MyConfigFeaturesInfo = TConfigFeaturesInfo{};
        SetStateRaw(c.tState);
        MyWindowComponentInfo.bDialPadBlocked = c.bBlocked;
        c.prepare();
        EXPECT_EQ(FeatureKeyHoverPicture(c.tKey, true), c.nEnter) << "row " << nRow;
        EXPECT_EQ(FeatureKeyHoverPicture(c.tKey, false), c.nLeave) << "row " << nRow;
        ++nRow;
    }
}

TEST_F(FeatureKeysTest, ClickTable)
{
    struct TCase {
        TFeatureKey tKey;
        TVaxSIPState_OPT tState;
        const char *sOperation;  // component operation the click reaches, or nullptr
        const char *sDialled;    // number dialled, or nullptr
        std::optional<int> nPicture;
    };
    const TCase vCases[] = {
        {FK_imgDoNotDisturb, STATE_ONLINE, "EnableDonotDisturb", nullptr, 3},
        {FK_imgHold, STATE_INCALL, "HoldLine", nullptr, 5},
        {FK_imgHold, STATE_ONLINE, nullptr, nullptr, {}},
        {FK_imgCallPickup, STATE_ONLINE, "Connect", "*960", {}},
        {FK_imgConference, STATE_ONLINE, "Connect", "*250", {}},
        {FK_imgVoiceMessage, STATE_ONLINE, "Connect", "*240", {}},
        {FK_imgVoiceMessage, STATE_INCALL, nullptr, nullptr, {}},
        {FK_imgCallPickup, STATE_DIALING, nullptr, nullptr, {}},
    };
    for (const TCase &c : vCases) {
        MyVaxSIPInfo = TVaxSIPInfo{};
        SetStateRaw(c.tState);
        MyVaxTimerInfo.bVoiceMailWaiting = true;
        ua.Clear();
        bool bForce = false;
        const TFeatureKeyClick result = FeatureKeyClick(*controller, c.tKey, bForce);
        const QString sCase = QStringLiteral("key %1 state %2").arg(c.tKey).arg(c.tState);
        EXPECT_EQ(result.nPicture, c.nPicture) << qPrintable(sCase);
        if (c.sOperation)
            EXPECT_EQ(ua.Count(c.sOperation), 1) << qPrintable(sCase);
        else
            EXPECT_TRUE(ua.Count("HoldLine") + ua.Count("Connect") == 0) << qPrintable(sCase);
        if (c.sDialled) {
            EXPECT_EQ(ua.Arg("Connect", "sToURI"), QStringLiteral("sip:%1@pbx.local").arg(c.sDialled))
                << qPrintable(sCase);
        }
        EXPECT_EQ(MyVaxTimerInfo.bVoiceMailWaiting, !(c.tKey == FK_imgVoiceMessage && c.sOperation)) << qPrintable(sCase);
    }

    // Auto answer: the one-shot force flag switches it off once, then clicks toggle.
    MyVaxSIPInfo = TVaxSIPInfo{};
    MyVaxSIPInfo.bInAutoAnswer = true;
    bool bForce = true;
    EXPECT_EQ(FeatureKeyClick(*controller, FK_imgAutoAnswer, bForce).nPicture, PIC_imgAutoAnswer_Normal);
    EXPECT_FALSE(bForce);
    EXPECT_EQ(FeatureKeyClick(*controller, FK_imgAutoAnswer, bForce).nPicture, PIC_imgAutoAnswer_Pressed);

    // Recording that cannot start during a call: the message, and the key stays normal.
    Connected();
    ua.FailNext("StartRecording", VAXERR_RECORDING_START);
    fx.presenter.vBoxes.clear();
    EXPECT_EQ(FeatureKeyClick(*controller, FK_imgRecording, bForce).nPicture, PIC_imgRecording_Normal);
    EXPECT_TRUE(fx.presenter.Texts().contains(Msg(MSG_1004)));
}

TEST_F(FeatureKeysTest, TransferKeyPictures)
{
    Connected();
    bool bForce = false;
    FeatureKeyClick(*controller, FK_imgCallTransfer, bForce);
    EXPECT_EQ(view->nimgCallTransfer, PIC_imgCallTransfer_Abort);
    EXPECT_EQ(ua.Count("HoldLine"), 1);
    MyWindowComponentInfo.sDigits = QStringLiteral("2");
    controller->ChangeTransferBetweenSendAbort();
    EXPECT_EQ(view->nimgCallTransfer, PIC_imgCallTransfer_Send);
    MyWindowComponentInfo.sDigits.clear();
    FeatureKeyClick(*controller, FK_imgCallTransfer, bForce);  // no digits: the call resumes
    EXPECT_EQ(view->nimgCallTransfer, PIC_imgCallTransfer_Normal);
    EXPECT_EQ(ua.Count("UnHoldLine"), 1);

    // A refused transfer resumes the call too.
    FeatureKeyClick(*controller, FK_imgCallTransfer, bForce);
    MyWindowComponentInfo.sDigits = QStringLiteral("2002");
    ua.FailNext("TransferCallEx", VAXERR_NO_VOICE_SESSION);
    FeatureKeyClick(*controller, FK_imgCallTransfer, bForce);
    EXPECT_EQ(ua.Count("UnHoldLine"), 2);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
}

}  // namespace
