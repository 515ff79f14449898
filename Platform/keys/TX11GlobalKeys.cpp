/*
 * Grabs the call keys through Qt's own X11 connection and picks their events out of Qt's event
 * stream. Take looks up the key codes in the current keymap and records each successful grab in
 * m_vGrabbed; nativeEventFilter matches events against that list, and Leave releases exactly what
 * is in it. A keymap changed while the keys are taken has no effect until the next Leave and Take.
 */
#include "TX11GlobalKeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>

#include <X11/XF86keysym.h>

#include <array>
#include <cstdlib>

namespace {
struct TKeySymbol {
    xcb_keysym_t nSymbol;
    TCallKey tKey;
};
constexpr std::array<TKeySymbol, CALLKEY_COUNT> kSymbols = {{
    {XF86XK_Phone, CALLKEY_PHONE},
    {XF86XK_AudioPlay, CALLKEY_PLAY},
    {XF86XK_AudioPause, CALLKEY_PAUSE},
    {XF86XK_AudioMicMute, CALLKEY_MIC_MUTE},
    {XF86XK_AudioStop, CALLKEY_STOP},
}};
}  // namespace

std::unique_ptr<TX11GlobalKeys> TX11GlobalKeys::Create()
{
    // The native interface is null when Qt runs on another platform than X11. The connection
    // belongs to Qt and must not be closed here.
    auto *pX11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (pX11 == nullptr || pX11->connection() == nullptr)
        return nullptr;
    xcb_connection_t *pConnection = pX11->connection();
    const xcb_screen_t *pScreen = xcb_setup_roots_iterator(xcb_get_setup(pConnection)).data;
    if (pScreen == nullptr)
        return nullptr;
    return std::unique_ptr<TX11GlobalKeys>(new TX11GlobalKeys(pConnection, pScreen->root));
}

TX11GlobalKeys::TX11GlobalKeys(xcb_connection_t *pConnection, xcb_window_t root)
    : m_pConnection(pConnection), m_Root(root)
{
    // Needs a living application object, which Create has already checked through qGuiApp.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TX11GlobalKeys::~TX11GlobalKeys()
{
    // The application may be gone before this object; then there is no filter left to remove.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    Leave();
}

std::vector<std::pair<xcb_keycode_t, TCallKey>> TX11GlobalKeys::KeyCodes() const
{
    std::vector<std::pair<xcb_keycode_t, TCallKey>> vCodes;
    const xcb_setup_t *pSetup = xcb_get_setup(m_pConnection);
    // Both ends count: codes 8 to 255 are 248 codes.
    const int nCount = pSetup->max_keycode - pSetup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *pReply = xcb_get_keyboard_mapping_reply(
        m_pConnection, xcb_get_keyboard_mapping(m_pConnection, pSetup->min_keycode, nCount), nullptr);
    if (pReply == nullptr)
        return vCodes;
    const xcb_keysym_t *pSymbols = xcb_get_keyboard_mapping_keysyms(pReply);
    const int nPerCode = pReply->keysyms_per_keycode;
    // The reply is one flat table with nPerCode symbols for each code. With 7 per code and a
    // lowest code of 8, code 10 is row 2 and starts at index 14. Several codes may carry the same
    // call key, and all of them are returned.
    for (int nCode = 0; nCode < nCount; ++nCode)
        for (int nLevel = 0; nLevel < nPerCode; ++nLevel)
            for (const TKeySymbol &symbol : kSymbols)
                if (pSymbols[nCode * nPerCode + nLevel] == symbol.nSymbol) {
                    vCodes.emplace_back(static_cast<xcb_keycode_t>(pSetup->min_keycode + nCode), symbol.tKey);
                    nLevel = nPerCode;  // one key per code: its first symbol that is ours
                    break;
                }
    std::free(pReply);
    return vCodes;
}

bool TX11GlobalKeys::Take()
{
    try {
        if (m_bTaken)
            return true;
        for (const auto &[nCode, tKey] : KeyCodes()) {
            // Reported to the root window (not to a window of ours that
            // might have the focus), with any modifiers, input not frozen.
            xcb_void_cookie_t cookie = xcb_grab_key_checked(m_pConnection, 0, m_Root, XCB_MOD_MASK_ANY, nCode,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Waits for the server's answer to this grab. A refused code is skipped so that the
            // others can still be taken; the error is ours to free.
            if (xcb_generic_error_t *pError = xcb_request_check(m_pConnection, cookie)) {
                qWarning().noquote() << "call keys: key code" << nCode << "is held by another program";
                std::free(pError);
                continue;
            }
            m_vGrabbed.emplace_back(nCode, tKey);
        }
        xcb_flush(m_pConnection);
        m_bTaken = true;
        return !m_vGrabbed.empty();
    } catch (...) {
        return false;
    }
}

bool TX11GlobalKeys::Leave()
{
    try {
        for (const auto &grabbed : m_vGrabbed)
            xcb_ungrab_key(m_pConnection, grabbed.first, m_Root, XCB_MOD_MASK_ANY);
        // The ungrab requests are only buffered until the flush, so without it other programs
        // could go on missing the keys.
        xcb_flush(m_pConnection);
        m_vGrabbed.clear();
        m_bTaken = false;
        return true;
    } catch (...) {
        return false;
    }
}

bool TX11GlobalKeys::nativeEventFilter(const QByteArray &eventType, void *pMessage, qintptr *)
{
    if (!m_bTaken || eventType != "xcb_generic_event_t")
        return false;
    const auto *pEvent = static_cast<const xcb_generic_event_t *>(pMessage);
    // The top bit marks events sent by another client; clearing it turns 0x82 into 2, a key press.
    const uint8_t nType = pEvent->response_type & ~0x80;
    if (nType != XCB_KEY_PRESS && nType != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout, so this cast serves both.
    const auto *pKey = static_cast<const xcb_key_press_event_t *>(pMessage);
    if (pKey->event != m_Root)
        return false;
    for (const auto &[nCode, tKey] : m_vGrabbed)
        if (nCode == pKey->detail) {
            Report(tKey, nType == XCB_KEY_PRESS);
            // True keeps Qt from handling the event further; events that are not ours return false
            // and go on as usual.
            return true;
        }
    return false;
}
