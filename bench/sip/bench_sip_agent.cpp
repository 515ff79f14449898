// The phone's SIP component as a stand-alone user agent for the
// side-by-side benchmark: registers as 1001 and obeys lines on stdin
// ("dial <uri>", "hangup", "quit"), printing what happened and when
// (milliseconds since the process started).
#include "TLinphoneUserAgent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

QElapsedTimer g_Clock;

void Say(const char *pWhat)
{
    std::printf("%s %lld\n", pWhat, static_cast<long long>(g_Clock.elapsed()));
    std::fflush(stdout);
}

class TBenchEvents final : public ISIPUserAgentEvents {
public:
    void OnSuccessToRegister() override
    {
        if (!bRegistered)
            Say("REGISTERED");
        bRegistered = true;
    }
    void OnFailToRegisterEx(int nCode, const QString &) override
    {
        std::printf("REGISTER_FAILED %d\n", nCode);
        std::fflush(stdout);
    }
    void OnProvisionalResponse(int, int nCode, const QString &) override
    {
        if (nCode == 180)
            Say("RINGING");
    }
    void OnSuccessToConnect(int, const QString &, int) override { Say("CONNECTED"); }
    void OnDisconnectCall(int) override { Say("DISCONNECTED"); }
    bool bRegistered = false;
};

}  // namespace

int main(int argc, char **argv)
{
    g_Clock.start();
    QCoreApplication app(argc, argv);
    QTemporaryDir dataDir;
    TLinphoneUserAgent ua(dataDir.path());
    TBenchEvents events;
    ua.SetEventSink(&events);
    const bool bStarted = ua.InitializeEx(false, {}, 5070, "1001", "1001", "pw1001", {}, "127.0.0.1",
                                          "127.0.0.1", {}, true, 1)
                          && ua.OpenLine(0, false, {}, 12000) && ua.SetUserAgentSIP("QelPhone")
                          && ua.DeselectAllVoiceCodec() && ua.SelectVoiceCodec(3)
                          && ua.RegisterToProxy(600);
    if (!bStarted) {
        std::printf("START_FAILED %d\n", ua.GetVaxObjectError());
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string sLine;
        if (!std::getline(std::cin, sLine) || sLine == "quit") {
            QCoreApplication::quit();
            return;
        }
        if (sLine.rfind("dial ", 0) == 0) {
            Say("DIALING");
            ua.Connect(0, QString::fromStdString(sLine.substr(5)), -1, -1);
        } else if (sLine == "hangup") {
            ua.Disconnect(0);
        }
    });
    return QCoreApplication::exec();
}
