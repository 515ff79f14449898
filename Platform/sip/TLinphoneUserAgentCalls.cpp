// TLinphoneUserAgent, calls: line 0's call from dial or answer to its end,
// offers, hold, transfer, DTMF and do-not-disturb, the engine's call events,
// and the recording of the line.
#include "TLinphoneEngineText.h"
#include "TLinphoneUserAgent.h"
#include "TSipSourceBook.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <array>

namespace {

// An address as a From header shows it: the display name in quotes, when
// there is one, and the address in angle brackets.
QString NameAddrText(const LinphoneAddress *pAddress)
{
    const QString sUri = EngineAddressText(pAddress);
    if (sUri.isEmpty())
        return {};
    QString sName = EngineText(linphone_address_get_display_name(pAddress));
    const QString sBracketed = QLatin1Char('<') + sUri + QLatin1Char('>');
    if (sName.isEmpty())
        return sBracketed;
    sName.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + sName + QStringLiteral("\" ") + sBracketed;
}

bool IsDtmfDigit(QChar c)
{
    return QStringLiteral("0123456789*#ABCDabcd").contains(c);
}

bool IsEnded(int nState)
{
    return nState == LinphoneCallStateError || nState == LinphoneCallStateEnd;
}

}  // namespace

QString TLinphoneUserAgent::NewRecordFile()
{
    return m_sDataFolder + QStringLiteral("line0-%1.wav").arg(++m_nRecordSerial);
}

QString TLinphoneUserAgent::CallId(LinphoneCall *pCall) const
{
    LinphoneCallLog *pLog = pCall ? linphone_call_get_call_log(pCall) : nullptr;
    return pLog ? EngineText(linphone_call_log_get_call_id(pLog)) : QString();
}

QString TLinphoneUserAgent::ProxyHost() const
{
    return SipServerFor(m_sSIPProxy, 0).sHost;
}

// ---- Line 0 -------------------------------------------------------------------------

// What every call of line 0 starts with, dialled to pTo or answering
// pOffered: a free line, devices that are there (-1: the system's
// default), and the call's parameters, which record it to a file of its
// own. pParams is the caller's to unref.
bool TLinphoneUserAgent::PrepareLineCall(LinphoneCall *pOffered, const LinphoneAddress *pTo,
                                         int nInputDeviceId, int nOutputDeviceId,
                                         LinphoneCallParams *&pParams)
{
    if (m_pCall != nullptr)
        return Fail(VAXERR_LINE_BUSY);
    if (nInputDeviceId >= GetAudioInDevTotal() || nInputDeviceId < -1)
        return Fail(VAXERR_INPUT_DEVICE);
    if (nOutputDeviceId >= GetAudioOutDevTotal() || nOutputDeviceId < -1)
        return Fail(VAXERR_OUTPUT_DEVICE);
    if (pOffered == nullptr && (pTo == nullptr || EngineText(linphone_address_get_domain(pTo)).isEmpty()))
        return Fail(VAXERR_URI_INVALID);
    pParams = linphone_core_create_call_params(m_pCore, pOffered);
    if (pParams == nullptr)
        return Fail(VAXERR_SDP);
    linphone_call_params_enable_video(pParams, FALSE);
    m_sRecordFile = NewRecordFile();
    QFile::remove(m_sRecordFile);
    linphone_call_params_set_record_file(pParams, m_sRecordFile.toUtf8().constData());
    return true;
}

// The call is line 0's from now on, not yet recording.
void TLinphoneUserAgent::TakeLine(LinphoneCall *pCall)
{
    m_pCall = pCall;
    m_eLine = TLineState::SettingUp;
    m_bRecording = false;
    m_sLinePeer = m_vCallSource.value(pCall);
}

void TLinphoneUserAgent::ClearLine()
{
    m_pCall = nullptr;
    m_eLine = TLineState::Idle;
    m_nLineEncrypted = -1;
    m_sLineMediaPath.clear();
}

// ---- Calls ------------------------------------------------------------------------

