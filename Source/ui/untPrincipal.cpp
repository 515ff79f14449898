#include "untPrincipal.h"

#include "TPictureKey.h"
#include "untMessage.h"
#include "untSkin.h"
#include "untTranslate.h"
#include "untValidate.h"
#include "untVariables.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {
constexpr int kCloseGraceTicks = 4;
constexpr int kCloseWaitSliceMs = 100;
// The grace ends by the clock too, should the one-second timer not count.
constexpr qint64 kCloseWaitLimitMs = (kCloseGraceTicks + 2) * 1000;
}

TfrmPrincipal::TfrmPrincipal(TValidate &controller, QWidget *pParent)
    : QWidget(pParent, Qt::Window | Qt::FramelessWindowHint), m_Controller(controller)
{
    setObjectName(QLatin1String(kWindowClassName));
    setFixedSize(kWidth, kHeight);
    setWindowTitle(Msg(TXT_APP_TITLE));
    try {
        ApplyShape();
        ActivateSkin(m_Controller.GetSkinDirectory(), m_Controller.GetSkin());
        MyWindowComponentInfo.bCanClose = false;
        CreateControls();
        CreateDisplay();
        CreateTrayIcon();
        m_pTmrOneSec = new QTimer(this);
        m_pTmrOneSec->setInterval(1000);
        connect(m_pTmrOneSec, &QTimer::timeout, this, &TfrmPrincipal::tmrOneSecTimer);
        m_pTmrOneSec->start();
    } catch (...) {
        // the window opens as far as it got
    }
    if (const QScreen *pScreen = QGuiApplication::primaryScreen())
        move(pScreen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    RecordPosition();
}

TfrmPrincipal::~TfrmPrincipal() = default;

void TfrmPrincipal::ApplyShape()
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, kWidth, kHeight), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void TfrmPrincipal::CreateControls()
{
    m_pImgBackGround = new QLabel(this);
    m_pImgBackGround->setObjectName(QStringLiteral("imgBackGround"));
    m_pImgBackGround->setGeometry(0, 0, kWidth, kHeight);
    m_pImgBackGround->setPixmap(SkinPicture(QStringLiteral("imgBackGround"), size()));

    m_pImgAppName = new QLabel(this);
    m_pImgAppName->setObjectName(QStringLiteral("imgAppName"));
    m_pImgAppName->setGeometry(8, 7, 190, 24);
    m_pImgAppName->setPixmap(SkinPicture(QStringLiteral("imgAppName"), QSize(190, 24)));

    m_pImgMinimize = new TPictureKey(this);
    m_pImgMinimize->setObjectName(QStringLiteral("imgMinimize"));
    m_pImgMinimize->setGeometry(237, 13, 31, 12);
    m_pImgMinimize->SetPictures(SkinPicture(QStringLiteral("imgMinimize-Normal"), QSize(31, 12)),
                                SkinPicture(QStringLiteral("imgMinimize-Pressed"), QSize(31, 12)));
    connect(m_pImgMinimize, &TPictureKey::Clicked, this, &TfrmPrincipal::imgMinimizeClick);

    m_pImgClose = new TPictureKey(this);
    m_pImgClose->setObjectName(QStringLiteral("imgClose"));
    m_pImgClose->setGeometry(269, 13, 32, 12);
    m_pImgClose->SetPictures(SkinPicture(QStringLiteral("imgClose-Normal"), QSize(32, 12)),
                             SkinPicture(QStringLiteral("imgClose-Pressed"), QSize(32, 12)));
    connect(m_pImgClose, &TPictureKey::Clicked, this, &TfrmPrincipal::imgCloseClick);

    // The window itself and the pictures that are not keys start a drag.
    for (QWidget *pSurface : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_pImgBackGround),
                              static_cast<QWidget *>(m_pImgAppName)})
        pSurface->installEventFilter(this);
}

void TfrmPrincipal::CreateTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_pTryPrincipal = new QSystemTrayIcon(QIcon(SkinPicture(QStringLiteral("imgTray"), QSize(32, 32))), this);
    m_pTryPrincipal->setToolTip(windowTitle());
    connect(m_pTryPrincipal, &QSystemTrayIcon::activated, this, &TfrmPrincipal::tryPrincipalClick);
    m_pTryPrincipal->show();
}

