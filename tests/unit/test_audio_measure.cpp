// The audio-path benchmark's own instruments: the relay's seeded loss and
// jitter pattern and where it restarts, and the finder of probe sounds in
// a recording.
#include "TAudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(AudioImpairment, SeededPatternHasTheShareBurstsAndJitterAsked)
{
    struct TCase {
        TImpairmentPlan plan;
        double dLossLow, dLossHigh;
    };
    const TCase vCases[] = {
        {{0.0, 1, 0}, 0.0, 0.0},
        {{5.0, 1, 0}, 4.7, 5.3},
        {{5.0, 3, 40}, 4.6, 5.4},
    };
    constexpr int kPackets = 100000;
    for (const TCase &c : vCases) {
        SCOPED_TRACE(testing::Message() << c.plan.dLossPercent << "% in bursts of " << c.plan.nBurstLength);
        TImpairment pattern(c.plan, 42), same(c.plan, 42), other(c.plan, 43);
        int nDropped = 0, nRun = 0, nDifferent = 0, nMaxDelay = 0;
        long nDelaySum = 0;
        std::vector<int> vRuns;
        for (int i = 0; i < kPackets; ++i) {
            const TImpairment::TFate fate = pattern.Next(), again = same.Next(), elsewhere = other.Next();
            ASSERT_EQ(fate.bDrop, again.bDrop);
            ASSERT_EQ(fate.nDelayMs, again.nDelayMs);
            nDifferent += fate.bDrop != elsewhere.bDrop || fate.nDelayMs != elsewhere.nDelayMs;
            ASSERT_GE(fate.nDelayMs, 0);
            ASSERT_LE(fate.nDelayMs, c.plan.nJitterMs);
            nMaxDelay = std::max(nMaxDelay, fate.nDelayMs);
            nDelaySum += fate.nDelayMs;
            if (fate.bDrop) {
                ++nDropped;
                ++nRun;
            } else if (nRun > 0) {
                vRuns.push_back(nRun);
                nRun = 0;
            }
        }
        const double dShare = 100.0 * nDropped / kPackets;
        EXPECT_GE(dShare, c.dLossLow);
        EXPECT_LE(dShare, c.dLossHigh);
        // Losses come in runs of whole bursts (two bursts may touch).
        for (int n : vRuns)
            EXPECT_EQ(n % c.plan.nBurstLength, 0) << n;
        EXPECT_EQ(nMaxDelay, c.plan.nJitterMs);
        EXPECT_NEAR(double(nDelaySum) / kPackets, c.plan.nJitterMs / 2.0, 0.5);
        if (c.plan.dLossPercent > 0 || c.plan.nJitterMs > 0) {
            EXPECT_GT(nDifferent, kPackets / 100) << "another seed gives another pattern";
        }
    }
}

// A click train through a "line": delayed, quieter, with noise and one
// probe lost on the way.
TEST(AudioLatencyFinder, FindsAKnownDelayAndSkipsALostProbe)
{
    constexpr int kRate = 16000;
    constexpr std::size_t kPeriod = 12000, kDelay = 2345, kProbes = 8, kLost = 3;
    const std::vector<float> vProbe = ProbeChirp(kRate);
    std::vector<float> vSent(kPeriod * kProbes, 0.0f), vReceived(vSent.size(), 0.0f);
    std::mt19937 noise(7);
    std::normal_distribution<float> hiss(0.0f, 0.02f);
    const std::size_t nFirst = 777;
    for (std::size_t k = 0; k < kProbes; ++k) {
        for (std::size_t i = 0; i < vProbe.size(); ++i) {
            const std::size_t at = nFirst + k * kPeriod + i;
            vSent[at] = vProbe[i];
            if (k != kLost && at + kDelay < vReceived.size())
                vReceived[at + kDelay] = 0.3f * vProbe[i];
        }
    }
    for (float &v : vReceived)
        v += hiss(noise);
    const std::vector<double> vDelays = ProbeDelays(vSent, vReceived, vProbe, kPeriod, kPeriod - 1000);
    ASSERT_EQ(vDelays.size(), kProbes - 1);
    for (double d : vDelays)
        EXPECT_EQ(d, double(kDelay));
    // Nothing received: no figure at all, not a wrong one.
    const std::vector<float> vSilence(vSent.size(), 0.0f);
    EXPECT_TRUE(ProbeDelays(vSent, vSilence, vProbe, kPeriod, kPeriod - 1000).empty());
}

