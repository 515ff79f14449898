// The tray icon and its balloons, the in-window notice that stands in for
// them on a desktop without a tray, minimising and restoring, and the
// window's ways of drawing attention.
#include "untPrincipal.h"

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
            tryPrincipalClick();
    });
}

void TfrmPrincipal::CreateNotice()
{
    m_plblNotice = new QLabel(this);
    m_plblNotice->setObjectName(QStringLiteral("lblNotice"));
    m_plblNotice->setWordWrap(true);
    m_plblNotice->setFixedWidth(kNoticeWidth);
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
        m_vNotices.emplace_back(QStringLiteral("<b>%1</b><br>%2").arg(sTitle.toHtmlEscaped(),
                                                                     sText.trimmed().toHtmlEscaped()),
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
    m_plblNotice->adjustSize();
    m_plblNotice->move(kNoticeLeft, kNoticeBottom - m_plblNotice->height());
    m_plblNotice->show();
    m_plblNotice->raise();
    m_pNoticeTimer->start(static_cast<int>(std::max<qint64>(nNextMs, 1)));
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
    try {
        showNormal();
        m_pCallHistorySlide->RestoreWithMainWindow();
        raise();
        activateWindow();
    } catch (...) {
    }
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
    if (MyAppInfo.bIsRunning && (isMinimized() || isHidden())) {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        showNormal();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    raise();
}
