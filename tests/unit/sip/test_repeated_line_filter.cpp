// The engine's console lines: a text repeated within a minute is written
// once, and its count follows when the minute is over or the engine stops.
#include "TRepeatedLineFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = TRepeatedLineFilter::TClock;

const std::string kDns = "Cannot reach [127.0.0.1:53]";
const std::string kOther = "transaction timed out";

struct TArrival {
    std::chrono::milliseconds tAt;
    std::string sText;
};

struct TCase {
    const char *pWhat;
    std::vector<TArrival> vArrivals;
    std::vector<std::string> vWritten;  // after every arrival and a final flush
};

// The expected counts take their wording from the filter itself, so the table checks when a count
// is written; the last case alone spells the wording out.
std::string Repeat(const std::string &sText, std::size_t nRepeats)
{
    return TRepeatedLineFilter::RepeatLine(sText, nRepeats);
}

// Ten arrivals a second of kDns from tFrom, nCount of them.
std::vector<TArrival> Flood(std::chrono::milliseconds tFrom, int nCount)
{
    // At 100 ms apart 600 arrivals fill one minute; 200 of them end at 19.9 s.
    std::vector<TArrival> vFlood;
    for (int i = 0; i < nCount; ++i)
        vFlood.push_back({tFrom + i * 100ms, kDns});
    return vFlood;
}

std::vector<TArrival> Then(std::vector<TArrival> vFirst, const std::vector<TArrival> &vMore)
{
    vFirst.insert(vFirst.end(), vMore.begin(), vMore.end());
    return vFirst;
}

TEST(RepeatedLineFilterTest, WritesARepeatedTextOnceAMinuteWithItsCount)
{
    // The endless flood of 1250 arrivals runs to 124.9 s. The first is written, the 599 up to 59.9
    // s are counted, and the one at exactly 60 s brings out that count and the text again. The
    // same happens at 120 s, which leaves 49 repeats for the final flush.
    const TCase vCases[] = {
        {"a single line passes as it is", {{0ms, kDns}}, {kDns}},
        {"a flood within a minute is one line, its count written at the stop",
         Flood(0ms, 200), {kDns, Repeat(kDns, 199)}},
        {"another text does not end the flood's minute",
         Then(Flood(0ms, 50), {{6s, kOther}}), {kDns, kOther, Repeat(kDns, 49)}},
        {"after the minute the count comes first, then the text once more",
         Then(Flood(0ms, 50), {{61s, kDns}}), {kDns, Repeat(kDns, 49), kDns}},
        {"a flood that never stops writes two lines a minute",
         Flood(0ms, 1250), {kDns, Repeat(kDns, 599), kDns, Repeat(kDns, 599), kDns, Repeat(kDns, 49)}},
        {"a minute's end is noticed on any later line",
         Then(Flood(0ms, 3), {{90s, kOther}}), {kDns, Repeat(kDns, 2), kOther}},
        {"texts that alternate are each written once",
         {{0ms, kDns}, {1ms, kOther}, {2ms, kDns}, {3ms, kOther}, {4ms, kDns}},
         {kDns, kOther, Repeat(kDns, 2), Repeat(kOther, 1)}},
        {"texts that differ in one character are not merged",
         {{0ms, kDns}, {1ms, kDns + "."}}, {kDns, kDns + "."}},
        {"a text that came once more reads so",
         {{0ms, kOther}, {1s, kOther}}, {kOther, kOther + " (repeated 1 more time)"}},
    };
    for (const TCase &c : vCases) {
        TRepeatedLineFilter filter;
        // Times are handed to Take, so no case waits for a real clock.
        const TClock::time_point tStart{};
        std::vector<std::string> vWritten;
        // Take may give back several lines or none; a count that falls due comes ahead of the text
        // that brought it out.
        for (const TArrival &arrival : c.vArrivals)
            for (std::string &sLine : filter.Take(arrival.sText, tStart + arrival.tAt))
                vWritten.push_back(std::move(sLine));
        // Flush ends the open minutes in the order the texts first came; a text that was never
        // repeated adds no line.
        for (std::string &sLine : filter.Flush())
            vWritten.push_back(std::move(sLine));
        EXPECT_EQ(vWritten, c.vWritten) << c.pWhat;
    }
}

TEST(RepeatedLineFilterTest, FollowsABoundedNumberOfTexts)
{
    // Texts that never repeat must not grow the filter: past its bound the
    // oldest text's minute ends early, its count written then.
    TRepeatedLineFilter filter;
    const TClock::time_point tStart{};
    EXPECT_EQ(filter.Take(kDns, tStart), std::vector<std::string>{kDns});
    EXPECT_TRUE(filter.Take(kDns, tStart + 1ms).empty());
    // kDns already holds one place, so starting at 1 adds kTracked - 1 texts and fills the filter
    // exactly. One line back from each call shows that no count was forced out yet.
    for (std::size_t i = 1; i < TRepeatedLineFilter::kTracked; ++i)
        EXPECT_EQ(filter.Take("line " + std::to_string(i), tStart + 2ms).size(), 1u);
    const std::vector<std::string> vExpected = {Repeat(kDns, 1), "one too many"};
    EXPECT_EQ(filter.Take("one too many", tStart + 3ms), vExpected);
    EXPECT_EQ(filter.Take(kDns, tStart + 4ms), std::vector<std::string>{kDns}) << "written again once forgotten";
}

}  // namespace
