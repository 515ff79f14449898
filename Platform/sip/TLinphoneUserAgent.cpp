#include "TLinphoneUserAgent.h"

#include "TEngineCrypto.h"
#include "TEngineDataFiles.h"
#include "TSipSourceBook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <bctoolbox/logging.h>
#include <linphone/core.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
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

// Codec numbers of the interface -> engine payload names; iLBC is not part
// of the engine as Debian builds it.
constexpr std::array<const char *, 5> kCodecMime = {"GSM", nullptr, "PCMA", "PCMU", "G729"};

// Priorities 0 (lowest) .. 5 (highest) as DSCP classes.
constexpr std::array<int, 6> kDscpByPriority = {8 /*CS1*/, 10 /*AF11*/, 18 /*AF21*/,
                                               26 /*AF31*/, 34 /*AF41*/, 46 /*EF*/};

// The agent whose core is running. Set on the GUI thread; the engine's log
// sink reads it on whichever thread logs (media threads too).
std::atomic<TLinphoneUserAgent *> g_pActive{nullptr};

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// belle-sip's records of a name look-up it started and of a message it
// sent (which, after a look-up, shows the look-up is over).
constexpr std::string_view kLookupRecord = "channel [%p]: starting resolution of";
constexpr std::string_view kSentRecord = "channel [%p]: message %s to [";

// belle-sip records each received datagram at MESSAGE level; that record is
// the only place the whole received text and its source address exist.
void EngineLog(const char *pDomain, BctbxLogLevel level, const char *pFormat, va_list args)
{
    static const char kReceived[] = "channel [%p]: received [%i] new bytes from";
    TLinphoneUserAgent *const pActive = g_pActive.load(std::memory_order_acquire);
    if (pDomain != nullptr && level == BCTBX_LOG_MESSAGE && pActive != nullptr
        && std::strncmp(pFormat, kReceived, sizeof(kReceived) - 1) == 0
        && std::strcmp(pDomain, "belle-sip") == 0) {
        std::array<char, 16384> buffer{};
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(buffer.data(), buffer.size(), pFormat, copy);
        va_end(copy);
        if (auto message = ParseReceivedRecord(QString::fromUtf8(buffer.data())))
            pActive->HandleWireMessage(*message);
        return;
    }
    if (pDomain != nullptr && level == BCTBX_LOG_MESSAGE && pActive != nullptr
        && std::strcmp(pDomain, "belle-sip") == 0) {
        const std::string_view format(pFormat);
        if (format.starts_with(kLookupRecord))
            pActive->NoteNameLookup(true);
        else if (format.starts_with(kSentRecord))
            pActive->NoteNameLookup(false);
    }
    // The engine's transfer reports success even when belle-sip could not
    // build the REFER; this record is the only sign of it.
    if (level >= BCTBX_LOG_ERROR && pActive != nullptr && pDomain != nullptr
        && std::strcmp(pDomain, "belle-sip") == 0 && std::strstr(pFormat, "cannot create [%s] request") != nullptr)
        pActive->NoteRequestRefused();
    // The engine drops the dialog of an answer never acknowledged (after
    // 64 x T1) but leaves its call, and the media, running.
    if (level >= BCTBX_LOG_ERROR && pActive != nullptr && pDomain != nullptr
        && std::strcmp(pDomain, "belle-sip") == 0 && std::strstr(pFormat, "was not ACK'd within") != nullptr)
        pActive->NoteDialogDropped();
    // The phone plays its own ring; the engine says so on every call.
    if (level >= BCTBX_LOG_ERROR && std::strstr(pFormat, "ringtone") == nullptr
        && !(std::strstr(pFormat, "could not send") != nullptr && TSipIntake::IsKeepAliveRefusalRecord())) {
        std::array<char, 1024> buffer{};
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(buffer.data(), buffer.size(), pFormat, copy);
        va_end(copy);
        qWarning("sip engine: %s", buffer.data());
    }
}

// bTap: also hand belle-sip's received-datagram records to the handler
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

void OnRegistration(LinphoneAccount *pAccount, LinphoneRegistrationState state, const char *)
{
    auto *pCbs = linphone_account_get_current_callbacks(pAccount);
    if (auto *pAgent = pCbs ? static_cast<TLinphoneUserAgent *>(linphone_account_cbs_get_user_data(pCbs)) : nullptr)
        pAgent->HandleRegistrationState(state);
}

