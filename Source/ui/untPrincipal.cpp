#include "untPrincipal.h"

#include "TPictureKey.h"
#include "untAccessibleNames.h"
#include "untMessage.h"
#include "untSkin.h"
#include "untSlideFormHost.h"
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
#include <QLineEdit>
#include <QPainterPath>
#include <QScreen>
#include <QSlider>
#include <QTimer>

namespace {
constexpr int kCloseGraceTicks = 4;
constexpr int kCloseWaitSliceMs = 100;
constexpr int kDateTimeRightEdge = 296;

// Runs one step of the window's start; a failing step is skipped.
template <typename Step>
void Protected(Step step)
{
    try {
        step();
    } catch (...) {
    }
}

// The grace ends by the clock too, should the one-second timer not count.
constexpr qint64 kCloseWaitLimitMs = (kCloseGraceTicks + 2) * 1000;
}  // namespace

TfrmPrincipal::TfrmPrincipal(TValidate &controller, QWidget *pParent)
    : QWidget(pParent, Qt::Window | Qt::FramelessWindowHint), m_Controller(controller),
      m_pCallHistorySlide(std::make_unique<TCallHistorySlide>(*this, controller, *this, m_Lists))
{
    setObjectName(QLatin1String(kWindowClassName));
    try {
        // 1. Size and shape (key preview is the event filter of the dial box and window).
        setFixedSize(kWidth, kHeight);
        ApplyShape();
        // 2. Caption.
        setWindowTitle(Msg(TXT_APP_TITLE));
        // 3. Skin.
        ActivateSkin(m_Controller.GetSkinDirectory(), m_Controller.GetSkin());
        // Where Debian's fonts-open-sans is missing, a plain sans font stands in.
        QFont::insertSubstitutions(QStringLiteral("Open Sans"),
                                   {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
        // 4. The application-wide error handler is installed by the start-up.
        // 5. Closing is not confirmed yet.
        MyWindowComponentInfo.bCanClose = false;
        CreateFixedArtwork();
        CreateDisplay();
        CreateVolumeControls();
        CreateFeatureKeys();
        CreateDialBox();
        CreateKeypad();
        CreateBottomKeys();
        CreateTitleKeys();
        CreateNotice();
        MapControls();
        MakeSwitchKeys();
        m_pKeyboardPress = NamePrincipalControls(*this);
        // The controller writes into this window from now on (InitializeWindow blocks the keys).
        m_Controller.AttachView(this);
        // 6. Tray icon.
        CreateTrayIcon();
        // 7. First texts, pictures and places.
        InitializeWindow();
        // 8. Timers.
        CreateTimers();
    } catch (...) {
        // the window opens as far as it got
    }
    if (const QScreen *pScreen = QGuiApplication::primaryScreen())
        move(pScreen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    RecordPosition();
}

TfrmPrincipal::~TfrmPrincipal()
{
    // Closing moves the focus off a key while the base class is torn down,
    // after the pictures are gone: the keys' keyboard handler goes first.
    delete m_pKeyboardPress;
    if (m_Controller.AttachedView() == this)
        m_Controller.AttachView(nullptr);
}

void TfrmPrincipal::ApplyShape()
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, kWidth, kHeight), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// ---- Creation -----------------------------------------------------------------------------

QLabel *TfrmPrincipal::NewPicture(const char *pName, QRect geometry, const QPixmap &picture, bool bDrag)
{
    auto *pPicture = new QLabel(this);
    pPicture->setObjectName(QLatin1String(pName));
    pPicture->setGeometry(geometry);
    pPicture->setAttribute(Qt::WA_TranslucentBackground);
    pPicture->setPixmap(picture);
    if (bDrag)
        pPicture->installEventFilter(this);
    return pPicture;
}

TPictureKey *TfrmPrincipal::NewKey(const char *pName, QPoint pos, const TImageList &list, int nNormal,
                                   int nPressed)
{
    auto *pKey = new TPictureKey(this);
    pKey->setObjectName(QLatin1String(pName));
    pKey->move(pos);
    pKey->SetPictures(list, nNormal, nPressed);
    return pKey;
}

QLabel *TfrmPrincipal::NewLabel(const char *pName, QPoint pos, int nPixels)
{
    auto *pLabel = new QLabel(this);
    pLabel->setObjectName(QLatin1String(pName));
    pLabel->move(pos);
    QFont font(QStringLiteral("Open Sans"));
    font.setPixelSize(nPixels);
    pLabel->setFont(font);
    pLabel->setTextFormat(Qt::PlainText);  // names and numbers from the network, literally
    pLabel->installEventFilter(this);  // the display drags the window too
    return pLabel;
}

void TfrmPrincipal::CreateFixedArtwork()
{
    m_pImgBackGround = NewPicture("imgBackGround", rect(), SkinPicture(QStringLiteral("imgBackGround"), size()), true);
    m_pImgAppName = NewPicture("imgAppName", QRect(8, 7, 190, 24), QPixmap(), true);
    m_pImgTopBar = NewPicture("imgTopBar", QRect(8, 35, 293, 20),
                              SkinPicture(QStringLiteral("imgTopBar"), QSize(293, 20)), true);
    m_pImgDisplay = NewPicture("imgDisplay", QRect(8, 55, 293, 148),
                               SkinPicture(QStringLiteral("imgDisplay"), QSize(293, 148)), true);
    m_pImgLogo = NewPicture("imgLogo", QRect(206, 536, 90, 35), QPixmap(), true);
    installEventFilter(this);  // the window itself is a drag surface
}

void TfrmPrincipal::CreateDisplay()
{
    m_plblStatus = NewLabel("lblStatus", QPoint(12, 37), 12);
    m_plblStatus->setStyleSheet(QStringLiteral("color: white; background: rgb(66, 133, 244);"));
    m_plblDateTime = NewLabel("lblDateTime", QPoint(268, 37), 12);
    m_plblDateTime->setStyleSheet(m_plblStatus->styleSheet());
    m_plblDateTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_plblName = NewLabel("lblName", QPoint(70, 60), 21);
    m_plblNumber = NewLabel("lblNumber", QPoint(70, 90), 13);
    m_plblDuration = NewLabel("lblDuration", QPoint(115, 120), 31);
    m_plblDuration->setFixedSize(80, 42);
    m_plblDuration->setAlignment(Qt::AlignCenter);
    m_plblDuration->setAttribute(Qt::WA_TranslucentBackground);
    for (QLabel *pLabel : {m_plblName, m_plblNumber, m_plblDuration})
        pLabel->setStyleSheet(QStringLiteral("color: #1d2733; background: transparent;"));
    // Left of the duration, clear of the name and number above it.
    m_pImgLock = NewPicture("imgLock", QRect(kLockPos, QSize(16, 20)),
                            SkinPicture(QStringLiteral("imgLock"), QSize(16, 20)), true);
    m_pImgLock->hide();
}

void TfrmPrincipal::CreateVolumeControls()
{
    const TImageList &mute = m_Lists.imlImages20x20;
    const TImageList &arrows = m_Lists.imlImages12x12;
    m_pImgMicrophone = NewKey("imgMicrophone", {10, 58}, mute, 0, 0);
    m_pImgSpeaker = NewKey("imgSpeaker", {277, 58}, mute, 2, 2);
    m_pImgUpMic = NewKey("imgUpMic", {14, 80}, arrows, 0, 0);
    m_pImgUpSpk = NewKey("imgUpSpk", {280, 80}, arrows, 0, 0);
    m_pImgDownMic = NewKey("imgDownMic", {14, 188}, arrows, 1, 1);
    m_pImgDownSpk = NewKey("imgDownSpk", {280, 188}, arrows, 1, 1);
    auto slider = [this](const char *pName, QPoint pos) {
        auto *pBar = new QSlider(Qt::Vertical, this);
        pBar->setObjectName(QLatin1String(pName));
        pBar->setGeometry(QRect(pos, QSize(25, 94)));
        pBar->setRange(0, 10);
        pBar->setSingleStep(1);
        pBar->setPageStep(1);
        pBar->setTickPosition(QSlider::NoTicks);
        pBar->setFocusPolicy(Qt::NoFocus);  // not reachable by Tab; keys go to the dial box
        return pBar;
    };
    m_pbarMic = slider("barMic", {9, 93});
    m_pbarSpk = slider("barSpk", {275, 93});
    // Every change of a slider, also the first one at start, reaches the controller.
    connect(m_pbarMic, &QSlider::valueChanged, this,
            [this](int nPosition) { VolumeSliderChanged(m_Controller, true, nPosition); });
    connect(m_pbarSpk, &QSlider::valueChanged, this,
            [this](int nPosition) { VolumeSliderChanged(m_Controller, false, nPosition); });
    // The mute keys have no hover pictures; the arrows have no click guard.
    for (TPictureKey *pKey : {m_pImgMicrophone, m_pImgSpeaker, m_pImgUpMic, m_pImgUpSpk, m_pImgDownMic, m_pImgDownSpk})
        pKey->SetPictureRule([] { return false; });
    connect(m_pImgMicrophone, &TPictureKey::Clicked, this, [this] { FeatureKeyClicked(FK_imgMicrophone); });
    connect(m_pImgSpeaker, &TPictureKey::Clicked, this, [this] { FeatureKeyClicked(FK_imgSpeaker); });
    const std::array<std::pair<TPictureKey *, QSlider *>, 4> vArrows = {
        {{m_pImgUpMic, m_pbarMic}, {m_pImgDownMic, m_pbarMic}, {m_pImgUpSpk, m_pbarSpk}, {m_pImgDownSpk, m_pbarSpk}}};
    for (const auto &[pArrow, pBar] : vArrows) {
        const bool bUp = pArrow == m_pImgUpMic || pArrow == m_pImgUpSpk;
        pArrow->SetRepeatsOnDoubleClick(true);  // two clicks, two steps
        connect(pArrow, &TPictureKey::Clicked, this, [pBar, bUp] { pBar->setValue(VolumeArrowStep(pBar->value(), bUp)); });
    }
}

void TfrmPrincipal::CreateFeatureKeys()
{
    static constexpr std::array<const char *, FEATURE_KEY_COUNT> kNames = {
        "imgAutoAnswer", "imgDoNotDisturb", "imgHold", "imgRecording",
        "imgCallTransfer", "imgCallPickup", "imgConference", "imgVoiceMessage"};
    // Normal and pressed pictures of list imlImages26x26, in the same order.
    static constexpr std::array<TPicturePair, FEATURE_KEY_COUNT> kPictures = {
        {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {16, 17}, {12, 13}, {14, 15}}};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        m_vFeatureKeys[i] = NewKey(kNames[i], {0, FEATURE_ROW_TOP}, m_Lists.imlImages26x26,
                                   kPictures[i].nNormal, kPictures[i].nPressed);
        const auto tKey = static_cast<TFeatureKey>(i);
        m_vFeatureKeys[i]->SetHoverSource([tKey](bool bEnter) { return FeatureKeyHoverPicture(tKey, bEnter); });
        connect(m_vFeatureKeys[i], &TPictureKey::Clicked, this, [this, tKey] { FeatureKeyClicked(tKey); });
    }
}

void TfrmPrincipal::CreateKeypad()
{
    struct TKeypadKey {
        const char *pName;
        QPoint pos;
        const TImageList TImageLists::*pList;
        int nNormal;
    };
    // In TFeedbackKey order: 1 to 9, *, 0, #.
    static const std::array<TKeypadKey, kKeypadKeys> kKeys = {{
        {"imgD1", {8, 248}, &TImageLists::imlImages98x55, 0},
        {"imgD2", {106, 248}, &TImageLists::imlImages96x55, 0},
        {"imgD3", {202, 248}, &TImageLists::imlImages99x55, 0},
        {"imgD4", {8, 303}, &TImageLists::imlImages98x54, 0},
        {"imgD5", {106, 303}, &TImageLists::imlImages96x54, 2},
        {"imgD6", {202, 303}, &TImageLists::imlImages99x54, 0},
        {"imgD7", {8, 357}, &TImageLists::imlImages98x54, 2},
        {"imgD8", {106, 357}, &TImageLists::imlImages96x54, 4},
        {"imgD9", {202, 357}, &TImageLists::imlImages99x54, 2},
        {"imgDStar", {8, 411}, &TImageLists::imlImages98x54, 4},
        {"imgD0", {106, 411}, &TImageLists::imlImages96x54, 0},
        {"imgDPoundKey", {202, 411}, &TImageLists::imlImages99x54, 4},
    }};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const TKeypadKey &key = kKeys[i];
        TPictureKey *pKey = NewKey(key.pName, key.pos, m_Lists.*key.pList, key.nNormal, key.nNormal + 1);
        pKey->SetPictureRule([this] { return NotWhileBlocked(); });
        pKey->SetRepeatsOnDoubleClick(true);  // "55" is two digits
        connect(pKey, &TPictureKey::Clicked, this, [this, i] { KeypadClick(static_cast<int>(i)); });
        m_vKeypad[i] = pKey;
    }
}

