// The SIP user-agent component: SIP signalling, media, sound devices,
// recording and the wave-file player, behind one interface. The adapter
// TVax is its only user; it talks to line 0.
//
// Every operation returns true on success. After a false result
// GetVaxObjectError() gives the code of that failure, one of TVaxError_OPT.
//
// Events are raised on the GUI thread, from the engine's own iteration, never
// from inside an operation of this interface.
#pragma once

#include <QString>
#include <QStringList>

// The component's failure codes. The numbers are part of what the user sees:
// a code without a catalogue message is shown by its number.
enum TVaxError_OPT : int {
    VAXERR_NONE = 0,
    // Not started (InitializeEx missing or failed), or not registered where
    // registration is needed.
    VAXERR_NOT_STARTED = 10,
    // InitializeEx: the SIP listen port is taken; OpenLine: the RTP port is.
    VAXERR_PORT_TAKEN = 11,
    VAXERR_TASK_WINDOW = 13,         // not raised by this component
    VAXERR_INPUT_DEVICE = 14,        // Connect/AcceptCall: the input device cannot be opened (bad index)
    VAXERR_OUTPUT_DEVICE = 15,       // Connect/AcceptCall: the output device cannot be opened (bad index)
    VAXERR_INPUT_NOT_OPEN = 16,      // SetMicVolume/MuteMic: no input device open
    // SetSpkVolume/MuteSpk: no output device open; PlayerStart: the
    // player's device is not there, or the player cannot start on it.
    VAXERR_OUTPUT_NOT_OPEN = 17,
    VAXERR_INPUT_VOLUME = 18,        // SetMicVolume: volume cannot be set on the input
    VAXERR_OUTPUT_VOLUME = 19,       // SetSpkVolume: volume cannot be set on the output
    VAXERR_RECORDING_START = 20,     // StartRecording: no voice session to record
    // SaveRecordingToWaveFile: the wave file cannot be written; player: the
    // wave file cannot be opened.
    VAXERR_WAVE_OPEN = 21,
    VAXERR_URI_INVALID = 22,         // Connect/TransferCallEx/InitializeEx: the URI is not valid
    VAXERR_CODEC_UNSUPPORTED = 23,   // SelectVoiceCodec: not supported (iLBC on this platform)
    VAXERR_SDP = 24,                 // SDP could not be built (no codec selected)
    VAXERR_INVITE = 25,              // Connect: the INVITE could not be sent
    VAXERR_REGISTER = 26,            // RegisterToProxy: the REGISTER could not be sent
    VAXERR_UNREGISTER = 27,          // UnRegisterToProxy: the un-REGISTER could not be sent
    // Disconnect: the BYE could not be sent (a line without a call is
    // already disconnected: Disconnect succeeds).
    VAXERR_BYE = 28,
    VAXERR_LINE_NUMBER = 29,         // any line operation: the line number is not an open line
    VAXERR_LINE_BUSY = 30,           // Connect/AcceptCall: the line is busy; player: already playing
    VAXERR_LINE_NOT_OPEN = 31,       // line operation on a line that is not open
    // AcceptCall/RejectCall: the offered call no longer exists (the caller
    // gave up before the answer).
    VAXERR_CALL_GONE = 32,
    VAXERR_OUT_OF_RANGE = 33,        // an argument is out of range (volume, DTMF digit, port)
    // HoldLine/UnHoldLine/DigitDTMF/TransferCallEx/recording: the line is
    // not in a voice session.
    VAXERR_NO_VOICE_SESSION = 34,
    VAXERR_WAVE_READ = 35,           // wave file cannot be read
    VAXERR_WAVE_WRITE = 36,          // wave file cannot be written
    VAXERR_WAVE_FORMAT = 37,         // wave file format not supported
    // Disconnect of an unanswered outgoing call: the CANCEL could not be sent.
    VAXERR_CANCEL = 38,
    // Contacts, presence, chat and video: not raised by this component.
    VAXERR_CONTACT_NOT_FOUND = 40,
    VAXERR_REMOTE_OFFLINE = 41,
    VAXERR_CHAT_STATUS = 42,
    VAXERR_ADD_CONTACT = 43,
    VAXERR_VIDEO_DEVICE = 44,
    // InitializeEx/OpenLine: the SIP port's socket cannot be guarded (every
    // datagram checked before the engine parses it): the line does not run.
    VAXERR_UNGUARDED = 45,
};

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
    // The media of the line's call became encrypted (SRTP) or plain; raised
    // after OnSuccessToConnect and whenever it changes during the call.
    virtual void OnCallEncryption(int /*nLineNo*/, bool /*bEncrypted*/) {}
    // With ICE, the way the line's voice took once ICE settled: "host" (the
    // peer reached directly), "reflexive" (through the NAT's public address),
    // "relay" (through the TURN relay) or "failed"; raised after
    // OnSuccessToConnect when it is new. Without ICE, never.
    virtual void OnMediaPath(int /*nLineNo*/, const QString & /*sPath*/) {}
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
    [[nodiscard]] virtual TVaxError_OPT GetVaxObjectError() = 0;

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
    // How the line reaches the proxy, from the next InitializeEx on:
    // nTransport 0 UDP, 1 TCP, 2 TLS (a proxy written "sips:host" or
    // "host;transport=tls" is reached over TLS whatever this says). Over
    // TLS the proxy's certificate must be signed by a CA of sCAFile (empty:
    // the system's store) and name the proxy; there is no switch to skip
    // that check.
    virtual bool SetSIPTransport(int nTransport, const QString &sCAFile) = 0;
    // NAT traversal of the line, from the next InitializeEx on: a STUN
    // server ("host" or "host:port"; empty: none) gives the SDP the public
    // address and port; bIce gathers host, server-reflexive and relayed
    // candidates and runs ICE with a peer that does; a TURN server (with
    // its user and password) relays the media where no direct path works
    // (a symmetric NAT). All empty and false: as on a LAN.
    virtual bool SetNatTraversal(const QString &sStunServer, bool bIce, const QString &sTurnServer,
                                 const QString &sTurnUser, const QString &sTurnPassword) = 0;
    // Voice encryption of every later call: 0 none, 1 SRTP when the peer
    // takes it, 2 SRTP required (a peer without it is refused).
    virtual bool SetMediaEncryption(int nMode) = 0;
    // Keep-alive datagrams to the proxy. The engine takes the period when it
    // starts: a new period applies from the next InitializeEx (10 s until then).
    virtual bool EnableKeepAlive(int nSeconds) = 0;

    // ---- Media options
    virtual bool DeselectAllVoiceCodec() = 0;
    // nCodecNo: 0 GSM, 1 iLBC, 2 PCMA, 3 PCMU, 4 G.729, 6 Opus (in-band FEC,
    // 48 kHz), 7 G.722 (16 kHz); 5 is no codec.
    virtual bool SelectVoiceCodec(int nCodecNo) = 0;
    // Whether the engine has the codec at all; a started component answers
    // from the engine's own list. No error code is set.
    [[nodiscard]] virtual bool IsVoiceCodecAvailable(int nCodecNo) = 0;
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