void OnPlayerEof(LinphonePlayer *pPlayer)
{
    auto *pCbs = linphone_player_get_current_callbacks(pPlayer);
    if (auto *pAgent = pCbs ? static_cast<TLinphoneUserAgent *>(linphone_player_cbs_get_user_data(pCbs)) : nullptr)
        pAgent->HandlePlayerEnd();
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

QString Text(const char *pText)
{
    return pText ? QString::fromUtf8(pText) : QString();
}

QString AddressText(const LinphoneAddress *pAddress)
{
    if (pAddress == nullptr)
        return {};
    char *pText = linphone_address_as_string_uri_only(pAddress);
    QString sText = Text(pText);
    bctbx_free(pText);
    return sText;
}

// An address as a From header shows it: the display name in quotes, when
// there is one, and the address in angle brackets.
QString NameAddrText(const LinphoneAddress *pAddress)
{
    const QString sUri = AddressText(pAddress);
    if (sUri.isEmpty())
        return {};
    QString sName = Text(linphone_address_get_display_name(pAddress));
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

}  // namespace

TLinphoneUserAgent::TLinphoneUserAgent(QString sDataFolder, QObject *pParent)
    : QObject(pParent), m_sDataFolder(std::move(sDataFolder)), m_Intake([this] { Iterate(); })
{
    if (!m_sDataFolder.endsWith(QLatin1Char('/')))
        m_sDataFolder += QLatin1Char('/');
    m_IterateTimer.setInterval(kIterateIdleMs);
    connect(&m_IterateTimer, &QTimer::timeout, this, &TLinphoneUserAgent::Iterate);
    connect(&m_DeviceWatch, &TAudioDeviceWatch::Changed, this, [this] {
        m_bDevicesChanged = true;
        ReloadDevicesWhenIdle();
    });
}

TLinphoneUserAgent::~TLinphoneUserAgent()
{
    m_pEvents = nullptr;
    DestroyCore();
}

// ---- Results ----------------------------------------------------------------

bool TLinphoneUserAgent::Fail(int nCode)
{
    m_nLastError = nCode;
    return false;
}

bool TLinphoneUserAgent::Succeed()
{
    return true;
}

bool TLinphoneUserAgent::CheckStarted()
{
    return m_pCore != nullptr || Fail(10);
}

bool TLinphoneUserAgent::CheckLine(int nLineNo)
{
    if (!CheckStarted())
        return false;
    if (nLineNo < 0 || nLineNo >= m_nTotalLine || nLineNo != 0)
        return Fail(29);
    return m_bLineOpen || Fail(31);
}

bool TLinphoneUserAgent::CheckVoiceSession(int nLineNo)
{
    if (!CheckLine(nLineNo))
        return false;
    return (m_pCall != nullptr && m_bCallConnected) || Fail(34);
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
    const bool bNegotiating = m_bRegistering || !m_vOffered.isEmpty()
                              || (m_pCall != nullptr && !m_bCallConnected) || m_bPlayerPlaying;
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

namespace {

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

}  // namespace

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
        if (nListenPort <= 0 || nListenPort > 65535 || nTotalLine < 1)
            return Fail(33);
        if (!UdpPortFree(nListenPort))
            return Fail(11);
        const std::optional<QByteArray> listenAddress = ListenAddress(bBindToListenIP, sListenIP);
        if (!listenAddress)
            return Fail(10);  // never all addresses when one was asked for
        if (!MissingEngineDataFiles().isEmpty())
            return Fail(10);  // the engine would abort at the first chat message
        if (!QDir().mkpath(m_sDataFolder))
            return Fail(10);
        QFile::setPermissions(m_sDataFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner);

        InstallEngineLog(false);
        InitialiseEngineCryptoOnce();
        LinphoneFactory *pFactory = linphone_factory_get();
        const QByteArray baFolder = m_sDataFolder.toUtf8();
        linphone_factory_set_data_dir(pFactory, baFolder.constData());
        linphone_factory_set_config_dir(pFactory, baFolder.constData());
        // The engine's only plugin here is a video display built on Qt 5;
        // a phone on Qt 6 has no use for it and must not load both.
        linphone_factory_set_msplugins_dir(pFactory, baFolder.constData());

        LinphoneConfig *pConfig = linphone_factory_create_config(pFactory, nullptr);
        linphone_config_set_int(pConfig, "sip", "keepalive_period", m_nKeepAliveSeconds * 1000);
        linphone_config_set_int(pConfig, "sip", "inc_timeout", 24 * 3600);  // rings until someone acts
        linphone_config_set_int(pConfig, "sip", "use_ipv6", 0);
        if (!listenAddress->isEmpty()) {
            // The engine's own settings: its SIP socket, and each call's RTP
            // sockets (and the address the call's SDP offers).
            linphone_config_set_string(pConfig, "sip", "bind_address", listenAddress->constData());
            linphone_config_set_string(pConfig, "rtp", "bind_address", listenAddress->constData());
        }
        linphone_config_set_int(pConfig, "sound", "echocancellation", 0);
        linphone_config_set_string(pConfig, "sound", "local_ring", "");
        linphone_config_set_string(pConfig, "sound", "remote_ring", "");
        linphone_config_set_string(pConfig, "sound", "hold_music", "");
        linphone_config_set_int(pConfig, "misc", "max_calls", 4);
        // The adaptive jitter buffer may grow to 500 ms by default and, on a
        // busy machine, does: the agent then hears the caller half a second
        // late for the rest of the call. 200 ms still holds 40 ms of jitter.
        linphone_config_set_int(pConfig, "rtp", "jitter_buffer_max_size", 200);
        SwitchOffUnusedEngineParts(pConfig);

        m_pCore = linphone_factory_create_core_with_config_3(pFactory, pConfig, nullptr);
        linphone_config_unref(pConfig);
        if (m_pCore == nullptr)
            return Fail(10);
        InstallEngineLog(true);
        g_pActive.store(this, std::memory_order_release);

        LinphoneCoreCbs *pCbs = linphone_factory_create_core_cbs(pFactory);
        linphone_core_cbs_set_call_state_changed(pCbs, OnCallState);
        linphone_core_cbs_set_dtmf_received(pCbs, OnDtmf);
        linphone_core_cbs_set_transfer_state_changed(pCbs, OnTransferState);
        linphone_core_cbs_set_user_data(pCbs, this);
        linphone_core_add_callbacks(m_pCore, pCbs);
        linphone_core_cbs_unref(pCbs);

        linphone_core_enable_ipv6(m_pCore, FALSE);
        linphone_core_set_ring(m_pCore, nullptr);
        linphone_core_set_ringback(m_pCore, nullptr);
        linphone_core_set_play_file(m_pCore, nullptr);  // silence, not music, while on hold
        LinphoneTransports *pTransports = linphone_factory_create_transports(pFactory);
        linphone_transports_set_udp_port(pTransports, nListenPort);
        linphone_transports_set_tcp_port(pTransports, 0);
        linphone_transports_set_tls_port(pTransports, 0);
        linphone_core_set_transports(m_pCore, pTransports);
        linphone_transports_unref(pTransports);

        if (linphone_core_start(m_pCore) != 0) {
            DestroyCore();
            return Fail(10);
        }
        InstallEngineLog(true);  // starting the core puts the engine's console log back
        // The phone has no chat: a MESSAGE is refused (415), never stored.
        linphone_core_disable_chat(m_pCore, LinphoneReasonUnsupportedContent);
        // Never a line whose datagrams reach the engine's parser unchecked.
        if (!m_Intake.Attach(nListenPort)) {
            DestroyCore();
            return Fail(kSipErrorUnguarded);
        }
        m_nListenPort = nListenPort;

        QString sIdentity = QStringLiteral("sip:") + sUserName + QLatin1Char('@') + sDomainRealm;
        LinphoneAddress *pIdentity = linphone_factory_create_address(pFactory, sIdentity.toUtf8().constData());
        if (pIdentity == nullptr) {
            DestroyCore();
            return Fail(22);
        }
        if (!sDisplayName.isEmpty())
            linphone_address_set_display_name(pIdentity, sDisplayName.toUtf8().constData());
        m_sSIPProxy = sSIPProxy;
        m_sDomain = sDomainRealm;
        const QString sServer = (sSIPProxy.startsWith(QStringLiteral("sip:")) ? sSIPProxy
                                                                              : QStringLiteral("sip:") + sSIPProxy)
                                + QStringLiteral(";transport=udp");
        LinphoneAccountParams *pParams = linphone_core_create_account_params(m_pCore);
        linphone_account_params_set_identity_address(pParams, pIdentity);
        linphone_address_unref(pIdentity);
        const bool bServerOk =
            linphone_account_params_set_server_addr(pParams, sServer.toUtf8().constData()) == 0;
        linphone_account_params_set_register_enabled(pParams, FALSE);
        linphone_account_params_set_expires(pParams, 3600);
        if (!bServerOk) {
            linphone_account_params_unref(pParams);
            DestroyCore();
            return Fail(22);
        }
        m_pAccount = linphone_core_create_account(m_pCore, pParams);
        linphone_account_params_unref(pParams);
        LinphoneAccountCbs *pAccountCbs = linphone_factory_create_account_cbs(pFactory);
        linphone_account_cbs_set_registration_state_changed(pAccountCbs, OnRegistration);
        linphone_account_cbs_set_user_data(pAccountCbs, this);
        linphone_account_add_callbacks(m_pAccount, pAccountCbs);
        linphone_account_cbs_unref(pAccountCbs);
        linphone_core_add_account(m_pCore, m_pAccount);
        linphone_core_set_default_account(m_pCore, m_pAccount);

        LinphoneAuthInfo *pAuth = linphone_factory_create_auth_info(
            pFactory, sUserName.toUtf8().constData(), sLogin.toUtf8().constData(),
            sLoginPwd.toUtf8().constData(), nullptr, nullptr, sDomainRealm.toUtf8().constData());
        linphone_core_add_auth_info(m_pCore, pAuth);
        linphone_auth_info_unref(pAuth);

        linphone_core_enable_mic(m_pCore, m_bMicMuted ? FALSE : TRUE);
        m_nTotalLine = nTotalLine;
        m_bLineOpen = false;
        m_bRegistered = false;
        m_bUnregistering = false;
        m_bForceInband = m_bForceRfc2833 = m_bForceInfo = false;
        ApplyDtmfMode();
        m_IterateTimer.start();
        m_DeviceWatch.Start();
        return Succeed();
    } catch (...) {
        DestroyCore();
        return Fail(10);
    }
}

