// The desktop's ways to the call keys: on X11 a grab of the keys on the
// root window, under Wayland the desktop portal's global shortcuts.
#pragma once

#include "IGlobalKeys.h"

#include <memory>

// The keys of the desktop the program runs on; null where there is no way
// to them (the reason is written once to the log).
[[nodiscard]] std::unique_ptr<IGlobalKeys> CreateDesktopGlobalKeys();
