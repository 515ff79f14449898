// Device counts from ALSA: the hardware PCM devices of one direction, plus
// the "default" device when it can really be opened (a sound server such as
// PulseAudio or PipeWire, or a card behind dmix). ALSA's plugin entries
// ("pulse", "jack", "null", ...) exist on every machine and are not counted.
#pragma once

#include "IAudioDeviceCounter.h"

class TAlsaDeviceCounter final : public IAudioDeviceCounter {
public:
    [[nodiscard]] int AudioOutputDeviceCount() override;
    [[nodiscard]] int AudioInputDeviceCount() override;
};