bool TLinphoneUserAgent::SetUserAgentSIP(const QString &sUserAgentName)
{
    if (!CheckStarted())
        return false;
    linphone_core_set_user_agent(m_pCore, sUserAgentName.toUtf8().constData(), nullptr);
    return Succeed();
}

bool TLinphoneUserAgent::OpenLine(int nLineNo, bool, const QString &, int nRTPRxPort)
{
    if (!CheckStarted())
        return false;
    if (nLineNo != 0 || nLineNo >= m_nTotalLine)
        return Fail(29);
    if (nRTPRxPort <= 0 || nRTPRxPort > 65534)
        return Fail(33);
    // The engine opens the socket per call and silently takes a random
    // port when this one is taken; probe RTP and RTCP now.
    if (!UdpPortFree(nRTPRxPort) || !UdpPortFree(nRTPRxPort + 1))
        return Fail(11);
    if (!m_Intake.Attach(m_nListenPort))
        return Fail(kSipErrorUnguarded);
    linphone_core_set_audio_port(m_pCore, nRTPRxPort);
    m_bLineOpen = true;
    return Succeed();
}

bool TLinphoneUserAgent::CloseLine(int nLineNo)
{
    if (!CheckLine(nLineNo))
        return false;
    if (m_pCall != nullptr) {
        m_bLocalHangup = true;
        linphone_call_terminate(m_pCall);
    }
    m_bLineOpen = false;
    return Succeed();
}

bool TLinphoneUserAgent::UnInitialize()
{
    if (!CheckStarted())
        return false;
    DestroyCore();
    return Succeed();
}

void TLinphoneUserAgent::DestroyCore()
{
    m_Intake.Detach();
    m_IterateTimer.stop();
    m_DeviceWatch.Stop();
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
    m_pCall = nullptr;
    m_bCallConnected = false;
    m_bLineOpen = false;
    m_nTotalLine = 0;
    m_vOffered.clear();
    m_vDeclinedLocally.clear();
    m_vSilent.clear();
    m_vInviteSource.clear();
    m_vRemoteSdp.clear();
    m_vOfferedSdp.Clear();
    m_vSeenNotifyBranches.Clear();
    m_vPendingEvents.clear();
}

// ---- Registration -------------------------------------------------------------

bool TLinphoneUserAgent::RegisterToProxy(int nExpire)
{
    if (!CheckStarted())
        return false;
    if (m_pAccount == nullptr || nExpire <= 0)
        return Fail(26);
    const LinphoneAccountParams *pCurrent = linphone_account_get_params(m_pAccount);
    const bool bWasEnabled = linphone_account_params_get_register_enabled(pCurrent);
    LinphoneAccountParams *pParams = linphone_account_params_clone(pCurrent);
    linphone_account_params_set_expires(pParams, nExpire);
    linphone_account_params_set_register_enabled(pParams, TRUE);
    const int nResult = linphone_account_set_params(m_pAccount, pParams);
    linphone_account_params_unref(pParams);
    if (nResult != 0)
        return Fail(26);
    m_bUnregistering = false;
    if (bWasEnabled)
        linphone_account_refresh_register(m_pAccount);  // same parameters: send anyway
    m_bRegistering = true;
    // The REGISTER goes out now rather than at the next tick; what the
    // engine reports meanwhile is raised after the next iteration.
    linphone_core_iterate(m_pCore);
    AdjustIterateInterval();
    return Succeed();
}

bool TLinphoneUserAgent::UnRegisterToProxy()
{
    if (!CheckStarted())
        return false;
    if (m_pAccount == nullptr)
        return Fail(27);
    LinphoneAccountParams *pParams = linphone_account_params_clone(linphone_account_get_params(m_pAccount));
    linphone_account_params_set_register_enabled(pParams, FALSE);
    const int nResult = linphone_account_set_params(m_pAccount, pParams);
    linphone_account_params_unref(pParams);
    if (nResult != 0)
        return Fail(27);
    m_bUnregistering = true;
    m_bRegistering = true;
    AdjustIterateInterval();
    return Succeed();
}

QString TLinphoneUserAgent::RegistrarAddress()
{
    return SipSourceBook().RegistrarAddress();
}

bool TLinphoneUserAgent::EnableKeepAlive(int nSeconds)
{
    if (nSeconds <= 0)
        return Fail(33);
    m_nKeepAliveSeconds = nSeconds;
    if (m_pCore != nullptr) {
        linphone_config_set_int(linphone_core_get_config(m_pCore), "sip", "keepalive_period", nSeconds * 1000);
        linphone_core_enable_keep_alive(m_pCore, TRUE);
    }
    return Succeed();
}

void TLinphoneUserAgent::HandleRegistrationState(int nState)
{
    const LinphoneErrorInfo *pError = m_pAccount ? linphone_account_get_error_info(m_pAccount) : nullptr;
    const int nCode = pError ? linphone_error_info_get_protocol_code(pError) : 0;
    const QString sReason = pError ? Text(linphone_error_info_get_phrase(pError)) : QString();
    switch (nState) {
    case LinphoneRegistrationProgress:
        if (m_bUnregistering)
            break;
        if (m_bRegistered)
            Raise([](ISIPUserAgentEvents &e) { e.OnTryingToReRegister(); });
        else
            Raise([](ISIPUserAgentEvents &e) { e.OnTryingToRegister(); });
        break;
    case LinphoneRegistrationOk:
        m_bRegistered = true;
        m_bRegistering = false;
        Raise([](ISIPUserAgentEvents &e) { e.OnSuccessToRegister(); });
        break;
    case LinphoneRegistrationFailed:
        m_bRegistering = false;
        if (m_bUnregistering) {
            Raise([](ISIPUserAgentEvents &e) { e.OnFailToUnRegister(); });
        } else if (m_bRegistered) {
            Raise([nCode, sReason](ISIPUserAgentEvents &e) {
                e.OnFailToReRegister();
                e.OnFailToReRegisterEx(nCode, sReason);
            });
        } else {
            Raise([nCode, sReason](ISIPUserAgentEvents &e) {
                e.OnFailToRegister();
                e.OnFailToRegisterEx(nCode, sReason);
            });
        }
        break;
    case LinphoneRegistrationCleared:
        m_bUnregistering = false;
        m_bRegistering = false;
        break;
    default:
        break;
    }
}

// ---- Media options --------------------------------------------------------------

bool TLinphoneUserAgent::DeselectAllVoiceCodec()
{
    if (!CheckStarted())
        return false;
    m_vSelectedCodecs.clear();
    ApplyCodecs();
    return Succeed();
}

