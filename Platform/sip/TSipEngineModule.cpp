// The entry of libqelsipengine.so: the engine's device count and its
// user-agent component behind ISipEngine.
#include "ISipEngine.h"
#include "TLinphoneDeviceCounter.h"
#include "TLinphoneUserAgent.h"

namespace {

class TLinphoneEngine final : public ISipEngine {
public:
    int AudioOutputDeviceCount() override { return m_Devices.AudioOutputDeviceCount(); }
    int AudioInputDeviceCount() override { return m_Devices.AudioInputDeviceCount(); }
    void ReleaseDeviceCount() override { m_Devices.Release(); }

    std::unique_ptr<ISIPUserAgent> CreateUserAgent(const QString &sDataFolder) override
    {
        // No exception gets out from here: a user agent that fails to construct comes back as
        // null, which the caller has to check for.
        try {
            return std::make_unique<TLinphoneUserAgent>(sDataFolder);
        } catch (...) {
            return nullptr;
        }
    }

private:
    TLinphoneDeviceCounter m_Devices;
};

}  // namespace

extern "C" Q_DECL_EXPORT ISipEngine *QelSipEngine()
{
    // Constructed on the first call; later calls return the same object. The module keeps
    // ownership, so the pointer must not be deleted.
    static TLinphoneEngine engine;
    return &engine;
}
