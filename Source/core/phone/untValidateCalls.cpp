// The controller's call rules: phone state and status line, call flow,
// recent numbers and history, sounds, tray messages and window attention.
#include "untValidate.h"

#include "untMessage.h"
#include "untTranslate.h"
#include "untUtil.h"
#include "untVax.h"
#include "untViewPorts.h"

#include <QFileInfo>

#include <array>
#include <cmath>
#include <stdexcept>

namespace {

constexpr int kLine = 0;
constexpr int kNameWidth = 100;
constexpr int kNumberWidth = 170;

struct TStateText {
    TVaxSIPState_OPT tState;
    TMessageId nText;
};

constexpr std::array<TStateText, 10> kStateTexts = {{
    {STATE_NONE, TXT_STATUS_UNREGISTERED}, {STATE_ONLINE, TXT_STATUS_AVAILABLE},
    {STATE_OFFLINE, TXT_STATUS_UNREGISTERED}, {STATE_REGISTERING, TXT_STATUS_REGISTERING},
    {STATE_INCALL, TXT_STATUS_IN_USE}, {STATE_DIALING, TXT_STATUS_DIALING},
    {STATE_DIAL_BUSY, TXT_STATUS_BUSY}, {STATE_DIAL_NOANSWER, TXT_STATUS_NO_ANSWER},
    {STATE_DIAL_ERROR, TXT_STATUS_DIAL_FAILED}, {STATE_RINGING, TXT_STATUS_RINGING},
}};

bool IsUnregistered(TVaxSIPState_OPT tState)
{
    return tState == STATE_NONE || tState == STATE_OFFLINE || tState == STATE_REGISTERING;
}

// A settings file without an AUDIO section holds the default device's text
// (in the language of the phone that wrote it) or nothing: such a name asks
// for no particular device.
bool NamesNoDevice(const QString &sName)
{
    const QString sTrimmed = sName.trimmed();
    if (sTrimmed.isEmpty())
        return true;
    for (std::int32_t nLanguage = 0; nLanguage < 3; ++nLanguage) {
        const QString sDefault = MsgIn(TXT_DEFAULT_DEVICE, nLanguage);
        if (!sDefault.isEmpty() && sTrimmed == sDefault)
            return true;
    }
    return false;
}

}  // namespace

IPrincipalView &TValidate::View() const
{
    if (m_pView == nullptr)
        throw std::logic_error("main window not attached");
    return *m_pView;
}

TVax &TValidate::Adapter() const
{
    if (m_pAdapter == nullptr)
        throw std::logic_error("SIP adapter not attached");
    return *m_pAdapter;
}

double TValidate::NowDays() const
{
    return DateTimeToDays(Now());
}

QString TValidate::DialPlaceholder() const
{
    return Msg(TXT_DIAL_HINT);
}

// ---- SIP line ---------------------------------------------------------------------

