// The call keys of keyboards and headsets on the real controller and the
// fake component: taken only while a call rings or is up, each running the
// rule of the window's key it stands for, one action per press.
#include "TCallFixture.h"
#include "TFakeGlobalKeys.h"
#include "untCallKeys.h"

namespace {

// Keeps the last click passed to the view. A result that leaves out the picture or the slider
// state stores -1 or true, so a value from an earlier click never shines through.
class TRecordingCallKeysView final : public ICallKeysView {
public:
    void ShowFeatureKeyClick(TFeatureKey tKey, const TFeatureKeyClick &result) override
    {
        tLastKey = tKey;
        nPicture = result.nPicture.value_or(-1);
        bSliderEnabled = result.bSliderEnabled.value_or(true);
    }
    TFeatureKey tLastKey = FK_COUNT;
    int nPicture = -1;
    bool bSliderEnabled = true;
};

class CallKeysTest : public CallFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first because TCallKeys is built on its controller. The follower
        // then passes the controller's state to FollowState, which is how the keys come to be
        // taken and given back in these tests.
        CallFixture::SetUp();
        callKeys = std::make_unique<TCallKeys>(*controller, keys, keysView);
        controller->AttachStateFollower([this](TVaxSIPState_OPT tState) { callKeys->FollowState(tState); });
    }
    // The follower holds this fixture's pointer and uses callKeys, which is destroyed before the
    // members of the base class. Detaching it here keeps a late state change from running into a
    // deleted object.
    void TearDown() override { controller->AttachStateFollower({}); }
    void Click(TCallKey tKey)
    {
        keys.Press(tKey);
        keys.Release(tKey);
    }
    void Ringing()
    {
        // An offer rings only from the online state, so that state is set first. The ASSERT leaves
        // this helper alone; the calling test would go on after a failure.
        SetStateRaw(STATE_ONLINE);
        Offer();
        ASSERT_EQ(MyVaxSIPInfo.tSIPState, STATE_RINGING);
    }

    TFakeGlobalKeys keys;
    TRecordingCallKeysView keysView;
    // Declared last and so destroyed first, while the fake keys and the view given to its
    // constructor still exist.
    std::unique_ptr<TCallKeys> callKeys;
};

TEST(CallKeyRules, WhatEachKeyDoesInEachState)
{
    struct TCase {
        TVaxSIPState_OPT tState;
        TCallKey tKey;
        TCallKeyAction tAction;
    };
    const TCase vCases[] = {
        {STATE_RINGING, CALLKEY_PLAY, CALLKEY_ACTION_DIAL_KEY},
        {STATE_RINGING, CALLKEY_PAUSE, CALLKEY_ACTION_DIAL_KEY},
        {STATE_RINGING, CALLKEY_PHONE, CALLKEY_ACTION_DIAL_KEY},
        {STATE_RINGING, CALLKEY_STOP, CALLKEY_ACTION_REJECT_KEY},
        {STATE_RINGING, CALLKEY_MIC_MUTE, CALLKEY_ACTION_MIC_KEY},
        {STATE_INCALL, CALLKEY_PLAY, CALLKEY_ACTION_DIAL_KEY},
        {STATE_INCALL, CALLKEY_STOP, CALLKEY_ACTION_NONE},
        {STATE_INCALL, CALLKEY_MIC_MUTE, CALLKEY_ACTION_MIC_KEY},
        {STATE_DIALING, CALLKEY_PAUSE, CALLKEY_ACTION_DIAL_KEY},
        {STATE_DIALING, CALLKEY_STOP, CALLKEY_ACTION_NONE},
        // No call: the keys belong to the other programs.
        {STATE_ONLINE, CALLKEY_PLAY, CALLKEY_ACTION_NONE},
        {STATE_ONLINE, CALLKEY_MIC_MUTE, CALLKEY_ACTION_NONE},
        {STATE_OFFLINE, CALLKEY_PHONE, CALLKEY_ACTION_NONE},
        {STATE_DIAL_BUSY, CALLKEY_PLAY, CALLKEY_ACTION_NONE},
    };
    for (const TCase &c : vCases) {
        EXPECT_EQ(CallKeyActionFor(c.tKey, c.tState), c.tAction) << "state " << c.tState << " key " << c.tKey;
        // The expected value is worked out from the state: true for ringing, in call and dialling.
        // Busy is not among them, so the keys are given back although the failed dial is still
        // shown.
        EXPECT_EQ(CallKeysWanted(c.tState), c.tState == STATE_RINGING || c.tState == STATE_INCALL
                                                || c.tState == STATE_DIALING);
    }
}

