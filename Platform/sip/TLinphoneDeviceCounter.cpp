#include "TLinphoneDeviceCounter.h"

#include <bctoolbox/logging.h>
#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/mssndcard.h>

namespace {

int CountCards(unsigned int nCapability)
{
    bctbx_set_log_level_mask(nullptr, BCTBX_LOG_ERROR | BCTBX_LOG_FATAL);
    // The sound card managers only: no plugins (the engine's one plugin is
    // a Qt 5 video display).
    MSFactory *pFactory = ms_factory_new();
    if (pFactory == nullptr)
        return 0;
    ms_factory_init_voip(pFactory);
    int nCount = 0;
    MSSndCardManager *pManager = ms_factory_get_snd_card_manager(pFactory);
    for (const bctbx_list_t *p = ms_snd_card_manager_get_list(pManager); p != nullptr; p = p->next)
        if (ms_snd_card_get_capabilities(static_cast<MSSndCard *>(p->data)) & nCapability)
            ++nCount;
    ms_factory_destroy(pFactory);
    return nCount;
}

}  // namespace

int TLinphoneDeviceCounter::AudioOutputDeviceCount()
{
    return CountCards(MS_SND_CARD_CAP_PLAYBACK);
}

int TLinphoneDeviceCounter::AudioInputDeviceCount()
{
    return CountCards(MS_SND_CARD_CAP_CAPTURE);
}
