// TVax: the calls on line 0 (dial, answer, hang-up, transfer, hold, DTMF)
// and the component's call events, voice mail and NOTIFY.
#include "untVax.h"

#include "untMessage.h"
#include "untTranslate.h"
#include "untUtil.h"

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