void TfrmPrincipal::CreateBottomKeys()
{
    m_pImgCallHist = NewPicture("imgCallHist", QRect(8, 465, 98, 56), QPixmap(), false);
    // Always disabled: it shows its own disabled picture and takes no click.
    m_pImgCallHist->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pImgDial = NewKey("imgDial", kDialKeyNormal, m_Lists.imlImages96x56, 0, 1);
    m_pImgDial->SetPicturePairSource([] { return DialKeyPicturesFor(MyVaxSIPInfo.tSIPState); });
    m_pImgDial->SetPictureRule([this] { return NotWhileBlocked(); });
    connect(m_pImgDial, &TPictureKey::Clicked, this, &TfrmPrincipal::imgDialClick);
    m_pImgClear = NewKey("imgClear", {202, 465}, m_Lists.imlImages99x56, 0, 1);
    m_pImgClear->SetPictureRule([this] { return NotWhileBlocked(); });
    connect(m_pImgClear, &TPictureKey::Clicked, this, &TfrmPrincipal::imgClearClick);
    m_pImgConfig = NewKey("imgConfig", {133, 529}, m_Lists.imlImages42x42, 0, 1);
    connect(m_pImgConfig, &TPictureKey::Clicked, this, &TfrmPrincipal::imgConfigClick);

    // The ringing layout: its background over the dial box and keypad, the
    // answer (dial) and reject keys on top of it.
    m_pImgBgRinging = NewPicture("imgBgRinging", QRect(kBgRingingPos, QSize(293, 318)),
                                 SkinPicture(QStringLiteral("imgBgRinging"), QSize(293, 318)), true);
    m_pImgBgRinging->hide();
    m_pImgRejectCall = NewKey("imgRejectCall", kRejectKeyPos, m_Lists.imlImages96x56, 2, 3);
    connect(m_pImgRejectCall, &TPictureKey::Clicked, this, &TfrmPrincipal::imgRejectCallClick);
    m_pImgRejectCall->hide();
    m_pImgDial->raise();
}

