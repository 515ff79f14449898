// TVax: the call's recording, the voice options the line starts with
// (codecs, echo and gain, QoS, DTMF), sound devices, volumes, mutes and
// the wave-file player.
#include "untVax.h"

#include "untMessage.h"
#include "untTranslate.h"
#include "untUtil.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Component volume of a slider step 0..10.
int ComponentVolume(int nVolume)
{
    return nVolume * 25 + 5;
}

}  // namespace

// ---- Recording -----------------------------------------------------------------------

QString TVax::RecordingsFolder()
{
    return AppUserDataFolder() + QStringLiteral("Recordings/");
}

QString TVax::RecordingFileName(TCallDirection_OPT tDirection, const QString &sLogin,
                                const QString &sNumber, const QDateTime &tNow)
{
    const QString sParties = tDirection == CALL_OUTGOING
                                 ? QStringLiteral("OUT-") + sLogin + QStringLiteral("to") + sNumber
                                 : QStringLiteral("IN-") + sNumber + QStringLiteral("to") + sLogin;
    QString sName = sParties + QLatin1Char('-') + tNow.toString(QStringLiteral("ddMMyy-HHmmss"))
                    + QStringLiteral(".wav");
    // The number comes from the other party: only characters that cannot
    // leave the recordings folder or hide the file survive.
    for (QChar &c : sName) {
        const bool bSafe = (c.unicode() < 128 && c.isLetterOrNumber())
                           || QStringLiteral("+*#-_.").contains(c);
        if (!bSafe)
            c = QLatin1Char('_');
    }
    if (sName.startsWith(QLatin1Char('.')))
        sName[0] = QLatin1Char('_');
    return sName;
}

bool TVax::SetRec(int nLineNumber)
{
    TBoxDeferral defer;
    try {
        bool bResult = true;
        if (MyVaxSIPInfo.bInRec) {
            if (VaxSIP.IsRecording(nLineNumber))
                bResult = StopRec(nLineNumber);
            if (bResult)
                MyVaxSIPInfo.bInRec = false;
        } else {
            if (MyVaxSIPInfo.tSIPState == STATE_INCALL || MyVaxSIPInfo.tSIPState == STATE_DIALING)
                bResult = StartRec(nLineNumber);
            if (bResult)
                MyVaxSIPInfo.bInRec = true;
        }
        return bResult;
    } catch (...) {
        return false;
    }
}

