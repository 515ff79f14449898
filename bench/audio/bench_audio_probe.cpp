// The audio-path benchmark's signals and readings, on 16-bit WAV files.
//   bench_audio_probe chirps <out.wav> <rate> <seconds> <period ms>
//       a probe chirp every period (the first after a quarter period)
//   bench_audio_probe latency <recording.wav> <sent channel> <received channel> <period ms> <max ms>
//       the delay of each probe, in ms, one a line
//   bench_audio_probe speech <recording.wav> <sent channel> <received channel>
//       the envelope correlation of the received speech with the sent
//   bench_audio_probe highband <recording.wav> <sent channel> <received channel>
//       how much of the sent energy above 4 kHz arrives, beside that below
//   bench_audio_probe level <recording.wav> <channel>
//       the level of a channel in dB below full scale
#include "TAudioMeasure.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: bench_audio_probe chirps|latency|speech|highband|level ...\n");
    return 2;
}

const std::vector<float> *Channel(const TWave &wave, const char *pIndex)
{
    const auto n = static_cast<std::size_t>(std::atoi(pIndex));
    return n < wave.vChannels.size() ? &wave.vChannels[n] : nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return Usage();
    const std::string sWhat = argv[1];
    if (sWhat == "chirps" && argc == 6) {
        const int nRate = std::atoi(argv[3]);
        const auto nPeriod = static_cast<std::size_t>(nRate * std::atoi(argv[5]) / 1000);
        const std::vector<float> vProbe = ProbeChirp(nRate);
        std::vector<float> vOut(static_cast<std::size_t>(nRate * std::atof(argv[4])), 0.0f);
        for (std::size_t at = nPeriod / 4; at + vProbe.size() <= vOut.size(); at += nPeriod)
            std::copy(vProbe.begin(), vProbe.end(), vOut.begin() + static_cast<std::ptrdiff_t>(at));
        return WriteWave(argv[2], nRate, vOut) ? 0 : 1;
    }
    const TWave wave = ReadWave(argv[2]);
    if (wave.vChannels.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    if (sWhat == "latency" && argc == 7) {
        const auto *pSent = Channel(wave, argv[3]), *pGot = Channel(wave, argv[4]);
        if (!pSent || !pGot)
            return Usage();
        const double dMsPerSample = 1000.0 / wave.nRate;
        const auto nPeriod = static_cast<std::size_t>(wave.nRate * std::atoi(argv[5]) / 1000);
        const auto nMax = static_cast<std::size_t>(wave.nRate * std::atoi(argv[6]) / 1000);
        for (double d : ProbeDelays(*pSent, *pGot, ProbeChirp(wave.nRate), nPeriod, nMax))
            std::printf("%.2f\n", d * dMsPerSample);
        return 0;
    }
    if (sWhat == "speech" && argc == 5) {
        const auto *pSent = Channel(wave, argv[3]), *pGot = Channel(wave, argv[4]);
        if (!pSent || !pGot)
            return Usage();
        std::printf("%.4f\n", EnvelopeScore(*pSent, *pGot, wave.nRate));
        return 0;
    }
    if (sWhat == "highband" && argc == 5) {
        const auto *pSent = Channel(wave, argv[3]), *pGot = Channel(wave, argv[4]);
        if (!pSent || !pGot)
            return Usage();
        std::printf("%.4f\n", HighBandShare(*pSent, *pGot, wave.nRate));
        return 0;
    }
    if (sWhat == "level" && argc == 4) {
        const auto *pChannel = Channel(wave, argv[3]);
        if (!pChannel)
            return Usage();
        std::printf("%.2f\n", LevelDb(*pChannel));
        return 0;
    }
    return Usage();
}
