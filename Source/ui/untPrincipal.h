// The main window: the telephone the user sees. It holds no call logic:
// every key calls the controller, and the controller writes back through
// IPrincipalView. Its code is split by subject:
//   untPrincipal.cpp         creation, layout, what the controller writes, dragging, closing
//   untPrincipalKeys.cpp     the picture keys: keypad, dial, reject, clear, configuration
//   untPrincipalDialBox.cpp  the dial box and the keyboard
//   untPrincipalTray.cpp     tray icon, balloons and the in-window notice, attention,
//                            minimising and restoring (with the call-history lug and panel)
//   untPrincipalTimers.cpp   the five-second, one-second and voice-mail blink timers
#pragma once

#include "TWindowDrag.h"
#include "untCallKeys.h"
#include "untDialRules.h"
#include "untFeatureKeys.h"
#include "untImageList.h"
#include "untMainTimers.h"
#include "untViewPorts.h"

#include <QDeadlineTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QSlider;
class QSystemTrayIcon;
class QTimer;
class TCallHistorySlide;
class TPictureKey;
class TValidate;

class TfrmPrincipal : public QWidget, public IPrincipalView, public IMainTimersView, public ICallKeysView {
    Q_OBJECT
public:
    static constexpr int kWidth = 310;
    static constexpr int kHeight = 587;
    static constexpr int kCornerEllipse = 39;
    static constexpr const char *kWindowClassName = "VelmoraQelPhone.App";
    static constexpr const char *kProductWebSite = "https://www.velmora.com/";
    static constexpr int kKeypadKeys = 12;
    // The dial key's place in the normal and in the ringing layout.
    static constexpr QPoint kDialKeyNormal{106, 465};
    static constexpr QPoint kDialKeyRinging{30, 420};
    static constexpr QPoint kRejectKeyPos{180, 420};
    static constexpr QPoint kBgRingingPos{8, 203};
    static constexpr QPoint kLockPos{92, 131};

    explicit TfrmPrincipal(TValidate &controller, QWidget *pParent = nullptr);
    ~TfrmPrincipal() override;

    // Close sequence; CanClose is the answer to the close request.
    void FormCloseQuery(bool &CanClose);
    void FormClose();
    // Log-off, shutdown or a termination signal: close without asking.
    bool ExecQueryEndSession();
    // Shows an error that escaped a handler; the program runs on.
    static void TrataExceptionGeral(const QString &sMessage);

    // ---- Keys (each passes the click guard first)
    void imgCloseClick();
    void imgMinimizeClick();
    void imgDialClick();
    void imgRejectCallClick();
    void imgConfigClick();
    void imgClearClick();
    void imgCallTransferClick();
    // A feature or mute key's click: the controller acts, the key shows the result.
    void FeatureKeyClicked(TFeatureKey tKey);
    // The key's picture (and a mute key's slider) after its rule ran.
    void ShowFeatureKeyClick(TFeatureKey tKey, const TFeatureKeyClick &result) override;
    void KeypadClick(int nKey);
    void tryPrincipalClick() override;

    // ---- Timers (their rules: TMainTimers)
    void tmrMainTimer();
    void tmrOneSecTimer();
    void tmrVoicemailBlinkTimer();
    void SettmrMainEnabled(bool bEnabled) override;
    void SetlblDateTime(const QString &sText) override;
    void SetimgVoiceMessage(int nPicture, const QString &sHint) override;
    [[nodiscard]] bool HistoryPanelExists() const override;
    void CreateHistoryPanel() override;
    void RestoreDefaultCursor() override;

    // ---- Dial box and keyboard
    void AddDialDigit(QChar c);
    void cboNumberEnter();
    void cboNumberClick();
    void cboNumberExit();
    void cboNumberSelect();
    // Key down; true when the key is consumed.
    bool FormKeyDown(int nKey, int nModifiers);
    void FormKeyPress(QChar c);
    void FormKeyUp(int nKey, int nModifiers);

