// Number of sound devices the phone can use, checked once at start-up.
#pragma once

class IAudioDeviceCounter {
public:
    virtual ~IAudioDeviceCounter() = default;
    [[nodiscard]] virtual int AudioOutputDeviceCount() = 0;
    [[nodiscard]] virtual int AudioInputDeviceCount() = 0;
};