bool TLinphoneUserAgent::Connect(int nLineNo, const QString &sToURI, int nInputDeviceId,
                                 int nOutputDeviceId)
{
    if (!CheckLine(nLineNo))
        return false;
    LinphoneAddress *pAddress = linphone_core_interpret_url(m_pCore, sToURI.toUtf8().constData());
    LinphoneCallParams *pParams = nullptr;
    const bool bPrepared = PrepareLineCall(nullptr, pAddress, nInputDeviceId, nOutputDeviceId, pParams);
    LinphoneCall *pCall = nullptr;
    if (bPrepared) {
        pCall = linphone_core_invite_address_with_params(m_pCore, pAddress, pParams);
        linphone_call_params_unref(pParams);
    }
    if (pAddress != nullptr)
        linphone_address_unref(pAddress);
    if (!bPrepared)
        return false;
    if (pCall == nullptr)
        return Fail(VAXERR_INVITE);
    TakeLine(pCall);
    SetCallDevices(pCall, nInputDeviceId, nOutputDeviceId);
    AdjustIterateInterval();
    return true;
}

bool TLinphoneUserAgent::AcceptCall(int nLineNo, const QString &sCallId, int nInputDeviceId,
                                    int nOutputDeviceId)
{
    if (!CheckLine(nLineNo))
        return false;
    LinphoneCall *pCall = m_vOffered.value(sCallId, nullptr);
    if (pCall == nullptr)
        return Fail(VAXERR_CALL_GONE);
    const LinphoneCallState state = linphone_call_get_state(pCall);
    if (state != LinphoneCallStateIncomingReceived && state != LinphoneCallStateIncomingEarlyMedia)
        return Fail(VAXERR_CALL_GONE);
    LinphoneCallParams *pParams = nullptr;
    if (!PrepareLineCall(pCall, nullptr, nInputDeviceId, nOutputDeviceId, pParams))
        return false;
    SetCallDevices(pCall, nInputDeviceId, nOutputDeviceId);
    // The streams may start inside the accept: the call is line 0's first.
    TakeLine(pCall);
    m_bCallAcknowledged = false;
    const int nResult = linphone_call_accept_with_params(pCall, pParams);
    linphone_call_params_unref(pParams);
    if (nResult != 0) {
        ClearLine();
        return Fail(VAXERR_CALL_GONE);
    }
    m_vOffered.remove(sCallId);
    return true;
}

bool TLinphoneUserAgent::RejectCall(const QString &sCallId)
{
    if (!CheckStarted())
        return false;
    LinphoneCall *pCall = m_vOffered.value(sCallId, nullptr);
    if (pCall == nullptr)
        return Fail(VAXERR_CALL_GONE);
    m_vDeclinedLocally.insert(pCall);
    m_vOffered.remove(sCallId);
    if (linphone_call_decline(pCall, LinphoneReasonBusy) != 0)
        return Fail(VAXERR_CALL_GONE);
    return true;
}

bool TLinphoneUserAgent::Disconnect(int nLineNo)
{
    if (!CheckLine(nLineNo))
        return false;
    // The other party may have ended the call already: the line is then
    // disconnected, which is what was asked.
    if (m_pCall == nullptr)
        return true;
    const bool bConnected = m_eLine == TLineState::Connected;
    m_eLine = TLineState::EndingHere;
    if (!bConnected && linphone_call_get_dir(m_pCall) == LinphoneCallOutgoing) {
        const QString sCallId = CallId(m_pCall);
        m_CancelledCall = {sCallId, SipSourceBook().InviteDestination(sCallId.toUtf8()), MonotonicMs(), 0};
    }
    if (linphone_call_terminate(m_pCall) != 0)
        return Fail(bConnected ? VAXERR_BYE : VAXERR_CANCEL);
    return true;
}

bool TLinphoneUserAgent::IsLineBusy(int nLineNo)
{
    return nLineNo == 0 && m_pCall != nullptr;
}

