// The audio-path benchmark's own instruments: the relay's seeded loss and
// jitter pattern, and the finder of probe sounds in a recording.
#include "TAudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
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
        if (c.plan.dLossPercent > 0 || c.plan.nJitterMs > 0)
            EXPECT_GT(nDifferent, kPackets / 100) << "another seed gives another pattern";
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

}  // namespace
