// Writes values into the phone's settings file through its own cipher, as
// a provisioned file: the benchmark prepares a phone that registers at
// start. The file is the one the phone would read with the same
// environment ($XDG_CONFIG_HOME).
//   bench_phone_settings SECTION/Key=value ...
#include "untConfig.h"
#include "untProfile.h"
#include "untUtil.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString sAppData = AppDataFolder();
    const QString sConfigHome = sAppData.section(QLatin1Char('/'), 0, -4);
    if (!CreatePrivateFolder(sAppData + QStringLiteral("Lib"), sConfigHome)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(sAppData));
        return 1;
    }
    TSettingsCipher cipher;
    if (!cipher.CreateSettingsCipher(SettingsPassphrase())) {
        std::fprintf(stderr, "the settings cipher is not available\n");
        return 1;
    }
    try {
        TIniProfile profile(SettingsFileName(sAppData));
        TSettingsFile settings(profile, cipher);
        for (const QString &sArg : QCoreApplication::arguments().mid(1)) {
            const QString sPlace = sArg.section(QLatin1Char('='), 0, 0);
            const QString sValue = sArg.section(QLatin1Char('='), 1);
            if (!sPlace.contains(QLatin1Char('/')) || !sArg.contains(QLatin1Char('='))) {
                std::fprintf(stderr, "not SECTION/Key=value: %s\n", qPrintable(sArg));
                return 2;
            }
            settings.WriteSetting(sPlace.section(QLatin1Char('/'), 0, 0), sPlace.section(QLatin1Char('/'), 1), sValue);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cannot write the settings: %s\n", error.what());
        return 1;
    }
    return 0;
}
