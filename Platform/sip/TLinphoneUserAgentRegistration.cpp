// TLinphoneUserAgent, registration: the account (identity, registrar and
// credentials), REGISTER and its refreshes, keep-alive, and the account's
// events.
#include "TLinphoneEngineText.h"
#include "TLinphoneUserAgent.h"
#include "TSipSourceBook.h"

#include <utility>

namespace {

// How long the old binding's removal may take before the line moves anyway.
constexpr int kLineMoveMs = 1500;

// The engine calls back with a plain C function, so the agent travels as the user data that
// CreateAccount sets on the callbacks object. The engine's message text is ignored:
// RaiseRegistrationFailure reads the code and phrase from the account itself.
void OnRegistration(LinphoneAccount *pAccount, LinphoneRegistrationState state, const char *)
{
    auto *pCbs = linphone_account_get_current_callbacks(pAccount);
    if (auto *pAgent = pCbs ? static_cast<TLinphoneUserAgent *>(linphone_account_cbs_get_user_data(pCbs)) : nullptr)
        pAgent->HandleRegistrationState(state);
}

}  // namespace

// The line's account: sUserName@sDomainRealm through the registrar
// sSIPProxy over the line's transport; it registers only when asked
// (RegisterToProxy).
bool TLinphoneUserAgent::CreateAccount(const QString &sUserName, const QString &sDisplayName,
                                       const QString &sDomainRealm, const QString &sSIPProxy)
{
    LinphoneFactory *pFactory = linphone_factory_get();
    const QString sIdentity = QStringLiteral("sip:") + sUserName + QLatin1Char('@') + sDomainRealm;
    LinphoneAddress *pIdentity = linphone_factory_create_address(pFactory, sIdentity.toUtf8().constData());
    if (pIdentity == nullptr)
        return Fail(VAXERR_URI_INVALID);
    if (!sDisplayName.isEmpty())
        linphone_address_set_display_name(pIdentity, sDisplayName.toUtf8().constData());
    m_sSIPProxy = sSIPProxy;
    m_sDomain = sDomainRealm;
    LinphoneAccountParams *pParams = AccountParams(pIdentity, sSIPProxy);
    // Released before the null check, so that the success and failure paths both drop the
    // reference the factory gave.
    linphone_address_unref(pIdentity);
    if (pParams == nullptr)
        return Fail(VAXERR_URI_INVALID);
    m_pAccount = linphone_core_create_account(m_pCore, pParams);
    linphone_account_params_unref(pParams);
    LinphoneAccountCbs *pAccountCbs = linphone_factory_create_account_cbs(pFactory);
    linphone_account_cbs_set_registration_state_changed(pAccountCbs, OnRegistration);
    linphone_account_cbs_set_user_data(pAccountCbs, this);
    // Attached before the account joins the core, so that no state change of the account can go by
    // without the agent hearing it.
    linphone_account_add_callbacks(m_pAccount, pAccountCbs);
    linphone_account_cbs_unref(pAccountCbs);
    linphone_core_add_account(m_pCore, m_pAccount);
    linphone_core_set_default_account(m_pCore, m_pAccount);
    return true;
}

// nullptr when the registrar's name makes no SIP address. Over TCP and TLS
// every request goes through the registrar's connection: the phone opens no
// other (and listens on no port).
LinphoneAccountParams *TLinphoneUserAgent::AccountParams(const LinphoneAddress *pIdentity,
                                                         const QString &sSIPProxy) const
{
    const TSipServer server = SipServerFor(sSIPProxy, m_nTransport);
    LinphoneAccountParams *pParams = linphone_core_create_account_params(m_pCore);
    linphone_account_params_set_identity_address(pParams, pIdentity);
    const bool bServerOk =
        linphone_account_params_set_server_addr(pParams, server.sAddress.toUtf8().constData()) == 0;
    linphone_account_params_enable_outbound_proxy(pParams, server.nTransport != 0 ? TRUE : FALSE);
    linphone_account_params_set_register_enabled(pParams, FALSE);
    linphone_account_params_set_expires(pParams, 3600);
    if (bServerOk)
        return pParams;
    linphone_account_params_unref(pParams);
    return nullptr;
}

