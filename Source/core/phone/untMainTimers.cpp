/*
 * Turns the ticks of three timers into the phone's upkeep: registration and audio checks on the
 * slow one, labels, ringing and failed calls each second, and the blinking voice-mail picture. The
 * first two run their steps in a fixed order through RunProtected, so one that throws does not
 * cost the others their turn. The steps share their state with the rest of the program through
 * MyVaxSIPInfo and MyVaxTimerInfo. Intervals are counted in ticks and not measured, so a timer
 * that is held up stretches them.
 */
#include "untMainTimers.h"

#include "untTranslate.h"
#include "untValidate.h"
#include "untVariables.h"

#include <QDateTime>

#include <cmath>

namespace {

// Adds one tick to the counter; true (and the counter back at 0) when it has
// passed the threshold of nSeconds.
bool CountTick(int &nTicks, int nSeconds)
{
    ++nTicks;
    // For 60 seconds the threshold is 12.0, so ticks 1 to 12 return false and the 13th returns
    // true. For 7 seconds it is 1.4 and the second tick acts; for 0 every tick does.
    if (static_cast<double>(nTicks) <= TickThreshold(nSeconds))
        return false;
    nTicks = 0;
    return true;
}

bool IsDialFailure(TVaxSIPState_OPT tState)
{
    return tState == STATE_DIAL_BUSY || tState == STATE_DIAL_NOANSWER || tState == STATE_DIAL_ERROR;
}

constexpr int kRepeatAfterTicks = 5;  // ring and ring-back start again every sixth second
constexpr int kFailedCallTicks = 5;   // a failed dial ends on the sixth second

}  // namespace

QString ClockText(int nHour, int nMinute)
{
    return QStringLiteral("%1h%2").arg(nHour, 2, 10, QLatin1Char('0')).arg(nMinute, 2, 10, QLatin1Char('0'));
}

QString CallTimerText(long long nElapsedSeconds)
{
    // A clock set back during a call can make the elapsed time negative; it then shows as 00:00.
    // 3723 seconds are 62 minutes and 3 seconds, shown as 02:03.
    const long long nSeconds = nElapsedSeconds < 0 ? 0 : nElapsedSeconds;
    const int nMinutes = static_cast<int>((nSeconds / 60) % 60);
    const int nRest = static_cast<int>(nSeconds % 60);
    return QStringLiteral("%1:%2").arg(nMinutes, 2, 10, QLatin1Char('0')).arg(nRest, 2, 10, QLatin1Char('0'));
}

TMainTimers::TMainTimers(TValidate &controller, IMainTimersView &view, std::function<void(int)> fnWait)
    : m_Controller(controller), m_View(view), m_fnWait(std::move(fnWait))
{
}

// The retry counter lives in the shared MyVaxTimerInfo and not in this object. The flags that arm
// keep-alive and retry are left alone.
void TMainTimers::ResetCounters()
{
    m_nKeepAliveTicks = 0;
    MyVaxTimerInfo.nRegisterRetryTicks = 0;
    m_nAudioCheckTicks = 0;
    m_nAudioCheckSeconds = kAudioCheckSeconds;
}

// A step that fails puts the cursor back, keeps the timer running, and lets
// the tick go on with its next step.
void TMainTimers::RunProtected(void (TMainTimers::*pStep)(), bool bRestartMain)
{
    try {
        (this->*pStep)();
    } catch (...) {
        // The recovery can throw too; the inner try keeps that from leaving the timer handler.
        try {
            m_View.RestoreDefaultCursor();
            if (bRestartMain)
                m_View.SettmrMainEnabled(true);
        } catch (...) {
        }
    }
}

// ---- Five-second timer ----------------------------------------------------------