bool TVax::StartRec(int nLineNumber)
{
    try {
        if (nLineNumber != 0)
            return true;
        const QString sFolder = RecordingsFolder();
        CreatePrivateFolder(sFolder, QFileInfo(QDir::cleanPath(AppUserDataFolder())).path());
        MyVaxSIPInfo.sRecFileName =
            sFolder + RecordingFileName(MyVaxSIPInfo.tCallDirection, MyConfigInfo.sAuthLogin,
                                        MyVaxSIPInfo.sNumber, m_Controller.Now());
        if (!VaxSIP.ResetRecording(nLineNumber)) {
            ReportVaxError(false);
            return false;
        }
        if (!VaxSIP.StartRecording(nLineNumber, 2, false)) {
            ReportVaxError(false);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TVax::StopRec(int nLineNumber)
{
    try {
        if (nLineNumber != 0 || !VaxSIP.IsRecording(nLineNumber))
            return true;
        if (!VaxSIP.StopRecording(nLineNumber)
            || !VaxSIP.SaveRecordingToWaveFile(nLineNumber, MyVaxSIPInfo.sRecFileName)) {
            ReportVaxError(false);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Voice options ---------------------------------------------------------------------

// The line starts with every codec the component takes; the first refusal
// is shown, once for the start however many slots name such a codec.
bool TVax::SelectCodecs()
{
    VaxSIP.DeselectAllVoiceCodec();
    TCodecsInfo codecs = MyConfigInfo.MyCodecsInfo;
    bool bTold = false;
    for (int nSlot = 1; nSlot <= CODEC_SLOTS; ++nSlot) {
        const TCodecs_OPT tCodec = codecs.Slot(nSlot);
        if (IsCodec(tCodec) && !VaxSIP.SelectVoiceCodec(tCodec)) {
            ReportVaxError(bTold);
            bTold = true;
        }
    }
    return true;
}

bool TVax::GetListCodecUnavailable(QStringList &vStrings)
{
    try {
        vStrings.clear();
        for (TCodecs_OPT tCodec : CODEC_LIST)
            if (!VaxSIP.IsVoiceCodecAvailable(tCodec))
                vStrings << QString::fromUtf8(CODEC_NAMES[tCodec]);
        return true;
    } catch (...) {
        return false;
    }
}

bool TVax::ApplyVoiceOptions()
{
    const TConfigInfo &cfg = MyConfigInfo;
    cfg.bEnableEchoNoiseCancellation ? VaxSIP.EnableEchoNoiseCancellation()
                                     : VaxSIP.DisableEchoNoiseCancellation();
    cfg.bEnableAGC ? VaxSIP.EnableAGC(8000) : VaxSIP.DisableAGC();
    cfg.bEnableMicBoost ? VaxSIP.EnableMicBoost() : VaxSIP.DisableMicBoost();
    return true;
}

bool TVax::ApplyQoS()
{
    const TConfigInfo &cfg = MyConfigInfo;
    if (cfg.tCallQOS == QOS_NONE)
        VaxSIP.DeactivateQosSIP();
    else
        VaxSIP.ActivateQosSIP(cfg.tCallQOS - 1);
    for (int nLine = 0; nLine < MyVaxSIPInfo.nTotalLine; ++nLine) {
        if (cfg.tMediaQOS == QOS_NONE)
            VaxSIP.DeactivateQosRTP(nLine);
        else
            VaxSIP.ActivateQosRTP(nLine, cfg.tMediaQOS - 1);
    }
    return true;
}

bool TVax::ApplyDTMF()
{
    for (int nLine = 0; nLine < MyVaxSIPInfo.nTotalLine; ++nLine) {
        switch (MyConfigInfo.tDTMF) {
        case DTMF_NONE:
            VaxSIP.DisableForceInbandDTMF(nLine);
            VaxSIP.DisableForceRfc2833DTMF(nLine);
            VaxSIP.DisableForceInfoDTMF(nLine);
            break;
        case DTMF_INBAND: VaxSIP.EnableForceInbandDTMF(nLine); break;
        case DTMF_OUTBAND: VaxSIP.EnableForceRfc2833DTMF(nLine); break;
        case DTMF_SIPINFO: VaxSIP.EnableForceInfoDTMF(nLine); break;
        }
    }
    VaxSIP.SetDTMFVolume(MyConfigInfo.nDTMFVol);
    return true;
}

// ---- Devices, volumes, mutes --------------------------------------------------------------

int TVax::GetAudioInDeviceTotal()
{
    try {
        return VaxSIP.GetAudioInDevTotal();
    } catch (...) {
        return 0;
    }
}

int TVax::GetAudioOutDeviceTotal()
{
    try {
        return VaxSIP.GetAudioOutDevTotal();
    } catch (...) {
        return 0;
    }
}

bool TVax::GetListAudioDeviceIn(QStringList &vStrings)
{
    vStrings.clear();
    const int nTotal = GetAudioInDeviceTotal();
    for (int i = 0; i < nTotal; ++i)
        vStrings << VaxSIP.GetAudioInDevName(i);
    return true;
}

bool TVax::GetListAudioDeviceOut(QStringList &vStrings)
{
    vStrings.clear();
    const int nTotal = GetAudioOutDeviceTotal();
    for (int i = 0; i < nTotal; ++i)
        vStrings << VaxSIP.GetAudioOutDevName(i);
    return true;
}

int TVax::GetIDAudioDeviceIn(const QString &sDeviceParam)
{
    QStringList vNames;
    GetListAudioDeviceIn(vNames);
    return static_cast<int>(vNames.indexOf(sDeviceParam));
}

int TVax::GetIDAudioDeviceOut(const QString &sDeviceParam)
{
    QStringList vNames;
    GetListAudioDeviceOut(vNames);
    return static_cast<int>(vNames.indexOf(sDeviceParam));
}

bool TVax::SetMicVol(int /*nLineNumber*/, int nVolume)
{
    VaxSIP.SetMicVolume(ComponentVolume(nVolume));
    MyVaxSIPInfo.nMicVol = nVolume;
    return true;
}

bool TVax::SetSpkVol(int /*nLineNumber*/, int nVolume)
{
    VaxSIP.SetSpkVolume(ComponentVolume(nVolume));
    MyVaxSIPInfo.nSpkVol = nVolume;
    return true;
}

bool TVax::SetMicMute(int /*nLineNumber*/)
{
    MyVaxSIPInfo.bInMicMute = !MyVaxSIPInfo.bInMicMute;
    VaxSIP.MuteMic(MyVaxSIPInfo.bInMicMute);
    return true;
}

bool TVax::SetSpkMute(int /*nLineNumber*/)
{
    MyVaxSIPInfo.bInSpkMute = !MyVaxSIPInfo.bInSpkMute;
    VaxSIP.MuteSpk(MyVaxSIPInfo.bInSpkMute);
    return true;
}

bool TVax::PlayWaveFile(int nDevice, const QString &sFileName)
{
    return VaxSIP.PlayerSelectOutputDevice(nDevice) && VaxSIP.PlayerStart(sFileName);
}

bool TVax::IsPlayerPlaying()
{
    return VaxSIP.PlayerIsPlaying();
}

bool TVax::SetPlayerVolume(int nPercent)
{
    return VaxSIP.PlayerSetVolume(nPercent);
}

void TVax::OnPlayerEnded()
{
    m_Controller.wavPlayAudioDeactivate();
}
