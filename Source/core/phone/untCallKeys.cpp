/*
 * Turns presses of call keys into the phone's own key rules. FollowState takes or leaves the keys
 * as the phone state changes, and the handler set in the constructor passes presses and releases
 * to KeyEvent. That drops repeats, lets CallKeyActionFor choose by key and current state, and runs
 * the dial, microphone or reject rule on the controller. An exception from a rule ends here and
 * comes back as false.
 */
#include "untCallKeys.h"

#include "untDialRules.h"
#include "untValidate.h"

// The three dial failures are call states to IsCallState but not here, so FollowState gives the
// keys back when dialling fails.
bool CallKeysWanted(TVaxSIPState_OPT tState)
{
    return tState == STATE_RINGING || tState == STATE_DIALING || tState == STATE_INCALL;
}

TCallKeyAction CallKeyActionFor(TCallKey tKey, TVaxSIPState_OPT tState)
{
    if (!CallKeysWanted(tState))
        return CALLKEY_ACTION_NONE;
    switch (tKey) {
    case CALLKEY_PHONE:
    case CALLKEY_PLAY:
    case CALLKEY_PAUSE:
        return CALLKEY_ACTION_DIAL_KEY;
    case CALLKEY_MIC_MUTE:
        return CALLKEY_ACTION_MIC_KEY;
    case CALLKEY_STOP:
        return tState == STATE_RINGING ? CALLKEY_ACTION_REJECT_KEY : CALLKEY_ACTION_NONE;
    case CALLKEY_COUNT:
        break;
    }
    return CALLKEY_ACTION_NONE;
}

bool DialKeyClick(TValidate &controller, const QString &sBoxText)
{
    try {
        switch (DialKeyActionFor(MyVaxSIPInfo.tSIPState)) {
        case DIALKEY_HANGUP:
            return controller.HangUp(false, false, false);
        case DIALKEY_CANCEL:
            return controller.HangUp(false, true, false);
        case DIALKEY_ANSWER:
            return controller.Answer();
        case DIALKEY_DIAL:
            return controller.Dial(sBoxText);  // a placeholder is refused there
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool RejectKeyClick(TValidate &controller)
{
    try {
        return MyVaxSIPInfo.tSIPState == STATE_RINGING && controller.HangUp(false, false, true);
    } catch (...) {
        return false;
    }
}

TCallKeys::TCallKeys(TValidate &controller, IGlobalKeys &keys, ICallKeysView &view)
    : m_Controller(controller), m_Keys(keys), m_View(view)
{
    m_Keys.SetHandler([this](TCallKey tKey, bool bDown) { KeyEvent(tKey, bDown); });
}

TCallKeys::~TCallKeys()
{
    // The handler holds this object's address, so it is removed before anything else; an exception
    // leaving a destructor would end the program.
    try {
        m_Keys.SetHandler({});
        if (m_Keys.IsTaken())
            m_Keys.Leave();
    } catch (...) {
    }
}

bool TCallKeys::FollowState(TVaxSIPState_OPT tState)
{
    try {
        const bool bWanted = CallKeysWanted(tState);
        if (bWanted == m_Keys.IsTaken())
            return true;
        // A flag left set would make the key's first press in the next call look like a repeat and
        // be swallowed.
        if (!bWanted)
            m_vDown.fill(false);  // a release the desktop no longer reports
        return bWanted ? m_Keys.Take() : m_Keys.Leave();
    } catch (...) {
        return false;
    }
}

bool TCallKeys::KeyEvent(TCallKey tKey, bool bDown)
{
    try {
        if (tKey < 0 || tKey >= CALLKEY_COUNT)
            return false;
        bool &bHeld = m_vDown[static_cast<std::size_t>(tKey)];
        if (!bDown) {
            bHeld = false;
            return true;
        }
        if (bHeld)
            return true;  // the keyboard's repeat of a key held down
        // Set before the action runs, so a press whose action fails still counts as held until its
        // release.
        bHeld = true;
        switch (CallKeyActionFor(tKey, MyVaxSIPInfo.tSIPState)) {
        case CALLKEY_ACTION_DIAL_KEY:
            // Only a call state gets here, where the dial key never dials.
            return DialKeyClick(m_Controller, QString());
        case CALLKEY_ACTION_MIC_KEY: {
            bool bForceAutoAnswerOff = false;  // the microphone key does not read it
            m_View.ShowFeatureKeyClick(FK_imgMicrophone,
                                       FeatureKeyClick(m_Controller, FK_imgMicrophone, bForceAutoAnswerOff));
            return true;
        }
        case CALLKEY_ACTION_REJECT_KEY:
            return RejectKeyClick(m_Controller);
        case CALLKEY_ACTION_NONE:
            break;
        }
        // A press that means nothing in this state, such as stop during a call, still counts as
        // handled.
        return true;
    } catch (...) {
        return false;
    }
}