void TMainTimers::tmrMainTimer()
{
    try {
        // Leaves before the timer is touched, so a tick that finds the program not running neither
        // stops nor restarts it.
        if (!MyAppInfo.bIsRunning)
            return;
        // The retry step pauses in m_fnWait, which lets window events run, so an enabled timer
        // could fire in the middle of this tick.
        m_View.SettmrMainEnabled(false);  // no tick starts while this one runs
        RunProtected(&TMainTimers::KeepAliveStep, true);
        RunProtected(&TMainTimers::RegisterRetryStep, true);
        RunProtected(&TMainTimers::AudioCheckStep, true);
        m_View.SettmrMainEnabled(true);
    } catch (...) {
        try {
            m_View.RestoreDefaultCursor();
            m_View.SettmrMainEnabled(true);
        } catch (...) {
        }
    }
}

// Window events run during the pause, so the shared state may have changed by the time
// RegisterToProxy is called.
void TMainTimers::ReRegister()
{
    m_Controller.UnRegisterToProxy();
    m_fnWait(kRegisterPauseMs);
    m_Controller.RegisterToProxy();
}

void TMainTimers::KeepAliveStep()
{
    TVaxTimerInfo &timer = MyVaxTimerInfo;
    // While keep-alive is off the counter is held at 0, so switching it on starts a full interval.
    // While it is on, ticks count in any state; an interval that ends outside STATE_ONLINE sends
    // nothing and the count starts over.
    if (!timer.bKeepAliveActive) {
        m_nKeepAliveTicks = 0;
        return;
    }
    // A refresh in place (the same contact, a new expiry): the registrar
    // keeps the binding throughout, so no call finds the phone gone.
    if (CountTick(m_nKeepAliveTicks, timer.nKeepAliveSeconds) && MyVaxSIPInfo.tSIPState == STATE_ONLINE)
        m_Controller.RegisterToProxy();
}

void TMainTimers::RegisterRetryStep()
{
    TVaxTimerInfo &timer = MyVaxTimerInfo;
    if (!timer.bRegisterRetryPending) {
        timer.nRegisterRetryTicks = 0;
        return;
    }
    // CountTick stands first so that the ticks count whatever the state is.
    if (!CountTick(timer.nRegisterRetryTicks, timer.nRegisterRetrySeconds)
        || MyVaxSIPInfo.tSIPState != STATE_OFFLINE)
        return;  // in another state the retry stays armed and counts again
    m_Controller.SetStateTo(STATE_REGISTERING);
    // Disarmed before ReRegister, so that a retry armed anew while it runs, with its own delay, is
    // not wiped out afterwards.
    timer.nRegisterRetrySeconds = 0;
    timer.bRegisterRetryPending = false;
    ReRegister();
}

// Runs whatever the call state is, and the warning comes back at each check for as long as the
// validation fails.
void TMainTimers::AudioCheckStep()
{
    if (!CountTick(m_nAudioCheckTicks, m_nAudioCheckSeconds))
        return;
    const TConfigInfo &cfg = MyConfigInfo;
    if (!m_Controller.ValidateAudioDevices(cfg.sAudioDeviceIn, cfg.sAudioDeviceOut, cfg.sAudioDeviceRing))
        m_Controller.ShowTrayIconMessage(MSG_TRAYERROR, Msg(MSG_3003), 5);
}

// ---- One-second timer -------------------------------------------------------------

void TMainTimers::tmrOneSecTimer()
{
    // These steps pass false because a failure here must not switch on the five-second timer,
    // which may be off in the middle of its own tick.
    RunProtected(&TMainTimers::HistoryPanelStep, false);
    RunProtected(&TMainTimers::ClockStep, false);
    RunProtected(&TMainTimers::CallTimerStep, false);
    RunProtected(&TMainTimers::FailedCallStep, false);
    RunProtected(&TMainTimers::RingStep, false);
    RunProtected(&TMainTimers::RingBackStep, false);
    if (!MyAppInfo.bIsRunning)
        ++MyAppInfo.nTimesToClose;  // the close waits for this count
}

void TMainTimers::HistoryPanelStep()
{
    // Asked every second, so creation waits until the state has left STATE_NONE.
    if (!m_View.HistoryPanelExists() && MyVaxSIPInfo.tSIPState != STATE_NONE)
        m_View.CreateHistoryPanel();
}

