// Shared records and enumerations of the phone. One definition each; every
// record lives for the whole run and is touched on the GUI thread only,
// unless its comment says otherwise.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

// ---- Enumerations -------------------------------------------------------

enum TVaxSIPState_OPT : std::uint8_t {
    STATE_NONE = 0,
    STATE_ONLINE = 1,
    STATE_OFFLINE = 2,
    STATE_REGISTERING = 3,
    STATE_INCALL = 4,
    STATE_DIALING = 5,
    STATE_DIAL_BUSY = 6,
    STATE_DIAL_NOANSWER = 7,
    STATE_DIAL_ERROR = 8,
    STATE_RINGING = 9,
};

// The states in which a call holds the line: dialling, ringing, in a call,
// and the three dial failures that wait for their time-out.
[[nodiscard]] constexpr bool IsCallState(TVaxSIPState_OPT tState)
{
    return tState >= STATE_INCALL && tState <= STATE_RINGING;
}

enum TCallDirection_OPT : std::uint8_t { CALL_NONE = 0, CALL_OUTGOING = 1, CALL_INCOMING = 2 };

enum TTransferState_OPT : std::uint8_t { TRANSFER_NONE = 0, TRANSFER_WAITINGDIGITS = 1 };

enum TTrayMessages_OPT : std::uint8_t { MSG_TRAYINFO = 0, MSG_TRAYWARNING = 1, MSG_TRAYERROR = 2 };

enum TCodecs_OPT : std::uint8_t {
    CODEC_GSM610 = 0,
    CODEC_ILBC = 1,
    CODEC_G711ALAW = 2,
    CODEC_G711ULAW = 3,
    CODEC_G729 = 4,
    CODEC_NULL = 5,
    // Wideband codecs came later: they follow the empty slot so that every
    // earlier codec keeps its number.
    CODEC_OPUS = 6,
    CODEC_G722 = 7,
};

// Every real codec, in the order the Codecs page lists them.
inline constexpr std::array<TCodecs_OPT, 7> CODEC_LIST = {
    CODEC_GSM610, CODEC_ILBC, CODEC_G711ALAW, CODEC_G711ULAW, CODEC_G729, CODEC_OPUS, CODEC_G722};

[[nodiscard]] constexpr bool IsCodec(TCodecs_OPT tCodec)
{
    return tCodec <= CODEC_G722 && tCodec != CODEC_NULL;
}

inline constexpr int CODEC_SLOTS = 5;

enum TQOS_OPT : std::uint8_t {
    QOS_NONE = 0,
    QOS_LOWEST = 1,
    QOS_LOWER = 2,
    QOS_LOW = 3,
    QOS_HIGH = 4,
    QOS_HIGHER = 5,
    QOS_HIGHEST = 6,
};

enum TDTMF_OPT : std::uint8_t { DTMF_NONE = 0, DTMF_INBAND = 1, DTMF_OUTBAND = 2, DTMF_SIPINFO = 3 };

// Names under which the enumerations are stored and shown; index = value.
inline constexpr std::array<const char *, 8> CODEC_NAMES = {
    "GSM 6.10", "iLBC", "G711 A-LAW", "G711 U-LAW", "G729", "", "OPUS", "G722"};
inline constexpr std::array<const char *, 7> QOS_LEVEL_NAMES = {
    "None", "Lowest", "Lower", "Low", "High", "Higher", "Highest"};
inline constexpr std::array<const char *, 4> DTMF_MODE_NAMES = {
    "Force None", "Force Inband (Voice Based)", "Force Outband (RFC2833)", "Force SIP Info"};
// How SIP travels to the proxy, and whether the voice is encrypted. Stored
// by name in [NETWORK] Transport and MediaEncryption.
enum TSipTransport_OPT : std::uint8_t { TRANSPORT_UDP = 0, TRANSPORT_TCP = 1, TRANSPORT_TLS = 2 };
inline constexpr std::array<const char *, 3> TRANSPORT_NAMES = {"UDP", "TCP", "TLS"};
enum TMediaEncryption_OPT : std::uint8_t {
    MEDIA_ENCRYPTION_NONE = 0,
    MEDIA_ENCRYPTION_SRTP = 1,
    MEDIA_ENCRYPTION_SRTP_REQUIRED = 2,
};
inline constexpr std::array<const char *, 3> MEDIA_ENCRYPTION_NAMES = {"None", "SRTP", "SRTP required"};
inline constexpr std::array<const char *, 3> INTEGRATOR_METHOD_NAMES = {"TXT", "EXE", "URL"};

