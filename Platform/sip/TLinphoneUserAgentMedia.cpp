// TLinphoneUserAgent, media and devices: codecs, echo and gain, QoS, DTMF
// modes, the sound devices the component indexes, and the volumes and mutes
// that belong to the phone rather than to one call.
#include "TLinphoneEngineText.h"
#include "TLinphoneUserAgent.h"

#include <array>

namespace {

// Codec numbers of the interface -> engine payload names; iLBC is not part
// of the engine as Debian builds it, 5 is no codec.
constexpr std::array<const char *, 8> kCodecMime = {"GSM", nullptr, "PCMA", "PCMU", "G729",
                                                    nullptr, "opus", "G722"};

// What the phone asks of a codec's far end. Opus: in-band forward error
// correction, so that a lost packet is rebuilt from the next one's copy.
struct TCodecFmtp {
    const char *pMime;
    const char *pRecvFmtp;
};
constexpr std::array<TCodecFmtp, 1> kCodecFmtp = {{{"opus", "useinbandfec=1"}}};

const char *CodecMime(int nCodecNo)
{
    if (nCodecNo < 0 || nCodecNo >= static_cast<int>(kCodecMime.size()))
        return nullptr;
    return kCodecMime[static_cast<std::size_t>(nCodecNo)];
}

bool IsMime(LinphonePayloadType *pType, const char *pMime)
{
    return pMime != nullptr && qstricmp(linphone_payload_type_get_mime_type(pType), pMime) == 0;
}

void ApplyCodecFmtp(LinphonePayloadType *pType)
{
    for (const TCodecFmtp &fmtp : kCodecFmtp)
        if (IsMime(pType, fmtp.pMime))
            linphone_payload_type_set_recv_fmtp(pType, fmtp.pRecvFmtp);
}

// Priorities 0 (lowest) .. 5 (highest) as DSCP classes.
constexpr std::array<int, 6> kDscpByPriority = {8 /*CS1*/, 10 /*AF11*/, 18 /*AF21*/,
                                               26 /*AF31*/, 34 /*AF41*/, 46 /*EF*/};

bool IsPriority(int nPriorityQos)
{
    return nPriorityQos >= 0 && nPriorityQos < static_cast<int>(kDscpByPriority.size());
}

int Dscp(int nPriorityQos)
{
    return kDscpByPriority[static_cast<std::size_t>(nPriorityQos)];
}

// Whether the engine has a usable payload type of that name.
bool CodecUsable(LinphoneCore *pCore, const char *pMime)
{
    bool bAvailable = false;
    bctbx_list_t *pTypes = linphone_core_get_audio_payload_types(pCore);
    for (bctbx_list_t *p = pTypes; p != nullptr; p = p->next) {
        auto *pType = static_cast<LinphonePayloadType *>(p->data);
        if (IsMime(pType, pMime) && linphone_payload_type_is_usable(pType))
            bAvailable = true;
    }
    bctbx_list_free_with_data(pTypes, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
    return bAvailable;
}

// Devices with the capability, in the engine's order; the caller unrefs.
QList<LinphoneAudioDevice *> Devices(LinphoneCore *pCore, bool bInput)
{
    QList<LinphoneAudioDevice *> vDevices;
    if (pCore == nullptr)
        return vDevices;
    bctbx_list_t *pList = linphone_core_get_extended_audio_devices(pCore);
    const auto capability = bInput ? LinphoneAudioDeviceCapabilityRecord : LinphoneAudioDeviceCapabilityPlay;
    for (bctbx_list_t *p = pList; p != nullptr; p = p->next) {
        auto *pDevice = static_cast<LinphoneAudioDevice *>(p->data);
        if (linphone_audio_device_has_capability(pDevice, capability))
            vDevices.append(linphone_audio_device_ref(pDevice));
    }
    bctbx_list_free_with_data(pList, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    return vDevices;
}

void Release(const QList<LinphoneAudioDevice *> &vDevices)
{
    for (LinphoneAudioDevice *pDevice : vDevices)
        linphone_audio_device_unref(pDevice);
}

}  // namespace

// ---- Media options --------------------------------------------------------------

bool TLinphoneUserAgent::DeselectAllVoiceCodec()
{
    if (!CheckStarted())
        return false;
    m_vSelectedCodecs.clear();
    ApplyCodecs();
    return true;
}

bool TLinphoneUserAgent::SelectVoiceCodec(int nCodecNo)
{
    if (!CheckStarted())
        return false;
    if (nCodecNo < 0 || nCodecNo >= static_cast<int>(kCodecMime.size()))
        return Fail(VAXERR_OUT_OF_RANGE);
    const char *pMime = CodecMime(nCodecNo);
    if (pMime == nullptr || !CodecUsable(m_pCore, pMime))
        return Fail(VAXERR_CODEC_UNSUPPORTED);
    if (!m_vSelectedCodecs.contains(nCodecNo))
        m_vSelectedCodecs.append(nCodecNo);
    ApplyCodecs();
    return true;
}

// Before the engine has started only the codecs it is built without are
// known to be missing.
bool TLinphoneUserAgent::IsVoiceCodecAvailable(int nCodecNo)
{
    const char *pMime = CodecMime(nCodecNo);
    if (pMime == nullptr)
        return false;
    return m_pCore == nullptr || CodecUsable(m_pCore, pMime);
}

// Selected codecs first, in the order chosen, all others switched off.
void TLinphoneUserAgent::ApplyCodecs()
{
    bctbx_list_t *pTypes = linphone_core_get_audio_payload_types(m_pCore);
    bctbx_list_t *pOrdered = nullptr;
    for (int nCodec : m_vSelectedCodecs) {
        for (bctbx_list_t *p = pTypes; p != nullptr; p = p->next) {
            auto *pType = static_cast<LinphonePayloadType *>(p->data);
            if (IsMime(pType, CodecMime(nCodec)) && !bctbx_list_find(pOrdered, pType)) {
                ApplyCodecFmtp(pType);
                pOrdered = bctbx_list_append(pOrdered, pType);
            }
        }
    }
    for (bctbx_list_t *p = pTypes; p != nullptr; p = p->next) {
        auto *pType = static_cast<LinphonePayloadType *>(p->data);
        const bool bSelected = bctbx_list_find(pOrdered, pType) != nullptr;
        linphone_payload_type_enable(pType, bSelected ? TRUE : FALSE);
        if (!bSelected)
            pOrdered = bctbx_list_append(pOrdered, pType);
    }
    linphone_core_set_audio_payload_types(m_pCore, pOrdered);
    bctbx_list_free(pOrdered);
    bctbx_list_free_with_data(pTypes, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
}

bool TLinphoneUserAgent::EnableEchoNoiseCancellation()
{
    return SetEchoNoiseCancellation(true);
}

bool TLinphoneUserAgent::DisableEchoNoiseCancellation()
{
    return SetEchoNoiseCancellation(false);
}

bool TLinphoneUserAgent::SetEchoNoiseCancellation(bool bOn)
{
    if (!CheckStarted())
        return false;
    // The engine's echo canceller carries its own noise suppressor, which
    // is the noise half of this option. The engine's noise gate is left
    // off: it cuts whatever is quieter than about -29 dBFS to nearly
    // nothing, soft syllables and word onsets with it (speech sent scored
    // 0.955 with it, 0.975 without; bench/audio).
    linphone_core_enable_echo_cancellation(m_pCore, bOn ? TRUE : FALSE);
    return true;
}

bool TLinphoneUserAgent::EnableAGC(int /*nLevel*/)
{
    if (!CheckStarted())
        return false;
    linphone_core_enable_agc(m_pCore, TRUE);
    return true;
}

bool TLinphoneUserAgent::DisableAGC()
{
    if (!CheckStarted())
        return false;
    linphone_core_enable_agc(m_pCore, FALSE);
    return true;
}

bool TLinphoneUserAgent::EnableMicBoost()
{
    if (!CheckStarted())
        return false;
    linphone_core_set_mic_gain_db(m_pCore, 10.0f);
    return true;
}

bool TLinphoneUserAgent::DisableMicBoost()
{
    if (!CheckStarted())
        return false;
    linphone_core_set_mic_gain_db(m_pCore, 0.0f);
    return true;
}

bool TLinphoneUserAgent::ActivateQosSIP(int nPriorityQos)
{
    if (!CheckStarted())
        return false;
    if (!IsPriority(nPriorityQos))
        return Fail(VAXERR_OUT_OF_RANGE);
    linphone_core_set_sip_dscp(m_pCore, Dscp(nPriorityQos));
    return true;
}

bool TLinphoneUserAgent::DeactivateQosSIP()
{
    if (!CheckStarted())
        return false;
    linphone_core_set_sip_dscp(m_pCore, 0);
    return true;
}

bool TLinphoneUserAgent::ActivateQosRTP(int nLineNo, int nPriorityQos)
{
    if (!CheckStarted())
        return false;
    if (nLineNo != 0)
        return Fail(VAXERR_LINE_NUMBER);
    if (!IsPriority(nPriorityQos))
        return Fail(VAXERR_OUT_OF_RANGE);
    linphone_core_set_audio_dscp(m_pCore, Dscp(nPriorityQos));
    return true;
}

bool TLinphoneUserAgent::DeactivateQosRTP(int nLineNo)
{
    if (!CheckStarted())
        return false;
    if (nLineNo != 0)
        return Fail(VAXERR_LINE_NUMBER);
    linphone_core_set_audio_dscp(m_pCore, 0);
    return true;
}

// The engine has one DTMF mode: SIP INFO over RFC 2833 over in-band, and
// RFC 2833 when nothing is forced.
void TLinphoneUserAgent::ApplyDtmfMode()
{
    if (m_pCore == nullptr)
        return;
    const bool bInfo = m_bForceInfo;
    const bool bRfc2833 = !bInfo && (m_bForceRfc2833 || !m_bForceInband);
    linphone_core_set_use_info_for_dtmf(m_pCore, bInfo ? TRUE : FALSE);
    linphone_core_set_use_rfc2833_for_dtmf(m_pCore, bRfc2833 ? TRUE : FALSE);
}

bool TLinphoneUserAgent::ForceDtmf(int nLineNo, bool &bForced, bool bForce)
{
    if (!CheckStarted())
        return false;
    if (nLineNo != 0)
        return Fail(VAXERR_LINE_NUMBER);
    bForced = bForce;
    ApplyDtmfMode();
    return true;
}

bool TLinphoneUserAgent::EnableForceInbandDTMF(int nLineNo)
{
    return ForceDtmf(nLineNo, m_bForceInband, true);
}

bool TLinphoneUserAgent::DisableForceInbandDTMF(int nLineNo)
{
    return ForceDtmf(nLineNo, m_bForceInband, false);
}

bool TLinphoneUserAgent::EnableForceRfc2833DTMF(int nLineNo)
{
    return ForceDtmf(nLineNo, m_bForceRfc2833, true);
}

bool TLinphoneUserAgent::DisableForceRfc2833DTMF(int nLineNo)
{
    return ForceDtmf(nLineNo, m_bForceRfc2833, false);
}

bool TLinphoneUserAgent::EnableForceInfoDTMF(int nLineNo)
{
    return ForceDtmf(nLineNo, m_bForceInfo, true);
}

bool TLinphoneUserAgent::DisableForceInfoDTMF(int nLineNo)
{
    return ForceDtmf(nLineNo, m_bForceInfo, false);
}

bool TLinphoneUserAgent::SetDTMFVolume(int nVolume)
{
    if (nVolume < 0 || nVolume > 255)
        return Fail(VAXERR_OUT_OF_RANGE);
    m_nDtmfVolume = nVolume;
    return true;
}

// ---- Sound devices ----------------------------------------------------------------

int TLinphoneUserAgent::DeviceCount(bool bInput) const
{
    const auto vDevices = Devices(m_pCore, bInput);
    Release(vDevices);
    return static_cast<int>(vDevices.size());
}

QString TLinphoneUserAgent::DeviceName(int nDeviceId, bool bInput) const
{
    const auto vDevices = Devices(m_pCore, bInput);
    QString sName;
    if (nDeviceId >= 0 && nDeviceId < vDevices.size())
        sName = EngineText(linphone_audio_device_get_device_name(vDevices[nDeviceId]));
    Release(vDevices);
    return sName;
}

LinphoneAudioDevice *TLinphoneUserAgent::Device(int nDeviceId, bool bInput) const
{
    const auto vDevices = Devices(m_pCore, bInput);
    LinphoneAudioDevice *pDevice = nullptr;
    if (nDeviceId >= 0 && nDeviceId < vDevices.size())
        pDevice = linphone_audio_device_ref(vDevices[nDeviceId]);
    Release(vDevices);
    return pDevice;
}

int TLinphoneUserAgent::GetAudioInDevTotal()
{
    return DeviceCount(true);
}

int TLinphoneUserAgent::GetAudioOutDevTotal()
{
    return DeviceCount(false);
}

QString TLinphoneUserAgent::GetAudioInDevName(int nDeviceId)
{
    return DeviceName(nDeviceId, true);
}

QString TLinphoneUserAgent::GetAudioOutDevName(int nDeviceId)
{
    return DeviceName(nDeviceId, false);
}

// Re-reading the engine's device list takes about two seconds on the GUI
// thread, so it runs only after devices really changed, and never in a
// call (the engine moves a call off a vanished device by itself); a call
// then never picks a device that is gone, and the device check sees it.
void TLinphoneUserAgent::ReloadDevicesWhenIdle()
{
    if (!m_bDevicesChanged || m_pCore == nullptr || linphone_core_get_calls_nb(m_pCore) > 0)
        return;
    m_bDevicesChanged = false;
    linphone_core_reload_sound_devices(m_pCore);
}

bool TLinphoneUserAgent::SetCallDevices(LinphoneCall *pCall, int nInputDeviceId, int nOutputDeviceId)
{
    // -1 is the system's default device.
    if (nInputDeviceId >= 0) {
        LinphoneAudioDevice *pInput = Device(nInputDeviceId, true);
        if (pInput == nullptr)
            return Fail(VAXERR_INPUT_DEVICE);
        linphone_call_set_input_audio_device(pCall, pInput);
        linphone_audio_device_unref(pInput);
    }
    if (nOutputDeviceId >= 0) {
        LinphoneAudioDevice *pOutput = Device(nOutputDeviceId, false);
        if (pOutput == nullptr)
            return Fail(VAXERR_OUTPUT_DEVICE);
        linphone_call_set_output_audio_device(pCall, pOutput);
        linphone_audio_device_unref(pOutput);
    }
    return true;
}

// ---- Volumes and mutes ------------------------------------------------------------

// Volumes belong to the phone: kept, and applied to the call in progress.
bool TLinphoneUserAgent::KeepVolume(int &nKept, int nVolume)
{
    if (nVolume < 5 || nVolume > 255)
        return Fail(VAXERR_OUT_OF_RANGE);
    nKept = nVolume;
    if (m_eLine == TLineState::Connected)
        ApplyCallAudio(m_pCall);
    return true;
}

bool TLinphoneUserAgent::SetMicVolume(int nVolume)
{
    return KeepVolume(m_nMicVolume, nVolume);
}

bool TLinphoneUserAgent::SetSpkVolume(int nVolume)
{
    return KeepVolume(m_nSpkVolume, nVolume);
}

bool TLinphoneUserAgent::MuteMic(bool bMute)
{
    m_bMicMuted = bMute;
    if (m_pCore != nullptr)
        linphone_core_enable_mic(m_pCore, bMute ? FALSE : TRUE);
    return true;
}

bool TLinphoneUserAgent::MuteSpk(bool bMute)
{
    m_bSpkMuted = bMute;
    if (m_eLine == TLineState::Connected)
        ApplyCallAudio(m_pCall);
    return true;
}

// Volumes and the speaker mute belong to the phone, not to one call.
void TLinphoneUserAgent::ApplyCallAudio(LinphoneCall *pCall)
{
    linphone_call_set_microphone_volume_gain(pCall, static_cast<float>(m_nMicVolume) / 255.0f);
    linphone_call_set_speaker_volume_gain(pCall, static_cast<float>(m_nSpkVolume) / 255.0f);
    linphone_call_set_speaker_muted(pCall, m_bSpkMuted ? TRUE : FALSE);
}

bool TLinphoneUserAgent::SetMediaEncryption(int nMode)
{
    if (nMode < 0 || nMode > 2)
        return Fail(VAXERR_OUT_OF_RANGE);
    m_nMediaEncryption = nMode;
    ApplyMediaEncryption();
    return true;
}

// SRTP with keys in the SDP (SDES): offered on every call and taken when a
// peer offers it; when required, a peer without it is refused (an offer of
// plain RTP gets 488, an answer without SRTP ends the call).
void TLinphoneUserAgent::ApplyMediaEncryption()
{
    if (m_pCore == nullptr)
        return;
    const bool bSrtp = m_nMediaEncryption != 0;
    linphone_core_set_media_encryption(m_pCore, bSrtp ? LinphoneMediaEncryptionSRTP : LinphoneMediaEncryptionNone);
    linphone_core_set_media_encryption_mandatory(m_pCore, m_nMediaEncryption == 2 ? TRUE : FALSE);
}
