// Dragging a borderless window by its surfaces. A left press starts a drag:
// the window manager moves the window where it can (Wayland needs it);
// otherwise the window follows the pointer until the left button is let go.
#pragma once

#include <QPoint>

class QEvent;
class QWidget;

class TWindowDrag {
public:
    // What a mouse event did to the drag.
    enum TStep {
        DRAG_NONE,     // no part of a drag (another button, a move while no drag runs)
        DRAG_STARTED,  // a left press
        DRAG_MOVED,    // the window followed the pointer
        DRAG_ENDED,    // the left button let go of a drag the window followed
        DRAG_LET_GO,   // the left button let go otherwise (the window manager's move, or none)
    };

    explicit TWindowDrag(QWidget &window) : m_Window(window) {}

    TStep Handle(const QEvent *pEvent);
    // The window manager moves the window, from the press until its release.
    [[nodiscard]] bool IsSystemMove() const { return m_bSystemMove; }

private:
    QWidget &m_Window;
    QPoint m_WindowStart;
    QPoint m_PointerStart;
    bool m_bFollowing = false;
    bool m_bSystemMove = false;
};