inline constexpr int CALL_HISTORY_SIZE = 51;
inline constexpr int LAST_CALLS_SIZE = 11;

// ---- Application state --------------------------------------------------

struct TAppInfo {
    QString sCustomBuild;
    QString sAppFilePath;   // folder of the executable, with a trailing '/'
    QString sUserHomePath;  // AppDataFolder, with a trailing '/'
    bool bIsRunning = false;
    bool bForceAppTerminate = false;
    std::int32_t nTimesToClose = 0;
    bool bUsingMainProxy = true;
    bool bAudioControlRunning = false;  // guarded by AudioLock
    std::int32_t nCountSIPMsgNotify = 0;
};

// ---- Settings -----------------------------------------------------------

struct TCodecsInfo {
    TCodecs_OPT tCodec1 = CODEC_NULL;
    TCodecs_OPT tCodec2 = CODEC_NULL;
    TCodecs_OPT tCodec3 = CODEC_NULL;
    TCodecs_OPT tCodec4 = CODEC_NULL;
    TCodecs_OPT tCodec5 = CODEC_NULL;

    [[nodiscard]] TCodecs_OPT &Slot(int nSlot);  // 1..5
};

// The codecs of a settings file that names none (a new install): wideband
// first, then the narrowband ones every telephone system takes.
inline constexpr TCodecsInfo DEFAULT_CODECS = {CODEC_OPUS, CODEC_G722, CODEC_G711ULAW, CODEC_G711ALAW,
                                              CODEC_G729};

struct TConfigInfo {
    std::int32_t nLogVerbose = 0;
    QString sLanguage;
    QString sSkinName;
    std::int32_t nSIPExpire = 0;
    bool bBindToListenIP = false;
    QString sUserName;
    QString sDisplayName;
    QString sAuthLogin;
    QString sAuthPassword;
    QString sDomain;
    QString sSIPProxyDefault;  // the proxy in use; never stored
    QString sSIPProxy1;
    QString sSIPProxyAlias1;
    QString sSIPProxy2;
    QString sSIPProxyAlias2;
    bool bAlternativeProxy = false;
    bool bRegisterToProxy = false;
    TCodecsInfo MyCodecsInfo;
    QString sAudioDeviceIn;
    QString sAudioDeviceOut;
    QString sAudioDeviceRing;
    std::int32_t nRegisterToProxyTime = 0;
    bool bEnableKeepAlive = false;
    std::int32_t nKeepAliveTime = 0;
    bool bAvoidInvalidRequest = false;
    bool bEnableEchoNoiseCancellation = false;
    bool bEnableAGC = false;
    bool bEnableMicBoost = false;
    std::int32_t nSIPPort = 0;
    std::int32_t nRTPPort = 0;
    TQOS_OPT tCallQOS = QOS_NONE;
    TQOS_OPT tMediaQOS = QOS_NONE;
    TSipTransport_OPT tTransport = TRANSPORT_UDP;
    TMediaEncryption_OPT tMediaEncryption = MEDIA_ENCRYPTION_NONE;
    QString sCAFile;  // CA certificates for TLS; empty: the system's store
    // NAT traversal of the media; empty and false: none, as on a LAN.
    QString sSTUNServer;  // host or host:port
    bool bICE = false;
    QString sTURNServer;  // host or host:port
    QString sTURNUser;
    QString sTURNPassword;
    TDTMF_OPT tDTMF = DTMF_NONE;
    std::int32_t nDTMFVol = 0;
    bool bEnableTelURLRequest = false;
    QString sTelURLDialPrefix;
    QString sRingFileNameIn;
    QString sRingFileNameOut;
    QString sDTMFFileName;
    QString sBeepFileName;
};

struct TConfigIntegratorInfo {
    bool bEnabled = false;
    std::int32_t nMethod = 0;
    QString sTarget;
    QString sSeparator1;
    QString sSeparator2;
};

struct TConfigCustomButtonsInfo {
    bool bAutoAnswerOn = false;
    bool bDNDOff = false;
    bool bBlockOutgoingCalls = false;
};

struct TConfigFeaturesInfo {
    TConfigIntegratorInfo MyConfigIntegratorInfo;
    TConfigCustomButtonsInfo MyConfigCustomButtonsInfo;
};