    // ---- What the controller writes and reads
    void SetlblStatus(const QString &sText) override;
    void SetlblName(const QString &sText) override;
    void SetlblNumber(const QString &sText) override;
    void SetlblDuration(const QString &sText) override;
    [[nodiscard]] QString cboNumberText() const override;
    void SetcboNumberText(const QString &sText) override;
    void SetcboNumberItems(const QStringList &vItems) override;
    void SetimgDialPicture(int nPicture) override;
    void SetimgCallTransferPicture(int nPicture) override;
    void SetimgDoNotDisturbPicture(int nPicture) override;
    void SetControlEnabled(TPrincipalControl nControl, bool bEnabled) override;
    void SetRingLayout(bool bRinging) override;
    void SetimgLockVisible(bool bVisible) override;
    void imgAutoAnswerClick(bool bForceAutoAnswerOff) override;
    void FlashWindow() override;
    bool BringToForeground() override;
    void BringToTop() override;
    void ForceForegroundNoActivate() override;
    void ShowTrayBalloon(TTrayMessages_OPT tType, const QString &sTitle, const QString &sText,
                         int nTimeoutMs) override;
    [[nodiscard]] QString WindowCaption() const override { return windowTitle(); }
    void SettmrVoicemailBlinkEnabled(bool bEnabled) override;
    bool RebuildCallHistory() override;

    // ---- For the tests and the tray
    [[nodiscard]] TPictureKey *Key(const char *pName) const;
    [[nodiscard]] TPictureKey *CloseKey() const { return m_pImgClose; }
    [[nodiscard]] TPictureKey *MinimizeKey() const { return m_pImgMinimize; }
    [[nodiscard]] QComboBox *DialBox() const { return m_pcboNumber; }
    [[nodiscard]] const TImageLists &ImageLists() const { return m_Lists; }
    [[nodiscard]] bool HasTray() const;
    [[nodiscard]] QLabel *Notice() const { return m_plblNotice; }
    [[nodiscard]] bool DeleteForward() const { return m_bDeleteForward; }
    [[nodiscard]] TCallHistorySlide &CallHistorySlide() const { return *m_pCallHistorySlide; }

protected:
    void changeEvent(QEvent *pEvent) override;
    void closeEvent(QCloseEvent *pEvent) override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void moveEvent(QMoveEvent *pEvent) override;
    void showEvent(QShowEvent *pEvent) override;

private:
    // Creation steps
    void ApplyShape();
    void CreateFixedArtwork();
    void CreateDisplay();
    void CreateVolumeControls();
    void CreateFeatureKeys();
    void CreateDialBox();
    void CreateKeypad();
    void CreateBottomKeys();
    void CreateTitleKeys();
    void CreateNotice();
    void CreateTrayIcon();
    void CreateTimers();
    static void WaitProcessingEvents(int nMs);
    void ShowNotices();
    void PlaceNotice();
    void InitializeWindow();
    void MapControls();
    TPictureKey *NewKey(const char *pName, QPoint pos, const TImageList &list, int nNormal, int nPressed);
    QLabel *NewPicture(const char *pName, QRect geometry, const QPixmap &picture, bool bDrag);
    QLabel *NewLabel(const char *pName, QPoint pos, int nPixels);
    void FitLabel(QLabel *pLabel, const QString &sText);

    // Keys
    [[nodiscard]] bool ClickGuardPassed() const;
    [[nodiscard]] bool NotWhileBlocked() const;
    void RecordPosition();
    [[nodiscard]] TPictureKey *FeedbackKey(TFeedbackKey nKey) const;
    [[nodiscard]] TPictureKey *FeatureKey(TFeatureKey tKey) const;
    // The switches (auto answer, do not disturb, hold, record, the mutes)
    // report their flags; ShowSwitchStates tells a screen reader of every
    // change, run after each click's rule and each change of the phone state.
    void MakeSwitchKeys();
    void ShowSwitchStates();