bool TLinphoneUserAgent::HoldLine(int nLineNo)
{
    if (!CheckVoiceSession(nLineNo))
        return false;
    m_bResumePending = false;
    return linphone_call_pause(m_pCall) == 0 || Fail(VAXERR_NO_VOICE_SESSION);
}

bool TLinphoneUserAgent::UnHoldLine(int nLineNo)
{
    if (!CheckLine(nLineNo))
        return false;
    if (m_pCall == nullptr)
        return Fail(VAXERR_NO_VOICE_SESSION);
    // A hold still being negotiated is resumed as soon as it is in place.
    if (linphone_call_get_state(m_pCall) == LinphoneCallStatePausing) {
        m_bResumePending = true;
        return true;
    }
    return linphone_call_resume(m_pCall) == 0 || Fail(VAXERR_NO_VOICE_SESSION);
}

bool TLinphoneUserAgent::TransferCallEx(int nLineNo, const QString &sToUserName)
{
    if (!CheckVoiceSession(nLineNo))
        return false;
    const QString sTarget = sToUserName.contains(QLatin1Char('@')) || sToUserName.startsWith(QStringLiteral("sip:"))
                                ? sToUserName
                                : QStringLiteral("sip:") + sToUserName + QLatin1Char('@') + ProxyHost();
    LinphoneAddress *pTarget = linphone_core_interpret_url(m_pCore, sTarget.toUtf8().constData());
    if (sToUserName.trimmed().isEmpty() || pTarget == nullptr) {
        if (pTarget)
            linphone_address_unref(pTarget);
        return Fail(VAXERR_URI_INVALID);
    }
    m_nLastTransferStatus = 0;
    m_sLastTransferReason.clear();
    m_bRequestRefused = false;
    const int nResult = linphone_call_transfer_to(m_pCall, pTarget);
    linphone_address_unref(pTarget);
    if (nResult != 0)
        return Fail(VAXERR_URI_INVALID);
    // No REFER went out (the call is still negotiating, e.g. a hold just
    // sent): the call is not in a state to be transferred now.
    return !m_bRequestRefused || Fail(VAXERR_NO_VOICE_SESSION);
}

bool TLinphoneUserAgent::DigitDTMF(int nLineNo, const QString &sDigit)
{
    if (!CheckVoiceSession(nLineNo))
        return false;
    if (sDigit.isEmpty() || !std::all_of(sDigit.begin(), sDigit.end(), IsDtmfDigit))
        return Fail(VAXERR_OUT_OF_RANGE);
    const QByteArray baDigits = sDigit.toUpper().toLatin1();
    const int nResult = baDigits.size() == 1 ? linphone_call_send_dtmf(m_pCall, baDigits[0])
                                             : linphone_call_send_dtmfs(m_pCall, baDigits.constData());
    return nResult == 0 || Fail(VAXERR_NO_VOICE_SESSION);
}

bool TLinphoneUserAgent::EnableDonotDisturb()
{
    m_bDoNotDisturb = true;
    return true;
}

bool TLinphoneUserAgent::DisableDonotDisturb()
{
    m_bDoNotDisturb = false;
    return true;
}

// ---- Call events -------------------------------------------------------------------

// Line 0's call moves on by the line's state; every other call is an offer,
// ringing, refused or given up.
void TLinphoneUserAgent::HandleCallState(LinphoneCall *pCall, int nState)
{
    const QString sCallId = CallId(pCall);
    if (nState == LinphoneCallStateReleased) {
        ForgetCall(pCall, sCallId);
        return;
    }
    if (pCall != m_pCall) {
        HandleOfferState(pCall, sCallId, nState);
        return;
    }
    if (nState == LinphoneCallStatePaused) {
        ResumeWhenAsked(pCall);
        return;
    }
    switch (m_eLine) {
    case TLineState::Idle:  // no call on the line: m_pCall is never pCall
        return;
    case TLineState::SettingUp:
        if (nState == LinphoneCallStateStreamsRunning)
            LineStreamsRunning(pCall, sCallId);
        else if (IsEnded(nState))
            EndLineBeforeConnect(pCall);
        return;
    case TLineState::Connected:
        if (nState == LinphoneCallStateStreamsRunning) {
            LineStreamsRunning(pCall, sCallId);
        } else if (IsEnded(nState)) {
            ClearLine();
            Raise([](ISIPUserAgentEvents &e) { e.OnDisconnectCall(0); });
        }
        return;
    case TLineState::EndingHere:
        if (IsEnded(nState))
            ClearLine();  // the phone ended it: nothing to report
        return;
    }
}

