// TLinphoneUserAgent, start, stop and events: the engine's log tap and its
// callbacks, the checks every operation starts with, the iteration that
// raises the queued events, and the core's start and stop.
#include "TLinphoneUserAgent.h"

#include "TEngineCrypto.h"
#include "TEngineDataFiles.h"
#include "TRepeatedLineFilter.h"

#include <QDir>
#include <QFile>

#include <bctoolbox/logging.h>
#include <linphone/core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The engine is iterated often while something is being negotiated, less
// often in a call (media runs on its own threads) and while it looks a
// name up (the name server's answer does not come through the SIP socket;
// at most kLookupMs), and rarely when idle: SIP datagrams wake it at once
// (TSipIntake), so only its own timers wait for the tick (registration
// refresh, keep-alive, retransmissions), and those have time to spare.
constexpr int kIterateBusyMs = 5;
constexpr int kIterateCallMs = 20;
constexpr int kIterateIdleMs = 500;
constexpr int kLookupMs = 4000;

// The agent whose core is running. Set on the GUI thread; the engine's log
// sink reads it on whichever thread logs (media threads too).
std::atomic<TLinphoneUserAgent *> g_pActive{nullptr};

// belle-sip's records of a name look-up it started and of a message it
// sent (which, after a look-up, shows the look-up is over).
constexpr std::string_view kLookupRecord = "channel [%p]: starting resolution of";
constexpr std::string_view kSentRecord = "channel [%p]: message %s to [";

template <std::size_t N>
const char *FormatRecord(std::array<char, N> &buffer, const char *pFormat, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buffer.data(), buffer.size(), pFormat, copy);
    va_end(copy);
    return buffer.data();
}

// A MESSAGE-level record of belle-sip: the look-ups it starts and the
// messages it sends are noted. Its record of each received datagram (cut at
// 7,000 bytes and at the first byte its locale cannot print) is neither
// read nor shown: the intake has read the same bytes whole. Returns whether
// the record was a datagram's.
bool TapMessageRecord(TLinphoneUserAgent &agent, const char *pFormat)
{
    static const char kReceived[] = "channel [%p]: received [%i] new bytes from";
    if (std::strncmp(pFormat, kReceived, sizeof(kReceived) - 1) == 0)
        return true;
    const std::string_view format(pFormat);
    if (format.starts_with(kLookupRecord))
        agent.NoteNameLookup(true);
    else if (format.starts_with(kSentRecord))
        agent.NoteNameLookup(false);
    return false;
}

// Error records of belle-sip that are the only sign of what happened.
void NoteErrorRecord(TLinphoneUserAgent &agent, const char *pFormat, va_list args)
{
    // A TLS connection that failed its handshake (the registrar's
    // certificate refused, most often): the registration only reports an
    // "io error".
    static constexpr std::string_view kHandshakeFailed = "SSL handshake failed : %s";
    if (const char *pAt = std::strstr(pFormat, kHandshakeFailed.data())) {
        std::array<char, 512> buffer{};
        const std::string_view record = FormatRecord(buffer, pFormat, args);
        const std::size_t nReason = record.find(" : ", static_cast<std::size_t>(pAt - pFormat));
        agent.NoteTlsFailure(QString::fromUtf8(record.substr(nReason == std::string_view::npos ? 0 : nReason + 3)));
    }
    // The engine's transfer reports success even when belle-sip could not
    // build the REFER.
    if (std::strstr(pFormat, "cannot create [%s] request") != nullptr)
        agent.NoteRequestRefused();
    // The engine drops the dialog of an answer never acknowledged (after
    // 64 x T1) but leaves its call, and the media, running.
    if (std::strstr(pFormat, "was not ACK'd within") != nullptr)
        agent.NoteDialogDropped();
}

// The phone plays its own ring: the engine says so on every call; and a
// keep-alive the intake refused is no fault.
bool ShowsOnConsole(const char *pFormat)
{
    return std::strstr(pFormat, "ringtone") == nullptr
           && !(std::strstr(pFormat, "could not send") != nullptr && TSipIntake::IsKeepAliveRefusalRecord());
}

