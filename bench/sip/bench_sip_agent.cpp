// The phone's SIP component as a stand-alone user agent for the
// side-by-side benchmarks: registers as 1001 and obeys lines on stdin
// ("dial <uri>", "hangup", "quit"), printing what happened and when
// (milliseconds since the process started).
//   bench_sip_agent [--proxy HOST] [--transport udp|tcp|tls] [--ca FILE]
//                   [--media none|srtp|srtp-required]
// Defaults: proxy 127.0.0.1 over UDP, plain RTP. Over TLS the proxy's
// certificate is checked against the CAs of FILE (default: the system's).
#include "TLinphoneUserAgent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace {

// Monotonic, so the differences between printed times hold even if the wall clock is changed. main
// starts it before anything else, so option parsing and Qt's own start count in every time.
QElapsedTimer g_Clock;

void Say(const char *pWhat)
{
    std::printf("%s %lld\n", pWhat, static_cast<long long>(g_Clock.elapsed()));
    // A pipe makes stdout fully buffered; without the flush a benchmark reading it would get the
    // lines late or in one lump.
    std::fflush(stdout);
}

class TBenchEvents final : public ISIPUserAgentEvents {
public:
    void OnSuccessToRegister() override
    {
        // A registration is renewed again and again, so only the first success is printed. The
        // flag is never cleared: a success after a later failure prints nothing.
        if (!bRegistered)
            Say("REGISTERED");
        bRegistered = true;
    }
    void OnFailToRegisterEx(int nCode, const QString &) override
    {
        // The number here is the failure code, not milliseconds as in the lines from Say.
        std::printf("REGISTER_FAILED %d\n", nCode);
        std::fflush(stdout);
    }
    void OnProvisionalResponse(int, int nCode, const QString &) override
    {
        // Other provisional codes, such as 183, print nothing.
        if (nCode == 180)
            Say("RINGING");
    }
    void OnSuccessToConnect(int, const QString &, int) override { Say("CONNECTED"); }
    void OnDisconnectCall(int) override { Say("DISCONNECTED"); }
    void OnCallEncryption(int, bool bEncrypted) override { Say(bEncrypted ? "ENCRYPTED" : "PLAIN"); }
    bool bRegistered = false;
};

struct TBenchOptions {
    QString sProxy = QStringLiteral("127.0.0.1");
    // IndexOf fills both numbers from a word's place in its list, so the lists in ReadOptions must
    // keep this order. An unknown word leaves -1, which ReadOptions refuses.
    int nTransport = 0;  // 0 UDP, 1 TCP, 2 TLS
    QString sCAFile;
    int nMedia = 0;  // 0 plain RTP, 1 SRTP, 2 SRTP required
};

// The index of sValue in vNames, or -1.
int IndexOf(const char *sValue, std::initializer_list<const char *> vNames)
{
    int n = 0;
    for (const char *sName : vNames) {
        if (std::strcmp(sValue, sName) == 0)
            return n;
        ++n;
    }
    return -1;
}

bool ReadOptions(int argc, char **argv, TBenchOptions &options)
{
    // Takes name and value in pairs; the bound keeps argv[n + 1] inside the arguments, so a last
    // name without a value is not read here.
    for (int n = 1; n + 1 < argc; n += 2) {
        const char *sName = argv[n];
        const char *sValue = argv[n + 1];
        if (std::strcmp(sName, "--proxy") == 0)
            options.sProxy = QString::fromLocal8Bit(sValue);
        else if (std::strcmp(sName, "--ca") == 0)
            options.sCAFile = QString::fromLocal8Bit(sValue);
        else if (std::strcmp(sName, "--transport") == 0)
            options.nTransport = IndexOf(sValue, {"udp", "tcp", "tls"});
        else if (std::strcmp(sName, "--media") == 0)
            options.nMedia = IndexOf(sValue, {"none", "srtp", "srtp-required"});
        else
            return false;
    }
    // The program's name plus whole pairs makes argc odd: "--proxy HOST" gives 3 and passes, a
    // lone "--proxy" gives 2 and fails.
    return argc % 2 == 1 && options.nTransport >= 0 && options.nMedia >= 0;
}

}  // namespace

int main(int argc, char **argv)
{
    g_Clock.start();
    TBenchOptions options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_sip_agent [--proxy HOST] [--transport udp|tcp|tls] [--ca FILE] "
                             "[--media none|srtp|srtp-required]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    // Declared before the agent, so it is destroyed after it: the folder outlives its user.
    QTemporaryDir dataDir;
    TLinphoneUserAgent ua(dataDir.path());
    TBenchEvents events;
    ua.SetEventSink(&events);
    Say("APP");
    // The chain stops at the first step that fails, and the later ones are not run.
    const bool bStarted = ua.SetSIPTransport(options.nTransport, options.sCAFile)
                          && ua.SetMediaEncryption(options.nMedia)
                          && ua.InitializeEx(false, {}, 5070, "1001", "1001", "pw1001", {}, "127.0.0.1",
                                             options.sProxy, {}, true, 1)
                          && ua.OpenLine(0, false, {}, 12000) && ua.SetUserAgentSIP("QelPhone")
                          && ua.DeselectAllVoiceCodec() && ua.SelectVoiceCodec(3)
                          && ua.RegisterToProxy(600);
    // Printed after a failure too, so a reader must also look for START_FAILED.
    Say("STARTED");
    if (!bStarted) {
        std::printf("START_FAILED %d\n", ua.GetVaxObjectError());
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string sPending;
    auto obey = [&](const std::string &sLine) {
        if (sLine == "quit") {
            QCoreApplication::quit();
        } else if (sLine.rfind("dial ", 0) == 0) {
            // Printed before Connect, so the time to RINGING or CONNECTED includes the work of
            // that call.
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
        // Zero is the end of input: closing the agent's stdin ends it just as "quit" does.
        if (nRead <= 0) {
            QCoreApplication::quit();
            return;
        }
        // Keeps an unfinished line for the next read: after "hangup\ndial si" the hangup is obeyed
        // and "dial si" waits for its newline.
        sPending.append(buffer, static_cast<size_t>(nRead));
        for (size_t nEnd; (nEnd = sPending.find('\n')) != std::string::npos;) {
            obey(sPending.substr(0, nEnd));
            sPending.erase(0, nEnd + 1);
        }
    });
    return QCoreApplication::exec();
}
