// The SIP user-agent component on liblinphone (C API). One engine core per
// InitializeEx; line 0 carries every call. The core is iterated on the GUI
// thread, from a timer and whenever SIP datagrams arrive (TSipIntake), so
// all engine callbacks arrive there; they are queued and raised as events
// after each iteration, never from inside an operation.
//
// One class in several files, by subject:
//   TLinphoneUserAgent.cpp              start, stop and events (the engine's
//                                       log tap, the checks, the iteration)
//   TLinphoneUserAgentRegistration.cpp  the account, REGISTER, keep-alive
//   TLinphoneUserAgentMedia.cpp         codecs, QoS, DTMF modes, sound
//                                       devices, volumes and mutes
//   TLinphoneUserAgentCalls.cpp         line 0's call, offers, call events,
//                                       recording
//   TLinphoneUserAgentWire.cpp          what only the wire shows: received
//                                       messages, NOTIFY, SDP
//   TLinphoneUserAgentPlayer.cpp        the wave-file player
#pragma once

#include "ISIPUserAgent.h"
#include "TAudioDeviceWatch.h"
#include "TNetworkWatch.h"
#include "TSipIntake.h"
#include "TSipWire.h"
#include "TStunQuery.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>

typedef struct _LinphoneCore LinphoneCore;
typedef struct _LinphoneCall LinphoneCall;
typedef struct _LinphoneCallParams LinphoneCallParams;
typedef struct _LinphoneAccount LinphoneAccount;
typedef struct _LinphoneAccountParams LinphoneAccountParams;
typedef struct _LinphoneAddress LinphoneAddress;
typedef struct _LinphonePlayer LinphonePlayer;
typedef struct _LinphoneAudioDevice LinphoneAudioDevice;
typedef struct _LinphoneEvent LinphoneEvent;
typedef struct _LinphoneContent LinphoneContent;

class TLinphoneUserAgent final : public QObject, public ISIPUserAgent {
    Q_OBJECT
public:
    // sDataFolder: where the engine keeps its own files (created 0700).
    explicit TLinphoneUserAgent(QString sDataFolder, QObject *pParent = nullptr);
    ~TLinphoneUserAgent() override;

    void SetEventSink(ISIPUserAgentEvents *pEvents) override { m_pEvents = pEvents; }
    [[nodiscard]] TVaxError_OPT GetVaxObjectError() override { return m_nLastError; }

    bool InitializeEx(bool bBindToListenIP, const QString &sListenIP, int nListenPort,
                      const QString &sUserName, const QString &sLogin, const QString &sLoginPwd,
                      const QString &sDisplayName, const QString &sDomainRealm,
                      const QString &sSIPProxy, const QString &sSIPOutBoundProxy,
                      bool bUseSoundDevice, int nTotalLine) override;
    bool SetUserAgentSIP(const QString &sUserAgentName) override;
    bool OpenLine(int nLineNo, bool bBindToRTPRxIP, const QString &sRTPRxIP, int nRTPRxPort) override;
    bool CloseLine(int nLineNo) override;
    bool UnInitialize() override;

    bool RegisterToProxy(int nExpire) override;
    bool UnRegisterToProxy() override;
    QString RegistrarAddress() override;
    bool SetSIPTransport(int nTransport, const QString &sCAFile) override;
    bool SetMediaEncryption(int nMode) override;
    bool SetNatTraversal(const QString &sStunServer, bool bIce, const QString &sTurnServer,
                         const QString &sTurnUser, const QString &sTurnPassword) override;
    bool EnableKeepAlive(int nSeconds) override;

    bool DeselectAllVoiceCodec() override;
    bool SelectVoiceCodec(int nCodecNo) override;
    bool IsVoiceCodecAvailable(int nCodecNo) override;
    bool EnableEchoNoiseCancellation() override;
    bool DisableEchoNoiseCancellation() override;
    bool EnableAGC(int nLevel) override;
    bool DisableAGC() override;
    bool EnableMicBoost() override;
    bool DisableMicBoost() override;
    bool ActivateQosSIP(int nPriorityQos) override;
    bool DeactivateQosSIP() override;
    bool ActivateQosRTP(int nLineNo, int nPriorityQos) override;
    bool DeactivateQosRTP(int nLineNo) override;
    bool EnableForceInbandDTMF(int nLineNo) override;
    bool DisableForceInbandDTMF(int nLineNo) override;
    bool EnableForceRfc2833DTMF(int nLineNo) override;
    bool DisableForceRfc2833DTMF(int nLineNo) override;
    bool EnableForceInfoDTMF(int nLineNo) override;
    bool DisableForceInfoDTMF(int nLineNo) override;
    bool SetDTMFVolume(int nVolume) override;

