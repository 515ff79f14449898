// The main window's timers: the window owns the QTimers; what a tick does
// is TMainTimers' job.
#include "TPictureKey.h"
#include "untPrincipal.h"
#include "untSlideFormHost.h"
#include "untValidate.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

void TfrmPrincipal::CreateTimers()
{
    m_pTimers = std::make_unique<TMainTimers>(m_Controller, *this, &TfrmPrincipal::WaitProcessingEvents);
    m_pTimers->ResetCounters();
    const struct {
        QTimer *&pTimer;
        int nPeriodMs;
        void (TfrmPrincipal::*pTick)();
        bool bStart;
    } vTimers[] = {
        {m_pTmrMain, TMainTimers::kMainPeriodMs, &TfrmPrincipal::tmrMainTimer, true},
        {m_pTmrOneSec, TMainTimers::kOneSecPeriodMs, &TfrmPrincipal::tmrOneSecTimer, true},
        {m_pTmrVoicemailBlink, TMainTimers::kVoicemailBlinkPeriodMs, &TfrmPrincipal::tmrVoicemailBlinkTimer, false},
    };
    for (const auto &timer : vTimers) {
        timer.pTimer = new QTimer(this);
        timer.pTimer->setInterval(timer.nPeriodMs);
        // A second's precision is all these need; coarse timers let the system batch wake-ups.
        timer.pTimer->setTimerType(Qt::CoarseTimer);
        connect(timer.pTimer, &QTimer::timeout, this, timer.pTick);
        if (timer.bStart)
            timer.pTimer->start();
    }
}

// The pause between un-registering and registering again: the window keeps
// painting and the SIP engine keeps running meanwhile.
void TfrmPrincipal::WaitProcessingEvents(int nMs)
{
    QEventLoop pause;
    QTimer::singleShot(nMs, &pause, &QEventLoop::quit);
    pause.exec();
}

void TfrmPrincipal::tmrMainTimer()
{
    if (m_pTimers)
        m_pTimers->tmrMainTimer();
}

void TfrmPrincipal::tmrOneSecTimer()
{
    if (m_pTimers)
        m_pTimers->tmrOneSecTimer();
}

void TfrmPrincipal::tmrVoicemailBlinkTimer()
{
    if (m_pTimers)
        m_pTimers->tmrVoicemailBlinkTimer();
}

void TfrmPrincipal::SettmrMainEnabled(bool bEnabled)
{
    if (m_pTmrMain == nullptr)
        return;
    if (bEnabled)
        m_pTmrMain->start();
    else
        m_pTmrMain->stop();
}

void TfrmPrincipal::SettmrVoicemailBlinkEnabled(bool bEnabled)
{
    if (m_pTmrVoicemailBlink == nullptr)
        return;
    if (!bEnabled)
        m_pTmrVoicemailBlink->stop();
    else if (!m_pTmrVoicemailBlink->isActive())
        m_pTmrVoicemailBlink->start();
}

void TfrmPrincipal::SetlblDateTime(const QString &sText)
{
    FitLabel(m_plblDateTime, sText);
}

void TfrmPrincipal::SetimgVoiceMessage(int nPicture, const QString &sHint)
{
    TPictureKey *pKey = m_vFeatureKeys[FK_imgVoiceMessage];
    pKey->ShowPicture(nPicture);
    pKey->setToolTip(sHint);
}

// The call-history lug and panel (untSlideFormHost): a creation that fails
// leaves no panel, and the next tick asks again.
bool TfrmPrincipal::HistoryPanelExists() const
{
    return m_pCallHistorySlide->Exists();
}

void TfrmPrincipal::CreateHistoryPanel()
{
    m_pCallHistorySlide->Create();
}

void TfrmPrincipal::RestoreDefaultCursor()
{
    while (QApplication::overrideCursor() != nullptr)
        QApplication::restoreOverrideCursor();
    unsetCursor();
}
