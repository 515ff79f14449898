/*
 * Counts sound cards by capability on a mediastreamer2 factory that the first count builds and
 * later ones share. Release() or the destructor frees it, and a count after Release() builds a new
 * one.
 */
#include "TLinphoneDeviceCounter.h"

#include "TEngineCrypto.h"

#include <bctoolbox/logging.h>
#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/mssndcard.h>

TLinphoneDeviceCounter::~TLinphoneDeviceCounter()
{
    Release();
}

int TLinphoneDeviceCounter::AudioOutputDeviceCount()
{
    return Count(MS_SND_CARD_CAP_PLAYBACK);
}

int TLinphoneDeviceCounter::AudioInputDeviceCount()
{
    return Count(MS_SND_CARD_CAP_CAPTURE);
}

void TLinphoneDeviceCounter::Release()
{
    if (m_pFactory != nullptr)
        ms_factory_destroy(m_pFactory);
    // Lets the destructor call Release() again without freeing twice, and tells Count() to build
    // anew.
    m_pFactory = nullptr;
}

int TLinphoneDeviceCounter::Count(unsigned int nCapability)
{
    if (m_pFactory == nullptr) {
        bctbx_set_log_level_mask(nullptr, BCTBX_LOG_ERROR | BCTBX_LOG_FATAL);
        InitialiseEngineCryptoOnce();
        // The sound card managers only: no plugins (the engine's one plugin
        // is a Qt 5 video display). Both counts share this one set-up.
        m_pFactory = ms_factory_new();
        if (m_pFactory == nullptr)
            return 0;
        ms_factory_init_voip(m_pFactory);
    }
    int nCount = 0;
    MSSndCardManager *pManager = ms_factory_get_snd_card_manager(m_pFactory);
    // A card that can both play and capture enters both counts, so their sum may exceed the number
    // of cards.
    for (const bctbx_list_t *p = ms_snd_card_manager_get_list(pManager); p != nullptr; p = p->next)
        if (ms_snd_card_get_capabilities(static_cast<MSSndCard *>(p->data)) & nCapability)
            ++nCount;
    return nCount;
}
