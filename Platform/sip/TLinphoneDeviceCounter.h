// Start-up device counts from the SIP engine's own audio layer
// (mediastreamer2), the same cards the component later lists.
#pragma once

#include "IAudioDeviceCounter.h"

class TLinphoneDeviceCounter final : public IAudioDeviceCounter {
public:
    [[nodiscard]] int AudioOutputDeviceCount() override;
    [[nodiscard]] int AudioInputDeviceCount() override;
};
