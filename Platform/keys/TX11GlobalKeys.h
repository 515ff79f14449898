// Call keys on X11: while taken, each key is grabbed on the root window
// with any modifiers, so its presses come to the phone whichever window
// has the focus; the focus itself never moves. The grab goes with Leave.
#pragma once

#include "IGlobalKeys.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <memory>
#include <utility>
#include <vector>

class TX11GlobalKeys final : public IGlobalKeys, public QAbstractNativeEventFilter {
public:
    // Null when the program does not run on an X11 display.
    [[nodiscard]] static std::unique_ptr<TX11GlobalKeys> Create();
    ~TX11GlobalKeys() override;

    bool Take() override;
    bool Leave() override;
    [[nodiscard]] bool IsTaken() const override { return m_bTaken; }

    bool nativeEventFilter(const QByteArray &eventType, void *pMessage, qintptr *pResult) override;

private:
    TX11GlobalKeys(xcb_connection_t *pConnection, xcb_window_t root);
    // The key codes that carry the call keys' symbols in the current keymap.
    [[nodiscard]] std::vector<std::pair<xcb_keycode_t, TCallKey>> KeyCodes() const;

    xcb_connection_t *m_pConnection;
    xcb_window_t m_Root;
    std::vector<std::pair<xcb_keycode_t, TCallKey>> m_vGrabbed;
    bool m_bTaken = false;
};