void TLinphoneUserAgent::HandleOfferState(LinphoneCall *pCall, const QString &sCallId, int nState)
{
    if (nState == LinphoneCallStateIncomingReceived) {
        OfferCall(pCall, sCallId);
        return;
    }
    // An offered call that ends unanswered: the caller gave up.
    if (IsEnded(nState) && !m_vSilent.contains(pCall) && m_vOffered.contains(sCallId)
        && !m_vDeclinedLocally.contains(pCall)) {
        m_vOffered.remove(sCallId);
        Raise([sCallId](ISIPUserAgentEvents &e) { e.OnIncomingCallRingingStop(sCallId); });
    }
}

// A new incoming call rings, with what its INVITE showed; under
// do-not-disturb it is refused without a trace.
void TLinphoneUserAgent::OfferCall(LinphoneCall *pCall, const QString &sCallId)
{
    if (m_bDoNotDisturb) {
        m_vSilent.insert(pCall);
        linphone_call_decline(pCall, LinphoneReasonBusy);
        return;
    }
    m_vOffered.insert(sCallId, pCall);
    if (auto offer = m_vOfferedSdp.Take(sCallId))
        m_vRemoteSdp.insert(sCallId, *offer);
    const LinphoneAddress *pFrom = linphone_call_get_remote_address(pCall);
    const QString sDisplayName = EngineText(pFrom ? linphone_address_get_display_name(pFrom) : nullptr);
    const QString sUserName = EngineText(pFrom ? linphone_address_get_username(pFrom) : nullptr);
    const QString sFromURI = NameAddrText(pFrom);
    const QString sToURI = EngineAddressText(linphone_call_get_to_address(pCall));
    // The INVITE the engine made this call of was the newest with its Call-ID.
    const QString sSource = m_vInviteSources.Take(sCallId).value_or(QString());
    m_vCallSource.insert(pCall, sSource);
    Raise([=](ISIPUserAgentEvents &e) {
        e.OnIncomingCall(sCallId, sDisplayName, sUserName, sFromURI, sToURI, sSource);
        e.OnIncomingCallRingingStart(sCallId);
    });
}

// The line's media runs (at the start, and again after each hold or
// re-offer): the phone's volumes and mutes, the recording when asked, and
// the connection reported once.
void TLinphoneUserAgent::LineStreamsRunning(LinphoneCall *pCall, const QString &sCallId)
{
    ApplyCallAudio(pCall);
    if (m_bRecording)
        linphone_call_start_recording(pCall);
    if (m_eLine == TLineState::SettingUp) {
        m_eLine = TLineState::Connected;
        const TSdpAudio remote = m_vRemoteSdp.value(sCallId);
        Raise([remote](ISIPUserAgentEvents &e) { e.OnSuccessToConnect(0, remote.sAddress, remote.nPort); });
    }
    if (m_eLine == TLineState::Connected) {
        RaiseCallEncryption(pCall);
        RaiseMediaPath(pCall);
    }
}