// Credentials go to the core, not to the account, so m_pCore must exist but m_pAccount need not.
// The two null arguments are the precomputed hash and the realm: the clear password is given
// instead, and sDomainRealm is passed as the domain.
void TLinphoneUserAgent::AddCredentials(const QString &sUserName, const QString &sLogin,
                                        const QString &sLoginPwd, const QString &sDomainRealm)
{
    LinphoneAuthInfo *pAuth = linphone_factory_create_auth_info(
        linphone_factory_get(), sUserName.toUtf8().constData(), sLogin.toUtf8().constData(),
        sLoginPwd.toUtf8().constData(), nullptr, nullptr, sDomainRealm.toUtf8().constData());
    linphone_core_add_auth_info(m_pCore, pAuth);
    linphone_auth_info_unref(pAuth);
}

// The media's way through a NAT. The engine asks one server for both the
// public address (STUN) and a relay (TURN): a TURN server answers STUN too,
// so with one the STUN server is not asked.
void TLinphoneUserAgent::ApplyNatPolicy()
{
    const bool bTurn = !m_Nat.sTurnServer.isEmpty();
    const QString sServer = bTurn ? m_Nat.sTurnServer : m_Nat.sStunServer;
    LinphoneNatPolicy *pPolicy = linphone_core_create_nat_policy(m_pCore);
    if (!sServer.isEmpty())
        linphone_nat_policy_set_stun_server(pPolicy, sServer.toUtf8().constData());
    linphone_nat_policy_enable_stun(pPolicy, sServer.isEmpty() ? FALSE : TRUE);
    // The engine's plain STUN test binds the call's RTP port a second time
    // and fails, and it keeps a TURN relay only for ICE: both work through
    // its ICE gathering, on the call's own socket, which puts the public (or
    // relayed) address in the SDP for a peer without ICE too.
    linphone_nat_policy_enable_ice(pPolicy, m_Nat.bIce || !sServer.isEmpty() ? TRUE : FALSE);
    linphone_nat_policy_enable_turn(pPolicy, bTurn ? TRUE : FALSE);
    if (bTurn) {
        linphone_nat_policy_enable_udp_turn_transport(pPolicy, TRUE);
        linphone_nat_policy_set_stun_server_username(pPolicy, m_Nat.sTurnUser.toUtf8().constData());
        // The relay's credentials, found by the engine under its user name.
        LinphoneAuthInfo *pAuth = linphone_factory_create_auth_info(
            linphone_factory_get(), m_Nat.sTurnUser.toUtf8().constData(), nullptr,
            m_Nat.sTurnPassword.toUtf8().constData(), nullptr, nullptr, nullptr);
        linphone_core_add_auth_info(m_pCore, pAuth);
        linphone_auth_info_unref(pAuth);
    }
    linphone_core_set_nat_policy(m_pCore, pPolicy);
    linphone_nat_policy_unref(pPolicy);
}

// What the router does, asked when the engine starts and again at each
// registration (the network or the router may have changed):
// - its public address, for the SDP the engine sends without ICE
//   (TSdpPublicAddress.h). Only a router that kept the question's source
//   port keeps the call's RTP port too, so that the SDP's port is the
//   voice's public port; for any other the SDP stays as the engine made it.
// - with a TURN server, whether ICE must take the relay: behind a router
//   that changes ports, a direct pair is one the peer sees from a
//   peer-reflexive address, which not every peer's ICE accepts (it answers
//   the check and then drops the voice); the relay is the path every ICE
//   peer knows. The engine's forced relay makes its checks take it; a call
//   whose ICE gathering began before the answer keeps what was known then.
// Without an answer the engine works as it would alone.
void TLinphoneUserAgent::LearnPublicMediaAddress()
{
    const bool bTurn = !m_Nat.sTurnServer.isEmpty();
    const QString sServer = bTurn ? m_Nat.sTurnServer : m_Nat.sStunServer;
    if (sServer.isEmpty()) {
        // No server (any more): what an earlier one said no longer holds.
        m_StunQuery.Cancel();
        TSipIntake::SetPublicMediaAddress(QString());
        if (m_pCore != nullptr)
            linphone_core_enable_forced_ice_relay(m_pCore, FALSE);
        return;
    }
    if (m_StunQuery.IsAsking())
        return;
    m_StunQuery.Ask(sServer, [this, bTurn](const TStunQuery::TResult &result) {
        if (m_pCore == nullptr)
            return;
        const bool bAnswered = !result.sPublicAddress.isEmpty();
        const bool bKeepsPorts = bAnswered && result.nPublicPort == result.nLocalPort;
        TSipIntake::SetPublicMediaAddress(bKeepsPorts ? result.sPublicAddress : QString());
        linphone_core_enable_forced_ice_relay(m_pCore, bTurn && bAnswered && !bKeepsPorts ? TRUE : FALSE);
    });
}