    // Dial box
    [[nodiscard]] TDialBoxView BoxView() const;
    void ShowDigits(int nCaret);
    void ShowBoxText(const QString &sText);
    void FocusDialBoxAtEnd();
    void PasteFromClipboard();
    void CopyToClipboard();
    [[nodiscard]] bool MissedCallNoticeShown() const;
    void DismissMissedCallNotice();
    bool HandleKeyEvent(QObject *pWatched, QEvent *pEvent);
    bool HandleDialBoxFocus(QObject *pWatched, QEvent *pEvent);

    // Dragging and closing
    bool HandleDragEvent(QEvent *pEvent);
    void WaitForCloseTicks();

    // Attention: shown again (from the tray or minimised) without taking
    // the keyboard; only the tray click activates the window.
    void RestoreFromTray(bool bActivate);
    void ShowWithoutActivating();
    static void RequestAppTermination();

    TValidate &m_Controller;
    TImageLists m_Lists;

    QLabel *m_pImgBackGround = nullptr;
    QLabel *m_pImgAppName = nullptr;
    QLabel *m_pImgTopBar = nullptr;
    QLabel *m_pImgDisplay = nullptr;
    QLabel *m_pImgLogo = nullptr;
    QLabel *m_pImgCallHist = nullptr;
    QLabel *m_pImgBgRinging = nullptr;
    QLabel *m_pImgLock = nullptr;  // the call's voice is encrypted
    TPictureKey *m_pImgMinimize = nullptr;
    TPictureKey *m_pImgClose = nullptr;
    TPictureKey *m_pImgDial = nullptr;
    TPictureKey *m_pImgClear = nullptr;
    TPictureKey *m_pImgRejectCall = nullptr;
    TPictureKey *m_pImgConfig = nullptr;
    TPictureKey *m_pImgMicrophone = nullptr;
    TPictureKey *m_pImgSpeaker = nullptr;
    TPictureKey *m_pImgUpMic = nullptr;
    TPictureKey *m_pImgDownMic = nullptr;
    TPictureKey *m_pImgUpSpk = nullptr;
    TPictureKey *m_pImgDownSpk = nullptr;
    QSlider *m_pbarMic = nullptr;
    QSlider *m_pbarSpk = nullptr;
    std::array<TPictureKey *, FEATURE_KEY_COUNT> m_vFeatureKeys{};
    std::array<TPictureKey *, kKeypadKeys> m_vKeypad{};  // TFeedbackKey order: 1..9, *, 0, #
    QLabel *m_plblStatus = nullptr;
    QLabel *m_plblDateTime = nullptr;
    QLabel *m_plblName = nullptr;
    QLabel *m_plblNumber = nullptr;
    QLabel *m_plblDuration = nullptr;
    QLabel *m_plblNotice = nullptr;  // tray messages when there is no tray
    QTimer *m_pNoticeTimer = nullptr;
    std::vector<std::pair<QString, QDeadlineTimer>> m_vNotices;  // shown until each runs out
    QComboBox *m_pcboNumber = nullptr;
    QSystemTrayIcon *m_pTryPrincipal = nullptr;
    std::array<QWidget *, CTRL_COUNT> m_vControls{};
    bool m_bDeleteForward = false;  // one-shot flag of the clear key
    bool m_bForceAutoAnswerOff = false;  // one-shot flag of the auto-answer key
    QTimer *m_pTmrMain = nullptr;
    QTimer *m_pTmrOneSec = nullptr;
    QTimer *m_pTmrVoicemailBlink = nullptr;
    std::unique_ptr<TMainTimers> m_pTimers;
    int m_nCurrentSignature = 0;  // left + top, rewritten by every drag move
    TWindowDrag m_Drag{*this};
    bool m_bInCloseSequence = false;
    bool m_bShownOnce = false;
    const QEvent *m_pLastKeyEvent = nullptr;  // a key event seen again while it propagates
    bool m_bCloseDone = false;  // the close sequence ran to its end
    // The call-history lug and panel at the left edge (after m_Lists: they draw from it).
    std::unique_ptr<TCallHistorySlide> m_pCallHistorySlide;
    QObject *m_pKeyboardPress = nullptr;  // a child; see the destructor
};
