// The tray icon and its balloons, the in-window notice that stands in for
// them on a desktop without a tray, minimising and restoring, and the
// window's ways of drawing attention.
#include "untPrincipal.h"

#include "TPictureKey.h"
#include "untSkin.h"
#include "untSlideFormHost.h"
#include "untVariables.h"

#include <QApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <limits>

namespace {
constexpr int kNoticeLeft = 16;
constexpr int kNoticeBottom = 458;
constexpr int kNoticeWidth = 277;
constexpr int kNoticeGap = 6;  // above the answer and reject keys of the ringing layout
constexpr int kNoticeTopLimit = 60;  // below the title and status bars

// A message as the notice shows it: its own text, literally, line by line.
QString NoticeLines(const QString &sText)
{
    QString sEscaped = sText.trimmed().toHtmlEscaped();
    sEscaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    sEscaped.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    sEscaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return sEscaped;
}

// Colour of the notice's edge by message kind: information, warning, error.
constexpr std::array<const char *, 3> kNoticeEdge = {"#4285f4", "#f4a400", "#e5483b"};
}  // namespace

void TfrmPrincipal::CreateTrayIcon()
{
    m_pTryPrincipal = new QSystemTrayIcon(QIcon(SkinPicture(QStringLiteral("imgTray"), QSize(32, 32))), this);
    m_pTryPrincipal->hide();
    m_pTryPrincipal->setToolTip(windowTitle());
    m_pTryPrincipal->show();  // visible for the whole run, also once a tray appears later
    connect(m_pTryPrincipal, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Context)
            RestoreFromTray(true);  // the user asked for the phone: it takes the keyboard
    });
}

void TfrmPrincipal::CreateNotice()
{
    m_plblNotice = new QLabel(this);
    m_plblNotice->setObjectName(QStringLiteral("lblNotice"));
    m_plblNotice->setWordWrap(true);
    m_plblNotice->setTextFormat(Qt::RichText);  // our markup around escaped texts
    m_plblNotice->setFixedWidth(kNoticeWidth);
    // A notice is read, never clicked: the keys below it keep their clicks.
    m_plblNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_plblNotice->hide();
    m_pNoticeTimer = new QTimer(this);
    m_pNoticeTimer->setSingleShot(true);
    connect(m_pNoticeTimer, &QTimer::timeout, this, &TfrmPrincipal::ShowNotices);
}

bool TfrmPrincipal::HasTray() const
{
    return m_pTryPrincipal != nullptr && QSystemTrayIcon::isSystemTrayAvailable();
}

