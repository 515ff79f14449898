// The adapter between the controller and the SIP user-agent component: it
// starts the component from the settings, drives line 0, turns every
// component failure into a catalogue message, and turns the component's
// events into phone state and controller calls.
// One class in three files, by subject:
//   untVax.cpp        construction, start and stop of the component, the
//                     registration and its events, the failure messages
//   untVaxCalls.cpp   line 0's calls (dial, answer, hang-up, transfer, hold,
//                     DTMF) and the call events, voice mail and NOTIFY
//   untVaxMedia.cpp   the call's recording, voice options (codecs, echo and
//                     gain, QoS, DTMF modes), sound devices, volumes, mutes
//                     and the wave-file player
#pragma once

#include "ISIPUserAgent.h"
#include "untVariables.h"
#include "untVaxDelegate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class TVax final : public ISIPUserAgentEvents {
public:
    static constexpr const char *kUserAgentName = "QelPhone";

    TVax(ISIPUserAgent &component, IVaxDelegate &controller);
    ~TVax() override;
    TVax(const TVax &) = delete;
    TVax &operator=(const TVax &) = delete;

    // The one writer of the line's state (MyVaxSIPInfo.tSIPState): every
    // change is shown at once through the controller's SetState.
    bool SetStateTo(TVaxSIPState_OPT tState, bool bMissedCall = false, int nStatusCode = 0);

    // ---- Start, stop, registration
    bool EnableSIP(int nTotalLine);
    bool DisableSIP();
    bool RegisterToProxy();
    bool UnRegisterToProxy();

    // ---- Calls on a line
    bool Dial(int nLineNumber, const QString &sNumber);
    bool Answer(int nLineNumber);
    bool HangUp(int nLineNumber, bool bMissedCall);
    bool StartGetDigitsToTransfer(int nLineNumber);
    bool Transfer(int nLineNumber, const QString &sNumber);
    bool CancelTransfer(int nLineNumber);
    bool SetHold(int nLineNumber);
    bool SetDoNotDisturb();
    bool SetAutoAnswer(bool bForceFalse);
    bool SendDigit(int nLineNumber, const QString &sDigit);

    // ---- Recording, devices, volumes
    bool SetRec(int nLineNumber);
    bool StartRec(int nLineNumber);
    bool StopRec(int nLineNumber);
    [[nodiscard]] int GetAudioInDeviceTotal();
    [[nodiscard]] int GetAudioOutDeviceTotal();
    bool GetListAudioDeviceIn(QStringList &vStrings);
    bool GetListAudioDeviceOut(QStringList &vStrings);
    [[nodiscard]] int GetIDAudioDeviceIn(const QString &sDeviceParam);
    [[nodiscard]] int GetIDAudioDeviceOut(const QString &sDeviceParam);
    // The names of the codecs the component cannot use, in CODEC_LIST order.
    bool GetListCodecUnavailable(QStringList &vStrings);
    bool SetMicVol(int nLineNumber, int nVolume);
    bool SetSpkVol(int nLineNumber, int nVolume);
    bool SetMicMute(int nLineNumber);
    bool SetSpkMute(int nLineNumber);

    // ---- The wave-file player of the sounds
    bool PlayWaveFile(int nDevice, const QString &sFileName);
    [[nodiscard]] bool IsPlayerPlaying();
    bool SetPlayerVolume(int nPercent);

    // Shows the catalogue message of the component's last failure (unless
    // bSilent) and returns its code; -1 for the missed-call code 32.
    int ReportVaxError(bool bSilent);

    // The recording file name of the current call (a caller controls the
    // number: it is made safe to use as one file name).
    [[nodiscard]] static QString RecordingFileName(TCallDirection_OPT tDirection, const QString &sLogin,
                                                   const QString &sNumber, const QDateTime &tNow);
    [[nodiscard]] static QString RecordingsFolder();

    // ---- Component events
    void OnTryingToRegister() override { VaxSIPTryingToRegister(); }
    void OnTryingToReRegister() override { VaxSIPTryingToReRegister(); }
    void OnSuccessToRegister() override { VaxSIPSuccessToRegister(); }
    void OnFailToRegister() override { VaxSIPFailToRegister(); }
    void OnFailToReRegister() override { VaxSIPFailToRegisterEx(); }
    void OnFailToUnRegister() override { VaxSIPFailToUnRegister(); }
    void OnFailToRegisterEx(int, const QString &sReason) override { VaxSIPFailToRegisterEx(sReason); }
    void OnFailToReRegisterEx(int, const QString &sReason) override { VaxSIPFailToRegisterEx(sReason); }
    void OnIncomingCall(const QString &sCallId, const QString &sDisplayName, const QString &sUserName,
                        const QString &sFromURI, const QString &sToURI, const QString &sSourceAddress) override;
    void OnIncomingCallRingingStart(const QString &sCallId) override;
    void OnIncomingCallRingingStop(const QString &sCallId) override;
    void OnProvisionalResponse(int nLineNo, int nStatusCode, const QString &sReasonPhrase) override;
    void OnRequestFailureResponse(int nLineNo, int nStatusCode, const QString &sReasonPhrase) override;
    void OnGeneralFailureResponse(int nLineNo, int nStatusCode, const QString &sReasonPhrase) override;
    void OnFailToTransfer(int nLineNo, int nStatusCode, const QString &sReasonPhrase) override;
    void OnSuccessToConnect(int nLineNo, const QString &sToRTPIP, int nToRTPPort) override;
    void OnDisconnectCall(int nLineNo) override;
    void OnCallEncryption(int nLineNo, bool bEncrypted) override;
    void OnDTMFDigit(int nLineNo, const QString &sDigit) override;
    void OnVoiceMailMsg(bool bIsMsgWaiting, int nNewMsgCount, int nOldMsgCount, int nNewUrgentMsgCount,
                        int nOldUrgentMsgCount, const QString &sMsgAccount) override;
    void OnMsgNOTIFY(const QString &sMsg, const QString &sSourceAddress) override;
    void OnPlayerEnded() override;

    // The source address of the last offered call and NOTIFY ("ip:port").
    [[nodiscard]] const QString &LastInviteSource() const { return m_sLastInviteSource; }
    [[nodiscard]] const QString &LastNotifySource() const { return m_sLastNotifySource; }
    // The transport address ("ip:port") the line is registered through;
    // empty before the first registration went out.
    [[nodiscard]] QString RegistrarAddress();

