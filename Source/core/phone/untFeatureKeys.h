// The feature keys of the display (auto answer, do-not-disturb, hold,
// record, transfer, pick-up, conference, voice mail), the two mute keys and
// the volume sliders: which picture a key shows on hover, and what a click
// does in each state. The window draws and places the keys and calls these.
#pragma once

#include <optional>

class TValidate;

enum TFeatureKey : int {
    FK_imgAutoAnswer, FK_imgDoNotDisturb, FK_imgHold, FK_imgRecording, FK_imgCallTransfer,
    FK_imgCallPickup, FK_imgConference, FK_imgVoiceMessage, FK_imgMicrophone, FK_imgSpeaker,
    FK_COUNT
};

// Pictures of imlImages26x26 (feature keys) and imlImages20x20 (mute keys).
inline constexpr int PIC_imgAutoAnswer_Normal = 0;
inline constexpr int PIC_imgAutoAnswer_Pressed = 1;
inline constexpr int PIC_imgDoNotDisturb_Pressed = 3;
inline constexpr int PIC_imgHold_Normal = 4;
inline constexpr int PIC_imgHold_Pressed = 5;
inline constexpr int PIC_imgRecording_Normal = 6;
inline constexpr int PIC_imgRecording_Pressed = 7;
inline constexpr int PIC_imgCallTransfer_Pressed = 9;
inline constexpr int PIC_imgConference_Normal = 12;
inline constexpr int PIC_imgConference_Pressed = 13;
inline constexpr int PIC_imgCallCapture_Normal = 16;
inline constexpr int PIC_imgCallCapture_Pressed = 17;
inline constexpr int PIC_imgMicrophone = 0;
inline constexpr int PIC_imgMicrophone_Muted = 1;
inline constexpr int PIC_imgVolume = 2;
inline constexpr int PIC_imgSpeaker_Muted = 3;

// Feature codes dialled by the pick-up, conference and voice-mail keys.
inline constexpr const char *kCodeCallPickup = "*960";
inline constexpr const char *kCodeConference = "*250";
inline constexpr const char *kCodeVoiceMail = "*240";

// The picture a key shows when the mouse enters (bEnter) or leaves it, or
// nothing when the picture stays as it is. Mute keys have no hover pictures.
[[nodiscard]] std::optional<int> FeatureKeyHoverPicture(TFeatureKey tKey, bool bEnter);

// What a click left behind: the key's picture (nothing: unchanged) and, for
// a mute key, whether its slider is enabled.
struct TFeatureKeyClick {
    std::optional<int> nPicture;
    std::optional<bool> bSliderEnabled;
};

// Carries out a click that passed the click guard. bForceAutoAnswerOff is
// the auto-answer key's one-shot flag (cleared by its click).
TFeatureKeyClick FeatureKeyClick(TValidate &controller, TFeatureKey tKey, bool &bForceAutoAnswerOff);

// The picture that shows a toggle key's current state (the window's first
// pictures and the start-up rule use it); nothing for keys without one.
[[nodiscard]] std::optional<int> FeatureKeyStatePicture(TFeatureKey tKey);

// ---- Volume sliders (0..10, maximum at the top)
inline constexpr int kVolumeMin = 0;
inline constexpr int kVolumeMax = 10;

// The slider's change rule: microphone -> SetMicVol; speaker -> SetSpkVol
// then SetRingVol. Failures are ignored.
void VolumeSliderChanged(TValidate &controller, bool bMicrophone, int nPosition);
// The arrows: one step up or down, never past the ends.
[[nodiscard]] int VolumeArrowStep(int nPosition, bool bUp);
