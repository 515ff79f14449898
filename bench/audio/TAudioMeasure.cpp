/*
 * Supplies the audio bench with simulated network faults, detection of sounding RTP packets, and
 * measures of delay, likeness, bandwidth and level between a sent and a received track.
 * TImpairment and TOnsetWatch carry state from packet to packet and must see the packets in order;
 * the measures depend on their arguments alone. Delay rests on matching a probe by normalised
 * correlation, likeness on comparing loudness curves, and bandwidth on summed spectra. Tracks are
 * float samples with full scale at 1, which is also how the wave file functions scale them.
 */
#include "TAudioMeasure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <numbers>
#include <utility>

TImpairment::TImpairment(const TImpairmentPlan &plan, std::uint64_t nSeed) : m_Plan(plan), m_Random(nSeed)
{
    // At least 1, so that the division below never meets a zero and a new burst never has a
    // negative remainder.
    m_Plan.nBurstLength = std::max(1, m_Plan.nBurstLength);
    m_Plan.nJitterMs = std::max(0, m_Plan.nJitterMs);
    // A burst of L takes L packets, so events start less often than the
    // share of losses: f = pL / (1 + p(L - 1)) solved for p.
    const double f = std::clamp(m_Plan.dLossPercent / 100.0, 0.0, 1.0);
    // With 10 % loss in bursts of 5, the chance is 0.1 / (5 - 0.1 * 4) = 0.0217 per packet outside
    // a burst. A length of 1 gives f itself, and 100 % loss gives 1 at any length.
    const double L = m_Plan.nBurstLength;
    m_dStartChance = f / (L - f * (L - 1.0));
}

double TImpairment::Uniform()
{
    // The shift keeps 53 bits, as many as a double holds exactly, so the result runs from 0 up to
    // but not including 1. A start chance of 1 therefore always drops, and one of 0 never does.
    return static_cast<double>(m_Random() >> 11) * 0x1.0p-53;
}

TImpairment::TFate TImpairment::Next()
{
    TFate fate;
    const double dLossDraw = Uniform();  // drawn for every packet: the pattern
    const double dDelayDraw = Uniform(); // of one does not shift the next ones
    if (m_nBurstLeft > 0) {
        --m_nBurstLeft;
        fate.bDrop = true;
    } else if (dLossDraw < m_dStartChance) {
        // The packet that starts the burst is its first loss: a length of 3 leaves 2, and the next
        // two packets drop whatever their draw.
        m_nBurstLeft = m_Plan.nBurstLength - 1;
        fate.bDrop = true;
    }
    // Whole milliseconds from 0 to nJitterMs inclusive, equally likely: with 20, a draw of 0.999
    // gives 20.979, cut to 20.
    fate.nDelayMs = static_cast<int>(dDelayDraw * (m_Plan.nJitterMs + 1));
    return fate;
}

namespace {

// ITU-T G.711 µ-law expansion, to 16-bit linear.
int MulawToLinear(unsigned char u)
{
    // µ-law octets travel with their bits inverted. 0xFF becomes 0 and decodes to 0; 0x00 becomes
    // 0xFF, with exponent 7 and mantissa 15, and decodes to -((252 << 7) - 132) = -32124.
    u = static_cast<unsigned char>(~u);
    const int nExponent = (u >> 4) & 0x07, nMantissa = u & 0x0F;
    const int nMagnitude = (((nMantissa << 3) + 0x84) << nExponent) - 0x84;
    return (u & 0x80) != 0 ? -nMagnitude : nMagnitude;
}

}  // namespace

// Payload type 0 is decoded and judged by its RMS level. The dynamic types, 96 to 127, are judged
// by payload size alone, since nothing here decodes them; other types count as not sounding.
bool IsSoundingRtp(std::span<const unsigned char> v)
{
    constexpr std::size_t kFixedHeader = 12;
    constexpr double kQuietRms = 100.0;  // about -50 dB under full scale
    if (v.size() <= kFixedHeader || (v[0] >> 6) != 2)
        return false;
    const int nPayloadType = v[1] & 0x7F;
    const bool bDynamic = nPayloadType >= 96;
    if (nPayloadType != 0 && !bDynamic)
        return false;
    // The low four bits count the contributing sources, 4 bytes each: two of them move the payload
    // from 12 to 20.
    std::size_t nAt = kFixedHeader + 4 * std::size_t(v[0] & 0x0F);  // CSRC list
    if ((v[0] & 0x10) != 0) {  // a header extension: its length in words
        if (nAt + 4 > v.size())
            return false;
        // The length leaves out the extension's own 4-byte header: a value of 3 skips 4 + 12 = 16
        // bytes. It may point past the packet, which the nAt >= nEnd test catches.
        nAt += 4 + 4 * ((std::size_t(v[nAt + 2]) << 8) | v[nAt + 3]);
    }
    std::size_t nEnd = v.size();
    // Limited to nEnd because the subtraction is unsigned and would otherwise wrap to a huge end.
    if ((v[0] & 0x20) != 0)  // padding: its length is the last octet
        nEnd -= std::min<std::size_t>(nEnd, v.back());
    // Past this point the payload has at least one byte, so the mean below never divides by zero.
    if (nAt >= nEnd)
        return false;
    if (bDynamic)
        return nEnd - nAt > kSoundingDynamicBytes;
    double dEnergy = 0.0;
    for (std::size_t i = nAt; i < nEnd; ++i) {
        const double d = MulawToLinear(v[i]);
        dEnergy += d * d;
    }
    return std::sqrt(dEnergy / double(nEnd - nAt)) > kQuietRms;
}

