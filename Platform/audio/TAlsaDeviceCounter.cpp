/*
 * Counts the sound devices of one direction by walking ALSA's hint list and then probing
 * "default". Each call asks ALSA afresh, and a failed hint look-up counts as no hardware devices.
 * One two-way "hw:" entry plus a "default" that opens gives 2.
 */
#include "TAlsaDeviceCounter.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>

namespace {

// ALSA prints every failed lookup (no card, no server) to stderr; a missing
// device is an answer here, not an error.
void QuietAlsaErrors(const char *, int, const char *, int, const char *, ...) {}

int CountHardwareHints(const char *pDirection)
{
    snd_lib_error_set_handler(QuietAlsaErrors);
    void **ppHints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &ppHints) < 0 || ppHints == nullptr)
        return 0;
    int nCount = 0;
    for (void **pp = ppHints; *pp != nullptr; ++pp) {
        char *pName = snd_device_name_get_hint(*pp, "NAME");
        char *pIoId = snd_device_name_get_hint(*pp, "IOID");
        // ALSA leaves IOID null for a device that does both directions, so such an entry counts
        // for output and for input.
        if (pName != nullptr && std::strncmp(pName, "hw:", 3) == 0
            && (pIoId == nullptr || std::strcmp(pIoId, pDirection) == 0))
            ++nCount;
        std::free(pName);
        std::free(pIoId);
    }
    snd_device_name_free_hint(ppHints);
    return nCount;
}

bool DefaultDeviceOpens(snd_pcm_stream_t stream)
{
    snd_pcm_t *pPcm = nullptr;
    // Non-blocking, so a busy device fails at once instead of holding up the caller.
    if (snd_pcm_open(&pPcm, "default", stream, SND_PCM_NONBLOCK) < 0)
        return false;
    snd_pcm_close(pPcm);
    return true;
}

}  // namespace

int TAlsaDeviceCounter::AudioOutputDeviceCount()
{
    return CountHardwareHints("Output") + (DefaultDeviceOpens(SND_PCM_STREAM_PLAYBACK) ? 1 : 0);
}

int TAlsaDeviceCounter::AudioInputDeviceCount()
{
    return CountHardwareHints("Input") + (DefaultDeviceOpens(SND_PCM_STREAM_CAPTURE) ? 1 : 0);
}
