/*
 * Decides which picture a key of the phone window shows and carries out its clicks and slider
 * moves through the controller. Hover answers come from a table whose conditions read the shared
 * state at the moment of the hover. A click calls the controller first and reads the shared state
 * afterwards, so the picture follows what really changed and not what was asked for. An empty
 * optional in a result tells the window to leave that part of the key as it is.
 */
#include "untFeatureKeys.h"

#include "untMainTimers.h"
#include "untMessage.h"
#include "untTranslate.h"
#include "untValidate.h"
#include "untVariables.h"
#include "untViewPorts.h"

#include <array>

namespace {

bool Blocked()
{
    return MyWindowComponentInfo.bDialPadBlocked;
}

bool InState(TVaxSIPState_OPT tState)
{
    return MyVaxSIPInfo.tSIPState == tState;
}

bool NoTransfer()
{
    return MyVaxSIPInfo.tTransferState == TRANSFER_NONE;
}

const TConfigCustomButtonsInfo &Buttons()
{
    return MyConfigFeaturesInfo.MyConfigCustomButtonsInfo;
}

// One row of the hover table: pictures on enter and leave, and when each acts.
struct THoverRule {
    // The conditions are captureless lambdas held as plain function pointers, so they are
    // evaluated at each hover and not when the table is built.
    TFeatureKey tKey;
    int (*fnEnterPicture)();
    int nLeavePicture;
    bool (*fnEnterActs)();
    bool (*fnLeaveActs)();
};

// A toggle that is already on does not act on hover, which keeps its pressed picture while the
// mouse passes over it. Pick-up, conference and voice mail need STATE_ONLINE to light up but not
// to go back, so a state change under the mouse does not leave them lit. Transfer gets its normal
// picture on enter when there is no call.
const std::array<THoverRule, 8> kHoverRules = {{
    {FK_imgAutoAnswer, [] { return PIC_imgAutoAnswer_Pressed; }, PIC_imgAutoAnswer_Normal,
     [] { return !Buttons().bAutoAnswerOn && !Blocked() && !MyVaxSIPInfo.bInAutoAnswer; },
     [] { return !Buttons().bAutoAnswerOn && !Blocked() && !MyVaxSIPInfo.bInAutoAnswer; }},
    {FK_imgDoNotDisturb, [] { return PIC_imgDoNotDisturb_Pressed; }, PIC_imgDoNotDisturb_Normal,
     [] { return !Buttons().bDNDOff && !Blocked() && !MyVaxSIPInfo.bInDND; },
     [] { return !Buttons().bDNDOff && !Blocked() && !MyVaxSIPInfo.bInDND; }},
    {FK_imgHold, [] { return PIC_imgHold_Pressed; }, PIC_imgHold_Normal,
     [] { return !Blocked() && InState(STATE_INCALL) && NoTransfer() && !MyVaxSIPInfo.bInHold; },
     [] { return !Blocked() && InState(STATE_INCALL) && NoTransfer() && !MyVaxSIPInfo.bInHold; }},
    {FK_imgRecording, [] { return PIC_imgRecording_Pressed; }, PIC_imgRecording_Normal,
     [] { return !Blocked() && !MyVaxSIPInfo.bInRec; }, [] { return !Blocked() && !MyVaxSIPInfo.bInRec; }},
    {FK_imgCallTransfer,
     [] { return InState(STATE_INCALL) ? PIC_imgCallTransfer_Pressed : PIC_imgCallTransfer_Normal; },
     PIC_imgCallTransfer_Normal, [] { return !Blocked() && NoTransfer(); },
     [] { return !Blocked() && NoTransfer() && InState(STATE_INCALL); }},
    {FK_imgCallPickup, [] { return PIC_imgCallCapture_Pressed; }, PIC_imgCallCapture_Normal,
     [] { return !Blocked() && InState(STATE_ONLINE); }, [] { return !Blocked(); }},
    {FK_imgConference, [] { return PIC_imgConference_Pressed; }, PIC_imgConference_Normal,
     [] { return !Blocked() && InState(STATE_ONLINE); }, [] { return !Blocked(); }},
    {FK_imgVoiceMessage, [] { return PIC_imgVoiceMessage_Pressed; }, PIC_imgVoiceMessage_Normal,
     [] { return !Blocked() && InState(STATE_ONLINE); },
     [] { return !Blocked(); }},
}};

int Toggle(bool bOn, int nOn, int nOff)
{
    return bOn ? nOn : nOff;
}

// Leaves the slider part empty, for keys that have no slider.
TFeatureKeyClick Picture(int nPicture)
{
    return {nPicture, std::nullopt};
}

TFeatureKeyClick ClickRecording(TValidate &controller)
{
    // Read before SetRec, which can change the flag: the message depends on whether the failed
    // click was meant to stop (MSG_1005) or start (MSG_1004) the recording.
    const bool bWasOn = MyVaxSIPInfo.bInRec;
    if (!controller.SetRec())
        ShowMessageBox(MB_KIND_ERROR, Msg(bWasOn ? MSG_1005 : MSG_1004));
    // The flag is read again here, so after a failure the key shows whether recording is actually
    // on.
    return Picture(Toggle(MyVaxSIPInfo.bInRec, PIC_imgRecording_Pressed, PIC_imgRecording_Normal));
}

// A transfer takes two clicks. The first, with no transfer under way, starts collecting digits;
// the next one sends the call to the digits entered since.
TFeatureKeyClick ClickTransfer(TValidate &controller)
{
    if (MyVaxSIPInfo.tTransferState == TRANSFER_NONE) {
        controller.StartGetDigitsToTransfer();
        return {};
    }
    // A local copy keeps the text passed to Transfer unchanged even if the shared field is altered
    // during the call. With no digits Transfer is not called at all, and both that case and a
    // failed transfer end in CancelTransfer.
    const QString sDigits = MyWindowComponentInfo.sDigits;
    if (sDigits.isEmpty() || !controller.Transfer(sDigits))
        controller.CancelTransfer();
    return {};  // the controller shows the key's picture
}

// Outside STATE_ONLINE the click does nothing. The result is empty either way, so the key's
// picture is not touched.
TFeatureKeyClick ClickFeatureCode(TValidate &controller, const char *pCode)
{
    if (InState(STATE_ONLINE))
        controller.Dial(QString::fromLatin1(pCode));
    return {};
}

}  // namespace