private:
    bool InitializeSIP(const QString &sUserName, const QString &sLogin, const QString &sLoginPwd,
                       const QString &sDisplayName, const QString &sDomainRealm, const QString &sSIPProxy,
                       bool bUseSoundDevice, int nTotalLine);
    bool ApplySecurity();
    bool OpenLines(int nTotalLine);
    bool SelectCodecs();
    bool ApplyVoiceOptions();
    bool ApplyQoS();
    bool ApplyDTMF();
    bool ValidateDevices();
    void ValidateDevicesForCall();
    bool SetRegistrationState(TVaxSIPState_OPT tState, bool bMissedCall = false);
    [[nodiscard]] static bool IsOfferedCall(const QString &sCallId);
    void EndCallBeforeRestart();
    void ApplyMutes();
    // How the line's end went (HangUp).
    enum TLineEnd { LINE_END_OTHER_RUNNING, LINE_END_REJECT_FAILED, LINE_END_FAILED, LINE_END_ENDED,
                    LINE_END_DISCONNECTED };
    TLineEnd EndLine(int nLineNumber, bool bMissedCall);
    void WaitProcessingEvents(int nRounds);

    void VaxSIPTryingToRegister();
    void VaxSIPTryingToReRegister();
    void VaxSIPSuccessToRegister();
    void VaxSIPFailToRegister();
    void VaxSIPFailToRegisterEx(const QString &sReason = {});
    void ReportSecureConnectionFailure(const QString &sReason);
    void VaxSIPFailToUnRegister();

    ISIPUserAgent &VaxSIP;
    IVaxDelegate &m_Controller;
    QString m_sLastInviteSource;
    QString m_sLastNotifySource;
    // The registrar's TLS connection failed, and the user was told, since
    // the line last registered or started.
    bool m_bSecureFailureShown = false;
};