    int GetAudioInDevTotal() override;
    int GetAudioOutDevTotal() override;
    QString GetAudioInDevName(int nDeviceId) override;
    QString GetAudioOutDevName(int nDeviceId) override;
    bool SetMicVolume(int nVolume) override;
    bool SetSpkVolume(int nVolume) override;
    bool MuteMic(bool bMute) override;
    bool MuteSpk(bool bMute) override;

    bool Connect(int nLineNo, const QString &sToURI, int nInputDeviceId, int nOutputDeviceId) override;
    bool AcceptCall(int nLineNo, const QString &sCallId, int nInputDeviceId, int nOutputDeviceId) override;
    bool RejectCall(const QString &sCallId) override;
    bool Disconnect(int nLineNo) override;
    bool IsLineBusy(int nLineNo) override;
    bool HoldLine(int nLineNo) override;
    bool UnHoldLine(int nLineNo) override;
    bool TransferCallEx(int nLineNo, const QString &sToUserName) override;
    bool DigitDTMF(int nLineNo, const QString &sDigit) override;
    bool EnableDonotDisturb() override;
    bool DisableDonotDisturb() override;

    bool IsRecording(int nLineNo) override;
    bool ResetRecording(int nLineNo) override;
    bool StartRecording(int nLineNo, int nRecordVoice, bool bRecordCompress) override;
    bool StopRecording(int nLineNo) override;
    bool SaveRecordingToWaveFile(int nLineNo, const QString &sFileName) override;

    bool PlayerSelectOutputDevice(int nDeviceId) override;
    bool PlayerStart(const QString &sWaveFile) override;
    bool PlayerStop() override;
    bool PlayerIsPlaying() override;
    bool PlayerSetVolume(int nPercent) override;

    // Engine callbacks (C entry points forward here).
    void HandleCallState(LinphoneCall *pCall, int nState);
    void HandleRegistrationState(int nState);
    void HandleDtmf(LinphoneCall *pCall, int nDtmf);
    void HandleTransferState(LinphoneCall *pCall, int nState);
    // A received message, as the intake read it, from sSource ("ip:port").
    void HandleWireMessage(const TSipMessage &message, const QString &sSource);
    // The engine refused to build an in-dialog request (a transaction of the
    // dialog is still pending); its API does not report it otherwise.
    void NoteRequestRefused() { m_bRequestRefused = true; }
    // The engine dropped a dialog whose answer was never acknowledged.
    void NoteDialogDropped();
    // The engine started a name look-up (bStarted), or sent a message.
    void NoteNameLookup(bool bStarted);
    // A TLS handshake failed, for sReason (the TLS layer's words).
    void NoteTlsFailure(const QString &sReason) { m_sTlsFailure = sReason; }
    void HandlePlayerEnd();

private:
    // Line 0's life. Idle: no call. SettingUp: dialled, or answered, and its
    // media not running yet. Connected: its media ran. EndingHere: the phone
    // is ending it (hang-up, closed line), so its end reports nothing.
    enum class TLineState : std::uint8_t { Idle, SettingUp, Connected, EndingHere };

    // ---- Results and checks (TLinphoneUserAgent.cpp)
    bool Fail(TVaxError_OPT nCode);
    [[nodiscard]] bool CheckStarted();
    [[nodiscard]] bool CheckLine(int nLineNo);
    [[nodiscard]] bool CheckVoiceSession(int nLineNo);

    // ---- Events and the start's steps (TLinphoneUserAgent.cpp)
    void Iterate();
    void AdjustIterateInterval();
    void Raise(std::function<void(ISIPUserAgentEvents &)> event);
    void DeliverEvents();
    bool CheckStartConditions(int nListenPort, int nTotalLine, bool bListenAddressOk);
    bool CreateCore(const QByteArray &baListenAddress);
    bool StartCore(int nListenPort);
    void ApplyTransports(int nListenPort);
    void ApplyTlsTrust();
    bool GuardLine();
    void BeginRunning(int nTotalLine);
    void DestroyCore();