void TfrmPrincipal::CreateTitleKeys()
{
    m_pImgMinimize = NewKey("imgMinimize", {237, 13}, m_Lists.imlImages31x12, 0, 1);
    connect(m_pImgMinimize, &TPictureKey::Clicked, this, &TfrmPrincipal::imgMinimizeClick);
    m_pImgClose = NewKey("imgClose", {269, 13}, m_Lists.imlImages32x12, 0, 1);
    connect(m_pImgClose, &TPictureKey::Clicked, this, &TfrmPrincipal::imgCloseClick);
}

// The controls whose enabled flag the controller sets, by port index.
void TfrmPrincipal::MapControls()
{
    const std::array<QWidget *, CTRL_COUNT> vControls = {
        m_pImgMicrophone, m_pImgSpeaker, m_pImgUpMic, m_pImgUpSpk, m_pImgDownMic, m_pImgDownSpk,
        m_pbarMic, m_pbarSpk, m_vFeatureKeys[0], m_vFeatureKeys[1], m_vFeatureKeys[2],
        m_vFeatureKeys[3], m_vFeatureKeys[4], m_vFeatureKeys[5], m_vFeatureKeys[7],
        m_vFeatureKeys[6], m_vKeypad[FEEDBACK_D1], m_vKeypad[FEEDBACK_D2], m_vKeypad[FEEDBACK_D3],
        m_vKeypad[FEEDBACK_D4], m_vKeypad[FEEDBACK_D5], m_vKeypad[FEEDBACK_D6],
        m_vKeypad[FEEDBACK_D7], m_vKeypad[FEEDBACK_D8], m_vKeypad[FEEDBACK_D9],
        m_vKeypad[FEEDBACK_DSTAR], m_vKeypad[FEEDBACK_D0], m_vKeypad[FEEDBACK_DPOUND], m_pImgDial,
        m_pImgClear, m_pImgRejectCall, m_pImgBgRinging};
    m_vControls = vControls;
}