bool TLinphoneUserAgent::SelectVoiceCodec(int nCodecNo)
{
    if (!CheckStarted())
        return false;
    if (nCodecNo < 0 || nCodecNo >= static_cast<int>(kCodecMime.size()))
        return Fail(33);
    const char *pMime = kCodecMime[static_cast<std::size_t>(nCodecNo)];
    bool bAvailable = false;
    if (pMime != nullptr) {
        bctbx_list_t *pTypes = linphone_core_get_audio_payload_types(m_pCore);
        for (bctbx_list_t *p = pTypes; p != nullptr; p = p->next) {
            auto *pType = static_cast<LinphonePayloadType *>(p->data);
            if (qstricmp(linphone_payload_type_get_mime_type(pType), pMime) == 0
                && linphone_payload_type_is_usable(pType))
                bAvailable = true;
        }
        bctbx_list_free_with_data(pTypes, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
    }
    if (!bAvailable)
        return Fail(23);
    if (!m_vSelectedCodecs.contains(nCodecNo))
        m_vSelectedCodecs.append(nCodecNo);
    ApplyCodecs();
    return Succeed();
}

// Selected codecs first, in the order chosen, all others switched off.
void TLinphoneUserAgent::ApplyCodecs()
{
    bctbx_list_t *pTypes = linphone_core_get_audio_payload_types(m_pCore);
    bctbx_list_t *pOrdered = nullptr;
    for (int nCodec : m_vSelectedCodecs) {
        for (bctbx_list_t *p = pTypes; p != nullptr; p = p->next) {
            auto *pType = static_cast<LinphonePayloadType *>(p->data);
            if (qstricmp(linphone_payload_type_get_mime_type(pType), kCodecMime[static_cast<std::size_t>(nCodec)]) == 0
                && !bctbx_list_find(pOrdered, pType))
                pOrdered = bctbx_list_append(pOrdered, pType);
        }
    }
    for (bctbx_list_t *p = pTypes; p != nullptr; p = p->next) {
        auto *pType = static_cast<LinphonePayloadType *>(p->data);
        const bool bSelected = bctbx_list_find(pOrdered, pType) != nullptr;
        linphone_payload_type_enable(pType, bSelected ? TRUE : FALSE);
        if (!bSelected)
            pOrdered = bctbx_list_append(pOrdered, pType);
    }
    linphone_core_set_audio_payload_types(m_pCore, pOrdered);
    bctbx_list_free(pOrdered);
    bctbx_list_free_with_data(pTypes, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
}

bool TLinphoneUserAgent::EnableEchoNoiseCancellation()
{
    if (!CheckStarted())
        return false;
    linphone_core_enable_echo_cancellation(m_pCore, TRUE);
    linphone_config_set_int(linphone_core_get_config(m_pCore), "sound", "noisegate", 1);
    return Succeed();
}

bool TLinphoneUserAgent::DisableEchoNoiseCancellation()
{
    if (!CheckStarted())
        return false;
    linphone_core_enable_echo_cancellation(m_pCore, FALSE);
    linphone_config_set_int(linphone_core_get_config(m_pCore), "sound", "noisegate", 0);
    return Succeed();
}

bool TLinphoneUserAgent::EnableAGC(int /*nLevel*/)
{
    if (!CheckStarted())
        return false;
    linphone_core_enable_agc(m_pCore, TRUE);
    return Succeed();
}

bool TLinphoneUserAgent::DisableAGC()
{
    if (!CheckStarted())
        return false;
    linphone_core_enable_agc(m_pCore, FALSE);
    return Succeed();
}

bool TLinphoneUserAgent::EnableMicBoost()
{
    if (!CheckStarted())
        return false;
    linphone_core_set_mic_gain_db(m_pCore, 10.0f);
    return Succeed();
}

bool TLinphoneUserAgent::DisableMicBoost()
{
    if (!CheckStarted())
        return false;
    linphone_core_set_mic_gain_db(m_pCore, 0.0f);
    return Succeed();
}

bool TLinphoneUserAgent::ActivateQosSIP(int nPriorityQos)
{
    if (!CheckStarted())
        return false;
    if (nPriorityQos < 0 || nPriorityQos >= static_cast<int>(kDscpByPriority.size()))
        return Fail(33);
    linphone_core_set_sip_dscp(m_pCore, kDscpByPriority[static_cast<std::size_t>(nPriorityQos)]);
    return Succeed();
}

bool TLinphoneUserAgent::DeactivateQosSIP()
{
    if (!CheckStarted())
        return false;
    linphone_core_set_sip_dscp(m_pCore, 0);
    return Succeed();
}

bool TLinphoneUserAgent::ActivateQosRTP(int nLineNo, int nPriorityQos)
{
    if (!CheckStarted())
        return false;
    if (nLineNo != 0)
        return Fail(29);
    if (nPriorityQos < 0 || nPriorityQos >= static_cast<int>(kDscpByPriority.size()))
        return Fail(33);
    linphone_core_set_audio_dscp(m_pCore, kDscpByPriority[static_cast<std::size_t>(nPriorityQos)]);
    return Succeed();
}

bool TLinphoneUserAgent::DeactivateQosRTP(int nLineNo)
{
    if (!CheckStarted())
        return false;
    if (nLineNo != 0)
        return Fail(29);
    linphone_core_set_audio_dscp(m_pCore, 0);
    return Succeed();
}

// The engine has one DTMF mode: SIP INFO over RFC 2833 over in-band, and
// RFC 2833 when nothing is forced.
void TLinphoneUserAgent::ApplyDtmfMode()
{
    if (m_pCore == nullptr)
        return;
    const bool bInfo = m_bForceInfo;
    const bool bRfc2833 = !bInfo && (m_bForceRfc2833 || !m_bForceInband);
    linphone_core_set_use_info_for_dtmf(m_pCore, bInfo ? TRUE : FALSE);
    linphone_core_set_use_rfc2833_for_dtmf(m_pCore, bRfc2833 ? TRUE : FALSE);
}

#define QEL_DTMF_SWITCH(name, flag, value)                  \
    bool TLinphoneUserAgent::name(int nLineNo)              \
    {                                                       \
        if (!CheckStarted())                                \
            return false;                                   \
        if (nLineNo != 0)                                   \
            return Fail(29);                                \
        flag = value;                                       \
        ApplyDtmfMode();                                    \
        return Succeed();                                   \
    }
QEL_DTMF_SWITCH(EnableForceInbandDTMF, m_bForceInband, true)
QEL_DTMF_SWITCH(DisableForceInbandDTMF, m_bForceInband, false)
QEL_DTMF_SWITCH(EnableForceRfc2833DTMF, m_bForceRfc2833, true)
QEL_DTMF_SWITCH(DisableForceRfc2833DTMF, m_bForceRfc2833, false)
QEL_DTMF_SWITCH(EnableForceInfoDTMF, m_bForceInfo, true)
QEL_DTMF_SWITCH(DisableForceInfoDTMF, m_bForceInfo, false)
#undef QEL_DTMF_SWITCH

bool TLinphoneUserAgent::SetDTMFVolume(int nVolume)
{
    if (nVolume < 0 || nVolume > 255)
        return Fail(33);
    m_nDtmfVolume = nVolume;
    return Succeed();
}

// ---- Sound devices ----------------------------------------------------------------

namespace {

// Devices with the capability, in the engine's order; the caller unrefs.
QList<LinphoneAudioDevice *> Devices(LinphoneCore *pCore, bool bInput)
{
    QList<LinphoneAudioDevice *> vDevices;
    if (pCore == nullptr)
        return vDevices;
    bctbx_list_t *pList = linphone_core_get_extended_audio_devices(pCore);
    const auto capability = bInput ? LinphoneAudioDeviceCapabilityRecord : LinphoneAudioDeviceCapabilityPlay;
    for (bctbx_list_t *p = pList; p != nullptr; p = p->next) {
        auto *pDevice = static_cast<LinphoneAudioDevice *>(p->data);
        if (linphone_audio_device_has_capability(pDevice, capability))
            vDevices.append(linphone_audio_device_ref(pDevice));
    }
    bctbx_list_free_with_data(pList, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    return vDevices;
}

void Release(const QList<LinphoneAudioDevice *> &vDevices)
{
    for (LinphoneAudioDevice *pDevice : vDevices)
        linphone_audio_device_unref(pDevice);
}

}  // namespace

int TLinphoneUserAgent::DeviceCount(bool bInput) const
{
    const auto vDevices = Devices(m_pCore, bInput);
    Release(vDevices);
    return static_cast<int>(vDevices.size());
}

QString TLinphoneUserAgent::DeviceName(int nDeviceId, bool bInput) const
{
    const auto vDevices = Devices(m_pCore, bInput);
    QString sName;
    if (nDeviceId >= 0 && nDeviceId < vDevices.size())
        sName = Text(linphone_audio_device_get_device_name(vDevices[nDeviceId]));
    Release(vDevices);
    return sName;
}

LinphoneAudioDevice *TLinphoneUserAgent::Device(int nDeviceId, bool bInput) const
{
    const auto vDevices = Devices(m_pCore, bInput);
    LinphoneAudioDevice *pDevice = nullptr;
    if (nDeviceId >= 0 && nDeviceId < vDevices.size())
        pDevice = linphone_audio_device_ref(vDevices[nDeviceId]);
    Release(vDevices);
    return pDevice;
}

int TLinphoneUserAgent::GetAudioInDevTotal()
{
    return DeviceCount(true);
}

int TLinphoneUserAgent::GetAudioOutDevTotal()
{
    return DeviceCount(false);
}

QString TLinphoneUserAgent::GetAudioInDevName(int nDeviceId)
{
    return DeviceName(nDeviceId, true);
}

QString TLinphoneUserAgent::GetAudioOutDevName(int nDeviceId)
{
    return DeviceName(nDeviceId, false);
}

// Volumes belong to the phone: kept, and applied to the call in progress.
bool TLinphoneUserAgent::KeepVolume(int &nKept, int nVolume)
{
    if (nVolume < 5 || nVolume > 255)
        return Fail(33);
    nKept = nVolume;
    if (m_pCall != nullptr && m_bCallConnected)
        ApplyCallAudio(m_pCall);
    return Succeed();
}

bool TLinphoneUserAgent::SetMicVolume(int nVolume)
{
    return KeepVolume(m_nMicVolume, nVolume);
}

bool TLinphoneUserAgent::SetSpkVolume(int nVolume)
{
    return KeepVolume(m_nSpkVolume, nVolume);
}

bool TLinphoneUserAgent::MuteMic(bool bMute)
{
    m_bMicMuted = bMute;
    if (m_pCore != nullptr)
        linphone_core_enable_mic(m_pCore, bMute ? FALSE : TRUE);
    return Succeed();
}

bool TLinphoneUserAgent::MuteSpk(bool bMute)
{
    m_bSpkMuted = bMute;
    if (m_pCall != nullptr && m_bCallConnected)
        ApplyCallAudio(m_pCall);
    return Succeed();
}

// Volumes and the speaker mute belong to the phone, not to one call.
void TLinphoneUserAgent::ApplyCallAudio(LinphoneCall *pCall)
{
    linphone_call_set_microphone_volume_gain(pCall, static_cast<float>(m_nMicVolume) / 255.0f);
    linphone_call_set_speaker_volume_gain(pCall, static_cast<float>(m_nSpkVolume) / 255.0f);
    linphone_call_set_speaker_muted(pCall, m_bSpkMuted ? TRUE : FALSE);
}

bool TLinphoneUserAgent::SetCallDevices(LinphoneCall *pCall, int nInputDeviceId, int nOutputDeviceId)
{
    // -1 is the system's default device.
    if (nInputDeviceId >= 0) {
        LinphoneAudioDevice *pInput = Device(nInputDeviceId, true);
        if (pInput == nullptr)
            return Fail(14);
        linphone_call_set_input_audio_device(pCall, pInput);
        linphone_audio_device_unref(pInput);
    }
    if (nOutputDeviceId >= 0) {
        LinphoneAudioDevice *pOutput = Device(nOutputDeviceId, false);
        if (pOutput == nullptr)
            return Fail(15);
        linphone_call_set_output_audio_device(pCall, pOutput);
        linphone_audio_device_unref(pOutput);
    }
    return true;
}

// ---- Calls ------------------------------------------------------------------------

QString TLinphoneUserAgent::NewRecordFile()
{
    return m_sDataFolder + QStringLiteral("line0-%1.wav").arg(++m_nRecordSerial);
}

QString TLinphoneUserAgent::CallId(LinphoneCall *pCall) const
{
    LinphoneCallLog *pLog = pCall ? linphone_call_get_call_log(pCall) : nullptr;
    return pLog ? Text(linphone_call_log_get_call_id(pLog)) : QString();
}

QString TLinphoneUserAgent::ProxyHost() const
{
    QString sHost = m_sSIPProxy;
    if (sHost.startsWith(QStringLiteral("sip:")))
        sHost = sHost.mid(4);
    return sHost.section(QLatin1Char(';'), 0, 0);
}

bool TLinphoneUserAgent::Connect(int nLineNo, const QString &sToURI, int nInputDeviceId,
                                 int nOutputDeviceId)
{
    if (!CheckLine(nLineNo))
        return false;
    if (m_pCall != nullptr)
        return Fail(30);
    if (nInputDeviceId >= GetAudioInDevTotal() || nInputDeviceId < -1)
        return Fail(14);
    if (nOutputDeviceId >= GetAudioOutDevTotal() || nOutputDeviceId < -1)
        return Fail(15);
    LinphoneAddress *pAddress = linphone_core_interpret_url(m_pCore, sToURI.toUtf8().constData());
    if (pAddress == nullptr || Text(linphone_address_get_domain(pAddress)).isEmpty()) {
        if (pAddress)
            linphone_address_unref(pAddress);
        return Fail(22);
    }
    LinphoneCallParams *pParams = linphone_core_create_call_params(m_pCore, nullptr);
    if (pParams == nullptr) {
        linphone_address_unref(pAddress);
        return Fail(24);
    }
    linphone_call_params_enable_video(pParams, FALSE);
    m_sRecordFile = NewRecordFile();
    QFile::remove(m_sRecordFile);
    linphone_call_params_set_record_file(pParams, m_sRecordFile.toUtf8().constData());
    LinphoneCall *pCall = linphone_core_invite_address_with_params(m_pCore, pAddress, pParams);
    linphone_call_params_unref(pParams);
    linphone_address_unref(pAddress);
    if (pCall == nullptr)
        return Fail(25);
    m_pCall = pCall;
    m_bCallConnected = false;
    m_bLocalHangup = false;
    m_bRecording = false;
    SetCallDevices(pCall, nInputDeviceId, nOutputDeviceId);
    AdjustIterateInterval();
    return Succeed();
}

bool TLinphoneUserAgent::AcceptCall(int nLineNo, const QString &sCallId, int nInputDeviceId,
                                    int nOutputDeviceId)
{
    if (!CheckLine(nLineNo))
        return false;
    LinphoneCall *pCall = m_vOffered.value(sCallId, nullptr);
    if (pCall == nullptr)
        return Fail(32);
    const LinphoneCallState state = linphone_call_get_state(pCall);
    if (state != LinphoneCallStateIncomingReceived && state != LinphoneCallStateIncomingEarlyMedia)
        return Fail(32);
    if (m_pCall != nullptr)
        return Fail(30);
    if (nInputDeviceId >= GetAudioInDevTotal() || nInputDeviceId < -1)
        return Fail(14);
    if (nOutputDeviceId >= GetAudioOutDevTotal() || nOutputDeviceId < -1)
        return Fail(15);
    LinphoneCallParams *pParams = linphone_core_create_call_params(m_pCore, pCall);
    if (pParams == nullptr)
        return Fail(24);
    linphone_call_params_enable_video(pParams, FALSE);
    m_sRecordFile = NewRecordFile();
    QFile::remove(m_sRecordFile);
    linphone_call_params_set_record_file(pParams, m_sRecordFile.toUtf8().constData());
    SetCallDevices(pCall, nInputDeviceId, nOutputDeviceId);
    // The streams may start inside the accept: the call is line 0's first.
    m_pCall = pCall;
    m_bCallConnected = false;
    m_bCallAcknowledged = false;
    m_bLocalHangup = false;
    m_bRecording = false;
    const int nResult = linphone_call_accept_with_params(pCall, pParams);
    linphone_call_params_unref(pParams);
    if (nResult != 0) {
        m_pCall = nullptr;
        return Fail(32);
    }
    m_vOffered.remove(sCallId);
    return Succeed();
}

bool TLinphoneUserAgent::RejectCall(const QString &sCallId)
{
    if (!CheckStarted())
        return false;
    LinphoneCall *pCall = m_vOffered.value(sCallId, nullptr);
    if (pCall == nullptr)
        return Fail(32);
    m_vDeclinedLocally.insert(pCall);
    m_vOffered.remove(sCallId);
    if (linphone_call_decline(pCall, LinphoneReasonBusy) != 0)
        return Fail(32);
    return Succeed();
}

bool TLinphoneUserAgent::Disconnect(int nLineNo)
{
    if (!CheckLine(nLineNo))
        return false;
    // The other party may have ended the call already: the line is then
    // disconnected, which is what was asked.
    if (m_pCall == nullptr)
        return Succeed();
    m_bLocalHangup = true;
    if (!m_bCallConnected && linphone_call_get_dir(m_pCall) == LinphoneCallOutgoing)
        m_sCancelledCallId = CallId(m_pCall);
    if (linphone_call_terminate(m_pCall) != 0)
        return Fail(m_bCallConnected ? 28 : 38);
    return Succeed();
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
    return linphone_call_pause(m_pCall) == 0 || Fail(34);
}

bool TLinphoneUserAgent::UnHoldLine(int nLineNo)
{
    if (!CheckLine(nLineNo))
        return false;
    if (m_pCall == nullptr)
        return Fail(34);
    // A hold still being negotiated is resumed as soon as it is in place.
    if (linphone_call_get_state(m_pCall) == LinphoneCallStatePausing) {
        m_bResumePending = true;
        return Succeed();
    }
    return linphone_call_resume(m_pCall) == 0 || Fail(34);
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
        return Fail(22);
    }
    m_nLastTransferStatus = 0;
    m_sLastTransferReason.clear();
    m_bRequestRefused = false;
    const int nResult = linphone_call_transfer_to(m_pCall, pTarget);
    linphone_address_unref(pTarget);
    if (nResult != 0)
        return Fail(22);
    // No REFER went out (the call is still negotiating, e.g. a hold just
    // sent): the call is not in a state to be transferred now.
    return !m_bRequestRefused || Fail(34);
}

bool TLinphoneUserAgent::DigitDTMF(int nLineNo, const QString &sDigit)
{
    if (!CheckVoiceSession(nLineNo))
        return false;
    if (sDigit.isEmpty() || !std::all_of(sDigit.begin(), sDigit.end(), IsDtmfDigit))
        return Fail(33);
    const QByteArray baDigits = sDigit.toUpper().toLatin1();
    const int nResult = baDigits.size() == 1 ? linphone_call_send_dtmf(m_pCall, baDigits[0])
                                             : linphone_call_send_dtmfs(m_pCall, baDigits.constData());
    return nResult == 0 || Fail(34);
}

bool TLinphoneUserAgent::EnableDonotDisturb()
{
    m_bDoNotDisturb = true;
    return Succeed();
}

bool TLinphoneUserAgent::DisableDonotDisturb()
{
    m_bDoNotDisturb = false;
    return Succeed();
}

// Re-reading the engine's device list takes about two seconds on the GUI
// thread, so it runs only after devices really changed, and never in a
// call (the engine moves a call off a vanished device by itself); a call
// then never picks a device that is gone, and the device check sees it.
void TLinphoneUserAgent::ReloadDevicesWhenIdle()
{
    if (!m_bDevicesChanged || m_pCore == nullptr || linphone_core_get_calls_nb(m_pCore) > 0)
        return;
    m_bDevicesChanged = false;
    linphone_core_reload_sound_devices(m_pCore);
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
        m_bLocalHangup = false;  // the end is reported as the other party's
        linphone_call_terminate(pCall);
        Iterate();
    });
}

