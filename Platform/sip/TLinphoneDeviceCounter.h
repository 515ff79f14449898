// Start-up device counts from the SIP engine's own audio layer
// (mediastreamer2), the same cards the component later lists.
#pragma once

#include "IAudioDeviceCounter.h"

typedef struct _MSFactory MSFactory;

class TLinphoneDeviceCounter final : public IAudioDeviceCounter {
public:
    TLinphoneDeviceCounter() = default;
    ~TLinphoneDeviceCounter() override;
    TLinphoneDeviceCounter(const TLinphoneDeviceCounter &) = delete;
    TLinphoneDeviceCounter &operator=(const TLinphoneDeviceCounter &) = delete;

    [[nodiscard]] int AudioOutputDeviceCount() override;
    [[nodiscard]] int AudioInputDeviceCount() override;
    // Frees the audio layer the counts were taken on. Until then it also
    // keeps the engine's SRTP set up (it is counted per user), so the line's
    // own engine, started meanwhile, skips that costly step.
    void Release();

private:
    [[nodiscard]] int Count(unsigned int nCapability);

    MSFactory *m_pFactory = nullptr;
};