void TfrmPrincipal::InitializeWindow()
{
    try {
        // 1. Texts.
        FitLabel(m_plblStatus, Msg(TXT_STATUS_UNREGISTERED));
        for (QLabel *pLabel : {m_plblDateTime, m_plblName, m_plblNumber})
            FitLabel(pLabel, QString());
        m_plblDuration->clear();
        ShowBoxText(Msg(TXT_DIAL_HINT));
        // 2. Sliders at the loaded volumes (before their change rules are connected).
        m_pbarMic->setValue(MyVaxSIPInfo.nMicVol);
        m_pbarSpk->setValue(MyVaxSIPInfo.nSpkVol);
        // 3. Pictures are transparent and size themselves (NewKey, NewPicture).
        // 4. Feature-key row.
        const auto vLefts = FeatureKeyLefts(m_pImgDownMic->x(), m_pImgDownSpk->x(), m_pImgDownSpk->width());
        for (std::size_t i = 0; i < m_vFeatureKeys.size(); ++i)
            m_vFeatureKeys[i]->move(vLefts[i], FEATURE_ROW_TOP);
        // 5. Hints.
        static constexpr std::array<TMessageId, FEATURE_KEY_COUNT> kHints = {
            TXT_HINT_AUTO_ANSWER, TXT_HINT_DND, TXT_HINT_HOLD, TXT_HINT_RECORD,
            TXT_HINT_TRANSFER, TXT_HINT_PICKUP, TXT_HINT_CONFERENCE, TXT_HINT_VOICEMAIL};
        for (std::size_t i = 0; i < m_vFeatureKeys.size(); ++i)
            m_vFeatureKeys[i]->setToolTip(Msg(kHints[i]));
        m_pImgMicrophone->setToolTip(Msg(TXT_HINT_MIC_MUTE));
        m_pImgSpeaker->setToolTip(Msg(TXT_HINT_SPK_MUTE));
        // 6. Logo.
        m_pImgLogo->show();
        // 7. First pictures, each on its own.
        Protected([&] { m_pImgAppName->setPixmap(m_Lists.imlImages190x24.Picture(0)); });
        Protected([&] { m_pImgLogo->setPixmap(m_Lists.imlImages90x35.Picture(0)); });
        Protected([&] { m_pImgCallHist->setPixmap(m_Lists.imlImages98x56.Picture(2)); });
        for (TPictureKey *pKey : findChildren<TPictureKey *>())
            Protected([pKey] { pKey->ShowPicture(pKey->Pictures().nNormal); });
        // 8. The keys wait for the registration.
        m_Controller.BlockDialPadPanel(true);
        ShowSwitchStates();
        // 9. Places of the ringing layout.
        m_pImgRejectCall->move(kRejectKeyPos);
        m_pImgBgRinging->move(kBgRingingPos);
    } catch (...) {
        // the window opens as far as it got
    }
}

