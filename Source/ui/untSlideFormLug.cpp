/*
 * Shows the skin's tab picture in a small frameless window and turns a left click on it into
 * opening or closing the panel. The open state is kept in the panel; the lug reads and sets it,
 * then moves to the left edge of the window it now stands beside. Clicks do nothing until SetPanel
 * has been called.
 */
#include "untSlideFormLug.h"

#include "untSlideForm.h"
#include "untTranslate.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>

#include <utility>

TfrmSlideFormLeftLug::TfrmSlideFormLeftLug(QWidget *pOwner, const QPixmap &picture)
    : QWidget(pOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("frmSlideFormLeftLug"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kPictureSize);
    m_pimgBackGround = new QLabel(this);
    m_pimgBackGround->setObjectName(QStringLiteral("imgBackGround"));
    m_pimgBackGround->setGeometry(0, 0, kPictureSize.width(), kPictureSize.height());
    m_pimgBackGround->setPixmap(picture);
    m_pimgBackGround->setCursor(Qt::PointingHandCursor);
    m_pimgBackGround->setAccessibleName(Msg(TXT_HISTORY));
    m_pimgBackGround->installEventFilter(this);
    // A null picture has no mask to give; the window then keeps its full rectangle and can still
    // be clicked.
    if (!picture.isNull())
        setMask(picture.mask());  // only the drawn tab shows
}

void TfrmSlideFormLeftLug::imgBackGroundClick()
{
    try {
        QWidget *pMain = parentWidget();
        if (m_pPanel == nullptr || pMain == nullptr)
            return;
        if (m_pPanel->PanelOpen()) {
            m_pPanel->SetPanelOpen(false);
            m_pPanel->hide();
            // The lug's right edge meets the main window's left edge: with the main window at x =
            // 300 and the lug 12 wide, it goes to 288. Opening uses the panel's x in the same way.
            move(pMain->x() - width(), y());
        } else {
            m_pPanel->SetPanelOpen(true);
            m_pPanel->show();
            move(m_pPanel->x() - width(), y());
            // Once the list has been laid out, later openings skip this step.
            if (!m_pPanel->ListLaidOut())
                m_pPanel->SetWindowLanguage();
        }
    } catch (...) {
        // the lug stays where it is
    }
}

bool TfrmSlideFormLeftLug::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // A double click opens or closes the panel once, as one click does.
    if (pWatched == m_pimgBackGround && pEvent->type() == QEvent::MouseButtonPress)
        m_bSecondOfDoubleClick = false;
    if (pWatched == m_pimgBackGround && pEvent->type() == QEvent::MouseButtonDblClick)
        m_bSecondOfDoubleClick = true;
    if (pWatched == m_pimgBackGround && pEvent->type() == QEvent::MouseButtonRelease) {
        const auto *pMouse = static_cast<QMouseEvent *>(pEvent);
        if (std::exchange(m_bSecondOfDoubleClick, false))
            return true;
        if (pMouse->button() == Qt::LeftButton && m_pimgBackGround->rect().contains(pMouse->position().toPoint())) {
            imgBackGroundClick();
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void TfrmSlideFormLeftLug::closeEvent(QCloseEvent *pEvent)
{
    pEvent->ignore();  // the lug lives as long as the phone
}
