// The SIP user-agent component: SIP signalling, media, sound devices,
// recording and the wave-file player, behind one interface. The adapter
// TVax is its only user; it talks to line 0.
//
// Every operation returns true on success. After a false result
// GetVaxObjectError() gives the code of that failure:
//
//   10  not started (InitializeEx missing or failed), or not registered where
//       registration is needed
//   11  InitializeEx: the SIP listen port is taken
//   14  Connect/AcceptCall: the input device cannot be opened (bad index)
//   15  Connect/AcceptCall: the output device cannot be opened (bad index)
//   16  SetMicVolume/MuteMic: no input device open
//   17  SetSpkVolume/MuteSpk: no output device open
//   18  SetMicVolume: volume cannot be set on the input
//   19  SetSpkVolume: volume cannot be set on the output
//   20  StartRecording: recording cannot start (no voice session to record)
//   21  SaveRecordingToWaveFile: the wave file cannot be written; player:
//       the wave file cannot be opened
//   22  Connect/TransferCallEx: the URI is not valid
//   23  SelectVoiceCodec: the codec is not supported (iLBC on this platform)
//   24  SDP could not be built (no codec selected)
//   25  Connect: the INVITE could not be sent
//   26  RegisterToProxy: the REGISTER could not be sent
//   27  UnRegisterToProxy: the un-REGISTER could not be sent (not registered)
//   28  Disconnect: the BYE could not be sent (a line without a call is
//       already disconnected: Disconnect succeeds)
//   29  any line operation: the line number is not an open line
//   30  Connect/OpenLine: the line is busy
//   31  line operation on a line that is not open
//   32  AcceptCall/RejectCall: the offered call no longer exists (the caller
//       gave up before the answer)
//   33  an argument is out of range (volume, DTMF digit, port)
//   34  HoldLine/UnHoldLine/DigitDTMF/TransferCallEx/recording: the line
//       is not in a voice session
//   35  wave file cannot be read
//   36  wave file cannot be written
//   37  wave file format not supported
//   38  Disconnect of an unanswered outgoing call: the CANCEL could not be sent
//   45  InitializeEx/OpenLine: the SIP port's socket cannot be guarded (every
//       datagram checked before the engine parses it): the line does not run
//
// Events are raised on the GUI thread, from the engine's own iteration, never
// from inside an operation of this interface.
#pragma once

#include <QString>

inline constexpr int kSipErrorUnguarded = 45;
#include <QStringList>

class ISIPUserAgentEvents {
public:
    virtual ~ISIPUserAgentEvents() = default;

    virtual void OnTryingToRegister() {}
    virtual void OnTryingToReRegister() {}
    virtual void OnSuccessToRegister() {}
    virtual void OnFailToRegister() {}
    virtual void OnFailToReRegister() {}
    virtual void OnFailToUnRegister() {}
    virtual void OnFailToRegisterEx(int /*nStatusCode*/, const QString & /*sReasonPhrase*/) {}
    virtual void OnFailToReRegisterEx(int /*nStatusCode*/, const QString & /*sReasonPhrase*/) {}

    // sSourceAddress: "ip:port" the INVITE came from, for caller checks.
    virtual void OnIncomingCall(const QString & /*sCallId*/, const QString & /*sDisplayName*/,
                                const QString & /*sUserName*/, const QString & /*sFromURI*/,
                                const QString & /*sToURI*/, const QString & /*sSourceAddress*/) {}
    virtual void OnIncomingCallRingingStart(const QString & /*sCallId*/) {}
    virtual void OnIncomingCallRingingStop(const QString & /*sCallId*/) {}

    virtual void OnProvisionalResponse(int /*nLineNo*/, int /*nStatusCode*/,
                                       const QString & /*sReasonPhrase*/) {}
    virtual void OnRequestFailureResponse(int /*nLineNo*/, int /*nStatusCode*/,
                                          const QString & /*sReasonPhrase*/) {}
    virtual void OnGeneralFailureResponse(int /*nLineNo*/, int /*nStatusCode*/,
                                          const QString & /*sReasonPhrase*/) {}
    virtual void OnFailToTransfer(int /*nLineNo*/, int /*nStatusCode*/,
                                  const QString & /*sReasonPhrase*/) {}
    virtual void OnSuccessToConnect(int /*nLineNo*/, const QString & /*sToRTPIP*/,
                                    int /*nToRTPPort*/) {}
    virtual void OnDisconnectCall(int /*nLineNo*/) {}
    virtual void OnDTMFDigit(int /*nLineNo*/, const QString & /*sDigit*/) {}
    virtual void OnVoiceMailMsg(bool /*bIsMsgWaiting*/, int /*nNewMsgCount*/, int /*nOldMsgCount*/,
                                int /*nNewUrgentMsgCount*/, int /*nOldUrgentMsgCount*/,
                                const QString & /*sMsgAccount*/) {}
    // The whole request as received; sSourceAddress: "ip:port" it came from.
    virtual void OnMsgNOTIFY(const QString & /*sMsg*/, const QString & /*sSourceAddress*/) {}

    // The wave-file player finished (or was stopped).
    virtual void OnPlayerEnded() {}
};

class ISIPUserAgent {
public:
    virtual ~ISIPUserAgent() = default;

    virtual void SetEventSink(ISIPUserAgentEvents *pEvents) = 0;
    [[nodiscard]] virtual int GetVaxObjectError() = 0;

