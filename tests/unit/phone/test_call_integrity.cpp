// A call is never corrupted by what happens around it: registration events,
// a second caller, a restart of the line, a second hang-up, boxes that let
// the engine run while they are open.
#include "TCallFixture.h"
#include "untTranslate.h"
#include "untViewPorts.h"

#include <functional>

namespace {

class CallIntegrityTest : public CallFixture {
protected:
    // Puts the phone in tState with a call on the line, the way the phone gets there.
    void EnterCallState(TVaxSIPState_OPT tState)
    {
        SetStateRaw(STATE_ONLINE);
        if (tState == STATE_RINGING) {
            Offer(QStringLiteral("c1"), QStringLiteral("5511"));
            return;
        }
        ASSERT_TRUE(controller->Dial(QStringLiteral("5511")));
        if (tState == STATE_DIALING)
            return;
        const int nCode = tState == STATE_DIAL_BUSY ? 486 : tState == STATE_DIAL_NOANSWER ? 480 : 404;
        if (tState == STATE_INCALL)
            Events().OnSuccessToConnect(0, "10.0.0.2", 40000);
        else
            Events().OnRequestFailureResponse(0, nCode, "");
    }
};

TEST_F(CallIntegrityTest, RegistrationEventsDuringACallWaitForItsEnd)
{
    struct TEvent {
        const char *sName;
        std::function<void(ISIPUserAgentEvents &)> raise;
        TVaxSIPState_OPT tAfterCall;
    };
    const TEvent vEvents[] = {
        {"trying", [](auto &e) { e.OnTryingToRegister(); }, STATE_REGISTERING},
        {"refreshing", [](auto &e) { e.OnTryingToReRegister(); }, STATE_ONLINE},
        {"registered", [](auto &e) { e.OnSuccessToRegister(); }, STATE_ONLINE},
        {"failed", [](auto &e) { e.OnFailToRegister(); }, STATE_OFFLINE},
        {"failed ex", [](auto &e) { e.OnFailToRegisterEx(403, "Forbidden"); }, STATE_OFFLINE},
        {"refresh failed", [](auto &e) { e.OnFailToReRegister(); }, STATE_OFFLINE},
        {"refresh failed ex", [](auto &e) { e.OnFailToReRegisterEx(408, "Timeout"); }, STATE_OFFLINE},
    };
    const TVaxSIPState_OPT vCallStates[] = {STATE_DIALING, STATE_RINGING, STATE_INCALL,
                                            STATE_DIAL_BUSY, STATE_DIAL_NOANSWER, STATE_DIAL_ERROR};
    for (const TVaxSIPState_OPT tState : vCallStates) {
        for (const TEvent &event : vEvents) {
            const QString sCase = QStringLiteral("%1 in state %2").arg(QLatin1String(event.sName)).arg(tState);
            EnterCallState(tState);
            ASSERT_EQ(MyVaxSIPInfo.tSIPState, tState) << qPrintable(sCase);
            const QString sStatus = view->slblStatus;
            ua.Clear();

            event.raise(Events());
            EXPECT_EQ(MyVaxSIPInfo.tSIPState, tState) << qPrintable(sCase);
            EXPECT_EQ(view->slblStatus, sStatus) << qPrintable(sCase);
            EXPECT_TRUE(view->Enabled(CTRL_imgDial)) << qPrintable(sCase);
            EXPECT_FALSE(MyWindowComponentInfo.bDialPadBlocked) << qPrintable(sCase);
            EXPECT_EQ(ua.Count("RejectCall"), 0) << qPrintable(sCase);  // a ringing caller keeps ringing

            // The call ends the ordinary way, and the phone takes over the registration.
            if (tState == STATE_RINGING)
                Events().OnIncomingCallRingingStop("c1");
            else
                Events().OnDisconnectCall(0);
            EXPECT_EQ(MyVaxSIPInfo.tSIPState, event.tAfterCall) << qPrintable(sCase);
            EXPECT_EQ(MyWindowComponentInfo.bDialPadBlocked, event.tAfterCall != STATE_ONLINE) << qPrintable(sCase);
            EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("5511")) << qPrintable(sCase);
            MyVaxSIPInfo.tCallHistory = {};
        }
    }
    // A failed registration during a call still arms its retry.
    MyVaxTimerInfo.bRegisterRetryPending = false;
    Connected();
    Events().OnFailToRegister();
    EXPECT_TRUE(MyVaxTimerInfo.bRegisterRetryPending);
}

TEST_F(CallIntegrityTest, RingingEventsActOnTheirOwnCallOnly)
{
    // An outgoing call: a refused second caller does not turn it into an incoming one.
    Connected();
    Offer(QStringLiteral("other"), QStringLiteral("7000"));
    EXPECT_EQ(ua.Arg("RejectCall", "sCallId"), QStringLiteral("other"));
    EXPECT_EQ(MyVaxSIPInfo.tCallDirection, CALL_OUTGOING);
    ASSERT_TRUE(controller->HangUp(false, false, false));
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].tCallDirection, CALL_OUTGOING);

    // A ringing call: the refused caller giving up leaves it ringing.
    Offer(QStringLiteral("mine"), QStringLiteral("5511"));
    Offer(QStringLiteral("other"), QStringLiteral("7000"));
    Events().OnIncomingCallRingingStop(QStringLiteral("other"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_RINGING);
    EXPECT_EQ(MyVaxSIPInfo.MyIncomingCallInfo.sCallId, QStringLiteral("mine"));
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("5511"));  // still the earlier call
    Events().OnIncomingCallRingingStop(QStringLiteral("mine"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[0].bMissedCall);
}