void TfrmPrincipal::CreateDisplay()
{
    auto label = [this](const char *pName, QRect geometry, int nPixels) {
        auto *pLabel = new QLabel(this);
        pLabel->setObjectName(QLatin1String(pName));
        pLabel->setGeometry(geometry);
        QFont font(QStringLiteral("Open Sans"));
        font.setPixelSize(nPixels);
        pLabel->setFont(font);
        pLabel->installEventFilter(this);  // the display drags the window too
        return pLabel;
    };
    m_plblStatus = label("lblStatus", QRect(12, 37, 250, 18), 12);
    m_plblStatus->setStyleSheet(QStringLiteral("color: white; background: rgb(66, 133, 244);"));
    m_plblStatus->setText(Msg(TXT_STATUS_UNREGISTERED));
    m_plblName = label("lblName", QRect(70, 60, 225, 28), 21);
    m_plblNumber = label("lblNumber", QRect(70, 90, 225, 20), 13);
    m_plblDuration = label("lblDuration", QRect(115, 120, 80, 42), 31);
    m_plblDuration->setAlignment(Qt::AlignCenter);
    m_plblNotice = label("lblNotice", QRect(12, 170, 285, 36), 11);
    m_plblNotice->setWordWrap(true);
    m_plblNotice->hide();
    m_pcboNumber = new QComboBox(this);
    m_pcboNumber->setObjectName(QStringLiteral("cboNumber"));
    m_pcboNumber->setEditable(true);
    m_pcboNumber->setGeometry(8, 213, 293, 26);
    m_pcboNumber->setEditText(Msg(TXT_DIAL_HINT));
    m_vControlEnabled.fill(true);
}

// ---- What the controller writes ---------------------------------------------------

void TfrmPrincipal::SetlblStatus(const QString &sText)
{
    m_plblStatus->setText(sText);
}

void TfrmPrincipal::SetlblName(const QString &sText)
{
    m_plblName->setText(sText);
}

void TfrmPrincipal::SetlblNumber(const QString &sText)
{
    m_plblNumber->setText(sText);
}

void TfrmPrincipal::SetlblDuration(const QString &sText)
{
    m_plblDuration->setText(sText);
}

QString TfrmPrincipal::cboNumberText() const
{
    return m_pcboNumber->currentText();
}

void TfrmPrincipal::SetcboNumberText(const QString &sText)
{
    m_pcboNumber->setEditText(sText);
}

void TfrmPrincipal::SetcboNumberItems(const QStringList &vItems)
{
    const QString sText = m_pcboNumber->currentText();
    m_pcboNumber->clear();
    m_pcboNumber->addItems(vItems);
    m_pcboNumber->setEditText(sText);
}

void TfrmPrincipal::SetControlEnabled(TPrincipalControl nControl, bool bEnabled)
{
    if (nControl >= 0 && nControl < CTRL_COUNT)
        m_vControlEnabled[static_cast<std::size_t>(nControl)] = bEnabled;
}

void TfrmPrincipal::imgAutoAnswerClick(bool bForceAutoAnswerOff)
{
    m_Controller.SetAutoAnswer(bForceAutoAnswerOff);
}

void TfrmPrincipal::FlashWindow()
{
    QApplication::alert(this);
}

bool TfrmPrincipal::BringToForeground()
{
    showNormal();
    raise();
    activateWindow();
    return true;
}

void TfrmPrincipal::BringToTop()
{
    raise();
}

void TfrmPrincipal::ForceForegroundNoActivate()
{
    if (isMinimized()) {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        showNormal();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    raise();
}

void TfrmPrincipal::ShowTrayBalloon(TTrayMessages_OPT tType, const QString &sTitle, const QString &sText,
                                    int nTimeoutMs)
{
    static constexpr std::array<QSystemTrayIcon::MessageIcon, 3> kIcons = {
        QSystemTrayIcon::Information, QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    if (m_pTryPrincipal != nullptr && QSystemTrayIcon::supportsMessages()) {
        m_pTryPrincipal->showMessage(sTitle, sText, kIcons[static_cast<std::size_t>(tType) % kIcons.size()],
                                     nTimeoutMs);
        return;
    }
    // No tray on this desktop: the window shows the message itself.
    m_plblNotice->setText(sText.trimmed());
    m_plblNotice->show();
    m_plblNotice->raise();
    QTimer::singleShot(nTimeoutMs, m_plblNotice, &QLabel::hide);
}

// ---- Keys -------------------------------------------------------------------

bool TfrmPrincipal::ClickGuardPassed() const
{
    return m_nCurrentSignature == MyWindowComponentInfo.MyWindowPrincipalComponentInfo.nPosForm;
}

void TfrmPrincipal::RecordPosition()
{
    m_nCurrentSignature = x() + y();
    MyWindowComponentInfo.MyWindowPrincipalComponentInfo.nPosForm = m_nCurrentSignature;
}

void TfrmPrincipal::imgCloseClick()
{
    if (!ClickGuardPassed())
        return;
    const int nAnswer = ShowMessageBox(MB_KIND_YESNO, Msg(TXT_CONFIRM_CLOSE));
    if (nAnswer == ID_YES) {
        MyWindowComponentInfo.bCanClose = true;
        close();
    } else if (nAnswer == ID_NO) {
        MyWindowComponentInfo.bCanClose = false;
    }
}

void TfrmPrincipal::imgMinimizeClick()
{
    if (!ClickGuardPassed())
        return;
    // Without a tray there is nothing to restore from: minimise instead.
    if (m_pTryPrincipal != nullptr)
        hide();
    else
        showMinimized();
}

void TfrmPrincipal::tryPrincipalClick()
{
    showNormal();
    raise();
    activateWindow();
}

void TfrmPrincipal::tmrOneSecTimer()
{
    if (!MyAppInfo.bIsRunning)
        ++MyAppInfo.nTimesToClose;
}

// ---- Dragging ---------------------------------------------------------------

bool TfrmPrincipal::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched->isWidgetType() && HandleDragEvent(pEvent))
        return true;
    return QWidget::eventFilter(pWatched, pEvent);
}