void EngineLog(const char *pDomain, BctbxLogLevel level, const char *pFormat, va_list args)
{
    TLinphoneUserAgent *const pActive = g_pActive.load(std::memory_order_acquire);
    if (pActive != nullptr && pDomain != nullptr && std::strcmp(pDomain, "belle-sip") == 0) {
        if (level == BCTBX_LOG_MESSAGE && TapMessageRecord(*pActive, pFormat))
            return;
        if (level >= BCTBX_LOG_ERROR)
            NoteErrorRecord(*pActive, pFormat, args);
    }
    if (level >= BCTBX_LOG_ERROR && ShowsOnConsole(pFormat)) {
        std::array<char, 1024> buffer{};
        WriteEngineConsoleLine(FormatRecord(buffer, pFormat, args));
    }
}

// bTap: also hand belle-sip's MESSAGE-level records (look-ups, messages sent) to the handler
// (only once our handler is the one installed, or they reach the console).
void InstallEngineLog(bool bTap)
{
    bctbx_set_log_handler(EngineLog);
    for (const char *pDomain : {static_cast<const char *>(nullptr), "liblinphone", "mediastreamer",
                                "ortp", "bctbx", "lime", "bzrtp", "belle-sip"})
        bctbx_set_log_level_mask(pDomain, BCTBX_LOG_ERROR | BCTBX_LOG_FATAL);
    if (bTap)
        bctbx_set_log_level_mask("belle-sip", BCTBX_LOG_MESSAGE | BCTBX_LOG_ERROR | BCTBX_LOG_FATAL);
}

TLinphoneUserAgent *AgentOfCore(LinphoneCore *pCore)
{
    auto *pCbs = linphone_core_get_current_callbacks(pCore);
    return pCbs ? static_cast<TLinphoneUserAgent *>(linphone_core_cbs_get_user_data(pCbs)) : nullptr;
}

void OnCallState(LinphoneCore *pCore, LinphoneCall *pCall, LinphoneCallState state, const char *)
{
    if (auto *pAgent = AgentOfCore(pCore))
        pAgent->HandleCallState(pCall, state);
}

void OnDtmf(LinphoneCore *pCore, LinphoneCall *pCall, int nDtmf)
{
    if (auto *pAgent = AgentOfCore(pCore))
        pAgent->HandleDtmf(pCall, nDtmf);
}

void OnTransferState(LinphoneCore *pCore, LinphoneCall *pCall, LinphoneCallState state)
{
    if (auto *pAgent = AgentOfCore(pCore))
        pAgent->HandleTransferState(pCall, state);
}

