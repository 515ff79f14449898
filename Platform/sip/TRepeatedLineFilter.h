// The SIP engine's console lines, thinned: a text the engine repeats (a
// name server that does not answer is asked, and complained about, many
// times a second) is written once a minute at most, and how often it came
// in between is written when that minute is over.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TRepeatedLineFilter {
public:
    using TClock = std::chrono::steady_clock;
    // A text written is held back for this long after it was written.
    static constexpr std::chrono::seconds kWindow{60};
    // Texts followed at once; a new one beyond these ends the oldest's minute.
    static constexpr std::size_t kTracked = 32;

    // The lines to write for one record arriving at tNow, in order: the
    // counts of texts whose minute is over, then the text itself unless it
    // was written less than a minute ago.
    [[nodiscard]] std::vector<std::string> Take(std::string_view sText, TClock::time_point tNow);
    // The counts still held back (the engine stops).
    [[nodiscard]] std::vector<std::string> Flush();

    // "<text> (repeated <n> more times)", the line that closes a text's minute.
    [[nodiscard]] static std::string RepeatLine(std::string_view sText, std::size_t nRepeats);

private:
    struct TTracked {
        std::string sText;
        TClock::time_point tWritten;
        std::size_t nRepeats = 0;  // arrivals since it was written
    };
    // Ends the minute of every text whose minute is over at tNow.
    void EndMinutes(TClock::time_point tNow, std::vector<std::string> &vOut);
    static void Close(const TTracked &tracked, std::vector<std::string> &vOut);

    std::vector<TTracked> m_vTracked;  // oldest first
};

// Writes one of the engine's console records ("sip engine: ..." on the
// standard error) through one filter shared by every thread of the engine.
void WriteEngineConsoleLine(const char *pText);
