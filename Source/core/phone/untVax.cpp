#include "untVax.h"

#include "untSourceCheck.h"

#include "untMessage.h"
#include "untTranslate.h"
#include "untUtil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <array>
#include <utility>

namespace {

constexpr int kWaitRoundMs = 100;

// Component error codes and their catalogue entries. A line that cannot be
// guarded is a start that failed, as when the SIP library cannot be read.
// An offered call that is gone (VAXERR_CALL_GONE) is a missed call, no error.
constexpr std::array<std::pair<TVaxError_OPT, TMessageId>, 33> kErrorMessages = {{
    {VAXERR_NOT_STARTED, MSG_4001},
    {VAXERR_PORT_TAKEN, MSG_4002},
    {VAXERR_TASK_WINDOW, MSG_4004},
    {VAXERR_INPUT_DEVICE, MSG_4005},
    {VAXERR_OUTPUT_DEVICE, MSG_4006},
    {VAXERR_INPUT_NOT_OPEN, MSG_4007},
    {VAXERR_OUTPUT_NOT_OPEN, MSG_4008},
    {VAXERR_INPUT_VOLUME, MSG_4009},
    {VAXERR_OUTPUT_VOLUME, MSG_4010},
    {VAXERR_RECORDING_START, MSG_4011},
    {VAXERR_WAVE_OPEN, MSG_4012},
    {VAXERR_URI_INVALID, MSG_4013},
    {VAXERR_CODEC_UNSUPPORTED, MSG_4014},
    {VAXERR_SDP, MSG_4015},
    {VAXERR_INVITE, MSG_4016},
    {VAXERR_REGISTER, MSG_4017},
    {VAXERR_UNREGISTER, MSG_4018},
    {VAXERR_BYE, MSG_4019},
    {VAXERR_LINE_NUMBER, MSG_4020},
    {VAXERR_LINE_BUSY, MSG_4021},
    {VAXERR_LINE_NOT_OPEN, MSG_4022},
    {VAXERR_OUT_OF_RANGE, MSG_4024},
    {VAXERR_NO_VOICE_SESSION, MSG_4025},
    {VAXERR_WAVE_READ, MSG_4026},
    {VAXERR_WAVE_WRITE, MSG_4027},
    {VAXERR_WAVE_FORMAT, MSG_4028},
    {VAXERR_CANCEL, MSG_4029},
    {VAXERR_CONTACT_NOT_FOUND, MSG_4032},
    {VAXERR_REMOTE_OFFLINE, MSG_4033},
    {VAXERR_CHAT_STATUS, MSG_4034},
    {VAXERR_ADD_CONTACT, MSG_4035},
    {VAXERR_VIDEO_DEVICE, MSG_4036},
    {VAXERR_UNGUARDED, MSG_0010},
}};

QString ErrorText(TVaxError_OPT nCode)
{
    for (const auto &[nKnown, nMessage] : kErrorMessages)
        if (nKnown == nCode)
            return Msg(nMessage);
    return Msg(MSG_4030) + QStringLiteral(" (nErrorCode: ") + QString::number(nCode) + QLatin1Char(')');
}

// Component volume of a slider step 0..10.
int ComponentVolume(int nVolume)
{
    return nVolume * 25 + 5;
}

}  // namespace

TVax::TVax(ISIPUserAgent &component, IVaxDelegate &controller) : VaxSIP(component), m_Controller(controller)
{
    VaxSIP.SetEventSink(this);
}

TVax::~TVax()
{
    VaxSIP.SetEventSink(nullptr);
}

// ---- Helpers -------------------------------------------------------------------

bool TVax::SetStateTo(TVaxSIPState_OPT tState, bool bMissedCall, int nStatusCode)
{
    try {
        MyVaxSIPInfo.tSIPState = tState;
        return m_Controller.SetState(bMissedCall, nStatusCode);
    } catch (...) {
        return false;
    }
}

// Waits while timers and component events keep running (the closing forms).
void TVax::WaitProcessingEvents(int nRounds)
{
    for (int i = 0; i < nRounds; ++i) {
        if (QCoreApplication::instance() == nullptr) {
            QThread::msleep(kWaitRoundMs);  // no event loop to keep running
            continue;
        }
        QEventLoop round;
        QTimer::singleShot(kWaitRoundMs, &round, &QEventLoop::quit);
        round.exec();
    }
}

