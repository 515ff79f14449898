// What the controller writes into, or reads from, the main window. The Qt
// window implements these; tests use a recording double. Each method is
// named after the control it touches.
#pragma once

#include "untVariables.h"

#include <QString>
#include <QStringList>

// The controls whose enabled flag the controller sets (BlockDialPadPanel
// order, then the keys set one by one).
enum TPrincipalControl : int {
    CTRL_imgMicrophone, CTRL_imgSpeaker, CTRL_imgUpMic, CTRL_imgUpSpk, CTRL_imgDownMic,
    CTRL_imgDownSpk, CTRL_barMic, CTRL_barSpk, CTRL_imgAutoAnswer, CTRL_imgDoNotDisturb,
    CTRL_imgHold, CTRL_imgRecording, CTRL_imgCallTransfer, CTRL_imgCallPickup,
    CTRL_imgVoiceMessage, CTRL_imgConference, CTRL_imgD1, CTRL_imgD2, CTRL_imgD3, CTRL_imgD4,
    CTRL_imgD5, CTRL_imgD6, CTRL_imgD7, CTRL_imgD8, CTRL_imgD9, CTRL_imgDStar, CTRL_imgD0,
    CTRL_imgDPoundKey, CTRL_imgDial, CTRL_imgClear, CTRL_imgRejectCall, CTRL_imgBgRinging,
    CTRL_COUNT
};

// Pictures of image lists the controller shows.
inline constexpr int PIC_imgDilal_Normal = 0;       // imlImages96x56
inline constexpr int PIC_imgDilal_Pressed = 1;      // imlImages96x56
inline constexpr int PIC_imgHangup_Normal = 2;      // imlImages96x56
inline constexpr int PIC_imgHangup_Pressed = 3;     // imlImages96x56
inline constexpr int PIC_imgDoNotDisturb_Normal = 2;  // imlImages26x26
inline constexpr int PIC_imgCallTransfer_Normal = 8;  // imlImages26x26
inline constexpr int PIC_imgCallTransfer_Abort = 10;
inline constexpr int PIC_imgCallTransfer_Send = 11;

class IPrincipalView {
public:
    virtual ~IPrincipalView() = default;

    virtual void SetlblStatus(const QString &sText) = 0;
    virtual void SetlblName(const QString &sText) = 0;
    virtual void SetlblNumber(const QString &sText) = 0;
    virtual void SetlblDuration(const QString &sText) = 0;
    [[nodiscard]] virtual QString cboNumberText() const = 0;
    virtual void SetcboNumberText(const QString &sText) = 0;
    virtual void SetcboNumberItems(const QStringList &vItems) = 0;
    virtual void SetimgDialPicture(int nPicture) = 0;
    virtual void SetimgCallTransferPicture(int nPicture) = 0;
    virtual void SetimgDoNotDisturbPicture(int nPicture) = 0;
    virtual void SetControlEnabled(TPrincipalControl nControl, bool bEnabled) = 0;
    // The ringing layout: dial box, keypad, history and clear keys hidden,
    // reject key and ringing background shown, dial key at 30, 420 (or the
    // normal layout with the dial key back at 106, 465).
    virtual void SetRingLayout(bool bRinging) = 0;
    // The lock sign in the display: the call's voice is encrypted.
    virtual void SetimgLockVisible(bool bVisible) = 0;
    // tryPrincipalClick: restore from the tray and come to the front.
    virtual void tryPrincipalClick() = 0;
    // The auto-answer key's click with its force-off flag.
    virtual void imgAutoAnswerClick(bool bForceAutoAnswerOff) = 0;
    virtual void FlashWindow() = 0;                  // flash the taskbar entry once
    virtual bool BringToForeground() = 0;            // false: could not
    virtual void BringToTop() = 0;
    virtual void ForceForegroundNoActivate() = 0;    // restore, raise, no focus change
    virtual void ShowTrayBalloon(TTrayMessages_OPT tType, const QString &sTitle,
                                 const QString &sText, int nTimeoutMs) = 0;
    [[nodiscard]] virtual QString WindowCaption() const = 0;
    virtual void SettmrVoicemailBlinkEnabled(bool bEnabled) = 0;
    // Rebuilds the history view; false when the history window does not exist yet.
    virtual bool RebuildCallHistory() = 0;
};
