/*
 * Holds back repeated texts and counts them. Take() first closes the windows that have run out,
 * then either counts the text or writes it and starts following it. No timer runs here: a count
 * comes out with a later Take(), or with Flush().
 */
#include "TRepeatedLineFilter.h"

#include <QtGlobal>

#include <algorithm>
#include <mutex>

std::string TRepeatedLineFilter::RepeatLine(std::string_view sText, std::size_t nRepeats)
{
    std::string sLine(sText);
    sLine += " (repeated " + std::to_string(nRepeats) + (nRepeats == 1 ? " more time)" : " more times)");
    return sLine;
}

void TRepeatedLineFilter::Close(const TTracked &tracked, std::vector<std::string> &vOut)
{
    if (tracked.nRepeats > 0)
        vOut.push_back(RepeatLine(tracked.sText, tracked.nRepeats));
}

void TRepeatedLineFilter::EndMinutes(TClock::time_point tNow, std::vector<std::string> &vOut)
{
    // Stable, so the texts that stay keep their order, oldest first; Take() relies on that when it
    // drops the front one.
    const auto itEnd = std::stable_partition(m_vTracked.begin(), m_vTracked.end(), [&](const TTracked &tracked) {
        return tNow - tracked.tWritten < kWindow;
    });
    for (auto it = itEnd; it != m_vTracked.end(); ++it)
        Close(*it, vOut);
    m_vTracked.erase(itEnd, m_vTracked.end());
}

std::vector<std::string> TRepeatedLineFilter::Take(std::string_view sText, TClock::time_point tNow)
{
    std::vector<std::string> vOut;
    EndMinutes(tNow, vOut);
    const auto it = std::find_if(m_vTracked.begin(), m_vTracked.end(),
                                 [&](const TTracked &tracked) { return tracked.sText == sText; });
    if (it != m_vTracked.end()) {
        // tWritten stays as it was, so repeats don't lengthen the window: a text at 0, 20, 40 and
        // 60 s is written at 0, and at 60 comes "(repeated 2 more times)", then the text again.
        ++it->nRepeats;
        return vOut;
    }
    if (m_vTracked.size() >= kTracked) {
        // The count has to go out before its entry is erased. If the dropped text comes again, it
        // counts as new.
        Close(m_vTracked.front(), vOut);
        m_vTracked.erase(m_vTracked.begin());
    }
    m_vTracked.push_back({std::string(sText), tNow, 0});
    vOut.emplace_back(sText);
    return vOut;
}

std::vector<std::string> TRepeatedLineFilter::Flush()
{
    std::vector<std::string> vOut;
    for (const TTracked &tracked : m_vTracked)
        Close(tracked, vOut);
    m_vTracked.clear();
    return vOut;
}

namespace {

void Write(const std::vector<std::string> &vLines)
{
    for (const std::string &sLine : vLines)
        qWarning("sip engine: %s", sLine.c_str());
}

// The engine logs from its own threads (media, name look-ups) as well as
// ours, so one filter serves them all. Counts still held back when the
// program ends are written then.
struct TEngineConsole {
    std::mutex Lock;
    TRepeatedLineFilter Filter;  // guarded by Lock
    ~TEngineConsole() { Write(Filter.Flush()); }
};

TEngineConsole &EngineConsole()
{
    static TEngineConsole console;
    return console;
}

}  // namespace

void WriteEngineConsoleLine(const char *pText)
{
    if (pText == nullptr)
        return;
    TEngineConsole &console = EngineConsole();
    std::vector<std::string> vLines;
    {
        // The lock covers the filter only. Writing happens after it is released, so a slow message
        // handler does not hold up the other threads.
        const std::lock_guard<std::mutex> lock(console.Lock);
        vLines = console.Filter.Take(pText, TRepeatedLineFilter::TClock::now());
    }
    Write(vLines);
}