void TfrmPrincipal::showEvent(QShowEvent *pEvent)
{
    QWidget::showEvent(pEvent);
    if (m_bShownOnce)
        return;
    m_bShownOnce = true;
    // The dial box takes the keyboard when the phone first appears.
    QTimer::singleShot(0, this, [this] {
        if (m_pcboNumber != nullptr && m_pcboNumber->isVisible())
            m_pcboNumber->setFocus(Qt::OtherFocusReason);
    });
}

TPictureKey *TfrmPrincipal::Key(const char *pName) const
{
    return findChild<TPictureKey *>(QLatin1String(pName));
}

// ---- What the controller writes ---------------------------------------------------

void TfrmPrincipal::FitLabel(QLabel *pLabel, const QString &sText)
{
    pLabel->setText(sText);
    pLabel->adjustSize();
    if (pLabel == m_plblDateTime)  // the clock keeps its right edge
        pLabel->move(kDateTimeRightEdge - pLabel->width(), pLabel->y());
}

void TfrmPrincipal::SetlblStatus(const QString &sText)
{
    FitLabel(m_plblStatus, sText);
    AnnounceTextChange(m_plblStatus);
    // Every change of the phone state shows here; one may end a switch
    // (hold ends with its call).
    ShowSwitchStates();
}

void TfrmPrincipal::SetlblName(const QString &sText)
{
    FitLabel(m_plblName, sText);
}