// An RTP datagram: 20 ms of one G.711 byte repeated (0xFF is µ-law
// silence, 0x80/0x00 its loudest values), with optional CSRCs, a header
// extension and padding before and after the payload.
std::vector<unsigned char> Rtp(int nPayloadType, unsigned char nSample, int nCsrc = 0, int nExtWords = -1,
                               int nPadding = 0)
{
    std::vector<unsigned char> v = {static_cast<unsigned char>(0x80 | (nExtWords >= 0 ? 0x10 : 0) |
                                                               (nPadding > 0 ? 0x20 : 0) | nCsrc),
                                    static_cast<unsigned char>(nPayloadType), 0, 1, 0, 0, 0, 160, 1, 2, 3, 4};
    v.resize(v.size() + 4 * nCsrc, 0x80);
    if (nExtWords >= 0) {
        v.insert(v.end(), {0xBE, 0xDE, 0, static_cast<unsigned char>(nExtWords)});
        v.resize(v.size() + 4 * nExtWords, 0x80);  // loud bytes that are not sound
    }
    v.resize(v.size() + 160, nSample);
    if (nPadding > 0) {
        v.resize(v.size() + nPadding - 1, 0x80);
        v.push_back(static_cast<unsigned char>(nPadding));
    }
    return v;
}

std::vector<unsigned char> Cut(std::vector<unsigned char> v, std::size_t nSize)
{
    v.resize(nSize);
    return v;
}

TEST(AudioRelayOnset, SoundingPacketsAreLoudMulawPayloadOnly)
{
    struct TCase {
        const char *pWhat;
        std::vector<unsigned char> vDatagram;
        bool bSounding;
    };
    const TCase vCases[] = {
        {"digital silence", Rtp(0, 0xFF), false},
        {"hiss at -58 dB", Rtp(0, 0xFA), false},
        {"soft speech at -31 dB", Rtp(0, 0xD0), true},
        {"full scale", Rtp(0, 0x80), true},
        {"A-law is not read", Rtp(8, 0x80), false},
        {"G.722 is not read", Rtp(9, 0x80), false},
        {"Opus speech: a long dynamic payload", Rtp(111, 0xFF), true},
        {"Opus silence: a short dynamic payload", Cut(Rtp(111, 0x80), 12 + kSoundingDynamicBytes), false},
        {"marker bit set", Rtp(0x80, 0xD0), true},
        {"silence behind loud CSRCs", Rtp(0, 0xFF, 3), false},
        {"silence behind a loud extension", Rtp(0, 0xFF, 0, 5), false},
        {"silence before loud padding", Rtp(0, 0xFF, 0, -1, 40), false},
        {"sound before padding", Rtp(0, 0xD0, 0, -1, 40), true},
        {"header only", Cut(Rtp(0, 0x80), 12), false},
        {"extension cut short", Cut(Rtp(0, 0x80, 0, 2), 14), false},
    };
    for (const TCase &c : vCases)
        EXPECT_EQ(IsSoundingRtp(c.vDatagram), c.bSounding) << c.pWhat;
    std::vector<unsigned char> vRtcp = Rtp(0, 0x80);
    vRtcp[0] = 0x40;  // not version 2
    EXPECT_FALSE(IsSoundingRtp(vRtcp));
}

// A tone at 1 kHz with one at 6 kHz, 16 kHz sampled: the upper one is
// the energy above 4 kHz, kept whole, at half amplitude, or not at all.
TEST(AudioHighBand, ShareOfTheUpperBandThatArrives)
{
    const int nRate = 16000;
    auto tones = [&](double dLow, double dHigh) {
        std::vector<float> v(nRate);
        for (int i = 0; i < nRate; ++i)
            v[i] = float(dLow * std::sin(2 * M_PI * 1000 * i / nRate) + dHigh * std::sin(2 * M_PI * 6000 * i / nRate));
        return v;
    };
    const std::vector<float> vSent = tones(0.3, 0.3);
    EXPECT_NEAR(HighBandShare(vSent, tones(0.15, 0.15), nRate), 1.0, 0.01);  // quieter, same balance
    EXPECT_NEAR(HighBandShare(vSent, tones(0.3, 0.15), nRate), 0.25, 0.01);  // upper band 6 dB down
    EXPECT_LT(HighBandShare(vSent, tones(0.3, 0.0), nRate), 1e-4);            // narrowband
    EXPECT_EQ(HighBandShare(tones(0.3, 0.0), vSent, nRate), -1.0);            // nothing above to send
}

// Three sentences, the first with short pauses inside: the pattern starts
// at each sentence's first packet, never after a short pause.
TEST(AudioRelayOnset, RestartsAtEachSentenceAfterALongQuiet)
{
    TOnsetWatch watch(3);
    const std::string sStream = "ssqssqqsqqq" "sqqqqq" "ss";  // s sounds, q is quiet
    std::string sOnsets;
    for (char c : sStream)
        sOnsets += watch.Onset(c == 's') ? 'O' : '-';
    EXPECT_EQ(sOnsets, "O----------" "O-----" "O-");
}

}  // namespace