// A UDP port is free when a plain bind() succeeds. The engine sets
// SO_REUSEADDR on its sockets and would "open" a taken port silently.
bool UdpPortFree(int nPort)
{
    const int nSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (nSocket < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(nPort));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bFree = ::bind(nSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(nSocket);
    return bFree;
}

// The address the SIP and RTP sockets bind to: the caller's, when it asks
// for one, else QELPHONE_LISTEN_ADDRESS (the demo keeps its phone on
// loopback); empty for all addresses. nullopt when the text is no address.
std::optional<QByteArray> ListenAddress(bool bBindToListenIP, const QString &sListenIP)
{
    const QByteArray baAddress = (bBindToListenIP ? sListenIP : qEnvironmentVariable("QELPHONE_LISTEN_ADDRESS"))
                                     .trimmed()
                                     .toLatin1();
    if (baAddress.isEmpty())
        return QByteArray();
    in6_addr address{};
    if (::inet_pton(AF_INET, baAddress.constData(), &address) != 1
        && ::inet_pton(AF_INET6, baAddress.constData(), &address) != 1)
        return std::nullopt;
    return baAddress;
}

// What the phone does not use is not started: the engine's storage (the
// phone keeps its own call history), video, presence and the encrypted
// chat's key server. Without storage the engine would keep every call's log
// in memory for the rest of the run (its default has no limit): it keeps none.
void SwitchOffUnusedEngineParts(LinphoneConfig *pConfig)
{
    static constexpr std::array<std::array<const char *, 3>, 13> kOff = {{
        {"storage", "uri", "null"},
        {"storage", "call_logs_db_uri", "null"},
        {"storage", "zrtp_secrets_db_uri", "null"},
        {"storage", "friends_db_uri", "null"},
        {"misc", "zrtp_secrets_file", "null"},
        {"misc", "history_max_size", "0"},
        {"misc", "store_friends", "0"},
        {"misc", "friendlist_subscription_enabled", "0"},
        {"video", "capture", "0"},
        {"video", "display", "0"},
        {"video", "automatically_initiate", "0"},
        {"video", "automatically_accept", "0"},
        {"lime", "lime_server_url", ""},
    }};
    for (const auto &[pSection, pKey, pValue] : kOff)
        linphone_config_set_string(pConfig, pSection, pKey, pValue);
}

// The engine's settings for the phone. baListenAddress: empty for all.
LinphoneConfig *CreateEngineConfig(LinphoneFactory *pFactory, const QByteArray &baListenAddress,
                                   int nKeepAliveSeconds)
{
    LinphoneConfig *pConfig = linphone_factory_create_config(pFactory, nullptr);
    linphone_config_set_int(pConfig, "sip", "keepalive_period", nKeepAliveSeconds * 1000);
    linphone_config_set_int(pConfig, "sip", "inc_timeout", 24 * 3600);  // rings until someone acts
    linphone_config_set_int(pConfig, "sip", "use_ipv6", 0);
    if (!baListenAddress.isEmpty()) {
        // The engine's own settings: its SIP socket, and each call's RTP
        // sockets (and the address the call's SDP offers).
        linphone_config_set_string(pConfig, "sip", "bind_address", baListenAddress.constData());
        linphone_config_set_string(pConfig, "rtp", "bind_address", baListenAddress.constData());
    }
    linphone_config_set_int(pConfig, "sound", "echocancellation", 0);
    // The echo canceller works in frames of 64 samples by default, and the
    // first sample of a word waits for its frame, the denoiser's overlap
    // and the next 20 ms packet: the agent was heard 243 ms after speaking
    // (median of 15 calls), 234 ms with 32-sample frames (23 calls), for
    // 0.04 ms more work a 10 ms tick and the same echo returned
    // (bench/audio).
    linphone_config_set_int(pConfig, "sound", "ec_framesize", 32);
    linphone_config_set_string(pConfig, "sound", "local_ring", "");
    linphone_config_set_string(pConfig, "sound", "remote_ring", "");
    linphone_config_set_string(pConfig, "sound", "hold_music", "");
    linphone_config_set_int(pConfig, "misc", "max_calls", 4);
    // The adaptive jitter buffer may grow to 500 ms by default and, on a
    // busy machine, does: the agent then hears the caller half a second
    // late for the rest of the call. 200 ms still holds 40 ms of jitter.
    linphone_config_set_int(pConfig, "rtp", "jitter_buffer_max_size", 200);
    // The engine's default jitter buffer (a least-squares estimate of the
    // sender's clock) moves the caller's delay by 10-20 ms steps in mid
    // sentence when packets come unevenly, and each step is a click or a
    // clipped syllable; the basic one holds the delay steadier at the same
    // mean. Measured with 0-40 ms of jitter and bursts of loss: speech
    // heard scores 0.97 against 0.91 (bench/audio).
    linphone_config_set_string(pConfig, "rtp", "jitter_buffer_algorithm", "basic");
    SwitchOffUnusedEngineParts(pConfig);
    return pConfig;
}

}  // namespace

TLinphoneUserAgent::TLinphoneUserAgent(QString sDataFolder, QObject *pParent)
    : QObject(pParent), m_sDataFolder(std::move(sDataFolder)), m_Intake([this] { Iterate(); },
               [this](const TSipMessage &message, const QString &sSource) { HandleWireMessage(message, sSource); })
{
    if (!m_sDataFolder.endsWith(QLatin1Char('/')))
        m_sDataFolder += QLatin1Char('/');
    m_IterateTimer.setInterval(kIterateIdleMs);
    connect(&m_IterateTimer, &QTimer::timeout, this, &TLinphoneUserAgent::Iterate);
    connect(&m_DeviceWatch, &TAudioDeviceWatch::Changed, this, [this] {
        m_bDevicesChanged = true;
        ReloadDevicesWhenIdle();
    });
    connect(&m_NetworkWatch, &TNetworkWatch::Changed, this, &TLinphoneUserAgent::HandleNetworkChange);
}

TLinphoneUserAgent::~TLinphoneUserAgent()
{
    m_pEvents = nullptr;
    DestroyCore();
}

// ---- Results ----------------------------------------------------------------

bool TLinphoneUserAgent::Fail(TVaxError_OPT nCode)
{
    m_nLastError = nCode;
    return false;
}

bool TLinphoneUserAgent::CheckStarted()
{
    return m_pCore != nullptr || Fail(VAXERR_NOT_STARTED);
}

