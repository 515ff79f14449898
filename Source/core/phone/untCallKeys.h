// The call keys of keyboards and headsets (play, pause, phone, microphone
// mute, stop): which of them the phone takes in which state, and what a
// press does. A key runs the same rule as the window's key it stands for;
// the desktop part (IGlobalKeys) only delivers the presses.
#pragma once

#include "IGlobalKeys.h"
#include "untFeatureKeys.h"
#include "untVariables.h"

#include <QString>

#include <array>

class TValidate;

enum TCallKeyAction : int {
    CALLKEY_ACTION_NONE,
    CALLKEY_ACTION_DIAL_KEY,    // answer a ringing call, hang up (or cancel) a call that is up
    CALLKEY_ACTION_MIC_KEY,     // the microphone key
    CALLKEY_ACTION_REJECT_KEY,  // reject a ringing call
};

// The keys are the phone's while a call rings or is up, and only then.
[[nodiscard]] bool CallKeysWanted(TVaxSIPState_OPT tState);
[[nodiscard]] TCallKeyAction CallKeyActionFor(TCallKey tKey, TVaxSIPState_OPT tState);

// The dial key's rule by phone state (the window runs it after its click
// guard): hang up, cancel, answer, or dial the box's text.
bool DialKeyClick(TValidate &controller, const QString &sBoxText);
// The reject key's rule: a ringing call is rejected.
bool RejectKeyClick(TValidate &controller);

// What the window shows after a key ran (the microphone key's picture and slider).
class ICallKeysView {
public:
    virtual ~ICallKeysView() = default;
    virtual void ShowFeatureKeyClick(TFeatureKey tKey, const TFeatureKeyClick &result) = 0;
};

// Takes the keys while a call rings or is up and runs their rules: one
// press, one action; a key held down repeats nothing.
class TCallKeys {
public:
    TCallKeys(TValidate &controller, IGlobalKeys &keys, ICallKeysView &view);
    ~TCallKeys();
    TCallKeys(const TCallKeys &) = delete;
    TCallKeys &operator=(const TCallKeys &) = delete;

    // After every change of the phone state.
    bool FollowState(TVaxSIPState_OPT tState);
    // A press (bDown) or release delivered by the desktop.
    bool KeyEvent(TCallKey tKey, bool bDown);

private:
    TValidate &m_Controller;
    IGlobalKeys &m_Keys;
    ICallKeysView &m_View;
    std::array<bool, CALLKEY_COUNT> m_vDown{};  // pressed and not yet released
};