    // ---- Start and stop
    virtual bool InitializeEx(bool bBindToListenIP, const QString &sListenIP, int nListenPort,
                              const QString &sUserName, const QString &sLogin,
                              const QString &sLoginPwd, const QString &sDisplayName,
                              const QString &sDomainRealm, const QString &sSIPProxy,
                              const QString &sSIPOutBoundProxy, bool bUseSoundDevice,
                              int nTotalLine) = 0;
    virtual bool SetUserAgentSIP(const QString &sUserAgentName) = 0;
    virtual bool OpenLine(int nLineNo, bool bBindToRTPRxIP, const QString &sRTPRxIP,
                          int nRTPRxPort) = 0;
    virtual bool CloseLine(int nLineNo) = 0;
    virtual bool UnInitialize() = 0;

    // ---- Registration
    virtual bool RegisterToProxy(int nExpire) = 0;
    virtual bool UnRegisterToProxy() = 0;
    // The transport address ("ip:port") the line's REGISTER last went to,
    // after the engine's own name look-ups; empty before the first one.
    [[nodiscard]] virtual QString RegistrarAddress() = 0;
    // Keep-alive datagrams to the proxy. The engine takes the period when it
    // starts: a new period applies from the next InitializeEx (10 s until then).
    virtual bool EnableKeepAlive(int nSeconds) = 0;

    // ---- Media options
    virtual bool DeselectAllVoiceCodec() = 0;
    virtual bool SelectVoiceCodec(int nCodecNo) = 0;  // 0 GSM, 1 iLBC, 2 PCMA, 3 PCMU, 4 G.729
    virtual bool EnableEchoNoiseCancellation() = 0;
    virtual bool DisableEchoNoiseCancellation() = 0;
    virtual bool EnableAGC(int nLevel) = 0;
    virtual bool DisableAGC() = 0;
    virtual bool EnableMicBoost() = 0;
    virtual bool DisableMicBoost() = 0;
    virtual bool ActivateQosSIP(int nPriorityQos) = 0;  // 0 lowest .. 5 highest
    virtual bool DeactivateQosSIP() = 0;
    virtual bool ActivateQosRTP(int nLineNo, int nPriorityQos) = 0;
    virtual bool DeactivateQosRTP(int nLineNo) = 0;
    virtual bool EnableForceInbandDTMF(int nLineNo) = 0;
    virtual bool DisableForceInbandDTMF(int nLineNo) = 0;
    virtual bool EnableForceRfc2833DTMF(int nLineNo) = 0;
    virtual bool DisableForceRfc2833DTMF(int nLineNo) = 0;
    virtual bool EnableForceInfoDTMF(int nLineNo) = 0;
    virtual bool DisableForceInfoDTMF(int nLineNo) = 0;
    // Kept and reported back; the engine's inband DTMF generator has no level
    // control, so it does not change the sent tones.
    virtual bool SetDTMFVolume(int nVolume) = 0;

    // ---- Sound devices, volumes, mutes
    [[nodiscard]] virtual int GetAudioInDevTotal() = 0;
    [[nodiscard]] virtual int GetAudioOutDevTotal() = 0;
    [[nodiscard]] virtual QString GetAudioInDevName(int nDeviceId) = 0;
    [[nodiscard]] virtual QString GetAudioOutDevName(int nDeviceId) = 0;
    virtual bool SetMicVolume(int nVolume) = 0;  // 5..255, kept for every call
    virtual bool SetSpkVolume(int nVolume) = 0;
    virtual bool MuteMic(bool bMute) = 0;
    virtual bool MuteSpk(bool bMute) = 0;

    // ---- Calls (line 0)
    virtual bool Connect(int nLineNo, const QString &sToURI, int nInputDeviceId,
                         int nOutputDeviceId) = 0;
    virtual bool AcceptCall(int nLineNo, const QString &sCallId, int nInputDeviceId,
                            int nOutputDeviceId) = 0;
    virtual bool RejectCall(const QString &sCallId) = 0;
    virtual bool Disconnect(int nLineNo) = 0;
    [[nodiscard]] virtual bool IsLineBusy(int nLineNo) = 0;
    virtual bool HoldLine(int nLineNo) = 0;
    virtual bool UnHoldLine(int nLineNo) = 0;
    virtual bool TransferCallEx(int nLineNo, const QString &sToUserName) = 0;
    virtual bool DigitDTMF(int nLineNo, const QString &sDigit) = 0;
    virtual bool EnableDonotDisturb() = 0;
    virtual bool DisableDonotDisturb() = 0;

    // ---- Recording of a line, both directions
    [[nodiscard]] virtual bool IsRecording(int nLineNo) = 0;
    virtual bool ResetRecording(int nLineNo) = 0;
    virtual bool StartRecording(int nLineNo, int nRecordVoice, bool bRecordCompress) = 0;
    virtual bool StopRecording(int nLineNo) = 0;
    virtual bool SaveRecordingToWaveFile(int nLineNo, const QString &sFileName) = 0;

    // ---- Wave-file player (ring, ring-back, key and beep sounds)
    virtual bool PlayerSelectOutputDevice(int nDeviceId) = 0;
    virtual bool PlayerStart(const QString &sWaveFile) = 0;  // asynchronous
    virtual bool PlayerStop() = 0;
    [[nodiscard]] virtual bool PlayerIsPlaying() = 0;
    virtual bool PlayerSetVolume(int nPercent) = 0;  // 0..100
};
