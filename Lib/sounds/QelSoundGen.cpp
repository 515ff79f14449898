// Writes the phone's four sounds as 8 kHz, 16-bit mono WAV files into the
// folder given as the only argument. Pure arithmetic: the same build gives
// the same bytes every time.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr double kPi = 3.14159265358979323846;

using TSamples = std::vector<double>;  // -1 .. 1

// Mixes a tone into v: samples are added to what is already there, and v grows only when the tone
// ends past its end, so notes may overlap. Start and length must not be negative, since both are
// cast to an unsigned count.
void AddTone(TSamples &v, double dStart, double dSeconds, double dHz, double dLevel,
             double dDecayPerSecond)
{
    const auto nFrom = static_cast<std::size_t>(dStart * kRate);
    const auto nCount = static_cast<std::size_t>(dSeconds * kRate);
    if (v.size() < nFrom + nCount)
        v.resize(nFrom + nCount, 0.0);
    const std::size_t nFade = kRate / 200;  // 5 ms edges: no clicks
    for (std::size_t i = 0; i < nCount; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double dEnvelope = std::exp(-dDecayPerSecond * t);
        if (i < nFade)
            dEnvelope *= static_cast<double>(i) / nFade;
        // i stays below nCount, so the subtraction cannot wrap. The fade is 40 samples long: the
        // first sample is 0 and the last keeps 1/40 of its envelope.
        if (nCount - i < nFade)
            dEnvelope *= static_cast<double>(nCount - i) / nFade;
        v[nFrom + i] += dLevel * dEnvelope * std::sin(2.0 * kPi * dHz * t);
    }
}

void AddSilence(TSamples &v, double dSeconds)
{
    v.resize(v.size() + static_cast<std::size_t>(dSeconds * kRate), 0.0);
}

// Lowest byte first, as WAV requires: 8000 (0x1F40) in four bytes becomes 40 1F 00 00.
void PutLE(std::string &s, std::uint32_t nValue, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        s.push_back(static_cast<char>((nValue >> (8 * i)) & 0xFF));
}

bool WriteWav(const std::string &sFile, const TSamples &v)
{
    std::string sData;
    for (double d : v) {
        // Overlapping tones can add up past full scale; without the clamp the cast to 16 bits
        // could flip the sign and crackle.
        const double dClamped = d > 1.0 ? 1.0 : (d < -1.0 ? -1.0 : d);
        PutLE(sData, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(dClamped * 32767.0))), 2);
    }
    std::string sFileData = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. Beep has 1600 samples, so 3200 data bytes and a size of 3236.
    PutLE(sFileData, static_cast<std::uint32_t>(36 + sData.size()), 4);
    sFileData += "WAVEfmt ";
    PutLE(sFileData, 16, 4);           // format chunk size
    PutLE(sFileData, 1, 2);            // PCM
    PutLE(sFileData, 1, 2);            // mono
    PutLE(sFileData, kRate, 4);
    PutLE(sFileData, kRate * 2, 4);    // bytes per second
    PutLE(sFileData, 2, 2);            // block align
    PutLE(sFileData, 16, 2);           // bits per sample
    sFileData += "data";
    PutLE(sFileData, static_cast<std::uint32_t>(sData.size()), 4);
    sFileData += sData;
    std::FILE *pFile = std::fopen(sFile.c_str(), "wb");
    if (pFile == nullptr)
        return false;
    const bool bOk = std::fwrite(sFileData.data(), 1, sFileData.size(), pFile) == sFileData.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may reach the disk only then.
    return std::fclose(pFile) == 0 && bOk;
}

// A soft three-note chime, twice: friendly enough to hear all day.
TSamples RingIn()
{
    TSamples v;
    const double vNotes[] = {1046.5, 1318.5, 1568.0};
    for (int nRound = 0; nRound < 2; ++nRound)
        for (int i = 0; i < 3; ++i) {
            // Notes start 0.15 s apart but last 0.45 s, so they ring into each other. The last
            // starts at 1.2 s and ends at 1.65 s.
            const double dStart = nRound * 0.9 + i * 0.15;
            AddTone(v, dStart, 0.45, vNotes[i], 0.30, 6.0);
            AddTone(v, dStart, 0.45, vNotes[i] * 2.0, 0.06, 9.0);
        }
    AddSilence(v, 0.3);
    return v;
}

// Ring-back: 425 Hz, one second on, four off.
TSamples RingOut()
{
    TSamples v;
    AddTone(v, 0.0, 1.0, 425.0, 0.35, 0.0);
    AddSilence(v, 4.0);
    return v;
}

TSamples KeyClick()
{
    TSamples v;
    AddTone(v, 0.0, 0.04, 1200.0, 0.4, 80.0);
    return v;
}

TSamples Beep()
{
    TSamples v;
    AddTone(v, 0.0, 0.2, 1000.0, 0.35, 0.0);
    return v;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string sFolder = std::string(argv[1]) + "/";
    // Stops at the first file that fails, leaving the earlier ones in place. The folder must
    // already exist, as fopen does not create it.
    const bool bOk = WriteWav(sFolder + "RingIn.wav", RingIn())
                     && WriteWav(sFolder + "RingOut.wav", RingOut())
                     && WriteWav(sFolder + "DTMF.wav", KeyClick())
                     && WriteWav(sFolder + "Beep.wav", Beep());
    return bOk ? 0 : 1;
}
