/*
 * An application-wide event filter restarts a one-shot timer on input; its timeout sets the global
 * cursor flash time to 0, and the next input restores the saved value.
 */
#include "TCaretRest.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>

TCaretRest::TCaretRest(int nRestAfterMs, QObject *pParent)
    : QObject(pParent), m_nBlinkMs(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_Rest.setSingleShot(true);
    m_Rest.setInterval(nRestAfterMs);
    connect(&m_Rest, &QTimer::timeout, this, &TCaretRest::Rest);
    qApp->installEventFilter(this);
    m_Rest.start();
}

TCaretRest::~TCaretRest()
{
    qApp->removeEventFilter(this);
    // The flash time belongs to the whole application and would otherwise stay 0 after this object
    // is gone.
    Wake();
}

bool TCaretRest::eventFilter(QObject * /*pWatched*/, QEvent *pEvent)
{
    switch (pEvent->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        Wake();
        m_Rest.start();
        break;
    default:
        break;
    }
    // False passes the event on to its receiver; the filter only watches.
    return false;
}

void TCaretRest::Wake()
{
    if (!m_bResting)
        return;
    m_bResting = false;
    QApplication::setCursorFlashTime(m_nBlinkMs);
}

void TCaretRest::Rest()
{
    if (m_nBlinkMs <= 0)
        return;  // the desktop wants no blinking at all
    m_bResting = true;
    QApplication::setCursorFlashTime(0);
}
