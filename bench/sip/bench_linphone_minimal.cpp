// The plainest liblinphone client, the floor the phone is compared with:
// factory, core, one account that registers, nothing tuned. Incoming calls
// ring (the engine answers 180 by itself); lines on stdin drive it:
// "answer", "dial <uri>", "hangup", "quit". What happens is printed, one
// word a line: REGISTERED, INCOMING, RINGING, CONNECTED, ENDED. The
// optional device names pick the microphone and the speaker among the
// engine's devices, and the RTP port, as a user would in any client's
// settings.
//   bench_linphone_minimal <user> <password> <domain> <sip port> [<microphone> <speaker> [<rtp port>]]
#include <linphone/core.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool g_bRunning = true;

void Say(const char *pWhat)
{
    std::printf("%s\n", pWhat);
    std::fflush(stdout);
}

void OnRegistration(LinphoneCore *, LinphoneAccount *, LinphoneRegistrationState state, const char *)
{
    if (state == LinphoneRegistrationOk)
        Say("REGISTERED");
    else if (state == LinphoneRegistrationFailed)
        Say("REGISTER_FAILED");
}

void OnCallState(LinphoneCore *, LinphoneCall *, LinphoneCallState state, const char *)
{
    switch (state) {
    case LinphoneCallIncomingReceived: Say("INCOMING"); break;
    case LinphoneCallOutgoingRinging: Say("RINGING"); break;
    case LinphoneCallConnected: Say("CONNECTED"); break;
    case LinphoneCallReleased: Say("ENDED"); break;
    default: break;
    }
}

void UseDevice(LinphoneCore *pCore, const char *pName, bool bInput)
{
    bctbx_list_t *pList = linphone_core_get_extended_audio_devices(pCore);
    const auto capability = bInput ? LinphoneAudioDeviceCapabilityRecord : LinphoneAudioDeviceCapabilityPlay;
    for (bctbx_list_t *p = pList; p; p = p->next) {
        auto *pDevice = static_cast<LinphoneAudioDevice *>(p->data);
        if (linphone_audio_device_has_capability(pDevice, capability)
            && std::string(linphone_audio_device_get_device_name(pDevice)) == pName) {
            if (bInput)
                linphone_core_set_default_input_audio_device(pCore, pDevice);
            else
                linphone_core_set_default_output_audio_device(pCore, pDevice);
        }
    }
    bctbx_list_free_with_data(pList, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
}

void Obey(LinphoneCore *pCore, const std::string &sLine)
{
    if (sLine == "quit") {
        g_bRunning = false;
    } else if (sLine == "answer") {
        if (LinphoneCall *pCall = linphone_core_get_current_call(pCore))
            linphone_call_accept(pCall);
    } else if (sLine.rfind("dial ", 0) == 0) {
        linphone_core_invite(pCore, sLine.substr(5).c_str());
    } else if (sLine == "hangup") {
        linphone_core_terminate_all_calls(pCore);
    }
}

// Whole lines read so far from stdin, obeyed in order; false at its end.
bool ReadCommands(LinphoneCore *pCore, std::string &sPending)
{
    char buffer[512];
    const ssize_t nRead = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (nRead <= 0)
        return false;
    sPending.append(buffer, static_cast<std::size_t>(nRead));
    for (std::size_t nEnd; (nEnd = sPending.find('\n')) != std::string::npos;) {
        Obey(pCore, sPending.substr(0, nEnd));
        sPending.erase(0, nEnd + 1);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_linphone_minimal <user> <password> <domain> <sip port>\n");
        return 2;
    }
    const std::string sUser = argv[1], sPassword = argv[2], sDomain = argv[3];
    LinphoneFactory *pFactory = linphone_factory_get();
    // The engine does not start without its database, and does not create
    // the folder that holds it.
    std::error_code noError;
    std::filesystem::create_directories(linphone_factory_get_data_dir(pFactory, nullptr), noError);
    LinphoneCore *pCore = linphone_factory_create_core_3(pFactory, nullptr, nullptr, nullptr);

    LinphoneCoreCbs *pCbs = linphone_factory_create_core_cbs(pFactory);
    linphone_core_cbs_set_account_registration_state_changed(pCbs, OnRegistration);
    linphone_core_cbs_set_call_state_changed(pCbs, OnCallState);
    linphone_core_add_callbacks(pCore, pCbs);

    LinphoneTransports *pTransports = linphone_factory_create_transports(pFactory);
    linphone_transports_set_udp_port(pTransports, std::atoi(argv[4]));
    linphone_transports_set_tcp_port(pTransports, 0);
    linphone_transports_set_tls_port(pTransports, 0);
    linphone_core_set_transports(pCore, pTransports);
    linphone_core_start(pCore);
    if (argc >= 7) {
        UseDevice(pCore, argv[5], true);
        UseDevice(pCore, argv[6], false);
    }
    if (argc >= 8)
        linphone_core_set_audio_port(pCore, std::atoi(argv[7]));

    LinphoneAuthInfo *pAuth = linphone_factory_create_auth_info(pFactory, sUser.c_str(), nullptr, sPassword.c_str(),
                                                                nullptr, nullptr, sDomain.c_str());
    linphone_core_add_auth_info(pCore, pAuth);
    LinphoneAccountParams *pParams = linphone_core_create_account_params(pCore);
    LinphoneAddress *pIdentity = linphone_factory_create_address(pFactory, ("sip:" + sUser + "@" + sDomain).c_str());
    LinphoneAddress *pServer = linphone_factory_create_address(pFactory, ("sip:" + sDomain).c_str());
    linphone_account_params_set_identity_address(pParams, pIdentity);
    linphone_account_params_set_server_address(pParams, pServer);
    linphone_account_params_set_register_enabled(pParams, TRUE);
    LinphoneAccount *pAccount = linphone_core_create_account(pCore, pParams);
    linphone_core_add_account(pCore, pAccount);
    linphone_core_set_default_account(pCore, pAccount);

    std::string sPending;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (g_bRunning) {
        linphone_core_iterate(pCore);
        if (::poll(&input, 1, 20) > 0 && !ReadCommands(pCore, sPending))
            g_bRunning = false;
    }

    linphone_account_unref(pAccount);
    linphone_address_unref(pServer);
    linphone_address_unref(pIdentity);
    linphone_account_params_unref(pParams);
    linphone_auth_info_unref(pAuth);
    linphone_transports_unref(pTransports);
    linphone_core_cbs_unref(pCbs);
    linphone_core_stop(pCore);
    linphone_core_unref(pCore);
    return 0;
}