bool TLinphoneUserAgent::RegisterToProxy(int nExpire)
{
    if (!CheckStarted())
        return false;
    if (m_pAccount == nullptr || nExpire <= 0)
        return Fail(VAXERR_REGISTER);
    const LinphoneAccountParams *pCurrent = linphone_account_get_params(m_pAccount);
    const bool bWasEnabled = linphone_account_params_get_register_enabled(pCurrent);
    LinphoneAccountParams *pParams = linphone_account_params_clone(pCurrent);
    linphone_account_params_set_expires(pParams, nExpire);
    linphone_account_params_set_register_enabled(pParams, TRUE);
    const int nResult = linphone_account_set_params(m_pAccount, pParams);
    linphone_account_params_unref(pParams);
    if (nResult != 0)
        return Fail(VAXERR_REGISTER);
    m_bUnregistering = false;
    m_sTlsFailure.clear();
    if (bWasEnabled)
        linphone_account_refresh_register(m_pAccount);  // same parameters: send anyway
    m_bRegistering = true;
    // The REGISTER goes out now rather than at the next tick; what the
    // engine reports meanwhile is raised after the next iteration.
    linphone_core_iterate(m_pCore);
    AdjustIterateInterval();
    return true;
}

// Turning registering off makes the engine withdraw the binding. The account stays in place, so
// RegisterToProxy can enable it again without a new CreateAccount.
bool TLinphoneUserAgent::UnRegisterToProxy()
{
    if (!CheckStarted())
        return false;
    if (m_pAccount == nullptr)
        return Fail(VAXERR_UNREGISTER);
    LinphoneAccountParams *pParams = linphone_account_params_clone(linphone_account_get_params(m_pAccount));
    linphone_account_params_set_register_enabled(pParams, FALSE);
    const int nResult = linphone_account_set_params(m_pAccount, pParams);
    linphone_account_params_unref(pParams);
    if (nResult != 0)
        return Fail(VAXERR_UNREGISTER);
    m_bUnregistering = true;
    // This flag covers any REGISTER awaiting its outcome, a withdrawal included. m_bUnregistering
    // tells the two apart.
    m_bRegistering = true;
    AdjustIterateInterval();
    return true;
}

QString TLinphoneUserAgent::RegistrarAddress()
{
    return SipSourceBook().RegistrarAddress();
}

bool TLinphoneUserAgent::SetSIPTransport(int nTransport, const QString &sCAFile)
{
    if (nTransport < 0 || nTransport > 2)
        return Fail(VAXERR_OUT_OF_RANGE);
    m_nTransport = nTransport;
    m_sCAFile = sCAFile;
    return true;
}

bool TLinphoneUserAgent::SetNatTraversal(const QString &sStunServer, bool bIce, const QString &sTurnServer,
                                         const QString &sTurnUser, const QString &sTurnPassword)
{
    m_Nat = {sStunServer.trimmed(), bIce, sTurnServer.trimmed(), sTurnUser, sTurnPassword};
    return true;
}

// Works before the core exists too: the value is then only remembered. With a core it applies at
// once, converted to milliseconds, so 30 seconds is written as 30000.
bool TLinphoneUserAgent::EnableKeepAlive(int nSeconds)
{
    if (nSeconds <= 0)
        return Fail(VAXERR_OUT_OF_RANGE);
    m_nKeepAliveSeconds = nSeconds;
    if (m_pCore != nullptr) {
        linphone_config_set_int(linphone_core_get_config(m_pCore), "sip", "keepalive_period", nSeconds * 1000);
        linphone_core_enable_keep_alive(m_pCore, TRUE);
    }
    return true;
}

void TLinphoneUserAgent::HandleRegistrationState(int nState)
{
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
        m_sLineLocalAddress = TNetworkWatch::LocalAddressToward(SipSourceBook().RegistrarAddress());
        LearnPublicMediaAddress();
        Raise([](ISIPUserAgentEvents &e) { e.OnSuccessToRegister(); });
        break;
    case LinphoneRegistrationFailed:
        m_bRegistering = false;
        if (m_bMovingLine) {
            FinishLineMove();  // the old path did not take the un-registration
            break;
        }
        RaiseRegistrationFailure();
        break;
    case LinphoneRegistrationCleared:
        m_bUnregistering = false;
        m_bRegistering = false;
        if (m_bMovingLine)
            FinishLineMove();
        break;
    default:
        break;
    }
}