bool TVax::ValidateDevices()
{
    return m_Controller.ValidateAudioDevices(MyConfigInfo.sAudioDeviceIn, MyConfigInfo.sAudioDeviceOut,
                                             MyConfigInfo.sAudioDeviceRing);
}

// A call whose configured device is gone runs on the system's default
// device; the user is told at once rather than at the next device check.
void TVax::ValidateDevicesForCall()
{
    if (!ValidateDevices())
        m_Controller.ShowTrayIconMessage(MSG_TRAYERROR, Msg(MSG_3003), 5);
}

int TVax::ReportVaxError(bool bSilent)
{
    try {
        const TVaxError_OPT nCode = VaxSIP.GetVaxObjectError();
        if (nCode == VAXERR_CALL_GONE) {
            MyVaxSIPInfo.MyIncomingCallInfo.sCallId.clear();  // the offered call no longer exists
            m_Controller.ShowTrayIconMessage(MSG_TRAYERROR, Msg(MSG_1008) + MyVaxSIPInfo.sNumber, 10);
            m_Controller.HangUp(true, false, false);
            m_Controller.SetRingMode(false);
            return -1;
        }
        if (!bSilent)
            ShowMessageBox(MB_KIND_ERROR, ErrorText(nCode));
        return nCode;
    } catch (...) {
        return -1;
    }
}

// ---- Start and stop --------------------------------------------------------------

bool TVax::EnableSIP(int nTotalLine)
{
    TBoxDeferral defer;
    try {
        EndCallBeforeRestart();
        DisableSIP();
        // The engine closed the player with itself: no end report will come.
        m_Controller.wavPlayAudioDeactivate();
        MyVaxSIPInfo.tStateAfterCall = STATE_ONLINE;
        SetStateTo(STATE_REGISTERING);
        MyAppInfo.sCustomBuild = QStringLiteral(" (Release)");
        const TConfigInfo &cfg = MyConfigInfo;
        if (!InitializeSIP(cfg.sUserName, cfg.sAuthLogin, cfg.sAuthPassword, cfg.sDisplayName,
                           cfg.sDomain, cfg.sSIPProxyDefault, true, nTotalLine))
            return false;
        MyVaxSIPInfo.nTotalLine = nTotalLine;
        RegisterToProxy();
        TVaxTimerInfo &timer = MyVaxTimerInfo;
        if (cfg.bEnableKeepAlive) {
            VaxSIP.EnableKeepAlive(cfg.nKeepAliveTime);
            timer.bKeepAliveActive = true;
            timer.nKeepAliveSeconds = cfg.nKeepAliveTime;
        } else {
            timer.bKeepAliveActive = false;
            timer.nKeepAliveSeconds = 0;
        }
        ValidateDevices();
        SelectCodecs();
        ApplyVoiceOptions();
        ApplyQoS();
        ApplyDTMF();
        m_Controller.SetMicVol(MyVaxSIPInfo.nMicVol);
        m_Controller.SetSpkVol(MyVaxSIPInfo.nSpkVol);
        m_Controller.SetRingVol(MyVaxSIPInfo.nRingVol / 10);
        ApplyMutes();
        return true;
    } catch (...) {
        return false;
    }
}

// A restart of the line (a saved configuration) ends a call the ordinary
// way first, so it gets its history entry, its recording and the normal
// layout back, and a caller hears the call end.
void TVax::EndCallBeforeRestart()
{
    switch (MyVaxSIPInfo.tSIPState) {
    case STATE_RINGING:
        m_Controller.HangUp(true, false, false);
        m_Controller.SetRingMode(false);
        break;
    case STATE_DIALING:
        m_Controller.HangUp(false, true, false);
        break;
    default:
        if (IsCallState(MyVaxSIPInfo.tSIPState))
            m_Controller.HangUp(false, false, false);
        break;
    }
}

// The mute keys keep their state across restarts of the line.
void TVax::ApplyMutes()
{
    VaxSIP.MuteMic(MyVaxSIPInfo.bInMicMute);
    VaxSIP.MuteSpk(MyVaxSIPInfo.bInSpkMute);
    if (MyVaxSIPInfo.bInRingMute)
        VaxSIP.PlayerSetVolume(0);
}

