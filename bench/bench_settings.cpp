// Settings load at start-up and the save at close, on a file that holds
// every key and a full call history.
#include "untConfig.h"
#include "untVariables.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Fills the global records that the two saves in TSettingsBench are run on. The history alternates
// incoming (even n) and outgoing (odd n) calls.
void FillRecords()
{
    MyConfigInfo.sUserName = QStringLiteral("1001");
    MyConfigInfo.sAuthPassword = QStringLiteral("secret");
    MyConfigInfo.sSIPProxy1 = QStringLiteral("pbx.example.net");
    MyVaxSIPInfo.nMicVol = 6;
    MyVaxSIPInfo.nSpkVol = 4;
    for (int i = 0; i < LAST_CALLS_SIZE; ++i)
        MyWindowComponentInfo.vLastCalls[i] = QString::number(5511990000 + i);
    for (int n = 0; n < CALL_HISTORY_SIZE; ++n) {
        TCallHistoryInfo &entry = MyVaxSIPInfo.tCallHistory[n];
        entry.tCallDirection = n % 2 ? CALL_OUTGOING : CALL_INCOMING;
        entry.sName = QStringLiteral("Caller %1").arg(n);
        entry.sNumber = QString::number(1000 + n);
        // Start times are one apart and grow with n, so the last entry is the latest.
        entry.tCallStartTime = 46368.5 + n;
        entry.nDuration = 60 + n;
    }
}

struct TSettingsBench {
    TSettingsBench()
    {
        QDir().mkpath(dir.path());
        (void)cipher.CreateSettingsCipher(QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT));
        FillRecords();
        // Every key, as a phone that has saved its configuration and closed holds them.
        (void)SaveSettings(settings);
        (void)SaveGeneralIniCloseApp(settings);
        // These keys are written after both saves, so neither save in this constructor can
        // overwrite them.
        for (const char *pKey : {"RING_IN_FILENAME", "RING_OUT_FILENAME", "DTMF_FILENAME", "BEEP_FILENAME"})
            settings.WriteSetting(QStringLiteral("OTHER_OPTIONS"), QLatin1String(pKey), QStringLiteral("x.wav"));
        settings.WriteSetting(QStringLiteral("LOG"), QStringLiteral("VERBOSE"), QStringLiteral("1"));
        settings.WriteSetting(QStringLiteral("PANEL"), QStringLiteral("SKIN"), QStringLiteral("SkinQel"));
        settings.WriteSetting(QStringLiteral("PANEL"), QStringLiteral("LANGUAGE"), QStringLiteral("BR"));
    }
    QTemporaryDir dir;
    TSettingsCipher cipher;
    TIniProfile profile{dir.path() + QStringLiteral("/Config.vq")};
    // The order of the members matters: profile needs the path of dir, and settings is built on
    // profile and cipher. Destruction runs backwards, so the temporary folder is removed last.
    TSettingsFile settings{profile, cipher};
};

void BM_LoadSettings(benchmark::State &state)
{
    // Filling the records and writing the file happen here, before the loop, and are not timed.
    TSettingsBench bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadSettings(bench.settings));
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMillisecond);

void BM_SaveGeneralIniCloseApp(benchmark::State &state)
{
    // The constructor has already saved once, so even the first timed save meets an existing file,
    // and the loop changes no record between saves.
    TSettingsBench bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveGeneralIniCloseApp(bench.settings));
}
BENCHMARK(BM_SaveGeneralIniCloseApp)->Unit(benchmark::kMillisecond);

}  // namespace

// The library's own main is enough, since no widget is made here.
BENCHMARK_MAIN();
