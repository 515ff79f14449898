#include "TPictureKey.h"

#include "untImageList.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
constexpr double kDisabledOpacity = 0.38;

// The key that took the last press of the left button: a double click
// whose first press went elsewhere (the layout changed under the pointer)
// is no press of the key now under it.
QPointer<TPictureKey> g_pLastPressed;
}  // namespace

TPictureKey::TPictureKey(QWidget *pParent) : QLabel(pParent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void TPictureKey::SetPictures(const TImageList &list, int nNormal, int nPressed)
{
    m_pList = &list;
    m_Pair = {nNormal, nPressed};
    resize(list.Size());
    ShowPicture(nNormal);
}

TPicturePair TPictureKey::Pictures() const
{
    return m_fnPair ? m_fnPair() : m_Pair;
}

void TPictureKey::ShowPicture(int nIndex)
{
    if (m_pList == nullptr)
        return;
    const QPixmap picture = m_pList->Picture(nIndex);
    if (picture.isNull())
        return;
    m_nPicture = nIndex;
    setPixmap(picture);
}

void TPictureKey::MouseEnter()
{
    if (m_fnHover) {
        if (const std::optional<int> nPicture = m_fnHover(true))
            ShowPicture(*nPicture);
        return;
    }
    if (MayChangePicture())
        ShowPicture(Pictures().nPressed);
}

void TPictureKey::MouseLeave()
{
    if (m_fnHover) {
        if (const std::optional<int> nPicture = m_fnHover(false))
            ShowPicture(*nPicture);
        return;
    }
    if (MayChangePicture())
        ShowPicture(Pictures().nNormal);
}

void TPictureKey::enterEvent(QEnterEvent *pEvent)
{
    MouseEnter();
    QLabel::enterEvent(pEvent);
}

void TPictureKey::leaveEvent(QEvent *pEvent)
{
    MouseLeave();
    QLabel::leaveEvent(pEvent);
}

void TPictureKey::mousePressEvent(QMouseEvent *pEvent)
{
    // A key is no drag surface: it keeps the press and its release.
    m_bPressedInside = pEvent->button() == Qt::LeftButton;
    if (m_bPressedInside)
        g_pLastPressed = this;
    pEvent->accept();
}

void TPictureKey::mouseDoubleClickEvent(QMouseEvent *pEvent)
{
    // The second press of a double click acts only where a repeat is wanted
    // ("55" on the keypad); any other key acted on the first click already.
    if (m_bRepeatsOnDoubleClick && g_pLastPressed == this) {
        mousePressEvent(pEvent);
        return;
    }
    m_bPressedInside = false;
    pEvent->accept();
}

void TPictureKey::mouseReleaseEvent(QMouseEvent *pEvent)
{
    const bool bClick = m_bPressedInside && pEvent->button() == Qt::LeftButton
                        && rect().contains(pEvent->position().toPoint());
    m_bPressedInside = false;
    pEvent->accept();
    if (bClick)
        emit Clicked();
}

void TPictureKey::paintEvent(QPaintEvent *pEvent)
{
    if (isEnabled()) {
        QLabel::paintEvent(pEvent);
        return;
    }
    // A disabled key keeps its shape but fades into the body.
    QPainter painter(this);
    painter.setOpacity(kDisabledOpacity);
    painter.drawPixmap(0, 0, pixmap());
}
