// The check every SIP datagram passes before the engine's parser, over the
// largest datagrams it takes, filled with the patterns that cost it most:
// header lines at their limit full of nested URIs. Then the intake's whole
// reading of a datagram (check, framing and the fields the phone decides
// on) over the same, and over datagrams of two messages whose second is
// what the engine's parser would choke on. Reported as ns per byte (the
// counter ns_per_byte; Google Benchmark prints it with an "s" unit).
#include "TSipDatagramCheck.h"
#include "TSipMessage.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

QByteArray Largest(const QByteArray &baPattern)
{
    const QByteArray baHead = "OPTIONS sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
                              "Via: SIP/2.0/UDP 127.0.0.1:5099;rport;branch=z9hG4bK77\r\n"
                              "From: <sip:probe@127.0.0.1>;tag=9\r\nTo: <sip:1001@127.0.0.1>\r\n"
                              "Call-ID: c1@127.0.0.1\r\nCSeq: 1 OPTIONS\r\n";
    const QByteArray baTail = "Content-Length: 0\r\n\r\n";
    QByteArray baLine = "X: ";
    while (baLine.size() + baPattern.size() <= kMaxHeaderLineBytes)
        baLine += baPattern;
    baLine += "\r\n";
    QByteArray baDatagram = baHead;
    while (baDatagram.size() + baLine.size() + baTail.size() <= kMaxDatagramBytes)
        baDatagram += baLine;
    // The rest up to the limit: one shorter line of the same pattern.
    const qsizetype nRest = kMaxDatagramBytes - baDatagram.size() - baTail.size() - 2;
    if (nRest > 3)
        baDatagram += baLine.left(nRest) + "\r\n";
    return baDatagram + baTail;
}

void Report(benchmark::State &state, const QByteArray &baDatagram)
{
    state.SetBytesProcessed(state.iterations() * baDatagram.size());
    state.counters["bytes"] = static_cast<double>(baDatagram.size());
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(baDatagram.size()) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Check(benchmark::State &state, const char *pPattern)
{
    const QByteArray baDatagram = Largest(pPattern);
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckSipDatagram(baDatagram));
    Report(state, baDatagram);
}

// A request as a proxy relays it, with the phone's usual headers.
QByteArray Invite()
{
    const QByteArray baSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                             "m=audio 40000 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n";
    return "INVITE sip:1001@127.0.0.1:5070;transport=udp SIP/2.0\r\n"
           "Record-Route: <sip:127.0.0.1;lr;ftag=8f2a>\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK2f3a.4b8c1a3d.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.2:5062;received=127.0.0.2;rport=5062;branch=z9hG4bKPjs8d7f6\r\n"
           "Max-Forwards: 69\r\nFrom: \"Ana Souza\" <sip:1003@pbx.test>;tag=8f2a\r\nTo: <sip:1001@pbx.test>\r\n"
           "Contact: <sip:1003@127.0.0.2:5062;transport=udp>\r\nCall-ID: 8f7d6s5a4f3d2s1a@127.0.0.2\r\n"
           "CSeq: 12345 INVITE\r\nContent-Type: application/sdp\r\nContent-Length: "
           + QByteArray::number(baSdp.size()) + "\r\n\r\n" + baSdp;
}

void Read(benchmark::State &state, const QByteArray &baDatagram)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadSipDatagram(baDatagram));
    Report(state, baDatagram);
}

void ReadLargest(benchmark::State &state, const char *pPattern)
{
    Read(state, Largest(pPattern));
}

// An ordinary message followed by the bytes that once froze the engine: a
// second message with a start line as long as a datagram holds.
void ReadTwoMessages(benchmark::State &state, const char *pSecondStart)
{
    const QByteArray baFirst = Invite();
    const QByteArray baSecond = QByteArray(pSecondStart) + QByteArray(kMaxDatagramBytes - baFirst.size() - 64, '7')
                                + "@127.0.0.1 SIP/2.0\r\n\r\n";
    Read(state, baFirst + baSecond);
}

}  // namespace

BENCHMARK_CAPTURE(Read, ordinary_invite, Invite());
BENCHMARK_CAPTURE(ReadTwoMessages, second_with_long_user, "INFO sip:");
BENCHMARK_CAPTURE(ReadTwoMessages, second_behind_keepalives, "\r\n\r\nINFO sip:1001@h;x=");
BENCHMARK_CAPTURE(ReadLargest, nested_sip, "sip:");
BENCHMARK_CAPTURE(ReadLargest, nested_sips_user, "sips:a@");
BENCHMARK_CAPTURE(ReadLargest, plain_text, "abcd");
BENCHMARK_CAPTURE(Check, nested_sip, "sip:");
BENCHMARK_CAPTURE(Check, nested_sips_user, "sips:a@");
BENCHMARK_CAPTURE(Check, nested_reference, "sip:[");
BENCHMARK_CAPTURE(Check, nested_empty_user, "sip:@");
BENCHMARK_CAPTURE(Check, nested_host, "sip:a.");
BENCHMARK_CAPTURE(Check, plain_text, "abcd");

BENCHMARK_MAIN();