// A failed un-registration, refresh or first registration, each with the
// registrar's code and phrase where the event carries them.
void TLinphoneUserAgent::RaiseRegistrationFailure()
{
    TEngineError error = EngineError(m_pAccount ? linphone_account_get_error_info(m_pAccount) : nullptr);
    // No answer came: where the TLS connection could not be set up, that
    // is the reason, and nothing was sent over it.
    if (error.nCode >= 500 && !m_sTlsFailure.isEmpty())
        error.sReason = QStringLiteral("TLS: ") + std::exchange(m_sTlsFailure, QString());
    if (m_bUnregistering) {
        Raise([](ISIPUserAgentEvents &e) { e.OnFailToUnRegister(); });
    } else if (m_bRegistered) {
        Raise([error](ISIPUserAgentEvents &e) {
            e.OnFailToReRegister();
            e.OnFailToReRegisterEx(error.nCode, error.sReason);
        });
    } else {
        Raise([error](ISIPUserAgentEvents &e) {
            e.OnFailToRegister();
            e.OnFailToRegisterEx(error.nCode, error.sReason);
        });
    }
}

// ---- A network that changes ------------------------------------------------------

// The addresses or routes changed: the line registers again where the way
// to the registrar now leaves from another address, and says it is off
// line while there is none (the engine then waits, it does not retry).
void TLinphoneUserAgent::HandleNetworkChange()
{
    const QString sRegistrar = SipSourceBook().RegistrarAddress();
    if (m_pCore == nullptr || m_pAccount == nullptr || sRegistrar.isEmpty() || m_bMovingLine)
        return;
    const QString sLocal = TNetworkWatch::LocalAddressToward(sRegistrar);
    if (sLocal.isEmpty()) {
        LoseNetwork();
        return;
    }
    if (m_bNetworkDown) {
        m_bNetworkDown = false;
        m_sLineLocalAddress = sLocal;
        linphone_core_set_network_reachable(m_pCore, TRUE);  // registers again by itself
        AdjustIterateInterval();
        return;
    }
    if (!m_sLineLocalAddress.isEmpty() && sLocal != m_sLineLocalAddress)
        MoveLine(sLocal);
}

void TLinphoneUserAgent::LoseNetwork()
{
    if (m_bNetworkDown)
        return;
    m_bNetworkDown = true;
    linphone_core_set_network_reachable(m_pCore, FALSE);
    if (!m_bRegistered)
        return;
    Raise([](ISIPUserAgentEvents &e) {
        e.OnFailToReRegister();
        e.OnFailToReRegisterEx(0, QStringLiteral("no network"));
    });
}

// The binding of the old address is removed first where that address is
// still the machine's (a VPN that came up beside the old network), so that
// calls do not go to where the phone no longer listens; then the line
// registers from the new one.
void TLinphoneUserAgent::MoveLine(const QString &sLocalAddress)
{
    const bool bOldStillHere = TNetworkWatch::IsOwnAddress(m_sLineLocalAddress);
    m_sLineLocalAddress = sLocalAddress;
    if (!bOldStillHere || !m_bRegistered || !SetRegisterEnabled(false)) {
        FinishLineMove();
        return;
    }
    m_bMovingLine = true;
    m_bUnregistering = true;
    // The un-registration's answer, or its absence, ends the move.
    QTimer::singleShot(kLineMoveMs, this, [this] {
        if (m_bMovingLine)
            FinishLineMove();
    });
}

void TLinphoneUserAgent::FinishLineMove()
{
    m_bMovingLine = false;
    m_bUnregistering = false;
    if (m_pCore == nullptr)
        return;
    // The engine takes the new address for its Contact and its sockets.
    linphone_core_set_network_reachable(m_pCore, FALSE);
    linphone_core_set_network_reachable(m_pCore, TRUE);
    SetRegisterEnabled(true);
    m_bRegistering = true;
    AdjustIterateInterval();
}

bool TLinphoneUserAgent::SetRegisterEnabled(bool bEnabled)
{
    LinphoneAccountParams *pParams = linphone_account_params_clone(linphone_account_get_params(m_pAccount));
    linphone_account_params_set_register_enabled(pParams, bEnabled ? TRUE : FALSE);
    const int nResult = linphone_account_set_params(m_pAccount, pParams);
    linphone_account_params_unref(pParams);
    return nResult == 0;
}
