// The demo telephone system behind `scripts/run --demo`, and its remote
// control behind `scripts/demo`.
//   qeldemo run --folder F --source S --phone P --sounds D [-- phone arguments]
//   qeldemo notify --folder F dial <number> | hangup | log [destination] [name=value ...]
#include "TDemoNotify.h"
#include "TDemoSystem.h"
#include "TTerminationSignals.h"

#include <QCoreApplication>
#include <QSettings>

#include <csignal>
#include <cstdio>

namespace {
int Usage()
{
    std::fprintf(stderr,
                 "usage: qeldemo run --folder F --source S --phone P --sounds D [-- phone arguments]\n"
                 "       qeldemo notify --folder F dial <number> | hangup | log [destination] [name=value ...]\n");
    return 2;
}

// "--name value" options up to "--" or the first plain word; the rest.
QMap<QString, QString> TakeOptions(QStringList &vArgs)
{
    // For `--folder F dial 200` the result maps folder to F and leaves `dial 200` in vArgs. A
    // repeated option keeps its last value, since insert() replaces.
    QMap<QString, QString> vOptions;
    // A value is taken as it stands, even if it begins with dashes. An option at the end with no
    // value stays in vArgs.
    while (vArgs.size() >= 2 && vArgs[0].startsWith(QStringLiteral("--")) && vArgs[0] != QStringLiteral("--")) {
        vOptions.insert(vArgs[0].mid(2), vArgs[1]);
        vArgs.remove(0, 2);
    }
    // Just one separator is dropped, so a later `--` still reaches the phone's own arguments.
    if (!vArgs.isEmpty() && vArgs[0] == QStringLiteral("--"))
        vArgs.removeFirst();
    return vOptions;
}

int RunDemo(QCoreApplication &app, const QMap<QString, QString> &vOptions, const QStringList &vRest)
{
    // An empty value is refused like a missing one; unknown option names are ignored.
    for (const char *pName : {"folder", "source", "phone", "sounds"})
        if (vOptions.value(QLatin1String(pName)).isEmpty())
            return Usage();
    TDemoSystem demo(TDemoOptions{vOptions["folder"], vOptions["source"], vOptions["phone"], vOptions["sounds"], vRest});
    TTerminationSignals termination(nullptr, {SIGTERM, SIGHUP, SIGINT});
    QObject::connect(&termination, &TTerminationSignals::TerminationRequested, &demo, &TDemoSystem::RequestStop);
    // Queued, because quit() does nothing until exec() runs: a Finished emitted during Start()
    // then still ends the loop.
    QObject::connect(&demo, &TDemoSystem::Finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!demo.Start())
        return 1;
    QCoreApplication::exec();
    return demo.ExitCode();
}

int Notify(const QMap<QString, QString> &vOptions, const QStringList &vWords)
{
    const TDemoNotifyCommand command = ParseNotifyWords(vWords);
    if (command.sCommand.isEmpty() || vOptions.value("folder").isEmpty())
        return Usage();
    QSettings state(vOptions["folder"] + QStringLiteral("/run/state.ini"), QSettings::IniFormat);
    // A missing file, missing key or non-numeric text gives 0, which the next test takes as no
    // running demo.
    const int nPort = state.value(QStringLiteral("demo/registrar_port")).toInt();
    if (nPort <= 0) {
        std::fprintf(stderr, "no demo is running (start one with scripts/run --demo)\n");
        return 1;
    }
    const int nCode = SendNotify(command, state.value(QStringLiteral("demo/phone_login")).toString(),
                                 state.value(QStringLiteral("demo/phone_domain")).toString(), nPort);
    // 0 means no reply came. It must be tested before the range check below, where it would pass
    // as success.
    if (nCode == 0) {
        std::fprintf(stderr, "no answer from the demo registrar on port %d\n", nPort);
        return 1;
    }
    // A final reply such as 202 gives exit status 0, while 404 gives 1.
    return nCode < 300 ? 0 : 1;
}
}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList vArgs = QCoreApplication::arguments().mid(1);
    // The action word comes off first, because TakeOptions stops at the first plain word.
    const QString sAction = vArgs.isEmpty() ? QString() : vArgs.takeFirst();
    const QMap<QString, QString> vOptions = TakeOptions(vArgs);
    if (sAction == QLatin1String("run"))
        return RunDemo(app, vOptions, vArgs);
    if (sAction == QLatin1String("notify"))
        return Notify(vOptions, vArgs);
    return Usage();
}
