#include "TPictureKey.h"

#include "untImageList.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {
constexpr double kDisabledOpacity = 0.38;

// The key that took the last press of the left button: a double click
// whose first press went elsewhere (the layout changed under the pointer)
// is no press of the key now under it.
QPointer<TPictureKey> g_pLastPressed;

constexpr qreal kFocusRingWidth = 1.5;
constexpr qreal kFocusRingRadius = 6.0;

// A picture key is a button to a screen reader, which presses it as a
// click does: the same signal, so the same rule and the same guards.
class TPictureKeyAccessible final : public QAccessibleWidget {
public:
    explicit TPictureKeyAccessible(TPictureKey *pKey) : QAccessibleWidget(pKey, QAccessible::Button) {}
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const std::optional<bool> bChecked = Key()->Checked()) {
            state.checkable = true;
            state.checked = *bChecked;
        }
        return state;
    }
    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &sAction) override
    {
        if (sAction != pressAction())
            return;
        // Run from the event loop, as a click is: a key that opens a modal
        // window (the configuration key) must not hold the reader's call
        // open until that window closes.
        QMetaObject::invokeMethod(
            Key(),
            [pKey = QPointer<TPictureKey>(Key())] {
                if (pKey != nullptr && pKey->isEnabled() && pKey->isVisible())
                    emit pKey->Clicked();
            },
            Qt::QueuedConnection);
    }

private:
    [[nodiscard]] TPictureKey *Key() const { return static_cast<TPictureKey *>(widget()); }
};

QAccessibleInterface *PictureKeyAccessible(const QString &sClassName, QObject *pObject)
{
    if (sClassName == QLatin1String("TPictureKey") && pObject != nullptr && pObject->isWidgetType())
        return new TPictureKeyAccessible(static_cast<TPictureKey *>(pObject));
    return nullptr;
}

}  // namespace

TPictureKey::TPictureKey(QWidget *pParent) : QLabel(pParent)
{
    // Before any key is asked for: a reader's first look at a key (naming
    // it is one) fixes what the key is to it for the key's whole life.
    static const bool bFactory = [] {
        QAccessible::installFactory(PictureKeyAccessible);
        return true;
    }();
    (void)bFactory;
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

void TPictureKey::SetCheckedSource(std::function<bool()> fnChecked)
{
    m_fnChecked = std::move(fnChecked);
    m_bCheckedShown = m_fnChecked && m_fnChecked();
}

std::optional<bool> TPictureKey::Checked() const
{
    if (!m_fnChecked)
        return std::nullopt;
    return m_fnChecked();
}

void TPictureKey::ShowChecked()
{
    const std::optional<bool> bChecked = Checked();
    if (!bChecked || *bChecked == m_bCheckedShown)
        return;
    m_bCheckedShown = *bChecked;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TPictureKey::KeyboardFocus(bool bIn)
{
    if (!bIn) {
        m_bFocusRing = false;
        MouseLeave();
        update();
        return;
    }
    // The pressed picture says "here" as hovering does; a key whose picture
    // stays (a switch that is on, a mute key, an arrow) draws a ring.
    const int nBefore = m_nPicture;
    MouseEnter();
    m_bFocusRing = m_nPicture == nBefore;
    update();
}

void TPictureKey::SetFocusColour(const QColor &colour)
{
    m_FocusColour = colour;
    update();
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
    if (!isEnabled()) {
        // A disabled key keeps its shape but fades into the body.
        QPainter painter(this);
        painter.setOpacity(kDisabledOpacity);
        painter.drawPixmap(0, 0, pixmap());
        return;
    }
    QLabel::paintEvent(pEvent);
    if (!m_bFocusRing || !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_FocusColour, kFocusRingWidth));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(rect()).adjusted(kFocusRingWidth / 2, kFocusRingWidth / 2, -kFocusRingWidth / 2,
                                                -kFocusRingWidth / 2);
    const qreal dRadius = std::min({kFocusRingRadius, ring.width() / 2, ring.height() / 2});
    painter.drawRoundedRect(ring, dRadius, dRadius);
}