// ICE's outcome for the call's voice, when it has one and that is new: the
// engine settles it after the offer and answer, and the side that controls
// ICE offers again with the chosen pair, so the media runs anew then.
void TLinphoneUserAgent::RaiseMediaPath(LinphoneCall *pCall)
{
    LinphoneCallStats *pStats = linphone_call_get_audio_stats(pCall);
    if (pStats == nullptr)
        return;
    const LinphoneIceState state = linphone_call_stats_get_ice_state(pStats);
    linphone_call_stats_unref(pStats);
    struct TPathName {
        LinphoneIceState eState;
        const char *pName;
    };
    static constexpr std::array<TPathName, 4> kPaths = {{{LinphoneIceStateHostConnection, "host"},
                                                         {LinphoneIceStateReflexiveConnection, "reflexive"},
                                                         {LinphoneIceStateRelayConnection, "relay"},
                                                         {LinphoneIceStateFailed, "failed"}}};
    const auto pPath = std::find_if(kPaths.begin(), kPaths.end(), [state](const TPathName &p) { return p.eState == state; });
    if (pPath == kPaths.end())
        return;  // no ICE, or its checks still running
    const QString sPath = QString::fromLatin1(pPath->pName);
    if (sPath == m_sLineMediaPath)
        return;
    m_sLineMediaPath = sPath;
    Raise([sPath](ISIPUserAgentEvents &e) { e.OnMediaPath(0, sPath); });
}

// Whether the call's voice runs encrypted, when that is new: at the start
// of its media and after every new offer and answer.
void TLinphoneUserAgent::RaiseCallEncryption(LinphoneCall *pCall)
{
    const LinphoneCallParams *pCurrent = linphone_call_get_current_params(pCall);
    const bool bEncrypted =
        pCurrent != nullptr && linphone_call_params_get_media_encryption(pCurrent) != LinphoneMediaEncryptionNone;
    if (m_nLineEncrypted == static_cast<int>(bEncrypted))
        return;
    m_nLineEncrypted = static_cast<int>(bEncrypted);
    Raise([bEncrypted](ISIPUserAgentEvents &e) { e.OnCallEncryption(0, bEncrypted); });
}

// The line's call ended before its media ran: an outgoing call refused
// with a final answer reports the answer, any other end a disconnection.
void TLinphoneUserAgent::EndLineBeforeConnect(LinphoneCall *pCall)
{
    const bool bOutgoing = linphone_call_get_dir(pCall) == LinphoneCallOutgoing;
    const TEngineError error = EngineError(linphone_call_get_error_info(pCall));
    ClearLine();
    if (bOutgoing && error.nCode >= 600)
        Raise([error](ISIPUserAgentEvents &e) { e.OnGeneralFailureResponse(0, error.nCode, error.sReason); });
    else if (bOutgoing && error.nCode >= 400)
        Raise([error](ISIPUserAgentEvents &e) { e.OnRequestFailureResponse(0, error.nCode, error.sReason); });
    else
        Raise([](ISIPUserAgentEvents &e) { e.OnDisconnectCall(0); });
}

void TLinphoneUserAgent::ResumeWhenAsked(LinphoneCall *pCall)
{
    if (!m_bResumePending)
        return;
    m_bResumePending = false;
    linphone_call_resume(pCall);
}

// The engine is done with the call: nothing of it is kept, and what waited
// for the end of calls runs once this event is over.
void TLinphoneUserAgent::ForgetCall(LinphoneCall *pCall, const QString &sCallId)
{
    if (pCall == m_pCall)
        ClearLine();
    for (auto it = m_vOffered.begin(); it != m_vOffered.end();) {
        if (it.value() == pCall)
            it = m_vOffered.erase(it);
        else
            ++it;
    }
    m_vDeclinedLocally.remove(pCall);
    m_vSilent.remove(pCall);
    QTimer::singleShot(0, this, &TLinphoneUserAgent::ReloadDevicesWhenIdle);
    QTimer::singleShot(0, this, &TLinphoneUserAgent::ReturnFreedMemoryWhenIdle);
    m_vCallSource.remove(pCall);
    m_vRemoteSdp.remove(sCallId);
}

// A call leaves the allocator's heap fragmented with the media buffers it
// freed; once no call is left, the free pages go back to the system.
void TLinphoneUserAgent::ReturnFreedMemoryWhenIdle()
{
    if (m_pCore == nullptr || linphone_core_get_calls_nb(m_pCore) > 0)
        return;
    ::malloc_trim(0);
}