bool TLinphoneUserAgent::CheckLine(int nLineNo)
{
    if (!CheckStarted())
        return false;
    if (nLineNo < 0 || nLineNo >= m_nTotalLine || nLineNo != 0)
        return Fail(VAXERR_LINE_NUMBER);
    return m_bLineOpen || Fail(VAXERR_LINE_NOT_OPEN);
}

bool TLinphoneUserAgent::CheckVoiceSession(int nLineNo)
{
    if (!CheckLine(nLineNo))
        return false;
    return m_eLine == TLineState::Connected || Fail(VAXERR_NO_VOICE_SESSION);
}

// ---- Events -----------------------------------------------------------------

void TLinphoneUserAgent::Raise(std::function<void(ISIPUserAgentEvents &)> event)
{
    m_vPendingEvents.push_back(std::move(event));
}

void TLinphoneUserAgent::Iterate()
{
    if (m_pCore != nullptr) {
        m_Intake.Watch();  // the engine may have opened its SIP socket anew
        linphone_core_iterate(m_pCore);
    }
    DeliverEvents();
    AdjustIterateInterval();
}

void TLinphoneUserAgent::NoteNameLookup(bool bStarted)
{
    if (bStarted)
        m_LookupUntil.setRemainingTime(kLookupMs);
    else if (!m_LookupUntil.hasExpired())
        m_LookupUntil.setRemainingTime(0);
}

void TLinphoneUserAgent::AdjustIterateInterval()
{
    // A call being set up or ended here is negotiating.
    const bool bLineNegotiating = m_eLine == TLineState::SettingUp || m_eLine == TLineState::EndingHere;
    const bool bNegotiating = m_bRegistering || !m_vOffered.isEmpty() || bLineNegotiating || m_bPlayerPlaying;
    // A call ended or refused is still finishing its transactions.
    const bool bCalls = m_pCall != nullptr || (m_pCore != nullptr && linphone_core_get_calls_nb(m_pCore) > 0);
    const bool bAttentive = bCalls || !m_LookupUntil.hasExpired();
    const int nInterval = bNegotiating ? kIterateBusyMs : (bAttentive ? kIterateCallMs : kIterateIdleMs);
    if (m_IterateTimer.interval() != nInterval)
        m_IterateTimer.setInterval(nInterval);
}

void TLinphoneUserAgent::DeliverEvents()
{
    while (!m_vPendingEvents.empty()) {
        auto event = std::move(m_vPendingEvents.front());
        m_vPendingEvents.pop_front();
        if (m_pEvents != nullptr)
            event(*m_pEvents);
    }
}

// ---- Start and stop -----------------------------------------------------------

bool TLinphoneUserAgent::InitializeEx(bool bBindToListenIP, const QString &sListenIP,
                                      int nListenPort, const QString &sUserName,
                                      const QString &sLogin, const QString &sLoginPwd,
                                      const QString &sDisplayName, const QString &sDomainRealm,
                                      const QString &sSIPProxy, const QString & /*sSIPOutBoundProxy*/,
                                      bool /*bUseSoundDevice*/, int nTotalLine)
{
    try {
        if (m_pCore != nullptr)
            UnInitialize();
        const std::optional<QByteArray> listenAddress = ListenAddress(bBindToListenIP, sListenIP);
        if (!CheckStartConditions(nListenPort, nTotalLine, listenAddress.has_value())
            || !CreateCore(*listenAddress))
            return false;
        m_nLineTransport = SipServerFor(sSIPProxy, m_nTransport).nTransport;
        if (!StartCore(nListenPort) || !CreateAccount(sUserName, sDisplayName, sDomainRealm, sSIPProxy)) {
            DestroyCore();
            return false;  // the step gave its code
        }
        AddCredentials(sUserName, sLogin, sLoginPwd, sDomainRealm);
        BeginRunning(nTotalLine);
        return true;
    } catch (...) {
        DestroyCore();
        return Fail(VAXERR_NOT_STARTED);
    }
}

// What a start needs before the engine is made: a valid port and line
// count, the port free, the asked listen address readable, the engine's
// data files, and the private data folder.
bool TLinphoneUserAgent::CheckStartConditions(int nListenPort, int nTotalLine, bool bListenAddressOk)
{
    if (nListenPort <= 0 || nListenPort > 65535 || nTotalLine < 1)
        return Fail(VAXERR_OUT_OF_RANGE);
    if (!UdpPortFree(nListenPort))
        return Fail(VAXERR_PORT_TAKEN);
    if (!bListenAddressOk)
        return Fail(VAXERR_NOT_STARTED);  // never all addresses when one was asked for
    if (!MissingEngineDataFiles().isEmpty())
        return Fail(VAXERR_NOT_STARTED);  // the engine would abort at the first chat message
    if (!QDir().mkpath(m_sDataFolder))
        return Fail(VAXERR_NOT_STARTED);
    QFile::setPermissions(m_sDataFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner);
    return true;
}

