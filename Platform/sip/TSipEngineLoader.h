// Loads the SIP engine module (ISipEngine.h) and stands in for it until it
// is there. Start-up shows the window first and loads the engine in the
// background meanwhile; whoever needs the engine earlier (a start-up that
// failed and counts sound devices for its message) loads it on the spot.
#pragma once

#include "ISipEngine.h"

#include <QLibrary>
#include <QString>

#include <functional>
#include <mutex>
#include <thread>

class QObject;

class TSipEngineLoader final : public IAudioDeviceCounter {
public:
    // sModuleFile: the module's full path.
    explicit TSipEngineLoader(QString sModuleFile);
    ~TSipEngineLoader() override;
    TSipEngineLoader(const TSipEngineLoader &) = delete;
    TSipEngineLoader &operator=(const TSipEngineLoader &) = delete;

    // Loads the module now (or waits for the background load); true when
    // the engine is there.
    bool Load();
    // Loads (and counts the sound devices) on a thread of its own;
    // fnLoaded(bLoaded) then runs on pContext's thread. pContext must
    // outlive the load: Load() and the destructor wait for it.
    void LoadInBackground(QObject *pContext, std::function<void(bool)> fnLoaded);
    // Null until a load succeeded.
    [[nodiscard]] ISipEngine *Engine();
    // Why the last load failed (empty when it did not).
    [[nodiscard]] QString ErrorString();

    // Counted once, when the engine is loaded. No engine, no sound device
    // the phone could use: 0.
    [[nodiscard]] int AudioOutputDeviceCount() override;
    [[nodiscard]] int AudioInputDeviceCount() override;

private:
    bool LoadHere();
    void JoinBackgroundLoad();

    std::mutex m_Lock;  // guards the library, the engine and the error
    QLibrary m_Library;
    ISipEngine *m_pEngine = nullptr;
    bool m_bTried = false;
    int m_nOutputDevices = 0;
    int m_nInputDevices = 0;
    QString m_sError;
    std::thread m_BackgroundLoad;
};
