// The SIP engine as the program sees it before and after loading it.
//
// The engine (liblinphone and the ~200 libraries it pulls in) is built as a
// module of its own, libqelsipengine.so, so the phone's window is on the
// screen before the dynamic linker spends its ~100 ms on them. The module
// exports one C function, kSipEngineEntry, that hands out this interface.
#pragma once

#include "IAudioDeviceCounter.h"
#include "ISIPUserAgent.h"

#include <QString>

#include <memory>

class ISipEngine : public IAudioDeviceCounter {
public:
    // The user-agent component; its engine keeps its own files in
    // sDataFolder (created 0700). Empty when it cannot be made.
    [[nodiscard]] virtual std::unique_ptr<ISIPUserAgent> CreateUserAgent(const QString &sDataFolder) = 0;
    // The counts are taken once; what they held for them (the audio layer,
    // with its crypto set up) is kept until this call, so the first line
    // start does not set it all up again.
    virtual void ReleaseDeviceCount() = 0;
};

// extern "C" ISipEngine *QelSipEngine(): the module's one entry; the
// engine lives as long as the process.
inline constexpr const char *kSipEngineEntry = "QelSipEngine";
using TSipEngineEntry = ISipEngine *(*)();

// The module's file name, looked for in the program's Lib folder.
inline constexpr const char *kSipEngineModuleFile = "libqelsipengine.so";
