// The main window: the phone the user sees. This first shell holds the
// shape, the skin pictures of the title strip, dragging, the minimise and
// close keys, the close sequence and the error handler.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QSystemTrayIcon;
class QTimer;
class TPictureKey;
class TValidate;

class TfrmPrincipal : public QWidget {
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
    void tryPrincipalClick();
    void tmrOneSecTimer();

    [[nodiscard]] TPictureKey *CloseKey() const { return m_pImgClose; }
    [[nodiscard]] TPictureKey *MinimizeKey() const { return m_pImgMinimize; }

protected:
    void closeEvent(QCloseEvent *pEvent) override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void moveEvent(QMoveEvent *pEvent) override;

private:
    void CreateControls();
    void ApplyShape();
    void CreateTrayIcon();
    [[nodiscard]] bool ClickGuardPassed() const;
    void RecordPosition();
    void WaitForCloseTicks();
    bool HandleDragEvent(QEvent *pEvent);

    TValidate &m_Controller;
    QLabel *m_pImgBackGround = nullptr;
    QLabel *m_pImgAppName = nullptr;
    TPictureKey *m_pImgMinimize = nullptr;
    TPictureKey *m_pImgClose = nullptr;
    QSystemTrayIcon *m_pTryPrincipal = nullptr;
    QTimer *m_pTmrOneSec = nullptr;
    int m_nCurrentSignature = 0;  // left + top, rewritten by every drag move
    bool m_bSystemMove = false;
    bool m_bInCloseSequence = false;
};