// The answered call on line 0 lost its dialog because its caller never
// acknowledged the answer: it is over, as if the caller had hung up. It ends
// after this iteration, not inside the engine's own timer.
void TLinphoneUserAgent::NoteDialogDropped()
{
    if (m_pCall == nullptr || m_bCallAcknowledged || linphone_call_get_dir(m_pCall) != LinphoneCallIncoming)
        return;
    LinphoneCall *pCall = m_pCall;
    QTimer::singleShot(0, this, [this, pCall]() {
        if (pCall != m_pCall || m_bCallAcknowledged)
            return;
        // Not marked as ending here: the end is reported as the other party's.
        linphone_call_terminate(pCall);
        Iterate();
    });
}

void TLinphoneUserAgent::HandleDtmf(LinphoneCall *pCall, int nDtmf)
{
    if (pCall != m_pCall)
        return;
    const QString sDigit = QString(QChar(nDtmf));
    Raise([sDigit](ISIPUserAgentEvents &e) { e.OnDTMFDigit(0, sDigit); });
}

void TLinphoneUserAgent::HandleTransferState(LinphoneCall *pCall, int nState)
{
    if (pCall != m_pCall || nState != LinphoneCallStateError)
        return;
    TEngineError error{m_nLastTransferStatus, m_sLastTransferReason};
    if (error.nCode == 0)
        error = EngineError(linphone_call_get_error_info(pCall));
    Raise([error](ISIPUserAgentEvents &e) { e.OnFailToTransfer(0, error.nCode, error.sReason); });
}

// ---- Recording ----------------------------------------------------------------------

bool TLinphoneUserAgent::IsRecording(int nLineNo)
{
    return nLineNo == 0 && m_bRecording;
}

bool TLinphoneUserAgent::ResetRecording(int nLineNo)
{
    if (!CheckLine(nLineNo))
        return false;
    if (m_pCall == nullptr)
        return Fail(VAXERR_NO_VOICE_SESSION);
    if (m_bRecording && m_eLine == TLineState::Connected)
        linphone_call_stop_recording(m_pCall);
    m_bRecording = false;
    return true;
}

bool TLinphoneUserAgent::StartRecording(int nLineNo, int /*nRecordVoice*/, bool /*bRecordCompress*/)
{
    if (!CheckLine(nLineNo))
        return false;
    if (m_pCall == nullptr || m_sRecordFile.isEmpty())
        return Fail(VAXERR_RECORDING_START);
    m_bRecording = true;
    if (m_eLine == TLineState::Connected)
        linphone_call_start_recording(m_pCall);  // otherwise when the streams run
    return true;
}

bool TLinphoneUserAgent::StopRecording(int nLineNo)
{
    if (nLineNo != 0)
        return Fail(VAXERR_LINE_NUMBER);
    if (!m_bRecording)
        return Fail(VAXERR_NO_VOICE_SESSION);
    if (m_eLine == TLineState::Connected)
        linphone_call_stop_recording(m_pCall);
    m_bRecording = false;
    return true;
}

bool TLinphoneUserAgent::SaveRecordingToWaveFile(int nLineNo, const QString &sFileName)
{
    if (nLineNo != 0)
        return Fail(VAXERR_LINE_NUMBER);
    if (m_bRecording)
        return Fail(VAXERR_NO_VOICE_SESSION);
    if (m_sRecordFile.isEmpty() || !QFileInfo::exists(m_sRecordFile))
        return Fail(VAXERR_WAVE_READ);
    if (QFileInfo::exists(sFileName) && !QFile::remove(sFileName))
        return Fail(VAXERR_WAVE_WRITE);
    if (!QFile::copy(m_sRecordFile, sFileName))
        return Fail(VAXERR_WAVE_OPEN);
    QFile::remove(m_sRecordFile);
    return true;
}