// The engine, its files in the data folder, its log tapped and its call
// events coming here; not started yet.
bool TLinphoneUserAgent::CreateCore(const QByteArray &baListenAddress)
{
    InstallEngineLog(false);
    InitialiseEngineCryptoOnce();
    LinphoneFactory *pFactory = linphone_factory_get();
    const QByteArray baFolder = m_sDataFolder.toUtf8();
    linphone_factory_set_data_dir(pFactory, baFolder.constData());
    linphone_factory_set_config_dir(pFactory, baFolder.constData());
    // The engine's only plugin here is a video display built on Qt 5;
    // a phone on Qt 6 has no use for it and must not load both.
    linphone_factory_set_msplugins_dir(pFactory, baFolder.constData());

    LinphoneConfig *pConfig = CreateEngineConfig(pFactory, baListenAddress, m_nKeepAliveSeconds);
    m_pCore = linphone_factory_create_core_with_config_3(pFactory, pConfig, nullptr);
    linphone_config_unref(pConfig);
    if (m_pCore == nullptr)
        return Fail(VAXERR_NOT_STARTED);
    InstallEngineLog(true);
    g_pActive.store(this, std::memory_order_release);

    LinphoneCoreCbs *pCbs = linphone_factory_create_core_cbs(pFactory);
    linphone_core_cbs_set_call_state_changed(pCbs, OnCallState);
    linphone_core_cbs_set_dtmf_received(pCbs, OnDtmf);
    linphone_core_cbs_set_transfer_state_changed(pCbs, OnTransferState);
    linphone_core_cbs_set_user_data(pCbs, this);
    linphone_core_add_callbacks(m_pCore, pCbs);
    linphone_core_cbs_unref(pCbs);
    return true;
}

// The engine runs on the SIP port over UDP, silent (the phone plays its
// own sounds), and never with a line whose messages reach its parser
// unchecked. Over TCP or TLS it listens on no port at all: its only
// connection is the one it opens to the registrar.
bool TLinphoneUserAgent::StartCore(int nListenPort)
{
    linphone_core_enable_ipv6(m_pCore, FALSE);
    linphone_core_set_ring(m_pCore, nullptr);
    linphone_core_set_ringback(m_pCore, nullptr);
    linphone_core_set_play_file(m_pCore, nullptr);  // silence, not music, while on hold
    ApplyTransports(nListenPort);
    if (m_nLineTransport == 2)
        ApplyTlsTrust();
    ApplyNatPolicy();

    if (linphone_core_start(m_pCore) != 0)
        return Fail(VAXERR_NOT_STARTED);
    InstallEngineLog(true);  // starting the core puts the engine's console log back
    LearnPublicMediaAddress();
    // The phone has no chat: a MESSAGE is refused (415), never stored.
    linphone_core_disable_chat(m_pCore, LinphoneReasonUnsupportedContent);
    m_nListenPort = nListenPort;
    if (!GuardLine())
        return Fail(VAXERR_UNGUARDED);
    return true;
}

void TLinphoneUserAgent::ApplyTransports(int nListenPort)
{
    LinphoneTransports *pTransports = linphone_factory_create_transports(linphone_factory_get());
    const bool bStream = m_nLineTransport != 0;
    linphone_transports_set_udp_port(pTransports, bStream ? 0 : nListenPort);
    linphone_transports_set_tcp_port(pTransports, m_nLineTransport == 1 ? LC_SIP_TRANSPORT_DONTBIND : 0);
    linphone_transports_set_tls_port(pTransports, m_nLineTransport == 2 ? LC_SIP_TRANSPORT_DONTBIND : 0);
    linphone_core_set_transports(m_pCore, pTransports);
    linphone_transports_unref(pTransports);
}