// The quiet count starts full, so the very first sounding packet is already an onset.
TOnsetWatch::TOnsetWatch(int nQuietPackets) : m_nQuietNeeded(nQuietPackets), m_nQuiet(nQuietPackets) {}

bool TOnsetWatch::Onset(bool bSounding)
{
    if (!bSounding) {
        ++m_nQuiet;
        return false;
    }
    // With 3 quiet packets needed, quiet-quiet-quiet-sound reports an onset, while
    // quiet-quiet-sound does not. Each sounding packet restarts the count.
    const bool bOnset = m_nQuiet >= m_nQuietNeeded;
    m_nQuiet = 0;
    return bOnset;
}

// Normalised cross-correlation over start positions from nFrom up to, not including, nTo. The
// score does not depend on loudness: 1 is the same shape at any gain, -1 the inverted shape. On
// equal scores the earliest position stays. A negative nAt means no position could be tried.
TMatch FindPattern(std::span<const float> vSignal, std::span<const float> vPattern, std::size_t nFrom,
                   std::size_t nTo)
{
    TMatch best;
    const std::size_t n = vPattern.size();
    if (n == 0 || vSignal.size() < n)
        return best;
    // The last start must leave room for the whole pattern: 1000 samples and a pattern of 240
    // allow starts 0 to 760, so nTo becomes 761.
    nTo = std::min(nTo, vSignal.size() - n + 1);
    if (nFrom >= nTo)
        return best;
    double dPatternEnergy = 0.0;
    for (float v : vPattern)
        dPatternEnergy += double(v) * v;
    double dWindowEnergy = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        dWindowEnergy += double(vSignal[nFrom + i]) * vSignal[nFrom + i];
    for (std::size_t at = nFrom; at < nTo; ++at) {
        if (at > nFrom) {
            const double dOut = vSignal[at - 1], dIn = vSignal[at + n - 1];
            // The window's energy is slid along by one sample out and one in, instead of being
            // summed anew. Rounding can push it just below zero, and the square root would then
            // give NaN.
            dWindowEnergy = std::max(0.0, dWindowEnergy - dOut * dOut + dIn * dIn);
        }
        double dDot = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            dDot += double(vSignal[at + i]) * vPattern[i];
        const double dNorm = std::sqrt(dWindowEnergy * dPatternEnergy);
        // Silence has no shape to compare; it scores 0 instead of dividing by nearly nothing.
        const double dScore = dNorm > 1e-12 ? dDot / dNorm : 0.0;
        if (best.nAt < 0 || dScore > best.dScore) {
            best.nAt = static_cast<std::ptrdiff_t>(at);
            best.dScore = dScore;
        }
    }
    return best;
}

std::vector<float> ProbeChirp(int nRate)
{
    const int n = nRate * 30 / 1000;  // 30 ms, 500 Hz up to 3000 Hz
    const double f0 = 500.0, f1 = 3000.0, T = n / double(nRate);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / double(nRate);
        // Phase is the integral of the frequency f0 + (f1 - f0) * t / T, hence the 2 under the
        // square term; without it the sweep would end at 5500 Hz.
        const double phase = 2 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / (2 * T));
        // The Hann window brings both ends to zero, so the probe starts and stops without a click
        // that would widen its spectrum.
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
        v[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * window * std::sin(phase));
    }
    return v;
}