void TfrmPrincipal::SetlblNumber(const QString &sText)
{
    FitLabel(m_plblNumber, sText);
}

void TfrmPrincipal::SetlblDuration(const QString &sText)
{
    m_plblDuration->setText(sText);
}

void TfrmPrincipal::SetimgLockVisible(bool bVisible)
{
    m_pImgLock->setVisible(bVisible);
}

void TfrmPrincipal::SetimgDialPicture(int nPicture)
{
    m_pImgDial->ShowPicture(nPicture);
}

void TfrmPrincipal::SetimgCallTransferPicture(int nPicture)
{
    m_vFeatureKeys[4]->ShowPicture(nPicture);
}

void TfrmPrincipal::SetimgDoNotDisturbPicture(int nPicture)
{
    m_vFeatureKeys[1]->ShowPicture(nPicture);
}

void TfrmPrincipal::SetControlEnabled(TPrincipalControl nControl, bool bEnabled)
{
    if (nControl < 0 || nControl >= CTRL_COUNT)
        return;
    if (QWidget *pControl = m_vControls[static_cast<std::size_t>(nControl)])
        pControl->setEnabled(bEnabled);
}

void TfrmPrincipal::SetRingLayout(bool bRinging)
{
    const bool bNormal = !bRinging;
    m_pcboNumber->setVisible(bNormal);
    for (TPictureKey *pKey : m_vKeypad)
        pKey->setVisible(bNormal);
    m_pImgCallHist->setVisible(bNormal);
    m_pImgClear->setVisible(bNormal);
    m_pImgDial->setVisible(true);
    m_pImgRejectCall->setVisible(bRinging);
    m_pImgBgRinging->setVisible(bRinging);
    m_pImgDial->move(bRinging ? kDialKeyRinging : kDialKeyNormal);
    // A key that moved away from the pointer shows its normal picture.
    m_pImgDial->ShowPicture(m_pImgDial->Pictures().nNormal);
    if (m_plblNotice->isVisibleTo(this))
        PlaceNotice();  // clear of the answer and reject keys
}

void TfrmPrincipal::imgAutoAnswerClick(bool bForceAutoAnswerOff)
{
    m_bForceAutoAnswerOff = bForceAutoAnswerOff;
    FeatureKeyClicked(FK_imgAutoAnswer);
}

// ---- Dragging ---------------------------------------------------------------

bool TfrmPrincipal::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    try {
        if (m_pcboNumber == nullptr)  // still being created
            return QWidget::eventFilter(pWatched, pEvent);
        if (HandleKeyEvent(pWatched, pEvent) || HandleDialBoxFocus(pWatched, pEvent))
            return true;
        if (pWatched->isWidgetType() && pWatched != m_pcboNumber && pWatched != m_pcboNumber->lineEdit()
            && HandleDragEvent(pEvent))
            return true;
    } catch (...) {
        return true;  // a failing handler stops quietly
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

bool TfrmPrincipal::HandleDragEvent(QEvent *pEvent)
{
    switch (m_Drag.Handle(pEvent)) {
    case TWindowDrag::DRAG_STARTED:
        RecordPosition();
        return true;
    case TWindowDrag::DRAG_MOVED:
        m_nCurrentSignature = x() + y();
        return true;
    case TWindowDrag::DRAG_ENDED:
    case TWindowDrag::DRAG_LET_GO:
        RecordPosition();
        return true;
    case TWindowDrag::DRAG_NONE:
        break;
    }
    return false;
}

void TfrmPrincipal::moveEvent(QMoveEvent *pEvent)
{
    // A move by the window manager ends without a release reaching us, so
    // its positions count as recorded ones.
    if (m_Drag.IsSystemMove())
        RecordPosition();
    m_pCallHistorySlide->FollowMainWindow();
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
            m_pCallHistorySlide->HideWithMainWindow();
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

// ---- Call history -------------------------------------------------------------

bool TfrmPrincipal::RebuildCallHistory()
{
    return m_pCallHistorySlide->RebuildCallHistory();
}
