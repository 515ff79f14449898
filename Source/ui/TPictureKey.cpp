#include "TPictureKey.h"

#include <QMouseEvent>

TPictureKey::TPictureKey(QWidget *pParent) : QLabel(pParent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void TPictureKey::SetPictures(const QPixmap &normal, const QPixmap &pressed)
{
    m_Normal = normal;
    m_Pressed = pressed;
    ShowNormal();
    if (!normal.isNull())
        resize(normal.size());
}

void TPictureKey::ShowNormal()
{
    setPixmap(m_Normal);
}

void TPictureKey::ShowPressed()
{
    setPixmap(m_Pressed);
}

void TPictureKey::enterEvent(QEnterEvent *pEvent)
{
    if (m_bPictureChangeAllowed)
        ShowPressed();
    QLabel::enterEvent(pEvent);
}

void TPictureKey::leaveEvent(QEvent *pEvent)
{
    if (m_bPictureChangeAllowed)
        ShowNormal();
    QLabel::leaveEvent(pEvent);
}

void TPictureKey::mousePressEvent(QMouseEvent *pEvent)
{
    pEvent->accept();  // a key is no drag surface: keep the press (and its release)
}

void TPictureKey::mouseReleaseEvent(QMouseEvent *pEvent)
{
    if (pEvent->button() == Qt::LeftButton && rect().contains(pEvent->position().toPoint()))
        emit Clicked();
    QLabel::mouseReleaseEvent(pEvent);
}
