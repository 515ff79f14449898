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
#include <string>
#include <unistd.h>

namespace {

QElapsedTimer g_Clock;

// Flushed at once because stdout to a pipe is block-buffered: a reader would otherwise get the
// line late, though its time stamp would still be right.
void Say(const char *pWhat)
{
    std::printf("%s %lld\n", pWhat, static_cast<long long>(g_Clock.elapsed()));
    std::fflush(stdout);
}

class TBenchEvents final : public ISIPUserAgentEvents {
public:
    void OnSuccessToRegister() override
    {
        // Success may be reported again when the registration is renewed; the flag keeps
        // REGISTERED to the first one.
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
        // Other provisional codes, such as 100 or 183, print nothing.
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
    // Started before the application object and the agent are built, so every printed time
    // includes their construction.
    g_Clock.start();
    QCoreApplication app(argc, argv);
    QTemporaryDir dataDir;
    TLinphoneUserAgent ua(dataDir.path());
    TBenchEvents events;
    ua.SetEventSink(&events);
    Say("APP");
    // The chain stops at the first step that returns false, so later steps never run on a
    // half-prepared agent.
    const bool bStarted = ua.InitializeEx(false, {}, 5070, "1001", "1001", "pw1001", {}, "127.0.0.1",
                                          "127.0.0.1", {}, true, 1)
                          && ua.OpenLine(0, false, {}, 12000) && ua.SetUserAgentSIP("QelPhone")
                          && ua.DeselectAllVoiceCodec() && ua.SelectVoiceCodec(3)
                          && ua.RegisterToProxy(600);
    Say("STARTED");
    if (!bStarted) {
        std::printf("START_FAILED %d\n", ua.GetVaxObjectError());
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string sPending;
    // Takes one line without its newline; a line that matches no command is ignored.
    auto obey = [&](const std::string &sLine) {
        if (sLine == "quit") {
            QCoreApplication::quit();
        } else if (sLine.rfind("dial ", 0) == 0) {
            // Printed before Connect, so the time spent inside that call counts towards the
            // dialling.
            Say("DIALING");
            ua.Connect(0, QString::fromStdString(sLine.substr(5)), -1, -1);
        } else if (sLine == "hangup") {
            ua.Disconnect(0);
        }
    };
    // Plain read(): several lines may arrive in one chunk.
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t nRead = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        // End of input (0) or a read error ends the agent just as "quit" does.
        if (nRead <= 0) {
            QCoreApplication::quit();
            return;
        }
        // A chunk may also end mid-line: after "hangup\nqu" the hangup runs and "qu" waits here
        // for the next read.
        sPending.append(buffer, static_cast<size_t>(nRead));
        for (size_t nEnd; (nEnd = sPending.find('\n')) != std::string::npos;) {
            obey(sPending.substr(0, nEnd));
            sPending.erase(0, nEnd + 1);
        }
    });
    return QCoreApplication::exec();
}
