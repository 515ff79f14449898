// The impairment relay of the audio-path benchmark: RTP and RTCP sent to
// 127.0.0.1:<port + 10000> go on to 127.0.0.1:<port>, some dropped and each
// held back a while, by a pattern fixed by the seed. The test registrar
// tells each end that the other's media port is 10000 higher, so the ends
// themselves are left as they are. A datagram from port Q leaves the relay
// from port Q + 10000, so the receiver sees the address its SDP named.
//   bench_audio_relay <seed> <loss %> <burst length> <jitter ms>
//                     <peer's RTP port> <program's RTP port>...
// Each RTP port's RTCP is the port one higher. What the peer receives
// follows one pattern and what any program receives another, and an RTP
// pattern starts anew at the first packet of each sentence (after 1.5 s of
// quiet): every program's sentence meets the same losses and delays at the
// same places, whenever its call happened to start sending. (Counted from
// the stream's start, the pattern would fall on other syllables in every
// call, and one program's score would differ from another's by where the
// losses fell more than by how it bore them.)
// Prints READY once every port is bound; on SIGTERM or SIGINT, the counts
// of datagrams passed and dropped per port on stderr, the sentences seen,
// and how evenly they came in: the median, 99th percentile and largest gap
// between arrivals (a sender that sends unevenly makes the receiver's
// jitter buffer grow).
#include "TAudioMeasure.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <queue>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace {

volatile std::sig_atomic_t g_bStop = 0;

using TClock = std::chrono::steady_clock;
constexpr int kOffset = 10000;
constexpr int kQuietPackets = 75;  // 1.5 s of 20 ms packets

struct TPending {
    TClock::time_point due;
    long nOrder;
    int nFromPort, nToPort;
    std::vector<char> vData;
    bool operator>(const TPending &o) const { return due != o.due ? due > o.due : nOrder > o.nOrder; }
};

struct TPort {
    TPort(int s, bool bIsRtp, std::uint64_t nStreamSeed, const TImpairmentPlan &plan)
        : nSocket(s), bRtp(bIsRtp), nSeed(nStreamSeed), impairment(plan, nStreamSeed)
    {
    }

    int nSocket;
    bool bRtp;
    std::uint64_t nSeed;
    TImpairment impairment;
    TOnsetWatch onset{kQuietPackets};
    long nPassed = 0, nDropped = 0, nSentences = 0;
    TClock::time_point lastArrival{};
    std::vector<double> vGapsMs;

    void Arrived(TClock::time_point at)
    {
        if (lastArrival != TClock::time_point{})
            vGapsMs.push_back(std::chrono::duration<double, std::milli>(at - lastArrival).count());
        lastArrival = at;
    }

    TImpairment::TFate Fate(std::span<const unsigned char> vDatagram, const TImpairmentPlan &plan)
    {
        if (bRtp && onset.Onset(IsSoundingRtp(vDatagram))) {
            impairment = TImpairment(plan, nSeed);
            ++nSentences;
        }
        return impairment.Next();
    }
};

// "gap p50 20.0 p99 31.2 max 40.1 ms" of a port's arrivals.
void PrintGaps(std::vector<double> vGaps)
{
    if (vGaps.empty())
        return;
    std::sort(vGaps.begin(), vGaps.end());
    const auto at = [&](double dShare) { return vGaps[static_cast<std::size_t>(dShare * (vGaps.size() - 1))]; };
    std::fprintf(stderr, " gap p50 %.1f p99 %.1f max %.1f ms", at(0.5), at(0.99), vGaps.back());
}

sockaddr_in Address(const char *pHost, int nPort)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(nPort));
    inet_pton(AF_INET, pHost, &a.sin_addr);
    return a;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: bench_audio_relay <seed> <loss %%> <burst> <jitter ms> <peer port> <port>...\n");
        return 2;
    }
    const auto nSeed = std::strtoull(argv[1], nullptr, 10);
    const TImpairmentPlan plan{std::atof(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    std::map<int, TPort> ports;
    std::vector<pollfd> vPolls;
    std::vector<int> vPollPorts;
    for (int i = 5; i < argc; ++i) {
        for (const bool bRtp : {true, false}) {
            const int nPort = std::atoi(argv[i]) + (bRtp ? 0 : 1);
            const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
            const sockaddr_in a = Address("127.0.0.1", nPort + kOffset);
            if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
                std::fprintf(stderr, "cannot bind port %d\n", nPort + kOffset);
                return 1;
            }
            const std::uint64_t nStreamSeed = nSeed * 4 + (i == 5 ? 0 : 2) + (bRtp ? 0 : 1);
            ports.emplace(std::piecewise_construct, std::forward_as_tuple(nPort),
                          std::forward_as_tuple(s, bRtp, nStreamSeed, plan));
            vPolls.push_back({s, POLLIN, 0});
            vPollPorts.push_back(nPort);
        }
    }
    std::signal(SIGTERM, [](int) { g_bStop = 1; });
    std::signal(SIGINT, [](int) { g_bStop = 1; });
    std::printf("READY\n");
    std::fflush(stdout);

    std::priority_queue<TPending, std::vector<TPending>, std::greater<>> queue;
    long nOrder = 0;
    char buffer[4096];
    while (!g_bStop) {
        int nWaitMs = 100;
        if (!queue.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(queue.top().due - TClock::now());
            nWaitMs = static_cast<int>(std::max<long>(0, left.count()));
        }
        if (::poll(vPolls.data(), vPolls.size(), nWaitMs) > 0) {
            for (std::size_t i = 0; i < vPolls.size(); ++i) {
                if (!(vPolls[i].revents & POLLIN))
                    continue;
                sockaddr_in from{};
                socklen_t nFrom = sizeof from;
                const ssize_t n = ::recvfrom(vPolls[i].fd, buffer, sizeof buffer, 0,
                                             reinterpret_cast<sockaddr *>(&from), &nFrom);
                if (n <= 0)
                    continue;
                TPort &to = ports.at(vPollPorts[i]);
                to.Arrived(TClock::now());
                const TImpairment::TFate fate =
                    to.Fate({reinterpret_cast<const unsigned char *>(buffer), std::size_t(n)}, plan);
                if (fate.bDrop) {
                    ++to.nDropped;
                    continue;
                }
                ++to.nPassed;
                queue.push({TClock::now() + std::chrono::milliseconds(fate.nDelayMs), nOrder++,
                            ntohs(from.sin_port), vPollPorts[i], std::vector<char>(buffer, buffer + n)});
            }
        }
        while (!queue.empty() && queue.top().due <= TClock::now()) {
            const TPending &p = queue.top();
            const auto source = ports.find(p.nFromPort);
            const int s = source != ports.end() ? source->second.nSocket : ports.at(p.nToPort).nSocket;
            const sockaddr_in a = Address("127.0.0.1", p.nToPort);
            ::sendto(s, p.vData.data(), p.vData.size(), 0, reinterpret_cast<const sockaddr *>(&a), sizeof a);
            queue.pop();
        }
    }
    for (const auto &[nPort, port] : ports) {
        if (port.nPassed + port.nDropped == 0)
            continue;
        std::fprintf(stderr, "port %d passed %ld dropped %ld", nPort, port.nPassed, port.nDropped);
        if (port.bRtp)
            std::fprintf(stderr, " sentences %ld", port.nSentences);
        PrintGaps(port.vGapsMs);
        std::fprintf(stderr, "\n");
    }
    return 0;
}