struct TUserInfo {
    QString sUserInfoName;
    QString sUserInfoMail;
};

// ---- Phone and call -----------------------------------------------------

// A date and time as days since 30 December 1899, the fraction being the
// time of day; the history stores it in this form.
using TDateTimeDays = double;

struct TCallHistoryInfo {
    TCallDirection_OPT tCallDirection = CALL_NONE;
    bool bMissedCall = false;
    QString sName;
    QString sNumber;
    TDateTimeDays tCallStartTime = 0.0;
    std::int32_t nDuration = 0;
};

struct TIncomingCallInfo {
    QString sCallId;
    QString sDisplayName;
    QString sFromURI;
    QString sToURI;
    std::int32_t nRingCount = 0;
};

struct TOutgoingCallInfo {
    bool bPlayCalling = false;
    std::int32_t nCallingCount = 0;
};

struct TVaxSIPInfo {
    TVaxSIPState_OPT tSIPState = STATE_NONE;
    bool bInHangupProcess = false;  // guarded by HangupLock
    std::int32_t nTotalLine = 0;
    std::int32_t nTimesOpenLine = 0;
    std::int32_t nErrorCount = 0;
    bool bHasMissedCall = false;
    TCallDirection_OPT tCallDirection = CALL_NONE;
    QString sNumber;
    TIncomingCallInfo MyIncomingCallInfo;
    TOutgoingCallInfo MyOutgoingCallInfo;
    TDateTimeDays tCallStartTime = 0.0;
    QString sRecFileName;
    bool bInAutoAnswer = false;
    bool bInDND = false;
    bool bInHold = false;
    bool bInMicMute = false;
    bool bInSpkMute = false;
    bool bInRingMute = false;
    bool bInRec = false;
    std::int32_t nAudioDeviceIn = -1;
    std::int32_t nAudioDeviceOut = -1;
    std::int32_t nAudioDeviceRing = -1;
    std::int32_t nSpkVol = 0;
    std::int32_t nMicVol = 0;
    std::int32_t nRingVol = 0;
    TTransferState_OPT tTransferState = TRANSFER_NONE;
    std::array<TCallHistoryInfo, CALL_HISTORY_SIZE> tCallHistory{};
    // The line's registration as last reported while a call held the phone
    // state; the phone takes it over when the call ends.
    TVaxSIPState_OPT tStateAfterCall = STATE_ONLINE;
    // Identity of the current call: a hang-up resets only the call it ended.
    std::uint32_t nCallSerial = 0;
    // The current call already has its history entry (a later hang-up of the
    // same call replaces it instead of adding a second one).
    bool bCallRecorded = false;
};

// ---- Main window state shared with the controller -----------------------

struct TWindowPanelComponentInfo {
    std::int32_t nPosForm = 0;
};

struct TWindowComponentInfo {
    TWindowPanelComponentInfo MyWindowPrincipalComponentInfo;
    std::int32_t nFlashWindowActive = 0;
    bool bCanClose = false;
    bool bIsFocusedcboNumber = false;
    QString sDigits;
    std::array<QString, LAST_CALLS_SIZE> vLastCalls{};
    bool bDialPadBlocked = false;
    std::int32_t nCallHistoryTotal = 0;
};

// Registration timing read by the main window's five-second timer, and the
// voice-mail indication read by its blink timer.
struct TVaxTimerInfo {
    bool bKeepAliveActive = false;
    std::int32_t nKeepAliveSeconds = 0;
    bool bRegisterRetryPending = false;
    std::int32_t nRegisterRetrySeconds = 0;
    std::int32_t nRegisterRetryTicks = 0;
    bool bVoiceMailWaiting = false;
};

struct TMachineInfo {
    QString sMainBoard_SerialNumber;
};

// ---- The global records -------------------------------------------------

extern TAppInfo MyAppInfo;
extern TConfigInfo MyConfigInfo;
extern TConfigFeaturesInfo MyConfigFeaturesInfo;
extern TUserInfo MyUserInfo;
extern TMachineInfo MyMachineInfo;
extern TVaxTimerInfo MyVaxTimerInfo;
extern TVaxSIPInfo MyVaxSIPInfo;
extern TWindowComponentInfo MyWindowComponentInfo;

// Puts every global record back to its zeroed start value (tests, and the
// start of a run).
void ResetGlobalRecords();
