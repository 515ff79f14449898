// The call keys of keyboards and headsets, taken from the whole desktop:
// while the phone holds them, their presses reach the phone whichever
// window has the focus (the focus stays where it is), and no other program
// sees them. The rest of the time they belong to the other programs.
#pragma once

#include <functional>
#include <utility>

enum TCallKey : int {
    CALLKEY_PHONE,      // XF86Phone
    CALLKEY_PLAY,       // XF86AudioPlay
    CALLKEY_PAUSE,      // XF86AudioPause
    CALLKEY_MIC_MUTE,   // XF86AudioMicMute
    CALLKEY_STOP,       // XF86AudioStop
    CALLKEY_COUNT
};

class IGlobalKeys {
public:
    virtual ~IGlobalKeys() = default;

    // Receives every press (bDown) and release of a held key. A key held
    // down may be reported pressed again and again (the keyboard's repeat).
    void SetHandler(std::function<void(TCallKey, bool bDown)> fnKey) { m_fnKey = std::move(fnKey); }
    // Takes the call keys; false when the desktop refused them.
    virtual bool Take() = 0;
    // Gives them back to the other programs.
    virtual bool Leave() = 0;
    [[nodiscard]] virtual bool IsTaken() const = 0;

protected:
    void Report(TCallKey tKey, bool bDown)
    {
        if (m_fnKey)
            m_fnKey(tKey, bDown);
    }

private:
    std::function<void(TCallKey, bool)> m_fnKey;
};
