/*
 * Turns a window's mouse events into a drag, either handed to the window manager at the press or
 * done here by moving the window as the pointer moves.
 */
#include "TWindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TWindowDrag::TStep TWindowDrag::Handle(const QEvent *pEvent)
{
    const auto type = pEvent->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return DRAG_NONE;
    const auto *pMouse = static_cast<const QMouseEvent *>(pEvent);
    const QPoint global = pMouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (pMouse->button() != Qt::LeftButton)
            return DRAG_NONE;
        m_WindowStart = m_Window.pos();
        m_PointerStart = global;
        QWindow *pHandle = m_Window.windowHandle();
        m_bSystemMove = pHandle != nullptr && pHandle->startSystemMove();
        m_bFollowing = !m_bSystemMove;
        return DRAG_STARTED;
    }
    if (type == QEvent::MouseMove) {
        if (!m_bFollowing)
            return DRAG_NONE;
        // Measured from the press, not from the last move, so skipped events add no drift: window
        // at (100, 50), press at (120, 60) and pointer at (150, 65) give (130, 55).
        m_Window.move(m_WindowStart + global - m_PointerStart);
        return DRAG_MOVED;
    }
    if (pMouse->button() != Qt::LeftButton)
        return DRAG_NONE;
    const bool bWasFollowing = m_bFollowing;
    m_bFollowing = false;
    m_bSystemMove = false;
    return bWasFollowing ? DRAG_ENDED : DRAG_LET_GO;
}