// The registrar's certificate must be signed by a CA the phone trusts and
// name the registrar (or the target its SRV record names); nothing turns
// that off, and a certificate that fails gets no message sent over it.
void TLinphoneUserAgent::ApplyTlsTrust()
{
    QString sTrusted = m_sCAFile;
    if (sTrusted.isEmpty()) {
        static const QString kSystemBundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
        sTrusted = QFile::exists(kSystemBundle) ? kSystemBundle : QStringLiteral("/etc/ssl/certs");
    }
    linphone_core_set_root_ca(m_pCore, QFile::encodeName(sTrusted).constData());
    linphone_core_verify_server_certificates(m_pCore, TRUE);
    linphone_core_verify_server_cn(m_pCore, TRUE);
}

// The SIP port's socket, or over TCP and TLS the line's connections.
bool TLinphoneUserAgent::GuardLine()
{
    return m_nLineTransport != 0 ? m_Intake.AttachStreams() : m_Intake.Attach(m_nListenPort);
}

// A started core begins with its line closed, nothing registered and no
// DTMF mode forced; the microphone's mute carries over from before.
void TLinphoneUserAgent::BeginRunning(int nTotalLine)
{
    linphone_core_enable_mic(m_pCore, m_bMicMuted ? FALSE : TRUE);
    m_nTotalLine = nTotalLine;
    m_bLineOpen = false;
    m_bRegistered = false;
    m_bUnregistering = false;
    m_bForceInband = m_bForceRfc2833 = m_bForceInfo = false;
    ApplyDtmfMode();
    ApplyMediaEncryption();
    m_IterateTimer.start();
    m_DeviceWatch.Start();
    m_NetworkWatch.Start();
    m_sLineLocalAddress.clear();
    m_bNetworkDown = m_bMovingLine = false;
}

bool TLinphoneUserAgent::SetUserAgentSIP(const QString &sUserAgentName)
{
    if (!CheckStarted())
        return false;
    linphone_core_set_user_agent(m_pCore, sUserAgentName.toUtf8().constData(), nullptr);
    return true;
}

bool TLinphoneUserAgent::OpenLine(int nLineNo, bool, const QString &, int nRTPRxPort)
{
    if (!CheckStarted())
        return false;
    if (nLineNo != 0 || nLineNo >= m_nTotalLine)
        return Fail(VAXERR_LINE_NUMBER);
    if (nRTPRxPort <= 0 || nRTPRxPort > 65534)
        return Fail(VAXERR_OUT_OF_RANGE);
    // The engine opens the socket per call and silently takes a random
    // port when this one is taken; probe RTP and RTCP now.
    if (!UdpPortFree(nRTPRxPort) || !UdpPortFree(nRTPRxPort + 1))
        return Fail(VAXERR_PORT_TAKEN);
    if (!GuardLine())
        return Fail(VAXERR_UNGUARDED);
    linphone_core_set_audio_port(m_pCore, nRTPRxPort);
    m_bLineOpen = true;
    return true;
}

bool TLinphoneUserAgent::CloseLine(int nLineNo)
{
    if (!CheckLine(nLineNo))
        return false;
    if (m_pCall != nullptr) {
        m_eLine = TLineState::EndingHere;
        linphone_call_terminate(m_pCall);
    }
    m_bLineOpen = false;
    return true;
}

bool TLinphoneUserAgent::UnInitialize()
{
    if (!CheckStarted())
        return false;
    DestroyCore();
    return true;
}

void TLinphoneUserAgent::DestroyCore()
{
    m_Intake.Detach();
    m_StunQuery.Cancel();
    TSipIntake::SetPublicMediaAddress({});
    m_IterateTimer.stop();
    m_DeviceWatch.Stop();
    m_NetworkWatch.Stop();
    m_bDevicesChanged = false;
    ClosePlayer();
    if (m_pCore != nullptr) {
        linphone_core_terminate_all_calls(m_pCore);
        linphone_core_stop(m_pCore);
        linphone_core_unref(m_pCore);
    }
    TLinphoneUserAgent *pThis = this;
    g_pActive.compare_exchange_strong(pThis, nullptr, std::memory_order_acq_rel);
    m_pCore = nullptr;
    m_pAccount = nullptr;
    ClearLine();
    m_bLineOpen = false;
    m_nTotalLine = 0;
    m_vOffered.clear();
    m_vDeclinedLocally.clear();
    m_vSilent.clear();
    m_vInviteSources.Clear();
    m_vCallSource.clear();
    m_CancelledCall = {};
    m_vRemoteSdp.clear();
    m_vOfferedSdp.Clear();
    m_vSeenNotifyTransactions.Clear();
    m_vPendingEvents.clear();
}