std::vector<double> ProbeDelays(std::span<const float> vSent, std::span<const float> vReceived,
                                std::span<const float> vProbe, std::size_t nPeriod, std::size_t nMaxDelay,
                                double dMinScore)
{
    std::vector<double> vDelays;
    // The recording starts before the probes do: the first is the best
    // match of the first period that holds one.
    TMatch first;
    // Stops at the first period whose best match reaches dMinScore, even if a later one scores
    // higher. nPeriod must be above zero for the search to advance.
    for (std::size_t nFrom = 0; first.dScore < dMinScore && nFrom < vSent.size(); nFrom += nPeriod)
        first = FindPattern(vSent, vProbe, nFrom, nFrom + nPeriod);
    if (first.nAt < 0 || first.dScore < dMinScore)
        return vDelays;
    // Later probes are found again near their planned place: the sound
    // server's resampling may move them by a sample or two.
    const std::size_t nSlack = nPeriod / 20;
    // The plan steps on from the first probe, not from the last one found, so a missed probe does
    // not shift those after it.
    for (std::size_t nPlanned = static_cast<std::size_t>(first.nAt); nPlanned + vProbe.size() <= vSent.size();
         nPlanned += nPeriod) {
        const std::size_t nFrom = nPlanned > nSlack ? nPlanned - nSlack : 0;
        const TMatch sent = FindPattern(vSent, vProbe, nFrom, nPlanned + nSlack);
        if (sent.nAt < 0 || sent.dScore < dMinScore)
            continue;
        const auto nSentAt = static_cast<std::size_t>(sent.nAt);
        // The search starts at the sending position, so both tracks must share their time origin
        // and rate, and a delay is never negative. Delays are in samples; a probe not found adds
        // no entry, so the list can be shorter than the number of probes.
        const TMatch got = FindPattern(vReceived, vProbe, nSentAt, nSentAt + nMaxDelay);
        if (got.nAt >= 0 && got.dScore >= dMinScore)
            vDelays.push_back(static_cast<double>(got.nAt - sent.nAt));
    }
    return vDelays;
}

namespace {

// Level in dB for each full 10 ms frame, 80 samples at 8000 Hz; a shorter tail is dropped.
std::vector<double> Envelope(std::span<const float> v, int nRate)
{
    const std::size_t nFrame = static_cast<std::size_t>(nRate / 100);
    std::vector<double> vDb;
    for (std::size_t at = 0; at + nFrame <= v.size(); at += nFrame) {
        double dEnergy = 0.0;
        for (std::size_t i = at; i < at + nFrame; ++i)
            dEnergy += double(v[i]) * v[i];
        vDb.push_back(10.0 * std::log10(dEnergy / nFrame + 1e-12));
    }
    const double dPeak = vDb.empty() ? 0.0 : *std::max_element(vDb.begin(), vDb.end());
    // Everything more than 50 dB under the peak is lifted to that floor, or differences between
    // near-silent frames would outweigh the speech in the correlation.
    for (double &d : vDb)
        d = std::max(d, dPeak - 50.0);
    return vDb;
}

double Correlation(const std::vector<double> &a, const std::vector<double> &b, std::size_t nLag)
{
    // b is read nLag frames later than a. The size test keeps the unsigned subtraction from
    // wrapping when the lag exceeds b.
    const std::size_t n = std::min(a.size(), b.size() > nLag ? b.size() - nLag : 0);
    if (n < 2)
        return -1.0;
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i + nLag];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double da = a[i] - ma, db = b[i + nLag] - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    // A flat curve has no variance to divide by; it gets -1, the lowest score, as do tracks
    // sharing fewer than two frames.
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : -1.0;
}

}  // namespace

double EnvelopeScore(std::span<const float> vSent, std::span<const float> vReceived, int nRate, int nMaxLagMs)
{
    const std::vector<double> a = Envelope(vSent, nRate), b = Envelope(vReceived, nRate);
    double dBest = -1.0;
    // One lag is one 10 ms frame: 300 ms tries lags 0 to 30. Only a received track that runs late
    // is aligned, not one that runs early.
    for (std::size_t nLag = 0; nLag <= static_cast<std::size_t>(nMaxLagMs / 10); ++nLag)
        dBest = std::max(dBest, Correlation(a, b, nLag));
    return dBest;
}

namespace {

// In-place radix-2 transform without scaling; the length must be a power of two.
void Fft(std::vector<std::complex<double>> &v)
{
    const std::size_t n = v.size();
    // Puts the samples in bit-reversed order, j being i with its bits mirrored: for 8 samples, 1
    // goes to 4 and 3 to 6. Testing i < j swaps each pair once; a second swap would undo it.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(v[i], v[j]);
    }
    // Joins neighbouring transforms of half the length into one of len, doubling until the whole
    // frame is a single transform.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> a = v[i + k], b = v[i + k + len / 2] * wk;
                v[i + k] = a + b;
                v[i + k + len / 2] = a - b;
            }
        }
    }
}

