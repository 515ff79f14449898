// TLinphoneUserAgent, the wave-file player of the phone's sounds (ring,
// ring-back, keys, beep), on the engine so that its device indexes are the
// component's.
#include "TLinphoneUserAgent.h"

#include <QFileInfo>
#include <QTimer>

#include <linphone/core.h>

namespace {

// Plays one wave file at a time through a local player of the engine. PlayerStart replaces the
// previous player, opens the file, sets the gain and starts it. A sound ends either in PlayerStop
// or in the engine's end-of-file callback, which finds the agent through its user data and passes
// control to HandlePlayerEnd. m_bPlayerPlaying separates a sounding player from a finished one
// that is still waiting to be closed.
void OnPlayerEof(LinphonePlayer *pPlayer)
{
    auto *pCbs = linphone_player_get_current_callbacks(pPlayer);
    if (auto *pAgent = pCbs ? static_cast<TLinphoneUserAgent *>(linphone_player_cbs_get_user_data(pCbs)) : nullptr)
        pAgent->HandlePlayerEnd();
}

}  // namespace

bool TLinphoneUserAgent::PlayerSelectOutputDevice(int nDeviceId)
{
    if (nDeviceId < -1)
        return Fail(VAXERR_OUT_OF_RANGE);
    // Takes effect when the next player is created; CreatePlayer then finds out whether an index
    // of 0 or more still names a device.
    m_nPlayerDevice = nDeviceId;
    return true;
}

bool TLinphoneUserAgent::PlayerStart(const QString &sWaveFile)
{
    if (!CheckStarted())
        return false;
    if (m_bPlayerPlaying)
        return Fail(VAXERR_LINE_BUSY);
    if (!QFileInfo(sWaveFile).isFile())
        return Fail(VAXERR_WAVE_OPEN);
    // A sound that has just finished may still have its player open, because HandlePlayerEnd
    // postpones the closing.
    ClosePlayer();
    if (!CreatePlayer())
        return false;
    if (linphone_player_open(m_pPlayer, sWaveFile.toUtf8().constData()) != 0) {
        ClosePlayer();
        return Fail(VAXERR_WAVE_FORMAT);
    }
    linphone_player_set_volume_gain(m_pPlayer, static_cast<float>(m_nPlayerVolume) / 100.0f);
    if (linphone_player_start(m_pPlayer) != 0) {
        ClosePlayer();
        return Fail(VAXERR_OUTPUT_NOT_OPEN);
    }
    m_bPlayerPlaying = true;
    AdjustIterateInterval();
    return true;
}

// The player on its chosen device (-1: the system's default), its end
// reported here.
bool TLinphoneUserAgent::CreatePlayer()
{
    QByteArray baCard;
    if (m_nPlayerDevice >= 0) {
        LinphoneAudioDevice *pDevice = Device(m_nPlayerDevice, false);
        if (pDevice == nullptr)
            return Fail(VAXERR_OUTPUT_NOT_OPEN);
        // The id is copied because the device reference is given up before the player is created.
        baCard = QByteArray(linphone_audio_device_get_id(pDevice));
        linphone_audio_device_unref(pDevice);
    }
    m_pPlayer = linphone_core_create_local_player(m_pCore, baCard.isEmpty() ? nullptr : baCard.constData(),
                                                  nullptr, nullptr);
    if (m_pPlayer == nullptr)
        return Fail(VAXERR_OUTPUT_NOT_OPEN);
    LinphonePlayerCbs *pCbs = linphone_factory_create_player_cbs(linphone_factory_get());
    linphone_player_cbs_set_eof_reached(pCbs, OnPlayerEof);
    linphone_player_cbs_set_user_data(pCbs, this);
    linphone_player_add_callbacks(m_pPlayer, pCbs);
    linphone_player_cbs_unref(pCbs);
    return true;
}

bool TLinphoneUserAgent::PlayerStop()
{
    // Read before ClosePlayer clears it, so a sound that already reported its own end is not
    // reported again.
    const bool bWasPlaying = m_bPlayerPlaying;
    ClosePlayer();
    if (bWasPlaying)
        Raise([](ISIPUserAgentEvents &e) { e.OnPlayerEnded(); });
    return true;
}

bool TLinphoneUserAgent::PlayerIsPlaying()
{
    return m_bPlayerPlaying;
}

bool TLinphoneUserAgent::PlayerSetVolume(int nPercent)
{
    if (nPercent < 0 || nPercent > 100)
        return Fail(VAXERR_OUT_OF_RANGE);
    m_nPlayerVolume = nPercent;
    // A player that is open changes at once, 50 giving a gain of 0.5; otherwise PlayerStart
    // applies the kept value.
    if (m_pPlayer != nullptr)
        linphone_player_set_volume_gain(m_pPlayer, static_cast<float>(nPercent) / 100.0f);
    return true;
}

void TLinphoneUserAgent::HandlePlayerEnd()
{
    m_bPlayerPlaying = false;
    // The player is closed outside its own callback.
    QTimer::singleShot(0, this, [this]() {
        // A new sound may have started before this runs, and its player must stay open.
        if (!m_bPlayerPlaying)
            ClosePlayer();
    });
    Raise([](ISIPUserAgentEvents &e) { e.OnPlayerEnded(); });
}

void TLinphoneUserAgent::ClosePlayer()
{
    if (m_pPlayer != nullptr) {
        linphone_player_close(m_pPlayer);
        linphone_player_unref(m_pPlayer);
    }
    // Cleared so that a repeated call does not unref the same player twice.
    m_pPlayer = nullptr;
    m_bPlayerPlaying = false;
}