void TLinphoneUserAgent::ForgetCall(LinphoneCall *pCall)
{
    if (pCall == m_pCall) {
        m_pCall = nullptr;
        m_bCallConnected = false;
    }
    for (auto it = m_vOffered.begin(); it != m_vOffered.end();) {
        if (it.value() == pCall)
            it = m_vOffered.erase(it);
        else
            ++it;
    }
    m_vDeclinedLocally.remove(pCall);
    m_vSilent.remove(pCall);
}

void TLinphoneUserAgent::HandleCallState(LinphoneCall *pCall, int nState)
{
    const QString sCallId = CallId(pCall);
    switch (nState) {
    case LinphoneCallStateIncomingReceived: {
        if (m_bDoNotDisturb) {
            m_vSilent.insert(pCall);
            linphone_call_decline(pCall, LinphoneReasonBusy);
            return;
        }
        m_vOffered.insert(sCallId, pCall);
        if (auto offer = m_vOfferedSdp.Take(sCallId))
            m_vRemoteSdp.insert(sCallId, *offer);
        const LinphoneAddress *pFrom = linphone_call_get_remote_address(pCall);
        const QString sDisplayName = Text(pFrom ? linphone_address_get_display_name(pFrom) : nullptr);
        const QString sUserName = Text(pFrom ? linphone_address_get_username(pFrom) : nullptr);
        const QString sFromURI = NameAddrText(pFrom);
        const QString sToURI = AddressText(linphone_call_get_to_address(pCall));
        const QString sSource = m_vInviteSource.value(sCallId);
        Raise([=](ISIPUserAgentEvents &e) {
            e.OnIncomingCall(sCallId, sDisplayName, sUserName, sFromURI, sToURI, sSource);
            e.OnIncomingCallRingingStart(sCallId);
        });
        return;
    }
    case LinphoneCallStateStreamsRunning:
        if (pCall == m_pCall) {
            ApplyCallAudio(pCall);
            if (m_bRecording)
                linphone_call_start_recording(pCall);
            if (!m_bCallConnected) {
                m_bCallConnected = true;
                const TSdpAudio remote = m_vRemoteSdp.value(sCallId);
                Raise([remote](ISIPUserAgentEvents &e) { e.OnSuccessToConnect(0, remote.sAddress, remote.nPort); });
            }
        }
        return;
    case LinphoneCallStateError:
    case LinphoneCallStateEnd: {
        if (m_vSilent.contains(pCall))
            return;
        if (pCall != m_pCall) {
            // An offered call that ends unanswered: the caller gave up.
            if (m_vOffered.contains(sCallId) && !m_vDeclinedLocally.contains(pCall)) {
                m_vOffered.remove(sCallId);
                Raise([sCallId](ISIPUserAgentEvents &e) { e.OnIncomingCallRingingStop(sCallId); });
            }
            return;
        }
        const bool bLocal = m_bLocalHangup;
        const bool bConnected = m_bCallConnected;
        const bool bOutgoing = linphone_call_get_dir(pCall) == LinphoneCallOutgoing;
        const LinphoneErrorInfo *pError = linphone_call_get_error_info(pCall);
        const int nCode = pError ? linphone_error_info_get_protocol_code(pError) : 0;
        const QString sReason = pError ? Text(linphone_error_info_get_phrase(pError)) : QString();
        m_pCall = nullptr;
        m_bCallConnected = false;
        if (bLocal)
            return;
        if (!bConnected && bOutgoing && nCode >= 600)
            Raise([nCode, sReason](ISIPUserAgentEvents &e) { e.OnGeneralFailureResponse(0, nCode, sReason); });
        else if (!bConnected && bOutgoing && nCode >= 400)
            Raise([nCode, sReason](ISIPUserAgentEvents &e) { e.OnRequestFailureResponse(0, nCode, sReason); });
        else
            Raise([](ISIPUserAgentEvents &e) { e.OnDisconnectCall(0); });
        return;
    }
    case LinphoneCallStatePaused:
        if (pCall == m_pCall && m_bResumePending) {
            m_bResumePending = false;
            linphone_call_resume(pCall);
        }
        return;
    case LinphoneCallStateReleased:
        ForgetCall(pCall);
        QTimer::singleShot(0, this, &TLinphoneUserAgent::ReloadDevicesWhenIdle);
        QTimer::singleShot(0, this, &TLinphoneUserAgent::ReturnFreedMemoryWhenIdle);
        m_vInviteSource.remove(sCallId);
        m_vRemoteSdp.remove(sCallId);
        return;
    default:
        return;
    }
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
    int nCode = m_nLastTransferStatus;
    QString sReason = m_sLastTransferReason;
    if (nCode == 0) {
        const LinphoneErrorInfo *pError = linphone_call_get_error_info(pCall);
        nCode = pError ? linphone_error_info_get_protocol_code(pError) : 0;
        sReason = pError ? Text(linphone_error_info_get_phrase(pError)) : QString();
    }
    Raise([nCode, sReason](ISIPUserAgentEvents &e) { e.OnFailToTransfer(0, nCode, sReason); });
}

