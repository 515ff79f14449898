/*
 * Loads the engine module at most once and keeps the outcome: an engine pointer with its device
 * counts, or an error text. A load in the background and one on the spot both end in LoadHere(),
 * where the first caller does the work and later ones get the stored result. m_Lock is held for
 * that whole load, so Engine() and ErrorString() block until a running one ends.
 */
#include "TSipEngineLoader.h"

#include <QMetaObject>
#include <QObject>

TSipEngineLoader::TSipEngineLoader(QString sModuleFile) : m_Library(std::move(sModuleFile)) {}

TSipEngineLoader::~TSipEngineLoader()
{
    // The engine and its libraries stay for the rest of the process: the
    // objects it made may outlive this loader until exit.
    JoinBackgroundLoad();
}

bool TSipEngineLoader::Load()
{
    JoinBackgroundLoad();
    return LoadHere();
}

void TSipEngineLoader::LoadInBackground(QObject *pContext, std::function<void(bool)> fnLoaded)
{
    // Assigning to a joinable std::thread terminates the process, so an earlier load has to end
    // first.
    JoinBackgroundLoad();
    m_BackgroundLoad = std::thread([this, pContext, fnLoaded = std::move(fnLoaded)]() mutable {
        const bool bLoaded = LoadHere();
        QMetaObject::invokeMethod(
            pContext, [fnLoaded = std::move(fnLoaded), bLoaded]() { fnLoaded(bLoaded); }, Qt::QueuedConnection);
    });
}

ISipEngine *TSipEngineLoader::Engine()
{
    std::lock_guard guard(m_Lock);
    return m_pEngine;
}

QString TSipEngineLoader::ErrorString()
{
    std::lock_guard guard(m_Lock);
    return m_sError;
}

int TSipEngineLoader::AudioOutputDeviceCount()
{
    Load();
    std::lock_guard guard(m_Lock);
    return m_nOutputDevices;
}

int TSipEngineLoader::AudioInputDeviceCount()
{
    Load();
    std::lock_guard guard(m_Lock);
    return m_nInputDevices;
}

bool TSipEngineLoader::LoadHere()
{
    std::lock_guard guard(m_Lock);
    if (m_bTried)
        return m_pEngine != nullptr;
    // Set before the attempt, so a failed load is not tried again.
    m_bTried = true;
    try {
        const auto fnEntry = reinterpret_cast<TSipEngineEntry>(m_Library.resolve(kSipEngineEntry));
        m_pEngine = fnEntry != nullptr ? fnEntry() : nullptr;
        if (m_pEngine == nullptr) {
            m_sError = m_Library.errorString();
            return false;
        }
        m_nOutputDevices = m_pEngine->AudioOutputDeviceCount();
        m_nInputDevices = m_pEngine->AudioInputDeviceCount();
    } catch (...) {
        m_pEngine = nullptr;
        m_sError = QStringLiteral("the SIP engine failed to start");
    }
    return m_pEngine != nullptr;
}

void TSipEngineLoader::JoinBackgroundLoad()
{
    // Must not be called with m_Lock held: the load thread needs it to finish. The id check keeps
    // that thread from joining itself.
    if (m_BackgroundLoad.joinable() && m_BackgroundLoad.get_id() != std::this_thread::get_id())
        m_BackgroundLoad.join();
}