// The first row with the key decides, and a key without a row gets nothing. Entering hold during a
// call, with no transfer and not yet on hold, gives picture 5; once on hold it gives nothing.
std::optional<int> FeatureKeyHoverPicture(TFeatureKey tKey, bool bEnter)
{
    for (const THoverRule &rule : kHoverRules) {
        if (rule.tKey != tKey)
            continue;
        if (bEnter)
            return rule.fnEnterActs() ? std::optional<int>(rule.fnEnterPicture()) : std::nullopt;
        return rule.fnLeaveActs() ? std::optional<int>(rule.nLeavePicture) : std::nullopt;
    }
    return std::nullopt;
}

// FeatureKeyClick dereferences this result for auto answer, do-not-disturb and hold, so those
// three cases must keep returning a value.
std::optional<int> FeatureKeyStatePicture(TFeatureKey tKey)
{
    const TVaxSIPInfo &info = MyVaxSIPInfo;
    switch (tKey) {
    case FK_imgAutoAnswer: return Toggle(info.bInAutoAnswer, PIC_imgAutoAnswer_Pressed, PIC_imgAutoAnswer_Normal);
    case FK_imgDoNotDisturb: return Toggle(info.bInDND, PIC_imgDoNotDisturb_Pressed, PIC_imgDoNotDisturb_Normal);
    case FK_imgHold: return Toggle(info.bInHold, PIC_imgHold_Pressed, PIC_imgHold_Normal);
    case FK_imgRecording: return Toggle(info.bInRec, PIC_imgRecording_Pressed, PIC_imgRecording_Normal);
    // The mute keys draw from another image list, so picture 0 here is not the 0 of auto answer.
    case FK_imgMicrophone: return Toggle(info.bInMicMute, PIC_imgMicrophone_Muted, PIC_imgMicrophone);
    case FK_imgSpeaker: return Toggle(info.bInSpkMute, PIC_imgSpeaker_Muted, PIC_imgVolume);
    default: return std::nullopt;
    }
}

