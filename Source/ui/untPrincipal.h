// The main window: the phone the user sees. This first shell holds the
// shape, the skin pictures of the title strip, dragging, the minimise and
// close keys, the close sequence and the error handler.
#pragma once

#include "untViewPorts.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QSystemTrayIcon;
class QTimer;
class TPictureKey;
class TValidate;

class TfrmPrincipal : public QWidget, public IPrincipalView {
    Q_OBJECT
public:
    static constexpr int kWidth = 310;
    static constexpr int kHeight = 587;
    static constexpr int kCornerEllipse = 39;
    static constexpr const char *kWindowClassName = "VelmoraQelPhone.App";

    explicit TfrmPrincipal(TValidate &controller, QWidget *pParent = nullptr);
    ~TfrmPrincipal() override;

    // Close sequence; CanClose is the answer to the close request.
    void FormCloseQuery(bool &CanClose);
    void FormClose();
    // Log-off, shutdown or a termination signal: close without asking.
    bool ExecQueryEndSession();
    // Shows an error that escaped a handler; the program runs on.
    static void TrataExceptionGeral(const QString &sMessage);

    void imgCloseClick();
    void imgMinimizeClick();
    void tryPrincipalClick() override;
    void tmrOneSecTimer();

    // ---- What the controller writes and reads (the keys join with the
    // full keypad; until then their pictures and flags are only kept).
    void SetlblStatus(const QString &sText) override;
    void SetlblName(const QString &sText) override;
    void SetlblNumber(const QString &sText) override;
    void SetlblDuration(const QString &sText) override;
    [[nodiscard]] QString cboNumberText() const override;
    void SetcboNumberText(const QString &sText) override;
    void SetcboNumberItems(const QStringList &vItems) override;
    void SetimgDialPicture(int nPicture) override { m_nimgDialPicture = nPicture; }
    void SetimgCallTransferPicture(int nPicture) override { m_nimgCallTransferPicture = nPicture; }
    void SetimgDoNotDisturbPicture(int nPicture) override { m_nimgDoNotDisturbPicture = nPicture; }
    void SetControlEnabled(TPrincipalControl nControl, bool bEnabled) override;
    void SetRingLayout(bool bRinging) override { m_bRingLayout = bRinging; }
    void imgAutoAnswerClick(bool bForceAutoAnswerOff) override;
    void FlashWindow() override;
    bool BringToForeground() override;
    void BringToTop() override;
    void ForceForegroundNoActivate() override;
    void ShowTrayBalloon(TTrayMessages_OPT tType, const QString &sTitle, const QString &sText,
                         int nTimeoutMs) override;
    [[nodiscard]] QString WindowCaption() const override { return windowTitle(); }
    void SettmrVoicemailBlinkEnabled(bool bEnabled) override { m_btmrVoicemailBlink = bEnabled; }
    bool RebuildCallHistory() override { return false; }  // the history window comes later

    [[nodiscard]] TPictureKey *CloseKey() const { return m_pImgClose; }
    [[nodiscard]] TPictureKey *MinimizeKey() const { return m_pImgMinimize; }

protected:
    void closeEvent(QCloseEvent *pEvent) override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void moveEvent(QMoveEvent *pEvent) override;

private:
    void CreateControls();
    void CreateDisplay();
    void ApplyShape();
    void CreateTrayIcon();
    [[nodiscard]] bool ClickGuardPassed() const;
    void RecordPosition();
    void WaitForCloseTicks();
    static void RequestAppTermination();
    bool HandleDragEvent(QEvent *pEvent);

    TValidate &m_Controller;
    QLabel *m_pImgBackGround = nullptr;
    QLabel *m_pImgAppName = nullptr;
    TPictureKey *m_pImgMinimize = nullptr;
    TPictureKey *m_pImgClose = nullptr;
    QSystemTrayIcon *m_pTryPrincipal = nullptr;
    QLabel *m_plblStatus = nullptr;
    QLabel *m_plblName = nullptr;
    QLabel *m_plblNumber = nullptr;
    QLabel *m_plblDuration = nullptr;
    QLabel *m_plblNotice = nullptr;  // tray messages when there is no tray
    QComboBox *m_pcboNumber = nullptr;
    std::array<bool, CTRL_COUNT> m_vControlEnabled{};
    int m_nimgDialPicture = 0;
    int m_nimgCallTransferPicture = 0;
    int m_nimgDoNotDisturbPicture = 0;
    bool m_bRingLayout = false;
    bool m_btmrVoicemailBlink = false;
    QTimer *m_pTmrOneSec = nullptr;
    int m_nCurrentSignature = 0;  // left + top, rewritten by every drag move
    bool m_bSystemMove = false;
    bool m_bInCloseSequence = false;
    bool m_bCloseDone = false;  // the close sequence ran to its end
};
