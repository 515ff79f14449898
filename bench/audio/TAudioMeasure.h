// What the audio-path benchmark measures, kept apart from its programs so
// that the measuring itself can be checked: the relay's loss and jitter
// pattern, the finder of a known probe sound in a recording, and the score
// of received speech against what was sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

// How the relay treats one direction of one call.
struct TImpairmentPlan {
    double dLossPercent = 0.0;  // share of the packets dropped, on average
    int nBurstLength = 1;       // packets dropped in a row at each loss event
    int nJitterMs = 0;          // each packet held back 0..nJitterMs ms
};

// The fate of packet after packet of one stream, fixed by the seed: the
// same seed gives the same drops and delays on every run.
class TImpairment {
public:
    struct TFate {
        bool bDrop = false;
        int nDelayMs = 0;
    };

    TImpairment(const TImpairmentPlan &plan, std::uint64_t nSeed);
    TFate Next();

private:
    double Uniform();  // [0, 1), the same on every standard library

    TImpairmentPlan m_Plan;
    double m_dStartChance = 0.0;  // chance that a loss event starts at a packet
    int m_nBurstLeft = 0;
    std::mt19937_64 m_Random;
};

// Where each sentence starts in a stream of RTP, so that the relay can lay
// its pattern over every program's sentence at the same places: a
// datagram "sounds" when it is RTP carrying G.711 µ-law (payload type 0)
// louder than near-silence, or a dynamic payload type (96..127, where the
// engines put Opus) longer than kSoundingDynamicBytes: Opus at a variable
// rate codes silence in a few bytes and speech in tens. An onset is the
// first sounding datagram after nQuietPackets quiet ones (the stream's
// start counts as quiet). Other payloads never sound.
constexpr std::size_t kSoundingDynamicBytes = 30;
bool IsSoundingRtp(std::span<const unsigned char> vDatagram);

class TOnsetWatch {
public:
    explicit TOnsetWatch(int nQuietPackets);
    bool Onset(bool bSounding);  // true at a sentence's first packet

private:
    int m_nQuietNeeded;
    int m_nQuiet;
};

// Where a pattern sits best in a signal: the start within [nFrom, nTo)
// with the highest normalised cross-correlation.
struct TMatch {
    std::ptrdiff_t nAt = -1;
    double dScore = 0.0;
};
TMatch FindPattern(std::span<const float> vSignal, std::span<const float> vPattern, std::size_t nFrom,
                   std::size_t nTo);

// The probe sound: a Hann-windowed linear chirp, inside the telephone band.
std::vector<float> ProbeChirp(int nRate);

// The delay (in samples) of each probe sound of the sent track in the
// received track: the probes were sent every nPeriod samples, the first
// after a silence of any length; a probe that did not arrive recognisably
// (correlation below dMinScore) gives no figure.
std::vector<double> ProbeDelays(std::span<const float> vSent, std::span<const float> vReceived,
                                std::span<const float> vProbe, std::size_t nPeriod, std::size_t nMaxDelay,
                                double dMinScore = 0.5);

// Received speech scored against sent speech: the correlation (-1..1) of
// their level envelopes (dB in 10 ms frames, floored 50 dB under the peak)
// at the lag where they match best, up to nMaxLagMs.
double EnvelopeScore(std::span<const float> vSent, std::span<const float> vReceived, int nRate,
                     int nMaxLagMs = 1000);

// How much of the sent track's energy above dSplitHz arrives, beside what
// arrives of the energy below it: (high/low received) / (high/low sent),
// from power spectra over the whole tracks (100 Hz up to 0.95 of Nyquist).
// 1.0 when the upper band comes through as well as the lower, near 0 over
// a narrowband codec. -1 when the sent track has nothing in a band.
double HighBandShare(std::span<const float> vSent, std::span<const float> vReceived, int nRate,
                     double dSplitHz = 4000.0);

// Energy in dB (relative to full scale) of a track.
double LevelDb(std::span<const float> vSignal);

// A 16-bit PCM WAV file, channels de-interleaved; empty on failure.
struct TWave {
    int nRate = 0;
    std::vector<std::vector<float>> vChannels;
};
TWave ReadWave(const std::string &sPath);
bool WriteWave(const std::string &sPath, int nRate, std::span<const float> vMono);