// ---- What only the wire shows ---------------------------------------------------------

void TLinphoneUserAgent::HandleWireMessage(const TWireMessage &message)
{
    const QString &sText = message.sText;
    const QString sCallId = HeaderValue(sText, QStringLiteral("Call-ID"));
    const QString sBody = Body(sText);
    const bool bEngineCall =
        m_pCore != nullptr && !sCallId.isEmpty()
        && linphone_core_get_call_by_callid(m_pCore, sCallId.toUtf8().constData()) != nullptr;
    if (sBody.contains(QStringLiteral("m=audio"))) {
        // Kept per call only for the engine's calls; an offer that comes
        // before its call exists (an INVITE) waits a transaction's life.
        if (auto audio = ParseSdpAudio(sBody)) {
            if (bEngineCall)
                m_vRemoteSdp.insert(sCallId, *audio);
            else
                m_vOfferedSdp.Insert(sCallId, *audio, NowMs());
        }
    }

    // The record names the channel's peer as it was opened (a host name for
    // the registrar): where a request came from is the intake's reading of
    // its datagram.
    if (IsRequest(sText, "INVITE")) {
        m_vInviteSource.insert(sCallId, SipSourceBook().SourceOf(sCallId, TopViaBranch(sText)));
        return;
    }
    if (IsRequest(sText, "ACK")) {
        if (m_pCall != nullptr && sCallId == CallId(m_pCall))
            m_bCallAcknowledged = true;
        return;
    }
    if (IsRequest(sText, "NOTIFY")) {
        const QString sBranch = TopViaBranch(sText);
        if (!sBranch.isEmpty()) {
            const qint64 nNowMs = NowMs();
            if (m_vSeenNotifyBranches.Contains(sBranch, nNowMs))
                return;  // a retransmission
            m_vSeenNotifyBranches.Insert(sBranch, true, nNowMs);
        }
        const QString sEvent = HeaderValue(sText, QStringLiteral("Event")).section(QLatin1Char(';'), 0, 0).trimmed();
        if (sEvent.compare(QLatin1String("refer"), Qt::CaseInsensitive) == 0) {
            QString sReason;
            const int nStatus = SipfragStatus(sBody, sReason);
            if (nStatus >= 300) {
                m_nLastTransferStatus = nStatus;
                m_sLastTransferReason = sReason;
            }
        }
        // A NOTIFY of one of the engine's calls (a transfer's progress) is
        // that call's business, never a request to the phone.
        if (bEngineCall)
            return;
        const QString sSource = SipSourceBook().SourceOf(sCallId, sBranch);
        Raise([sText, sSource](ISIPUserAgentEvents &e) { e.OnMsgNOTIFY(sText, sSource); });
        if (sEvent.compare(QLatin1String("message-summary"), Qt::CaseInsensitive) == 0) {
            const TMessageSummary s = ParseMessageSummary(sBody);
            Raise([s](ISIPUserAgentEvents &e) {
                e.OnVoiceMailMsg(s.bWaiting, s.nNew, s.nOld, s.nNewUrgent, s.nOldUrgent, s.sAccount);
            });
        }
        return;
    }
    const int nStatus = StatusCode(sText);
    if (nStatus >= 200 && nStatus < 300 && !m_sCancelledCallId.isEmpty() && sCallId == m_sCancelledCallId)
        AcknowledgeCrossingAnswer(sText);
    if (nStatus >= 200)
        RenewLostBinding(sText);
    // Provisional answers to our INVITE, with their exact code (a 183
    // without SDP looks like a 180 to the engine).
    if ((nStatus == 180 || nStatus == 183) && m_pCall != nullptr && !m_bCallConnected
        && sCallId == CallId(m_pCall)
        && HeaderValue(sText, QStringLiteral("CSeq")).endsWith(QStringLiteral("INVITE"))) {
        const QString sReason = ReasonPhrase(sText);
        Raise([nStatus, sReason](ISIPUserAgentEvents &e) { e.OnProvisionalResponse(0, nStatus, sReason); });
    }
}

