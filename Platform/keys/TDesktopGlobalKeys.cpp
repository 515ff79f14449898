/*
 * Chooses the way to the call keys at run time: X11 is tried first, the portal only on a Wayland
 * platform. An exception on the way also ends in null, so callers must check the result.
 */
#include "TDesktopGlobalKeys.h"

#include "TPortalGlobalKeys.h"
#include "TX11GlobalKeys.h"

#include <QDebug>
#include <QGuiApplication>

std::unique_ptr<IGlobalKeys> CreateDesktopGlobalKeys()
{
    try {
        if (auto pX11 = TX11GlobalKeys::Create())
            return pX11;
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            if (auto pPortal = TPortalGlobalKeys::Create())
                return pPortal;
            qWarning().noquote() << "call keys: the desktop offers no global shortcuts; the call keys work "
                                    "only while the phone's window has the focus";
        }
    } catch (...) {
    }
    return nullptr;
}