    // ---- Account (TLinphoneUserAgentRegistration.cpp)
    bool CreateAccount(const QString &sUserName, const QString &sDisplayName, const QString &sDomainRealm,
                       const QString &sSIPProxy);
    [[nodiscard]] LinphoneAccountParams *AccountParams(const LinphoneAddress *pIdentity,
                                                       const QString &sSIPProxy) const;
    void AddCredentials(const QString &sUserName, const QString &sLogin, const QString &sLoginPwd,
                        const QString &sDomainRealm);
    void RaiseRegistrationFailure();
    void ApplyNatPolicy();
    void LearnPublicMediaAddress();
    void HandleNetworkChange();
    void LoseNetwork();
    void MoveLine(const QString &sLocalAddress);
    void FinishLineMove();
    bool SetRegisterEnabled(bool bEnabled);

    // ---- Media and devices (TLinphoneUserAgentMedia.cpp)
    void ApplyCodecs();
    void ApplyMediaEncryption();
    bool SetEchoNoiseCancellation(bool bOn);
    void ApplyDtmfMode();
    bool ForceDtmf(int nLineNo, bool &bForced, bool bForce);
    void ApplyCallAudio(LinphoneCall *pCall);
    bool KeepVolume(int &nKept, int nVolume);
    [[nodiscard]] LinphoneAudioDevice *Device(int nDeviceId, bool bInput) const;
    [[nodiscard]] QString DeviceName(int nDeviceId, bool bInput) const;
    [[nodiscard]] int DeviceCount(bool bInput) const;
    bool SetCallDevices(LinphoneCall *pCall, int nInputDeviceId, int nOutputDeviceId);
    void ReloadDevicesWhenIdle();

    // ---- Line 0 and its calls (TLinphoneUserAgentCalls.cpp)
    bool PrepareLineCall(LinphoneCall *pOffered, const LinphoneAddress *pTo, int nInputDeviceId,
                         int nOutputDeviceId, LinphoneCallParams *&pParams);
    void TakeLine(LinphoneCall *pCall);
    void ClearLine();
    void HandleOfferState(LinphoneCall *pCall, const QString &sCallId, int nState);
    void OfferCall(LinphoneCall *pCall, const QString &sCallId);
    void LineStreamsRunning(LinphoneCall *pCall, const QString &sCallId);
    void RaiseCallEncryption(LinphoneCall *pCall);
    void RaiseMediaPath(LinphoneCall *pCall);
    void EndLineBeforeConnect(LinphoneCall *pCall);
    void ResumeWhenAsked(LinphoneCall *pCall);
    void ForgetCall(LinphoneCall *pCall, const QString &sCallId);
    [[nodiscard]] QString NewRecordFile();
    [[nodiscard]] QString CallId(LinphoneCall *pCall) const;
    [[nodiscard]] QString ProxyHost() const;
    void ReturnFreedMemoryWhenIdle();

    // ---- The wire (TLinphoneUserAgentWire.cpp)
    void KeepRemoteSdp(const QString &sCallId, const QString &sBody, bool bEngineCall);
    void HandleWireNotify(const TSipMessage &message, const QString &sSource, bool bEngineCall);
    void NoteTransferProgress(const QString &sSipfrag);
    void HandleWireResponse(const TSipMessage &answer, const QString &sSource);
    void RenewLostBinding(const QString &sResponse);
    void AcknowledgeCrossingAnswer(const TSipMessage &answer, const QString &sSource);

    // ---- The player (TLinphoneUserAgentPlayer.cpp)
    bool CreatePlayer();
    void ClosePlayer();

    QString m_sDataFolder;
    ISIPUserAgentEvents *m_pEvents = nullptr;
    TVaxError_OPT m_nLastError = VAXERR_NONE;
    QTimer m_IterateTimer;
    TAudioDeviceWatch m_DeviceWatch;
    TNetworkWatch m_NetworkWatch;
    TStunQuery m_StunQuery;        // the router's public address, asked at each registration
    QString m_sLineLocalAddress;     // where the line registered from
    bool m_bNetworkDown = false;     // no route to the registrar
    bool m_bMovingLine = false;      // the old binding is being removed
    bool m_bDevicesChanged = false;  // the engine's device list is out of date
    TSipIntake m_Intake;  // iterates at once when SIP datagrams arrive, checks each
    std::deque<std::function<void(ISIPUserAgentEvents &)>> m_vPendingEvents;