// The callee answered a call the phone had just cancelled: the answer and
// the CANCEL crossed. The engine (as Debian builds it) neither acknowledges
// such an answer nor keeps the call; it only sends a BYE, so the callee
// repeats its answer for half a minute and refuses the BYE. The answer is
// acknowledged here, as it arrives and so before that BYE, and again for
// each repetition, as RFC 3261 asks of the caller.
void TLinphoneUserAgent::AcknowledgeCrossingAnswer(const QString &sAnswer)
{
    const int nSocket = m_Intake.Socket();
    const auto ack = AckForAnswer(sAnswer, QStringLiteral("z9hG4bK-qel-ack-")
                                               + QString::number(QDateTime::currentMSecsSinceEpoch(), 36));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Only a numeric next hop: the GUI thread never waits for a name look-up.
    if (nSocket < 0 || !ack || ::inet_pton(AF_INET, ack->sHost.toLatin1().constData(), &address.sin_addr) != 1)
        return;
    address.sin_port = htons(static_cast<uint16_t>(ack->nPort));
    const QByteArray baAck = ack->sText.toUtf8();
    ::sendto(nSocket, baAck.constData(), static_cast<size_t>(baAck.size()), MSG_DONTWAIT,
             reinterpret_cast<const sockaddr *>(&address), sizeof(address));
}