bool TValidate::EnableSIP()
{
    try {
        if (!Adapter().EnableSIP(1)) {
            Adapter().SetStateTo(STATE_OFFLINE);
            return false;
        }
        const TConfigCustomButtonsInfo &buttons = MyConfigFeaturesInfo.MyConfigCustomButtonsInfo;
        if (buttons.bAutoAnswerOn) {
            if (!MyVaxSIPInfo.bInAutoAnswer)
                View().imgAutoAnswerClick(false);
            View().SetControlEnabled(CTRL_imgAutoAnswer, false);
        } else {
            View().imgAutoAnswerClick(true);
            View().SetControlEnabled(CTRL_imgAutoAnswer, true);
        }
        View().SetControlEnabled(CTRL_imgDoNotDisturb, !buttons.bDNDOff);
        if (buttons.bDNDOff)
            View().SetimgDoNotDisturbPicture(PIC_imgDoNotDisturb_Normal);
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::DisableSIP()
{
    try {
        return m_pAdapter == nullptr || Adapter().DisableSIP();
    } catch (...) {
        return false;
    }
}

bool TValidate::RegisterToProxy()
{
    try {
        return Adapter().RegisterToProxy();
    } catch (...) {
        return false;
    }
}

bool TValidate::UnRegisterToProxy()
{
    try {
        return Adapter().UnRegisterToProxy();
    } catch (...) {
        return false;
    }
}

// ---- Phone state --------------------------------------------------------------------

bool TValidate::SetStateTo(TVaxSIPState_OPT tState)
{
    try {
        return Adapter().SetStateTo(tState);
    } catch (...) {
        return false;
    }
}

bool TValidate::SetState(bool bMissedCall, int nStatusCode)
{
    try {
        const TVaxSIPState_OPT tState = MyVaxSIPInfo.tSIPState;
        QString sText = MyConfigInfo.sUserName + QStringLiteral(" - ");
        for (const TStateText &entry : kStateTexts)
            if (entry.tState == tState)
                sText += Msg(entry.nText);
        if (tState == STATE_ONLINE && bMissedCall)
            sText += Msg(TXT_STATUS_MISSED);
        if (tState == STATE_DIAL_ERROR)
            sText += QStringLiteral(" (") + QString::number(nStatusCode) + QLatin1Char(')');
        // With SRTP required, the callee refusing the offer means it has none.
        if (tState == STATE_DIAL_ERROR && nStatusCode == 488
            && MyConfigInfo.tMediaEncryption == MEDIA_ENCRYPTION_SRTP_REQUIRED)
            sText += QStringLiteral(" - ") + Msg(TXT_STATUS_PEER_WITHOUT_SRTP);
        View().SetlblStatus(sText);
        if (tState == STATE_RINGING) {
            View().SetlblName(FitTextToWidth(MyVaxSIPInfo.sNumber, kNameWidth));
            View().SetlblNumber(FitTextToWidth(MyVaxSIPInfo.sNumber, kNumberWidth));
            try {
                View().tryPrincipalClick();
            } catch (...) {
                // restoring the window is a courtesy
            }
        }
        if (tState != STATE_ONLINE)
            MyVaxSIPInfo.bHasMissedCall = false;
        if (!IsCallState(tState))
            SetCallEncrypted(false);
        if (m_fnStateFollower)
            m_fnStateFollower(tState);
        return BlockDialPadPanel(IsUnregistered(tState));
    } catch (...) {
        return false;
    }
}

bool TValidate::SetCallEncrypted(bool bEncrypted)
{
    try {
        View().SetimgLockVisible(bEncrypted);
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::BlockDialPadPanel(bool bBlock)
{
    try {
        const TConfigCustomButtonsInfo &buttons = MyConfigFeaturesInfo.MyConfigCustomButtonsInfo;
        for (int n = 0; n < CTRL_COUNT; ++n) {
            const auto nControl = static_cast<TPrincipalControl>(n);
            bool bEnabled = !bBlock;
            if ((nControl == CTRL_imgAutoAnswer && buttons.bAutoAnswerOn)
                || (nControl == CTRL_imgDoNotDisturb && buttons.bDNDOff)
                || (nControl == CTRL_imgDial && buttons.bBlockOutgoingCalls))
                bEnabled = false;
            View().SetControlEnabled(nControl, bEnabled);
            if (nControl == CTRL_imgDoNotDisturb && buttons.bDNDOff)
                View().SetimgDoNotDisturbPicture(PIC_imgDoNotDisturb_Normal);
        }
        MyWindowComponentInfo.bDialPadBlocked = bBlock;
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Call flow ------------------------------------------------------------------------

bool TValidate::Dial(const QString &sNumber)
{
    try {
        if (MyConfigFeaturesInfo.MyConfigCustomButtonsInfo.bBlockOutgoingCalls)
            return true;
        const QString sTrimmed = sNumber.trimmed();
        if (sTrimmed.isEmpty() || sTrimmed == DialPlaceholder()) {
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_1003));
            return false;
        }
        const TVaxSIPState_OPT tState = MyVaxSIPInfo.tSIPState;
        if (tState == STATE_ONLINE) {
            BeginCall(CALL_OUTGOING, sTrimmed);
            if (Adapter().Dial(kLine, sTrimmed)) {
                View().SetlblName(FitTextToWidth(sTrimmed, kNameWidth));
                View().SetlblNumber(FitTextToWidth(sTrimmed, kNumberWidth));
                View().SetimgDialPicture(PIC_imgHangup_Normal);
            }
        } else if (IsUnregistered(tState)) {
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_1002));
        }
        return true;
    } catch (...) {
        return false;
    }
}

void TValidate::BeginCall(TCallDirection_OPT tDirection, const QString &sNumber)
{
    TVaxSIPInfo &info = MyVaxSIPInfo;
    ++info.nCallSerial;
    info.bCallRecorded = false;
    info.bInHold = false;
    info.sNumber = sNumber;
    info.tCallDirection = tDirection;
    // A call that ends before it connects is recorded at the time it was
    // offered or dialled.
    info.tCallStartTime = NowDays();
}

bool TValidate::Answer()
{
    try {
        if (!Integrator(MyVaxSIPInfo.MyIncomingCallInfo.sDisplayName))
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_3001));
        if (Adapter().Answer(kLine) && MyVaxSIPInfo.tSIPState == STATE_INCALL) {
            View().SetimgDialPicture(PIC_imgHangup_Normal);
            SetWindowFlash(false);
            ForceForegroundNoActivate();
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::HangUp(bool bMissedCall, bool bCanceledCall, bool bRejectedCall)
{
    try {
        ForceForegroundNoActivate();
        if (bRejectedCall)
            MyVaxSIPInfo.tCallStartTime = NowDays();
        MyVaxSIPInfo.bHasMissedCall = bMissedCall;
        RecordCall(bMissedCall, bCanceledCall, bRejectedCall);
        const std::uint32_t nSerial = MyVaxSIPInfo.nCallSerial;
        if (!Adapter().HangUp(kLine, bMissedCall))
            return true;
        // A box or a nested hang-up inside may have let a new call take the
        // line: the reset below belongs to the call ended here only.
        if (MyVaxSIPInfo.nCallSerial != nSerial)
            return true;
        if (bMissedCall) {
            // The caller's number becomes the typed one, so editing it
            // starts from what the box shows.
            MyWindowComponentInfo.sDigits = MyVaxSIPInfo.sNumber;
            View().SetcboNumberText(MyVaxSIPInfo.sNumber);
            View().SetlblName(FitTextToWidth(MyVaxSIPInfo.sNumber, kNameWidth));
            View().SetlblNumber(FitTextToWidth(MyVaxSIPInfo.sNumber, kNumberWidth));
        } else {
            MyWindowComponentInfo.sDigits.clear();
            View().SetcboNumberText(DialPlaceholder());
            View().SetlblName(QString());
            View().SetlblNumber(QString());
            SetWindowFlash(false);
            ForceForegroundNoActivate();
        }
        ResetCall();
        return true;
    } catch (...) {
        return false;
    }
}

THangupGuard TValidate::BeginHangup()
{
    return THangupGuard(HangupLock, MyVaxSIPInfo.bInHangupProcess);
}

bool TValidate::IsHangupRunning()
{
    std::lock_guard<std::mutex> lock(HangupLock);
    return MyVaxSIPInfo.bInHangupProcess;
}

// One call, one history entry: a second hang-up of the same call (after a
// failed one, or a missed-call end inside a rejection) replaces the entry
// the first one wrote, since it knows better how the call ended.
void TValidate::RecordCall(bool bMissedCall, bool bCanceledCall, bool bRejectedCall)
{
    auto &vHistory = MyVaxSIPInfo.tCallHistory;
    if (MyVaxSIPInfo.bCallRecorded) {
        for (std::size_t i = 0; i + 1 < vHistory.size(); ++i)
            vHistory[i] = vHistory[i + 1];
        vHistory.back() = TCallHistoryInfo{};
    }
    UpdateLastCalls(MyVaxSIPInfo.sNumber, MyVaxSIPInfo.tCallDirection, bMissedCall, bCanceledCall, bRejectedCall,
                    false);
    MyVaxSIPInfo.bCallRecorded = MyVaxSIPInfo.tCallDirection != CALL_NONE;
}

void TValidate::ResetCall()
{
    TVaxSIPInfo &info = MyVaxSIPInfo;
    info.bCallRecorded = false;
    info.bInHold = false;
    info.nErrorCount = 0;
    info.sNumber.clear();
    info.MyIncomingCallInfo = TIncomingCallInfo{};
    info.MyOutgoingCallInfo = TOutgoingCallInfo{};
    info.tCallDirection = CALL_NONE;
    info.tTransferState = TRANSFER_NONE;
    View().SetlblDuration(QString());
    View().SetControlEnabled(CTRL_imgHold, true);
    View().SetimgDialPicture(PIC_imgDilal_Normal);
    View().SetimgCallTransferPicture(PIC_imgCallTransfer_Normal);
}

bool TValidate::SetHold()
{
    try {
        Adapter().SetHold(kLine);
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::SetMicMute()
{
    try {
        Adapter().SetMicMute(kLine);
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::SetSpkMute()
{
    try {
        Adapter().SetSpkMute(kLine);
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::SetRec()
{
    try {
        return Adapter().SetRec(kLine);
    } catch (...) {
        return false;
    }
}

bool TValidate::SetAutoAnswer(bool bForceFalse)
{
    try {
        Adapter().SetAutoAnswer(bForceFalse);
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::SetDoNotDisturb()
{
    try {
        Adapter().SetDoNotDisturb();
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::SetSpkVol(int nVolume)
{
    try {
        return MyVaxSIPInfo.tSIPState == STATE_NONE || Adapter().SetSpkVol(kLine, nVolume);
    } catch (...) {
        return false;
    }
}

bool TValidate::SetMicVol(int nVolume)
{
    try {
        return MyVaxSIPInfo.tSIPState == STATE_NONE || Adapter().SetMicVol(kLine, nVolume);
    } catch (...) {
        return false;
    }
}

bool TValidate::SendDigit(const QString &sDigit)
{
    try {
        return Adapter().SendDigit(kLine, sDigit);
    } catch (...) {
        return false;
    }
}

bool TValidate::StartGetDigitsToTransfer()
{
    try {
        MyVaxSIPInfo.tTransferState = TRANSFER_WAITINGDIGITS;
        Adapter().StartGetDigitsToTransfer(kLine);
        View().SetControlEnabled(CTRL_imgHold, false);
        View().SetimgCallTransferPicture(PIC_imgCallTransfer_Abort);
        View().SetcboNumberText(Msg(TXT_TRANSFER_HINT));
        MyWindowComponentInfo.sDigits.clear();
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::ChangeTransferBetweenSendAbort()
{
    try {
        if (MyVaxSIPInfo.tTransferState != TRANSFER_WAITINGDIGITS)
            return true;
        View().SetimgCallTransferPicture(MyWindowComponentInfo.sDigits.isEmpty() ? PIC_imgCallTransfer_Abort
                                                                               : PIC_imgCallTransfer_Send);
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::Transfer(const QString &sNumber)
{
    try {
        if (sNumber.isEmpty()) {
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_1007));
            return false;
        }
        if (MyVaxSIPInfo.tSIPState != STATE_INCALL) {
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_1006));
            return true;
        }
        // A refused transfer answers false, so the key's rule resumes the
        // call instead of leaving the caller on hold.
        return Adapter().Transfer(kLine, sNumber);
    } catch (...) {
        return false;
    }
}

bool TValidate::CancelTransfer()
{
    try {
        MyVaxSIPInfo.tTransferState = TRANSFER_NONE;
        Adapter().CancelTransfer(kLine);
        View().SetControlEnabled(CTRL_imgHold, true);
        View().SetimgCallTransferPicture(PIC_imgCallTransfer_Normal);
        View().SetcboNumberText(DialPlaceholder());
        MyWindowComponentInfo.sDigits.clear();
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::ValidateAudioDevices(const QString &sAudioDeviceIn, const QString &sAudioDeviceOut,
                                     const QString &sAudioDeviceRing)
{
    try {
        TVax &adapter = Adapter();
        auto bounded = [](int nIndex, int nTotal) { return nIndex >= 0 && nIndex < nTotal ? nIndex : -1; };
        MyVaxSIPInfo.nAudioDeviceIn =
            bounded(adapter.GetIDAudioDeviceIn(sAudioDeviceIn), adapter.GetAudioInDeviceTotal());
        const int nOutputs = adapter.GetAudioOutDeviceTotal();
        MyVaxSIPInfo.nAudioDeviceOut = bounded(adapter.GetIDAudioDeviceOut(sAudioDeviceOut), nOutputs);
        MyVaxSIPInfo.nAudioDeviceRing = bounded(adapter.GetIDAudioDeviceOut(sAudioDeviceRing), nOutputs);
        // A device that no name asks for is the system's default (-1): only
        // a named device that is not there is missing.
        auto present = [](int nIndex, const QString &sName) { return nIndex >= 0 || NamesNoDevice(sName); };
        return present(MyVaxSIPInfo.nAudioDeviceIn, sAudioDeviceIn)
               && present(MyVaxSIPInfo.nAudioDeviceOut, sAudioDeviceOut)
               && present(MyVaxSIPInfo.nAudioDeviceRing, sAudioDeviceRing);
    } catch (...) {
        return false;
    }
}

bool TValidate::GetListAudioDeviceIn(QStringList &vStrings)
{
    try {
        vStrings.clear();
        return m_pAdapter != nullptr && Adapter().GetListAudioDeviceIn(vStrings);
    } catch (...) {
        return false;
    }
}

bool TValidate::GetListAudioDeviceOut(QStringList &vStrings)
{
    try {
        vStrings.clear();
        return m_pAdapter != nullptr && Adapter().GetListAudioDeviceOut(vStrings);
    } catch (...) {
        return false;
    }
}

bool TValidate::GetListCodecUnavailable(QStringList &vStrings)
{
    try {
        vStrings.clear();
        return m_pAdapter != nullptr && Adapter().GetListCodecUnavailable(vStrings);
    } catch (...) {
        return false;
    }
}

// ---- Recent numbers and history ---------------------------------------------------------

bool TValidate::UpdateLastCalls(const QString &sNumber, TCallDirection_OPT tCallDirection, bool bMissedCall,
                                bool bCanceledCall, bool bRejectedCall, bool bOnlyFill)
{
    try {
        const QString sTrimmed = sNumber.trimmed();
        auto &vLastCalls = MyWindowComponentInfo.vLastCalls;
        bool bChanged = false;
        if (!sTrimmed.isEmpty() && sTrimmed != vLastCalls[0] && sTrimmed != DialPlaceholder()) {
            for (int i = LAST_CALLS_SIZE - 1; i > 0; --i)
                vLastCalls[i] = vLastCalls[i - 1];
            vLastCalls[0] = sTrimmed;
            bChanged = true;
        }
        if (bChanged || bOnlyFill) {
            QStringList vItems;
            for (const QString &sCall : vLastCalls)
                if (!sCall.isEmpty() && sCall != DialPlaceholder())
                    vItems << sCall;
            View().SetcboNumberItems(vItems);
        }
        if (!bOnlyFill && tCallDirection != CALL_NONE) {
            auto &vHistory = MyVaxSIPInfo.tCallHistory;
            for (int i = CALL_HISTORY_SIZE - 1; i > 0; --i)
                vHistory[i] = vHistory[i - 1];
            TCallHistoryInfo &entry = vHistory[0];
            entry.tCallDirection = tCallDirection;
            entry.bMissedCall = bMissedCall;
            entry.sName = MyVaxSIPInfo.MyIncomingCallInfo.sDisplayName;
            entry.sNumber = sTrimmed;
            entry.tCallStartTime = MyVaxSIPInfo.tCallStartTime;
            // A call that never started lasted nothing; a long call keeps
            // its real length, past 24 hours too.
            entry.nDuration = 0;
            if (!bMissedCall && !bCanceledCall && !bRejectedCall && entry.tCallStartTime > 0.0) {
                const double dSeconds = (NowDays() - entry.tCallStartTime) * 86400.0;
                entry.nDuration = dSeconds > 0.0 ? static_cast<std::int32_t>(std::llround(dSeconds)) : 0;
            }
        }
        View().RebuildCallHistory();
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Sounds ---------------------------------------------------------------------------------

bool TValidate::PlayAudio(int nDevice, const QString &sFileName)
{
    try {
        {
            std::lock_guard<std::mutex> lock(AudioLock);
            if (MyAppInfo.bAudioControlRunning)
                return true;  // one sound at a time: this one is dropped
            MyAppInfo.bAudioControlRunning = true;
        }
        const QString sPath = MyAppInfo.sAppFilePath + QStringLiteral("Lib/") + sFileName;
        bool bStarted = false;
        if (QFileInfo(sPath).isFile() && !Adapter().IsPlayerPlaying())
            bStarted = Adapter().PlayWaveFile(nDevice, sPath);
        if (!bStarted) {
            // Nothing plays, so no end report will come to clear the flag.
            std::lock_guard<std::mutex> lock(AudioLock);
            MyAppInfo.bAudioControlRunning = false;
        }
        return true;
    } catch (...) {
        std::lock_guard<std::mutex> lock(AudioLock);
        MyAppInfo.bAudioControlRunning = false;
        return false;
    }
}

bool TValidate::PlayAudioRingIn(int nDevice)
{
    return PlayAudio(nDevice, MyConfigInfo.sRingFileNameIn);
}

bool TValidate::PlayAudioRingOut(int nDevice)
{
    return PlayAudio(nDevice, MyConfigInfo.sRingFileNameOut);
}

bool TValidate::PlayAudioDTMF(int nDevice)
{
    return PlayAudio(nDevice, MyConfigInfo.sDTMFFileName);
}

bool TValidate::PlayAudioBeep(int nDevice)
{
    return PlayAudio(nDevice, MyConfigInfo.sBeepFileName);
}

bool TValidate::StopAudioRing()
{
    return true;  // a sound already playing runs to its end
}

void TValidate::wavPlayAudioDeactivate()
{
    std::lock_guard<std::mutex> lock(AudioLock);
    MyAppInfo.bAudioControlRunning = false;
}

bool TValidate::SetRingVol(int nVolume)
{
    try {
        MyVaxSIPInfo.nRingVol = 10 * nVolume;
        return Adapter().SetPlayerVolume(MyVaxSIPInfo.nRingVol);
    } catch (...) {
        return false;
    }
}

bool TValidate::SetRingMute()
{
    try {
        if (MyVaxSIPInfo.bInRingMute) {
            if (!Adapter().SetPlayerVolume(MyVaxSIPInfo.nRingVol))
                return false;
            MyVaxSIPInfo.bInRingMute = false;
        } else {
            if (!Adapter().SetPlayerVolume(0))
                return false;
            MyVaxSIPInfo.bInRingMute = true;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TValidate::SetRingMode(bool bRinging)
{
    try {
        View().SetRingLayout(bRinging);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Tray messages and attention -----------------------------------------------------------

void TValidate::ShowTrayIconMessage(TTrayMessages_OPT tType, const QString &sMessage, int nTimeoutInSeconds)
{
    try {
        if (sMessage.trimmed().isEmpty())
            return;
        View().ShowTrayBalloon(tType, View().WindowCaption(), QStringLiteral("\r\n") + sMessage,
                               nTimeoutInSeconds * 1000 + 1000);
    } catch (...) {
    }
}

bool TValidate::SetWindowFlash(bool bEnable)
{
    try {
        std::int32_t &nFlash = MyWindowComponentInfo.nFlashWindowActive;
        if (bEnable) {
            View().FlashWindow();
            nFlash = 2;
            return true;
        }
        if (nFlash > 0 && !View().BringToForeground())
            View().BringToTop();
        --nFlash;
        return true;
    } catch (...) {
        return false;
    }
}

void TValidate::ForceForegroundNoActivate()
{
    try {
        View().ForceForegroundNoActivate();
    } catch (...) {
    }
}

void TValidate::EnableVoicemailBlink()
{
    try {
        View().SettmrVoicemailBlinkEnabled(true);
    } catch (...) {
    }
}