    LinphoneCore *m_pCore = nullptr;
    LinphoneAccount *m_pAccount = nullptr;
    int m_nTotalLine = 0;
    int m_nListenPort = 0;
    bool m_bLineOpen = false;
    QString m_sSIPProxy;
    QString m_sDomain;
    bool m_bRegistered = false;      // the account reached Ok at least once since start
    bool m_bUnregistering = false;
    bool m_bRegistering = false;     // a (un)registration transaction is under way
    int m_nKeepAliveSeconds = 10;  // the engine reads the period when it starts
    int m_nTransport = 0;          // 0 UDP, 1 TCP, 2 TLS, for the next start
    int m_nLineTransport = 0;      // the running line's (the proxy may ask for a safer one)
    QString m_sCAFile;             // empty: the system's store
    int m_nMediaEncryption = 0;    // 0 none, 1 SRTP, 2 SRTP required
    struct TNatTraversal {
        QString sStunServer;
        bool bIce = false;
        QString sTurnServer, sTurnUser, sTurnPassword;
    } m_Nat;                       // for the next start
    QString m_sTlsFailure;         // since the last registration began
    int m_nLineEncrypted = -1;     // what was last raised for the line's call; -1 nothing
    QString m_sLineMediaPath;      // the ICE outcome last raised for the line's call
    QDeadlineTimer m_LookupUntil{0};  // a name look-up may be under way until then
    QElapsedTimer m_BindingRenewal;  // since the last registration made for a lost binding

    QList<int> m_vSelectedCodecs;
    bool m_bForceInband = false;
    bool m_bForceRfc2833 = false;
    bool m_bForceInfo = false;
    int m_nDtmfVolume = 0;

    int m_nMicVolume = 255;
    int m_nSpkVolume = 255;
    bool m_bMicMuted = false;
    bool m_bSpkMuted = false;
    bool m_bDoNotDisturb = false;

    LinphoneCall *m_pCall = nullptr;          // line 0's call: set exactly when m_eLine is not Idle
    TLineState m_eLine = TLineState::Idle;
    bool m_bCallAcknowledged = false;        // an incoming call's ACK arrived
    QString m_sLinePeer;                      // "ip:port" the line's incoming call came from
    // The last outgoing call hung up before its answer: an answer that
    // crossed the CANCEL is acknowledged for a transaction's life.
    struct TCancelledCall {
        QString sCallId;
        QString sNextHop;       // "ip:port" its INVITE went to
        qint64 nCancelledMs = 0;
        int nAcks = 0;
    };
    TCancelledCall m_CancelledCall;
    bool m_bResumePending = false;
    QHash<QString, LinphoneCall *> m_vOffered;  // ringing incoming calls by Call-ID
    QSet<LinphoneCall *> m_vDeclinedLocally;
    QSet<LinphoneCall *> m_vSilent;           // refused under do-not-disturb
    QHash<LinphoneCall *, QString> m_vCallSource;  // offered call -> "ip:port" its INVITE came from
    QHash<QString, TSdpAudio> m_vRemoteSdp;   // Call-ID of an engine call -> last audio SDP seen
    // Keyed by what senders write: a transaction's life at most, and a cap.
    TBoundedTable<TSdpAudio> m_vOfferedSdp{64};  // Call-ID -> SDP of an offer whose call is not made yet
    TBoundedTable<QString> m_vInviteSources{64};  // Call-ID of a new INVITE -> "ip:port"
    TBoundedTable<bool> m_vSeenNotifyTransactions{1024};  // "source|Call-ID|branch"
    int m_nLastTransferStatus = 0;
    bool m_bRequestRefused = false;
    QString m_sLastTransferReason;

    QString m_sRecordFile;                    // where the engine writes line 0's call
    bool m_bRecording = false;
    int m_nRecordSerial = 0;

    LinphonePlayer *m_pPlayer = nullptr;
    int m_nPlayerDevice = -1;
    int m_nPlayerVolume = 100;
    bool m_bPlayerPlaying = false;
};