void TMainTimers::ClockStep()
{
    // Hour and minute come from one reading, so a change of hour between two readings cannot mix
    // them.
    const QTime tTime = m_Controller.Now().time();
    const QString sClock = ClockText(tTime.hour(), tTime.minute());
    if (sClock == m_sClock)
        return;
    m_sClock = sClock;
    m_View.SetlblDateTime(sClock);
}

void TMainTimers::CallTimerStep()
{
    if (MyVaxSIPInfo.tSIPState != STATE_INCALL) {
        // Forgetting the last text makes the next call write its first one even when both are the
        // same.
        m_sDuration.clear();  // the hang-up empties the label
        return;
    }
    // Both times are in days, so the difference is scaled by 86400. The subtraction can land just
    // under a whole second; the small addition lifts 2.9999999 over 3 before the floor, so the
    // label does not lag by a second.
    const double dSeconds = (m_Controller.NowDays() - MyVaxSIPInfo.tCallStartTime) * 86400.0;
    const QString sDuration = CallTimerText(std::llround(std::floor(dSeconds + 1e-6)));
    if (sDuration == m_sDuration)
        return;
    m_sDuration = sDuration;
    m_View.SetlblDuration(sDuration);
}

void TMainTimers::FailedCallStep()
{
    if (!IsDialFailure(MyVaxSIPInfo.tSIPState))
        return;
    // Counting from 0, five ticks pass and the sixth hangs up. The count is not reset here, so
    // HangUp is called again on each further tick if the state is still a failure.
    if (++MyVaxSIPInfo.nErrorCount > kFailedCallTicks)
        m_Controller.HangUp(false, false, false);
}

void TMainTimers::RingStep()
{
    if (MyVaxSIPInfo.tSIPState != STATE_RINGING)
        return;
    std::int32_t &nRingCount = MyVaxSIPInfo.MyIncomingCallInfo.nRingCount;
    if (++nRingCount <= kRepeatAfterTicks)
        return;
    // Zeroed before playing, so a sound that throws is tried again after six more ticks and not on
    // the next one.
    nRingCount = 0;
    m_Controller.PlayAudioRingIn(MyVaxSIPInfo.nAudioDeviceRing);
}

void TMainTimers::RingBackStep()
{
    TOutgoingCallInfo &outgoing = MyVaxSIPInfo.MyOutgoingCallInfo;
    // Without bPlayCalling the count stands still and is not cleared.
    if (MyVaxSIPInfo.tSIPState != STATE_DIALING || !outgoing.bPlayCalling)
        return;
    if (++outgoing.nCallingCount <= kRepeatAfterTicks)
        return;
    outgoing.nCallingCount = 0;
    m_Controller.PlayAudioRingOut(MyVaxSIPInfo.nAudioDeviceRing);
}

// ---- Voice-mail blink ----------------------------------------------------------------

void TMainTimers::tmrVoicemailBlinkTimer()
{
    try {
        if (MyVaxTimerInfo.bVoiceMailWaiting) {
            m_bVoiceMailBlinkOn = !m_bVoiceMailBlinkOn;
            m_View.SetimgVoiceMessage(m_bVoiceMailBlinkOn ? PIC_imgVoiceMessage_Pressed : PIC_imgVoiceMessage_Normal,
                                      Msg(TXT_VOICEMAIL_WAITING));
            return;
        }
        // The off state makes the first tick of the next waiting message show the pressed picture.
        m_bVoiceMailBlinkOn = false;
        m_View.SetimgVoiceMessage(PIC_imgVoiceMessage_Normal, Msg(TXT_HINT_VOICEMAIL));
        // The blink timer stops itself here, so whoever reports a new message has to enable it
        // again.
        m_View.SettmrVoicemailBlinkEnabled(false);
    } catch (...) {
        try {
            m_View.SetimgVoiceMessage(PIC_imgVoiceMessage_Normal, Msg(TXT_HINT_VOICEMAIL));
            // After a failure the timer stays on, so the next tick tries again to set the picture.
            m_View.SettmrVoicemailBlinkEnabled(true);
        } catch (...) {
        }
    }
}