bool TVax::InitializeSIP(const QString &sUserName, const QString &sLogin, const QString &sLoginPwd,
                         const QString &sDisplayName, const QString &sDomainRealm,
                         const QString &sSIPProxy, bool bUseSoundDevice, int nTotalLine)
{
    if (!ApplySecurity())
        return false;
    int nPort = MyConfigInfo.nSIPPort;
    for (;;) {
        if (VaxSIP.InitializeEx(false, QString(), nPort, sUserName, sLogin, sLoginPwd, sDisplayName,
                                sDomainRealm, sSIPProxy, QString(), bUseSoundDevice, nTotalLine))
            break;
        const int nCode = ReportVaxError(true);
        if (nCode == VAXERR_PORT_TAKEN && nPort < 65535) {
            ++nPort;
            continue;
        }
        ReportVaxError(false);
        return false;
    }
    MyConfigInfo.nSIPPort = nPort;
    if (!OpenLines(nTotalLine))
        return false;
    if (!VaxSIP.SetUserAgentSIP(QString::fromLatin1(kUserAgentName))) {
        ReportVaxError(false);
        return false;
    }
    return true;
}

// The transport to the proxy, the voice encryption and the NAT traversal,
// which the component takes only before it starts.
bool TVax::ApplySecurity()
{
    const TConfigInfo &cfg = MyConfigInfo;
    if (!VaxSIP.SetSIPTransport(cfg.tTransport, cfg.sCAFile)
        || !VaxSIP.SetMediaEncryption(cfg.tMediaEncryption)
        || !VaxSIP.SetNatTraversal(cfg.sSTUNServer, cfg.bICE, cfg.sTURNServer, cfg.sTURNUser,
                                   cfg.sTURNPassword)) {
        ReportVaxError(false);
        return false;
    }
    return true;
}

bool TVax::OpenLines(int nTotalLine)
{
    bool bAnyOpen = false;
    for (int nLine = 0; nLine < nTotalLine; ++nLine) {
        bool bOpen = false;
        for (int nAttempt = 0; nAttempt < 2 && !bOpen; ++nAttempt) {
            bOpen = VaxSIP.OpenLine(nLine, false, QString(),
                                    MyConfigInfo.nRTPPort + MyVaxSIPInfo.nTimesOpenLine);
            if (!bOpen)
                ++MyVaxSIPInfo.nTimesOpenLine;
        }
        if (!bOpen && !bAnyOpen) {
            ReportVaxError(false);
            return false;
        }
        bAnyOpen = bAnyOpen || bOpen;
    }
    return true;
}

bool TVax::DisableSIP()
{
    TBoxDeferral defer;
    try {
        for (int nLine = 0; nLine < MyVaxSIPInfo.nTotalLine; ++nLine) {
            VaxSIP.Disconnect(nLine);
            VaxSIP.CloseLine(nLine);
        }
        if (!MyAppInfo.bIsRunning)
            WaitProcessingEvents(5);
        UnRegisterToProxy();
        if (!MyAppInfo.bIsRunning)
            WaitProcessingEvents(10);
        VaxSIP.UnInitialize();
        return true;
    } catch (...) {
        return false;
    }
}

bool TVax::RegisterToProxy()
{
    TBoxDeferral defer;
    try {
        // The caller and NOTIFY checks match senders against the proxy's
        // addresses: they are looked up afresh, in the background, with
        // every registration.
        ProxyAddressCache().Refresh(MyConfigInfo.sSIPProxyDefault);
        if (!MyConfigInfo.bRegisterToProxy)
            return true;
        if (!VaxSIP.RegisterToProxy(MyConfigInfo.nRegisterToProxyTime))
            ReportVaxError(false);
        return true;
    } catch (...) {
        return false;
    }
}