TEST_F(CallIntegrityTest, RestartEndsTheCallTheOrdinaryWay)
{
    // In a call, recording, microphone muted, a sound playing.
    Connected();
    ASSERT_TRUE(controller->SetRec());
    ASSERT_TRUE(controller->SetMicMute());
    ASSERT_TRUE(controller->SetRingMute());
    MyAppInfo.bAudioControlRunning = true;
    ua.Clear();
    ASSERT_TRUE(controller->EnableSIP());
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("5511"));
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[1].sNumber.isEmpty());
    EXPECT_EQ(ua.Count("SaveRecordingToWaveFile"), 1);
    EXPECT_LT(ua.Operations().indexOf("SaveRecordingToWaveFile"), ua.Operations().indexOf("UnInitialize"));
    EXPECT_EQ(view->nimgDial, PIC_imgDilal_Normal);
    EXPECT_TRUE(view->slblName.isEmpty());
    EXPECT_FALSE(MyAppInfo.bAudioControlRunning);
    EXPECT_EQ(ua.Arg("MuteMic", "bMute"), true);
    EXPECT_EQ(ua.Arg("MuteSpk", "bMute"), false);
    EXPECT_EQ(ua.Arg("PlayerSetVolume", "nPercent"), 0);  // the ring stays muted
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_REGISTERING);

    // Ringing: the caller is declined and the ringing layout goes.
    SetStateRaw(STATE_ONLINE);
    Offer(QStringLiteral("ring"), QStringLiteral("5522"));
    ASSERT_TRUE(view->bRingLayout);
    ua.Clear();
    ASSERT_TRUE(controller->EnableSIP());
    EXPECT_EQ(ua.Arg("RejectCall", "sCallId"), QStringLiteral("ring"));
    EXPECT_FALSE(view->bRingLayout);
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[0].bMissedCall);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("5522"));
    EXPECT_DOUBLE_EQ(MyVaxSIPInfo.tCallHistory[0].tCallStartTime, DateTimeToDays(tNow));  // offered, not 0
}

TEST_F(CallIntegrityTest, OneCallOneHistoryEntry)
{
    // A failed disconnect, then the other party hangs up.
    Connected(QStringLiteral("5533"));
    ua.FailNext("Disconnect", VAXERR_BYE);
    ASSERT_TRUE(controller->HangUp(false, false, false));
    Advance(3);
    Events().OnDisconnectCall(0);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("5533"));
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].nDuration, 3);
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[1].sNumber.isEmpty());
}

TEST_F(CallIntegrityTest, EveryGlobalFailureEndsTheDial)
{
    for (const int nCode : {600, 603, 604, 606}) {
        Connected();
        SetStateRaw(STATE_DIALING);
        Events().OnGeneralFailureResponse(0, nCode, QString());
        EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE) << nCode;
        EXPECT_EQ(view->nimgDial, PIC_imgDilal_Normal) << nCode;
        EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].nDuration, 0) << nCode;
    }
}

TEST_F(CallIntegrityTest, RefusedTransferAnswersFalse)
{
    Connected();
    ASSERT_TRUE(controller->StartGetDigitsToTransfer());
    ua.FailNext("TransferCallEx", VAXERR_NO_VOICE_SESSION);
    EXPECT_FALSE(controller->Transfer(QStringLiteral("2002")));
    EXPECT_EQ(fx.presenter.Texts().last(), Msg(MSG_4025));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);  // the caller is not dropped
}

TEST_F(CallIntegrityTest, HoldEndsWithItsCall)
{
    Connected();
    ASSERT_TRUE(controller->SetHold());
    Events().OnDisconnectCall(0);
    EXPECT_FALSE(MyVaxSIPInfo.bInHold);
    Connected();
    ua.Clear();
    ASSERT_TRUE(controller->SetHold());
    EXPECT_EQ(ua.Count("HoldLine"), 1);
}

TEST_F(CallIntegrityTest, BoxesWaitUntilTheHandlerHasReturned)
{
    // A key's hang-up fails; the other party hangs up while the error box is open.
    Connected();
    ua.FailNext("Disconnect", VAXERR_BYE);
    fx.presenter.fnWhileOpen = [this] { Events().OnDisconnectCall(0); };
    ASSERT_TRUE(controller->HangUp(false, false, false));
    ASSERT_EQ(fx.presenter.Texts(), QStringList{Msg(MSG_4019)});
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[1].sNumber.isEmpty());

    // A remote hang-up whose recording cannot be saved; a new call arrives while that box is open.
    Connected();
    ASSERT_TRUE(controller->SetRec());
    ua.FailNext("SaveRecordingToWaveFile", VAXERR_WAVE_OPEN);
    fx.presenter.fnWhileOpen = [this] { Offer(QStringLiteral("new"), QStringLiteral("7777")); };
    Events().OnDisconnectCall(0);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_RINGING);
    EXPECT_EQ(MyVaxSIPInfo.MyIncomingCallInfo.sCallId, QStringLiteral("new"));
    ua.Clear();
    ASSERT_TRUE(controller->Answer());
    EXPECT_EQ(ua.Arg("AcceptCall", "sCallId"), QStringLiteral("new"));
}

}  // namespace