TFeatureKeyClick FeatureKeyClick(TValidate &controller, TFeatureKey tKey, bool &bForceAutoAnswerOff)
{
    try {
        // A reference and not a copy: the mute cases need the flags as they stand after the
        // controller call.
        TVaxSIPInfo &info = MyVaxSIPInfo;
        switch (tKey) {
        case FK_imgAutoAnswer:
            controller.SetAutoAnswer(bForceAutoAnswerOff);
            // Cleared after the call, which needs the flag's value. If SetAutoAnswer throws, the
            // flag stays set for the next click.
            bForceAutoAnswerOff = false;
            return Picture(*FeatureKeyStatePicture(tKey));
        case FK_imgDoNotDisturb:
            controller.SetDoNotDisturb();
            return Picture(*FeatureKeyStatePicture(tKey));
        case FK_imgHold:
            if (!InState(STATE_INCALL))
                return {};
            controller.SetHold();
            return Picture(*FeatureKeyStatePicture(tKey));
        case FK_imgRecording:
            return ClickRecording(controller);
        case FK_imgCallTransfer:
            return InState(STATE_INCALL) ? ClickTransfer(controller) : TFeatureKeyClick{};
        case FK_imgCallPickup:
            return ClickFeatureCode(controller, kCodeCallPickup);
        case FK_imgConference:
            return ClickFeatureCode(controller, kCodeConference);
        case FK_imgVoiceMessage:
            if (InState(STATE_ONLINE)) {
                controller.Dial(QString::fromLatin1(kCodeVoiceMail));
                MyVaxTimerInfo.bVoiceMailWaiting = false;  // the next blink tick stops blinking
            }
            return {};
        case FK_imgMicrophone:
            controller.SetMicMute();
            // The slider is enabled exactly when the mute is off. A click that mutes the
            // microphone returns picture 1 and false.
            return {FeatureKeyStatePicture(tKey), !info.bInMicMute};
        case FK_imgSpeaker:
            // The ring is muted together with the speaker.
            controller.SetSpkMute();
            controller.SetRingMute();
            // Picture and slider follow the speaker's flag alone; the ring's mute has no say in
            // them.
            return {FeatureKeyStatePicture(tKey), !info.bInSpkMute};
        default:
            return {};
        }
    } catch (...) {
        // An exception from the controller stops here, and the window leaves picture and slider as
        // they were.
        return {};
    }
}

// The position is passed on unchecked, so keeping it within kVolumeMin and kVolumeMax is up to the
// caller.
void VolumeSliderChanged(TValidate &controller, bool bMicrophone, int nPosition)
{
    try {
        if (bMicrophone) {
            controller.SetMicVol(nPosition);
            return;
        }
        controller.SetSpkVol(nPosition);
        controller.SetRingVol(nPosition);
    } catch (...) {
    }
}

// From 9 a step up gives 10, and another stays at 10. A position beyond an end is not pulled back
// into the range: 12 stays 12 going up and becomes 11 going down.
int VolumeArrowStep(int nPosition, bool bUp)
{
    if (bUp)
        return nPosition < kVolumeMax ? nPosition + 1 : nPosition;
    return nPosition > kVolumeMin ? nPosition - 1 : nPosition;
}