// A registrar that lost the phone's binding (restarted, say) says so only in
// passing: a refresh answered without the phone's contact, or a request
// refused as "not registered". Without a keep-alive the phone would stay
// unreachable until its registration expires: register again at once (at
// most once per kBindingRenewalGapMs, whoever sends such answers).
void TLinphoneUserAgent::RenewLostBinding(const QString &sResponse)
{
    constexpr qint64 kBindingRenewalGapMs = 30000;
    if (m_pAccount == nullptr || !m_bRegistered || m_bUnregistering
        || !linphone_account_params_get_register_enabled(linphone_account_get_params(m_pAccount))
        || (m_BindingRenewal.isValid() && m_BindingRenewal.elapsed() < kBindingRenewalGapMs))
        return;
    const QString sContact = AddressText(linphone_account_get_contact_address(m_pAccount)).section(QLatin1Char(';'), 0, 0);
    if (sContact.isEmpty() || !SaysBindingGone(sResponse, sContact))
        return;
    m_BindingRenewal.start();
    // Not from inside the engine's reading of the answer: after this iteration.
    QTimer::singleShot(0, this, [this]() {
        if (m_pAccount != nullptr) {
            m_bRegistering = true;
            linphone_account_refresh_register(m_pAccount);
            AdjustIterateInterval();
        }
    });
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
        return Fail(34);
    if (m_bRecording && m_bCallConnected)
        linphone_call_stop_recording(m_pCall);
    m_bRecording = false;
    return Succeed();
}

bool TLinphoneUserAgent::StartRecording(int nLineNo, int /*nRecordVoice*/, bool /*bRecordCompress*/)
{
    if (!CheckLine(nLineNo))
        return false;
    if (m_pCall == nullptr || m_sRecordFile.isEmpty())
        return Fail(20);
    m_bRecording = true;
    if (m_bCallConnected)
        linphone_call_start_recording(m_pCall);  // otherwise when the streams run
    return Succeed();
}

bool TLinphoneUserAgent::StopRecording(int nLineNo)
{
    if (nLineNo != 0)
        return Fail(29);
    if (!m_bRecording)
        return Fail(34);
    if (m_pCall != nullptr && m_bCallConnected)
        linphone_call_stop_recording(m_pCall);
    m_bRecording = false;
    return Succeed();
}

bool TLinphoneUserAgent::SaveRecordingToWaveFile(int nLineNo, const QString &sFileName)
{
    if (nLineNo != 0)
        return Fail(29);
    if (m_bRecording)
        return Fail(34);
    if (m_sRecordFile.isEmpty() || !QFileInfo::exists(m_sRecordFile))
        return Fail(35);
    if (QFileInfo::exists(sFileName) && !QFile::remove(sFileName))
        return Fail(36);
    if (!QFile::copy(m_sRecordFile, sFileName))
        return Fail(21);
    QFile::remove(m_sRecordFile);
    return Succeed();
}

// ---- Wave-file player -------------------------------------------------------------------

bool TLinphoneUserAgent::PlayerSelectOutputDevice(int nDeviceId)
{
    if (nDeviceId < -1)
        return Fail(33);
    m_nPlayerDevice = nDeviceId;
    return Succeed();
}

bool TLinphoneUserAgent::PlayerStart(const QString &sWaveFile)
{
    if (!CheckStarted())
        return false;
    if (m_bPlayerPlaying)
        return Fail(30);
    if (!QFileInfo(sWaveFile).isFile())
        return Fail(21);
    ClosePlayer();
    QByteArray baCard;
    if (m_nPlayerDevice >= 0) {
        LinphoneAudioDevice *pDevice = Device(m_nPlayerDevice, false);
        if (pDevice == nullptr)
            return Fail(17);
        baCard = QByteArray(linphone_audio_device_get_id(pDevice));
        linphone_audio_device_unref(pDevice);
    }
    m_pPlayer = linphone_core_create_local_player(m_pCore, baCard.isEmpty() ? nullptr : baCard.constData(),
                                                  nullptr, nullptr);
    if (m_pPlayer == nullptr)
        return Fail(17);
    LinphonePlayerCbs *pCbs = linphone_factory_create_player_cbs(linphone_factory_get());
    linphone_player_cbs_set_eof_reached(pCbs, OnPlayerEof);
    linphone_player_cbs_set_user_data(pCbs, this);
    linphone_player_add_callbacks(m_pPlayer, pCbs);
    linphone_player_cbs_unref(pCbs);
    if (linphone_player_open(m_pPlayer, sWaveFile.toUtf8().constData()) != 0) {
        ClosePlayer();
        return Fail(37);
    }
    linphone_player_set_volume_gain(m_pPlayer, static_cast<float>(m_nPlayerVolume) / 100.0f);
    if (linphone_player_start(m_pPlayer) != 0) {
        ClosePlayer();
        return Fail(17);
    }
    m_bPlayerPlaying = true;
    AdjustIterateInterval();
    return Succeed();
}

bool TLinphoneUserAgent::PlayerStop()
{
    const bool bWasPlaying = m_bPlayerPlaying;
    ClosePlayer();
    if (bWasPlaying)
        Raise([](ISIPUserAgentEvents &e) { e.OnPlayerEnded(); });
    return Succeed();
}

bool TLinphoneUserAgent::PlayerIsPlaying()
{
    return m_bPlayerPlaying;
}

bool TLinphoneUserAgent::PlayerSetVolume(int nPercent)
{
    if (nPercent < 0 || nPercent > 100)
        return Fail(33);
    m_nPlayerVolume = nPercent;
    if (m_pPlayer != nullptr)
        linphone_player_set_volume_gain(m_pPlayer, static_cast<float>(nPercent) / 100.0f);
    return Succeed();
}

void TLinphoneUserAgent::HandlePlayerEnd()
{
    m_bPlayerPlaying = false;
    // The player is closed outside its own callback.
    QTimer::singleShot(0, this, [this]() {
        if (!m_bPlayerPlaying)
            ClosePlayer();
    });
    Raise([](ISIPUserAgentEvents &e) { e.OnPlayerEnded(); });
}

void TLinphoneUserAgent::ClosePlayer()
{
    if (m_pPlayer != nullptr) {
        linphone_player_close(m_pPlayer);
        linphone_player_unref(m_pPlayer);
    }
    m_pPlayer = nullptr;
    m_bPlayerPlaying = false;
}
