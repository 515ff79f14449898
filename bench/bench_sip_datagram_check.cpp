// The check every SIP datagram passes before the engine's parser, over the
// largest datagrams it takes, filled with the patterns that cost it most:
// header lines at their limit full of nested URIs. Reported as ns per byte
// (the counter ns_per_byte; Google Benchmark prints it with an "s" unit).
#include "TSipDatagramCheck.h"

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

void Check(benchmark::State &state, const char *pPattern)
{
    const QByteArray baDatagram = Largest(pPattern);
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckSipDatagram(baDatagram));
    state.SetBytesProcessed(state.iterations() * baDatagram.size());
    state.counters["bytes"] = static_cast<double>(baDatagram.size());
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(baDatagram.size()) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(Check, nested_sip, "sip:");
BENCHMARK_CAPTURE(Check, nested_sips_user, "sips:a@");
BENCHMARK_CAPTURE(Check, nested_reference, "sip:[");
BENCHMARK_CAPTURE(Check, nested_empty_user, "sip:@");
BENCHMARK_CAPTURE(Check, nested_host, "sip:a.");
BENCHMARK_CAPTURE(Check, plain_text, "abcd");

BENCHMARK_MAIN();
