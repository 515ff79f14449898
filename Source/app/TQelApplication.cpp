/*
 * Catches exceptions thrown while an event is delivered and passes their text to the error
 * handler, if one is set.
 */
#include "TQelApplication.h"

#include <exception>

TQelApplication::TQelApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TQelApplication::notify(QObject *pReceiver, QEvent *pEvent)
{
    QString sMessage;
    try {
        return QApplication::notify(pReceiver, pEvent);
    } catch (const std::exception &e) {
        sMessage = QString::fromUtf8(e.what());
    } catch (...) {
        sMessage = QStringLiteral("unknown error");
    }
    try {
        if (m_ErrorHandler)
            m_ErrorHandler(sMessage);
    } catch (...) {
        // nothing may leave the event loop
    }
    // The delivery gave no result, so the event counts as unhandled.
    return false;
}