void TfrmPrincipal::ShowTrayBalloon(TTrayMessages_OPT tType, const QString &sTitle, const QString &sText,
                                    int nTimeoutMs)
{
    static constexpr std::array<QSystemTrayIcon::MessageIcon, 3> kIcons = {
        QSystemTrayIcon::Information, QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    const auto nKind = static_cast<std::size_t>(tType) % kIcons.size();
    try {
        if (HasTray() && QSystemTrayIcon::supportsMessages()) {
            m_pTryPrincipal->showMessage(sTitle, sText, kIcons[nKind], nTimeoutMs);
            return;
        }
        // No tray on this desktop: the window shows the message for the same
        // time, beside any other message still showing.
        m_plblNotice->setStyleSheet(
            QStringLiteral("QLabel { color: #f3f6f9; background: #10151b; border: 1px solid #3b4756;"
                           " border-left: 4px solid %1; border-radius: 8px; padding: 8px 10px;"
                           " font-size: 12px; }")
                .arg(QLatin1String(kNoticeEdge[nKind])));
        m_vNotices.emplace_back(QStringLiteral("<b>%1</b><br>%2").arg(NoticeLines(sTitle), NoticeLines(sText)),
                                QDeadlineTimer(nTimeoutMs));
        ShowNotices();
    } catch (...) {
    }
}

void TfrmPrincipal::ShowNotices()
{
    std::erase_if(m_vNotices, [](const auto &notice) { return notice.second.hasExpired(); });
    if (m_vNotices.empty()) {
        m_plblNotice->hide();
        return;
    }
    QStringList vTexts;
    qint64 nNextMs = std::numeric_limits<qint64>::max();
    for (const auto &[sText, deadline] : m_vNotices) {
        vTexts << sText;
        nNextMs = std::min(nNextMs, deadline.remainingTime());
    }
    m_plblNotice->setText(vTexts.join(QStringLiteral("<br><br>")));
    PlaceNotice();
    m_plblNotice->show();
    m_plblNotice->raise();
    m_pNoticeTimer->start(static_cast<int>(std::max<qint64>(nNextMs, 1)));
}

// The whole text, wrapped to the notice's width, standing above the keys
// that a ringing call is answered or rejected with.
void TfrmPrincipal::PlaceNotice()
{
    const int nBottom = m_pImgRejectCall->isVisibleTo(this) ? kDialKeyRinging.y() - kNoticeGap : kNoticeBottom;
    const int nHeight = m_plblNotice->heightForWidth(kNoticeWidth);
    m_plblNotice->resize(kNoticeWidth, nHeight > 0 ? nHeight : m_plblNotice->sizeHint().height());
    m_plblNotice->move(kNoticeLeft, std::max(kNoticeTopLimit, nBottom - m_plblNotice->height()));
}

void TfrmPrincipal::imgMinimizeClick()
{
    try {
        if (!ClickGuardPassed())
            return;
        m_pCallHistorySlide->HideWithMainWindow();
        // Without a tray, hiding would leave no way back: minimise instead.
        if (HasTray())
            hide();
        else
            showMinimized();
    } catch (...) {
    }
}

void TfrmPrincipal::tryPrincipalClick()
{
    // A ring or a dial from outside: the phone comes forward, the keyboard
    // stays with whatever program the agent is typing in.
    RestoreFromTray(false);
}

void TfrmPrincipal::RestoreFromTray(bool bActivate)
{
    try {
        ShowWithoutActivating();
        m_pCallHistorySlide->RestoreWithMainWindow();
        raise();
        if (bActivate)
            activateWindow();
    } catch (...) {
    }
}

void TfrmPrincipal::ShowWithoutActivating()
{
    if (!isMinimized() && !isHidden())
        return;
    const bool bWasSet = testAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    showNormal();
    setAttribute(Qt::WA_ShowWithoutActivating, bWasSet);
}

// Restored from the taskbar (minimised where there is no tray): the lug, and
// the panel when it was open, come back with the window.
void TfrmPrincipal::changeEvent(QEvent *pEvent)
{
    QWidget::changeEvent(pEvent);
    try {
        if (pEvent->type() != QEvent::WindowStateChange)
            return;
        const auto *pChange = static_cast<QWindowStateChangeEvent *>(pEvent);
        if ((pChange->oldState() & Qt::WindowMinimized) && !isMinimized() && isVisible())
            m_pCallHistorySlide->RestoreWithMainWindow();
    } catch (...) {
    }
}

void TfrmPrincipal::FlashWindow()
{
    QApplication::alert(this);
}

// Attention never takes the keyboard: the window comes up and to the top of
// the stack, and says whether it is on the screen now.
bool TfrmPrincipal::BringToForeground()
{
    if (MyAppInfo.bIsRunning)  // a closing phone stays off the screen
        ShowWithoutActivating();
    raise();
    return isVisible() && !isMinimized();
}

// The window could not come up by itself: it stays on top and its taskbar
// entry asks for the user.
void TfrmPrincipal::BringToTop()
{
    raise();
    QApplication::alert(this);
}

void TfrmPrincipal::ForceForegroundNoActivate()
{
    if (MyAppInfo.bIsRunning)
        ShowWithoutActivating();
    raise();
}