// The energy of a track below and above dSplitHz: Hann-windowed frames of
// 512 samples, half overlapping, their power spectra summed.
std::pair<double, double> BandEnergies(std::span<const float> v, int nRate, double dSplitHz)
{
    constexpr std::size_t kFrame = 512;
    const double dBinHz = double(nRate) / kFrame;
    // At 8000 Hz a bin is 15.625 Hz wide, so the sums run from bin 7, about 109 Hz, to bin 242,
    // about 3781 Hz. Hum and offset below and the filter edge near half the rate stay out.
    const auto nLow = static_cast<std::size_t>(std::ceil(100.0 / dBinHz));
    const auto nSplit = static_cast<std::size_t>(std::ceil(dSplitHz / dBinHz));
    const auto nTop = static_cast<std::size_t>(0.95 * (kFrame / 2));
    double dLow = 0.0, dHigh = 0.0;
    std::vector<std::complex<double>> vFrame(kFrame);
    for (std::size_t at = 0; at + kFrame <= v.size(); at += kFrame / 2) {
        for (std::size_t i = 0; i < kFrame; ++i)
            vFrame[i] = v[at + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / (kFrame - 1)));
        Fft(vFrame);
        for (std::size_t k = nLow; k < nTop; ++k)
            (k < nSplit ? dLow : dHigh) += std::norm(vFrame[k]);
    }
    return {dLow, dHigh};
}

}  // namespace

double HighBandShare(std::span<const float> vSent, std::span<const float> vReceived, int nRate, double dSplitHz)
{
    const auto [dSentLow, dSentHigh] = BandEnergies(vSent, nRate, dSplitHz);
    const auto [dGotLow, dGotHigh] = BandEnergies(vReceived, nRate, dSplitHz);
    // A band 80 dB under the other is the window's leakage, not sound.
    if (dSentLow <= 0.0 || dSentHigh <= 1e-8 * dSentLow || dGotLow <= 0.0)
        return -1.0;
    // A ratio of ratios, so a plain change of volume cancels out: 1 means the high band kept its
    // share, 0.5 that it lost half its energy against the low band.
    return (dGotHigh / dGotLow) / (dSentHigh / dSentLow);
}

double LevelDb(std::span<const float> v)
{
    double dEnergy = 0.0;
    for (float x : v)
        dEnergy += double(x) * x;
    // The small constant keeps the logarithm finite: silence and an empty track both give -120 dB,
    // a full-scale sine about -3 dB.
    return 10.0 * std::log10(dEnergy / std::max<std::size_t>(1, v.size()) + 1e-12);
}

TWave ReadWave(const std::string &sPath)
{
    TWave wave;
    std::ifstream in(sPath, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return wave;
    int nChannels = 0, nBits = 0;
    char head[8];
    while (in.read(head, 8)) {
        std::uint32_t nSize;
        std::memcpy(&nSize, head + 4, 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            std::vector<char> fmt(nSize);
            in.read(fmt.data(), nSize);
            std::uint16_t nFormat, nCh, nBps;
            std::uint32_t nRate;
            std::memcpy(&nFormat, fmt.data(), 2);
            std::memcpy(&nCh, fmt.data() + 2, 2);
            std::memcpy(&nRate, fmt.data() + 4, 4);
            std::memcpy(&nBps, fmt.data() + 14, 2);
            nChannels = nCh;
            nBits = nBps;
            wave.nRate = static_cast<int>(nRate);
        } else if (std::memcmp(head, "data", 4) == 0) {
            // The format chunk has to come before the data; without it nChannels is still 0 and
            // the result is an empty wave.
            if (nChannels <= 0 || nBits != 16)
                return {};
            // A recorder that was stopped leaves the size unset: read to the end.
            std::vector<std::int16_t> vData;
            std::int16_t nSample;
            while (in.read(reinterpret_cast<char *>(&nSample), 2))
                vData.push_back(nSample);
            wave.vChannels.assign(static_cast<std::size_t>(nChannels), {});
            // Samples are interleaved, so with two channels the even ones go to the first and the
            // odd ones to the second.
            for (std::size_t i = 0; i < vData.size(); ++i)
                wave.vChannels[i % nChannels].push_back(vData[i] / 32768.0f);
            return wave;
        } else {
            // Chunks are padded to an even length that the size field does not count: a size of 25
            // skips 26 bytes.
            in.seekg(nSize + (nSize & 1), std::ios::cur);
        }
    }
    return {};
}

bool WriteWave(const std::string &sPath, int nRate, std::span<const float> vMono)
{
    std::ofstream out(sPath, std::ios::binary);
    // Values go out in the machine's own byte order, which matches the format on little-endian
    // hosts; ReadWave relies on the same.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    const auto nBytes = static_cast<std::uint32_t>(vMono.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 for WAVE, 24 for the format chunk and 8 for the data
    // header, 36 besides the samples.
    u32(36 + nBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(nRate));
    u32(static_cast<std::uint32_t>(nRate * 2));
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(nBytes);
    // Clamped first, because converting a float beyond the 16-bit range is undefined; 1.5 is
    // written as 32767.
    for (float v : vMono)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
    return static_cast<bool>(out);
}