TEST_F(CallKeysTest, KeysAreTakenOnlyWhileACallRingsOrIsUp)
{
    SetStateRaw(STATE_ONLINE);
    // SetStateRaw alone is not enough here: SetState takes no state argument, works from the
    // stored one, and gives the follower its chance to run.
    controller->SetState(false, 0);
    EXPECT_FALSE(keys.IsTaken());
    Offer();
    EXPECT_TRUE(keys.IsTaken());
    Click(CALLKEY_PLAY);  // answers
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    EXPECT_EQ(ua.Count("AcceptCall"), 1);
    EXPECT_TRUE(keys.IsTaken());
    Click(CALLKEY_PAUSE);  // hangs up
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_EQ(ua.Count("Disconnect"), 1);
    EXPECT_FALSE(keys.IsTaken());
    // The keys went back: a press no longer reaches the phone.
    Click(CALLKEY_PLAY);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    // One grab lasts from the ringing through the answered call. A second take on the change from
    // ringing to in call would make this 2.
    EXPECT_EQ(keys.nTakes, 1);
}

TEST_F(CallKeysTest, StopRejectsARingingCallAndMicMuteRunsTheMicrophoneKey)
{
    Ringing();
    Click(CALLKEY_STOP);
    EXPECT_EQ(ua.Count("RejectCall"), 1);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);

    Connected();
    ASSERT_TRUE(keys.IsTaken());
    Click(CALLKEY_STOP);  // stop does not end a call that is up
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    Click(CALLKEY_MIC_MUTE);
    EXPECT_TRUE(MyVaxSIPInfo.bInMicMute);
    EXPECT_EQ(ua.Arg("MuteMic", "bMute"), true);
    EXPECT_EQ(keysView.tLastKey, FK_imgMicrophone);
    EXPECT_EQ(keysView.nPicture, PIC_imgMicrophone_Muted);
    EXPECT_FALSE(keysView.bSliderEnabled);
    Click(CALLKEY_MIC_MUTE);
    EXPECT_FALSE(MyVaxSIPInfo.bInMicMute);
    EXPECT_EQ(keysView.nPicture, PIC_imgMicrophone);
}

TEST_F(CallKeysTest, AKeyHeldDownActsOnce)
{
    Connected();
    // The keyboard repeats a held key as further presses without releases.
    for (int n = 0; n < 5; ++n)
        keys.Press(CALLKEY_MIC_MUTE);
    EXPECT_TRUE(MyVaxSIPInfo.bInMicMute);
    // Five toggles would also end muted, being an odd number, so the count is what tells one
    // action from five.
    EXPECT_EQ(ua.Count("MuteMic"), 1);
    keys.Release(CALLKEY_MIC_MUTE);
    keys.Press(CALLKEY_MIC_MUTE);
    EXPECT_FALSE(MyVaxSIPInfo.bInMicMute);

    // Answering with a held key does not hang up the answered call.
    keys.Release(CALLKEY_MIC_MUTE);
    Click(CALLKEY_PLAY);
    ASSERT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    Ringing();
    // The first press answers. If a repeat counted as a new press, the second would act as the
    // dial key in a call and hang up again.
    for (int n = 0; n < 5; ++n)
        keys.Press(CALLKEY_PHONE);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    keys.Release(CALLKEY_PHONE);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
}

TEST_F(CallKeysTest, ARefusedGrabIsTriedAgainWithTheNextCall)
{
    keys.bRefuse = true;
    Ringing();
    EXPECT_FALSE(keys.IsTaken());
    Click(CALLKEY_STOP);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_RINGING);
    keys.bRefuse = false;
    // The call is ended through the controller because the phone does not hold the keys. The next
    // ringing call then makes a new attempt at the grab.
    ASSERT_TRUE(controller->HangUp(false, false, true));
    Ringing();
    EXPECT_TRUE(keys.IsTaken());
    Click(CALLKEY_STOP);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
}

}  // namespace
