// TVax: construction, the component's start and stop, the registration
// and its events, and the catalogue message of a component failure.
#include "untVax.h"

#include "untSourceCheck.h"

#include "untMessage.h"
#include "untTranslate.h"
#include "untUtil.h"

#include <QCoreApplication>
#include <QDateTime>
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

QString TVax::RegistrarAddress()
{
    try {
        return VaxSIP.RegistrarAddress();
    } catch (...) {
        return {};
    }
}