bool TfrmPrincipal::HandleDragEvent(QEvent *pEvent)
{
    auto &drag = MyWindowComponentInfo.MyWindowPrincipalComponentInfo;
    const auto type = pEvent->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    const auto *pMouse = static_cast<QMouseEvent *>(pEvent);
    const QPoint global = pMouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (pMouse->button() != Qt::LeftButton)
            return false;
        RecordPosition();
        drag.pntPainelPrincipalInitPosX = x();
        drag.pntPainelPrincipalInitPosY = y();
        drag.pntPainelMouseDownSpotX = global.x();
        drag.pntPainelMouseDownSpotY = global.y();
        // The window manager moves the window where it can (Wayland needs
        // it); otherwise we follow the pointer ourselves.
        m_bSystemMove = windowHandle() != nullptr && windowHandle()->startSystemMove();
        drag.bPainelPrincipalCapturing = !m_bSystemMove;
        return true;
    }
    if (type == QEvent::MouseMove && drag.bPainelPrincipalCapturing) {
        move(drag.pntPainelPrincipalInitPosX + global.x() - drag.pntPainelMouseDownSpotX,
             drag.pntPainelPrincipalInitPosY + global.y() - drag.pntPainelMouseDownSpotY);
        m_nCurrentSignature = x() + y();
        return true;
    }
    if (type == QEvent::MouseButtonRelease && pMouse->button() == Qt::LeftButton) {
        drag.bPainelPrincipalCapturing = false;
        m_bSystemMove = false;
        RecordPosition();
        return true;
    }
    return false;
}

void TfrmPrincipal::moveEvent(QMoveEvent *pEvent)
{
    // A move by the window manager ends without a release reaching us, so
    // its positions count as recorded ones.
    if (m_bSystemMove)
        RecordPosition();
    QWidget::moveEvent(pEvent);
}

// ---- Closing ----------------------------------------------------------------

void TfrmPrincipal::closeEvent(QCloseEvent *pEvent)
{
    if (m_bInCloseSequence) {
        pEvent->ignore();  // the running close sequence answers for both
        return;
    }
    if (m_bCloseDone) {
        pEvent->accept();  // saved and shut down once; a late request only ends the loop
        FormClose();
        return;
    }
    bool bCanClose = true;
    FormCloseQuery(bCanClose);
    if (!bCanClose) {
        pEvent->ignore();
        return;
    }
    pEvent->accept();
    FormClose();
}

void TfrmPrincipal::FormCloseQuery(bool &CanClose)
{
    m_bInCloseSequence = true;
    try {
        if (MyAppInfo.bForceAppTerminate)
            MyWindowComponentInfo.bCanClose = true;
        if (MyWindowComponentInfo.bCanClose) {
            MyAppInfo.nTimesToClose = 0;
            MyAppInfo.bIsRunning = false;
            hide();
            m_Controller.SaveGeneralIniCloseApp();
            m_Controller.DisableSIP();
            WaitForCloseTicks();
            m_bCloseDone = true;
        }
        CanClose = MyWindowComponentInfo.bCanClose;
    } catch (...) {
        // the close request keeps its preset answer
    }
    m_bInCloseSequence = false;
}

void TfrmPrincipal::WaitForCloseTicks()
{
    // Events keep running while we wait, so the one-second timer counts
    // and the SIP engine can finish its unregistration. The wait opens no
    // event loop of its own: after a quit request (a second signal, a
    // log-off during the close) every new loop returns at once and would
    // leave the timers unserved. Pending events are run directly instead,
    // woken at least every slice, and the clock bounds the whole wait.
    QTimer wakeUp;
    wakeUp.start(kCloseWaitSliceMs);
    QElapsedTimer clock;
    clock.start();
    while (MyAppInfo.nTimesToClose < kCloseGraceTicks && clock.elapsed() < kCloseWaitLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TfrmPrincipal::FormClose()
{
    RequestAppTermination();
}

void TfrmPrincipal::RequestAppTermination()
{
    // exit rather than quit: quit is ignored before the main loop runs, so a
    // close during a start-up box would leave that box open; exit also ends
    // the box's own loop, and start-up then stops.
    QCoreApplication::exit(0);
}

bool TfrmPrincipal::ExecQueryEndSession()
{
    try {
        MyAppInfo.bForceAppTerminate = true;
        close();
        RequestAppTermination();
        return true;
    } catch (...) {
        return false;
    }
}

void TfrmPrincipal::TrataExceptionGeral(const QString &sMessage)
{
    ShowMessageBox(MB_KIND_ERROR, Msg(MSG_1001) + sMessage);
}