bool TVax::UnRegisterToProxy()
{
    try {
        if (!MyConfigInfo.bRegisterToProxy)
            return true;
        if (MyAppInfo.bIsRunning) {
            VaxSIP.UnRegisterToProxy();
            return true;
        }
        for (int nTry = 0; nTry <= 10 && !VaxSIP.UnRegisterToProxy(); ++nTry)
            WaitProcessingEvents(1);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Calls -------------------------------------------------------------------------

bool TVax::Dial(int nLineNumber, const QString &sNumber)
{
    TBoxDeferral defer;
    try {
        ValidateDevicesForCall();
        const QString sToURI =
            QStringLiteral("sip:") + SipUserPart(sNumber) + QLatin1Char('@') + MyConfigInfo.sSIPProxyDefault;
        if (!VaxSIP.Connect(nLineNumber, sToURI, MyVaxSIPInfo.nAudioDeviceIn, MyVaxSIPInfo.nAudioDeviceOut)) {
            ReportVaxError(false);
            return false;
        }
        MyVaxSIPInfo.tCallStartTime = m_Controller.NowDays();
        SetStateTo(STATE_DIALING);
        return true;
    } catch (...) {
        return false;
    }
}

bool TVax::Answer(int nLineNumber)
{
    TBoxDeferral defer;
    try {
        if (VaxSIP.IsLineBusy(nLineNumber))
            return true;
        ValidateDevicesForCall();
        if (!VaxSIP.AcceptCall(nLineNumber, MyVaxSIPInfo.MyIncomingCallInfo.sCallId,
                               MyVaxSIPInfo.nAudioDeviceIn, MyVaxSIPInfo.nAudioDeviceOut)) {
            ReportVaxError(false);
            return false;
        }
        MyVaxSIPInfo.tCallStartTime = m_Controller.NowDays();
        SetStateTo(STATE_INCALL);
        if (MyVaxSIPInfo.bInRec && !StartRec(nLineNumber))
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_1004));
        m_Controller.StopAudioRing();
        MyVaxSIPInfo.MyOutgoingCallInfo.nCallingCount = 0;
        MyVaxSIPInfo.MyOutgoingCallInfo.bPlayCalling = false;
        m_Controller.SetRingMode(false);
        return true;
    } catch (...) {
        return false;
    }
}

bool TVax::HangUp(int nLineNumber, bool bMissedCall)
{
    TBoxDeferral defer;
    try {
        const TLineEnd tEnd = EndLine(nLineNumber, bMissedCall);
        if (tEnd == LINE_END_OTHER_RUNNING)
            return true;
        if (tEnd == LINE_END_REJECT_FAILED) {
            // Reported once the hang-up is over: a missed-call report hangs up again.
            ReportVaxError(false);
            return false;
        }
        const bool bOk = tEnd != LINE_END_FAILED;
        if (tEnd == LINE_END_DISCONNECTED)
            m_Controller.PlayAudioBeep(MyVaxSIPInfo.nAudioDeviceOut);
        if (bOk)
            m_Controller.StopAudioRing();
        if (MyVaxSIPInfo.bInRec && VaxSIP.IsRecording(nLineNumber) && !StopRec(nLineNumber))
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_1005));
        return bOk;
    } catch (...) {
        return false;
    }
}

// The part of a hang-up no second one may overlap: the call leaves the line
// and the phone takes the state kept for after the call.
TVax::TLineEnd TVax::EndLine(int nLineNumber, bool bMissedCall)
{
    const THangupGuard hangup = m_Controller.BeginHangup();
    if (!hangup.Owns())
        return LINE_END_OTHER_RUNNING;
    bool bDisconnected = false;
    if (MyVaxSIPInfo.tSIPState == STATE_RINGING) {
        const QString &sCallId = MyVaxSIPInfo.MyIncomingCallInfo.sCallId;
        if (bMissedCall) {
            // A caller who is still there hears the call end; one who has
            // gone is already forgotten by the component.
            if (!sCallId.isEmpty())
                VaxSIP.RejectCall(sCallId);
        } else if (VaxSIP.RejectCall(sCallId)) {
            m_Controller.SetRingMode(false);
        } else {
            return LINE_END_REJECT_FAILED;
        }
    } else if (VaxSIP.Disconnect(nLineNumber)) {
        bDisconnected = true;
    } else {
        ReportVaxError(false);
        return LINE_END_FAILED;
    }
    // The line's registration may have changed during the call.
    const TVaxSIPState_OPT tAfter = MyVaxSIPInfo.tStateAfterCall;
    MyVaxSIPInfo.tStateAfterCall = STATE_ONLINE;
    MyVaxSIPInfo.bInHold = false;  // hold ends with its call
    SetStateTo(tAfter, bMissedCall);
    MyVaxSIPInfo.tCallStartTime = 0.0;
    return bDisconnected ? LINE_END_DISCONNECTED : LINE_END_ENDED;
}

bool TVax::StartGetDigitsToTransfer(int nLineNumber)
{
    VaxSIP.HoldLine(nLineNumber);
    return true;
}

