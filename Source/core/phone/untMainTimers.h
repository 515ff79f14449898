// The three timers of the main window: what each tick does. The window owns
// the QTimers and calls the tick handlers; tests call them with a clock of
// their own and a recording view, and never sleep for a period.
#pragma once

#include <QString>

#include <functional>

class TValidate;

// Pictures of the voice-mail key (imlImages26x26).
inline constexpr int PIC_imgVoiceMessage_Normal = 14;
inline constexpr int PIC_imgVoiceMessage_Pressed = 15;

// What the timers write into the main window besides the controller's port.
class IMainTimersView {
public:
    virtual ~IMainTimersView() = default;
    virtual void SettmrMainEnabled(bool bEnabled) = 0;
    virtual void SettmrVoicemailBlinkEnabled(bool bEnabled) = 0;
    virtual void SetlblDateTime(const QString &sText) = 0;
    virtual void SetlblDuration(const QString &sText) = 0;
    virtual void SetimgVoiceMessage(int nPicture, const QString &sHint) = 0;
    // The history panel: whether it exists, and its creation (lug + panel, filled).
    [[nodiscard]] virtual bool HistoryPanelExists() const = 0;
    virtual void CreateHistoryPanel() = 0;
    // A failed step puts the mouse cursor back to the default.
    virtual void RestoreDefaultCursor() = 0;
};

// A count of seconds as a threshold of five-second ticks: a counter acts on
// the tick at which it first exceeds it, tick floor(T / 5) + 1.
[[nodiscard]] constexpr double TickThreshold(int nSeconds)
{
    return static_cast<double>(nSeconds) * 1000.0 / 5000.0;
}

// "09h05": the hour and minute of a time of day.
[[nodiscard]] QString ClockText(int nHour, int nMinute);
// "02:03": minutes (restarting after each full hour) and seconds elapsed.
[[nodiscard]] QString CallTimerText(long long nElapsedSeconds);

class TMainTimers {
public:
    static constexpr int kMainPeriodMs = 5000;
    static constexpr int kOneSecPeriodMs = 1000;
    static constexpr int kVoicemailBlinkPeriodMs = 1000;
    static constexpr int kRegisterPauseMs = 100;
    static constexpr int kAudioCheckSeconds = 60;

    // fnWait(ms) pauses between un-registering and registering again when a
    // failed registration is retried; the window lets its events run meanwhile.
    TMainTimers(TValidate &controller, IMainTimersView &view, std::function<void(int)> fnWait);

    // At window creation: every counter of the five-second timer from 0.
    void ResetCounters();

    void tmrMainTimer();
    void tmrOneSecTimer();
    void tmrVoicemailBlinkTimer();

private:
    void KeepAliveStep();
    void RegisterRetryStep();
    void AudioCheckStep();
    void ReRegister();
    void HistoryPanelStep();
    void ClockStep();
    void CallTimerStep();
    void FailedCallStep();
    void RingStep();
    void RingBackStep();
    void RunProtected(void (TMainTimers::*pStep)(), bool bRestartMain);

    TValidate &m_Controller;
    IMainTimersView &m_View;
    std::function<void(int)> m_fnWait;
    int m_nKeepAliveTicks = 0;
    int m_nAudioCheckTicks = 0;
    int m_nAudioCheckSeconds = kAudioCheckSeconds;
    bool m_bVoiceMailBlinkOn = false;
    QString m_sClock;     // last texts written: unchanged labels are not repainted
    QString m_sDuration;
};