bool TVax::Transfer(int nLineNumber, const QString &sNumber)
{
    TBoxDeferral defer;
    try {
        if (!VaxSIP.TransferCallEx(nLineNumber, SipUserPart(sNumber))) {
            ReportVaxError(false);
            return false;
        }
        m_Controller.HangUp(false, false, false);
        return true;
    } catch (...) {
        return false;
    }
}

bool TVax::CancelTransfer(int nLineNumber)
{
    VaxSIP.UnHoldLine(nLineNumber);
    return true;
}

bool TVax::SetHold(int nLineNumber)
{
    try {
        if (MyVaxSIPInfo.bInHold) {
            VaxSIP.UnHoldLine(nLineNumber);
            MyVaxSIPInfo.bInHold = false;
        } else {
            VaxSIP.HoldLine(nLineNumber);
            MyVaxSIPInfo.bInHold = true;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TVax::SetDoNotDisturb()
{
    try {
        if (MyVaxSIPInfo.bInDND) {
            VaxSIP.DisableDonotDisturb();
            MyVaxSIPInfo.bInDND = false;
        } else {
            VaxSIP.EnableDonotDisturb();
            MyVaxSIPInfo.bInDND = true;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TVax::SetAutoAnswer(bool bForceFalse)
{
    MyVaxSIPInfo.bInAutoAnswer = bForceFalse ? false : !MyVaxSIPInfo.bInAutoAnswer;
    return true;
}

bool TVax::SendDigit(int nLineNumber, const QString &sDigit)
{
    try {
        VaxSIP.DigitDTMF(nLineNumber, sDigit);
        return true;
    } catch (...) {
        return false;
    }
}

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

// ---- Registration events -----------------------------------------------------------------

// During a call the phone state belongs to the call (keys, hang-up, ringing
// layout): a registration outcome is only kept, and the phone takes it over
// when the call ends. Returns whether the state was set now.
bool TVax::SetRegistrationState(TVaxSIPState_OPT tState, bool bMissedCall)
{
    if (IsCallState(MyVaxSIPInfo.tSIPState)) {
        MyVaxSIPInfo.tStateAfterCall = tState;
        return false;
    }
    MyVaxSIPInfo.tStateAfterCall = STATE_ONLINE;
    SetStateTo(tState, bMissedCall);
    return true;
}

void TVax::VaxSIPTryingToRegister()
{
    TBoxDeferral defer;
    try {
        SetRegistrationState(STATE_REGISTERING);
    } catch (...) {
    }
}

// A refresh of a registration that stands keeps the binding at the
// registrar the whole time: the phone stays available and takes calls.
// Only its failure changes the state.
void TVax::VaxSIPTryingToReRegister()
{
    TBoxDeferral defer;
    try {
        const TVaxSIPState_OPT tState = MyVaxSIPInfo.tSIPState;
        if (tState == STATE_ONLINE || (IsCallState(tState) && MyVaxSIPInfo.tStateAfterCall == STATE_ONLINE))
            return;
        SetRegistrationState(STATE_REGISTERING);
    } catch (...) {
    }
}

void TVax::VaxSIPSuccessToRegister()
{
    TBoxDeferral defer;
    try {
        m_bSecureFailureShown = false;
        if (MyVaxSIPInfo.tSIPState != STATE_ONLINE)
            SetRegistrationState(STATE_ONLINE, MyVaxSIPInfo.bHasMissedCall);
    } catch (...) {
    }
}

void TVax::VaxSIPFailToRegister()
{
    TBoxDeferral defer;
    try {
        SetRegistrationState(STATE_OFFLINE);
        TVaxTimerInfo &timer = MyVaxTimerInfo;
        timer.nRegisterRetryTicks = 0;
        timer.nRegisterRetrySeconds = MyConfigInfo.nKeepAliveTime < 10 ? 10 : MyConfigInfo.nKeepAliveTime;
        timer.bRegisterRetryPending = true;
    } catch (...) {
    }
}

void TVax::VaxSIPFailToRegisterEx(const QString &sReason)
{
    TBoxDeferral defer;
    try {
        SetRegistrationState(STATE_OFFLINE);
        ReportSecureConnectionFailure(sReason);
    } catch (...) {
    }
}

// A registration that failed because the registrar's TLS connection could
// not be set up (its certificate refused, above all): nothing was sent, and
// the user is told why, once until the line registers again.
void TVax::ReportSecureConnectionFailure(const QString &sReason)
{
    static const QString kTls = QStringLiteral("TLS: ");
    if (!sReason.startsWith(kTls) || std::exchange(m_bSecureFailureShown, true))
        return;
    ShowMessageBox(MB_KIND_ERROR, Msg(MSG_4037).arg(sReason.mid(kTls.size())));
}

void TVax::VaxSIPFailToUnRegister()
{
    TBoxDeferral defer;
    try {
        if (MyAppInfo.bIsRunning && MyVaxSIPInfo.tSIPState == STATE_ONLINE)
            SetStateTo(STATE_OFFLINE);
    } catch (...) {
    }
}

// ---- Call events ----------------------------------------------------------------------------

void TVax::OnIncomingCall(const QString &sCallId, const QString &sDisplayName, const QString &sUserName,
                          const QString &sFromURI, const QString &sToURI, const QString &sSourceAddress)
{
    TBoxDeferral defer;
    try {
        m_sLastInviteSource = sSourceAddress;
        ValidateDevices();
        if (MyConfigInfo.bAvoidInvalidRequest && !m_Controller.ValidateFromURI(sFromURI)) {
            VaxSIP.RejectCall(sCallId);
            return;
        }
        if (MyVaxSIPInfo.tSIPState != STATE_ONLINE || VaxSIP.IsLineBusy(0)) {
            VaxSIP.RejectCall(sCallId);
            return;
        }
        m_Controller.BeginCall(CALL_INCOMING, sUserName);
        TIncomingCallInfo &incoming = MyVaxSIPInfo.MyIncomingCallInfo;
        incoming.sCallId = sCallId;
        incoming.sDisplayName = sDisplayName;
        incoming.sFromURI = sFromURI;
        incoming.sToURI = sToURI;
        SetStateTo(STATE_RINGING);
        m_Controller.SetWindowFlash(true);
        m_Controller.PlayAudioRingIn(MyVaxSIPInfo.nAudioDeviceRing);
        if (MyVaxSIPInfo.bInAutoAnswer) {
            if (!m_Controller.Answer()) {
                if (MyVaxSIPInfo.tSIPState == STATE_RINGING)
                    m_Controller.HangUp(true, false, false);
                else
                    VaxSIP.RejectCall(sCallId);
            }
        } else {
            m_Controller.SetRingMode(true);
        }
    } catch (...) {
    }
}

bool TVax::IsOfferedCall(const QString &sCallId)
{
    return !sCallId.isEmpty() && sCallId == MyVaxSIPInfo.MyIncomingCallInfo.sCallId;
}

// Both ringing events act only on the call the phone holds: an offer that was
// refused (busy line, caller check) leaves no trace.
void TVax::OnIncomingCallRingingStart(const QString &sCallId)
{
    if (IsOfferedCall(sCallId))
        MyVaxSIPInfo.tCallDirection = CALL_INCOMING;
}

void TVax::OnIncomingCallRingingStop(const QString &sCallId)
{
    TBoxDeferral defer;
    try {
        if (MyVaxSIPInfo.tSIPState != STATE_RINGING || !IsOfferedCall(sCallId))
            return;
        MyVaxSIPInfo.MyIncomingCallInfo.sCallId.clear();  // the caller has gone: nothing to decline
        MyVaxSIPInfo.tCallStartTime = m_Controller.NowDays();
        m_Controller.HangUp(true, false, false);
        m_Controller.SetRingMode(false);
    } catch (...) {
    }
}

void TVax::OnProvisionalResponse(int /*nLineNo*/, int nStatusCode, const QString & /*sReasonPhrase*/)
{
    TOutgoingCallInfo &outgoing = MyVaxSIPInfo.MyOutgoingCallInfo;
    if (nStatusCode == 180) {
        outgoing.nCallingCount = 5;
        outgoing.bPlayCalling = true;
    } else if (nStatusCode == 183) {
        outgoing.bPlayCalling = false;
    }
}

void TVax::OnSuccessToConnect(int nLineNo, const QString & /*sToRTPIP*/, int /*nToRTPPort*/)
{
    TBoxDeferral defer;
    try {
        if (m_Controller.IsHangupRunning() || nLineNo != 0)
            return;
        const TVaxSIPState_OPT tState = MyVaxSIPInfo.tSIPState;
        if (tState != STATE_DIALING && tState != STATE_RINGING && tState != STATE_INCALL) {
            VaxSIP.Disconnect(nLineNo);
            return;
        }
        MyVaxSIPInfo.tCallStartTime = m_Controller.NowDays();
        SetStateTo(STATE_INCALL);
        m_Controller.StopAudioRing();
        MyVaxSIPInfo.MyOutgoingCallInfo.nCallingCount = 0;
        MyVaxSIPInfo.MyOutgoingCallInfo.bPlayCalling = false;
        if (MyVaxSIPInfo.bInRec && !StartRec(nLineNo))
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_1004));
    } catch (...) {
    }
}

void TVax::OnRequestFailureResponse(int nLineNo, int nStatusCode, const QString & /*sReasonPhrase*/)
{
    TBoxDeferral defer;
    try {
        const TVaxSIPState_OPT tState = MyVaxSIPInfo.tSIPState;
        if (nLineNo != 0 || (tState != STATE_INCALL && tState != STATE_DIALING))
            return;
        if (nStatusCode == 408 || nStatusCode == 486)
            SetStateTo(STATE_DIAL_BUSY);
        else if (nStatusCode == 480)
            SetStateTo(STATE_DIAL_NOANSWER);
        else if (nStatusCode == 487)
            m_Controller.HangUp(false, tState == STATE_DIALING, false);
        else if (nStatusCode > 400)
            SetStateTo(STATE_DIAL_ERROR, false, nStatusCode);
    } catch (...) {
    }
}

void TVax::OnGeneralFailureResponse(int nLineNo, int nStatusCode, const QString & /*sReasonPhrase*/)
{
    TBoxDeferral defer;
    try {
        const TVaxSIPState_OPT tState = MyVaxSIPInfo.tSIPState;
        // Every global failure (6xx) ends the call, as a decline does.
        const bool bGlobalFailure = nStatusCode >= 600 && nStatusCode <= 699;
        if (nLineNo == 0 && bGlobalFailure && (tState == STATE_INCALL || tState == STATE_DIALING))
            m_Controller.HangUp(false, true, false);
    } catch (...) {
    }
}

void TVax::OnDisconnectCall(int nLineNo)
{
    TBoxDeferral defer;
    try {
        if (nLineNo != 0 || MyVaxSIPInfo.tSIPState == STATE_ONLINE || m_Controller.IsHangupRunning())
            return;
        m_Controller.HangUp(false, false, false);
    } catch (...) {
    }
}

// The lock sign follows the component's word while line 0 is in a call; the
// controller takes it away when the call ends.
void TVax::OnCallEncryption(int nLineNo, bool bEncrypted)
{
    TBoxDeferral defer;
    try {
        if (nLineNo != 0)
            return;
        m_Controller.SetCallEncrypted(bEncrypted && IsCallState(MyVaxSIPInfo.tSIPState));
    } catch (...) {
    }
}

void TVax::OnFailToTransfer(int, int, const QString &)
{
    TBoxDeferral defer;
    try {
        m_Controller.CancelTransfer();
    } catch (...) {
    }
}

void TVax::OnDTMFDigit(int, const QString &)
{
    TBoxDeferral defer;
    try {
        m_Controller.PlayAudioDTMF(MyVaxSIPInfo.nAudioDeviceOut);
    } catch (...) {
    }
}

void TVax::OnVoiceMailMsg(bool bIsMsgWaiting, int, int, int, int, const QString &)
{
    TBoxDeferral defer;
    try {
        m_Controller.ShowTrayIconMessage(MSG_TRAYINFO, Msg(TXT_VOICEMAIL_WAITING), 10);
        MyVaxTimerInfo.bVoiceMailWaiting = bIsMsgWaiting;
        m_Controller.EnableVoicemailBlink();
    } catch (...) {
    }
}

QString TVax::RegistrarAddress()
{
    try {
        return VaxSIP.RegistrarAddress();
    } catch (...) {
        return {};
    }
}

void TVax::OnMsgNOTIFY(const QString &sMsg, const QString &sSourceAddress)
{
    TBoxDeferral defer;
    try {
        m_sLastNotifySource = sSourceAddress;
        if (!MyAppInfo.bIsRunning)
            return;
        ++MyAppInfo.nCountSIPMsgNotify;
        m_Controller.PushSIPMsgNotify(sMsg, sSourceAddress);
    } catch (...) {
    }
}

void TVax::OnPlayerEnded()
{
    m_Controller.wavPlayAudioDeactivate();
}
