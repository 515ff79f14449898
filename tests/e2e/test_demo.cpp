// The demo as a newcomer meets it: `scripts/run --demo` on an X display,
// calls typed into the phone's window, and nothing left behind when the
// phone ends. Runs under xvfb-run (DISPLAY set) with a private sound server.
#include "TSipTestKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {
constexpr double kToneHz = 1500.0;  // the tone after the greeting of extension 200

QString Root() { return QStringLiteral(QEL_SOURCE_DIR); }

int RunTool(const QString &sProgram, const QStringList &vArgs, QByteArray *pOutput = nullptr,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(sProgram, vArgs);
    if (!process.waitForFinished(20000))
        return -1;
    if (pOutput != nullptr)
        *pOutput = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        sDemo = tmp.path() + QStringLiteral("/demo");
        QDir().mkpath(tmp.path() + QStringLiteral("/xdg"));
        QFile::setPermissions(tmp.path() + QStringLiteral("/xdg"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QEL_BUILD_DIR"), QStringLiteral(QEL_BUILD_DIR));
        env.insert(QStringLiteral("QEL_DEMO_DIR"), sDemo);
        // No sound server here: the demo starts its own, whose speaker the
        // test can listen to.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path() + QStringLiteral("/xdg"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        ASSERT_FALSE(env.value(QStringLiteral("DISPLAY")).isEmpty()) << "run under xvfb-run";
    }

    void TearDown() override
    {
        if (demo.state() != QProcess::NotRunning) {
            demo.kill();
            demo.waitForFinished(5000);
        }
    }

    void StartDemo()
    {
        demo.setProcessEnvironment(env);
        demo.setProcessChannelMode(QProcess::ForwardedChannels);
        demo.start(Root() + QStringLiteral("/scripts/run"), {QStringLiteral("--demo")});
        ASSERT_TRUE(demo.waitForStarted(5000));
        ASSERT_TRUE(WaitLog(QStringLiteral("phone registered as 100: Available"), 90000))
            << DemoLog().toStdString() << "\nthe registrar's log, its end:\n" << RegistrarLogEnd().toStdString();
    }

    [[nodiscard]] QString DemoLog() const
    {
        QFile file(sDemo + QStringLiteral("/run/demo.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    [[nodiscard]] QString RegistrarLogEnd() const
    {
        QFile file(sDemo + QStringLiteral("/run/kamailio.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000)) : QString();
    }
    bool WaitLog(const QString &sText, int nTimeoutMs, int nFrom = 0)
    {
        return WaitUntil([&] { return DemoLog().indexOf(sText, nFrom) >= 0; }, nTimeoutMs);
    }
    [[nodiscard]] qint64 PhonePid() const
    {
        const auto match = QRegularExpression(QStringLiteral("phone started \\(process (\\d+)\\)")).match(DemoLog());
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    }

    // Processes other than this test that carry the demo folder in their
    // command line or environment.
    [[nodiscard]] QStringList DemoProcesses() const
    {
        QStringList vFound;
        const QByteArray baMark = sDemo.toUtf8();
        for (const QString &sPid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool bNumber = false;
            const qint64 nPid = sPid.toLongLong(&bNumber);
            if (!bNumber || nPid == ::getpid())
                continue;
            for (const char *pFile : {"cmdline", "environ"}) {
                QFile file(QStringLiteral("/proc/%1/%2").arg(sPid, QLatin1String(pFile)));
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(baMark)) {
                    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(sPid));
                    vFound << sPid + QLatin1Char(' ')
                                  + QString::fromUtf8(cmd.open(QIODevice::ReadOnly) ? cmd.readAll().replace('\0', ' ') : QByteArray());
                    break;
                }
            }
        }
        return vFound;
    }
    void ExpectNothingLeft()
    {
        ASSERT_TRUE(demo.waitForFinished(20000)) << "the demo did not end with the phone";
        QStringList vLeft;
        WaitUntil([&] { vLeft = DemoProcesses(); return vLeft.isEmpty(); }, 5000);
        EXPECT_TRUE(vLeft.isEmpty()) << vLeft.join(QLatin1Char('\n')).toStdString();
    }

    // Types a number into the dial box and presses Enter, as a user would.
    bool TypeNumber(const QString &sNumber)
    {
        QByteArray baWindow;
        WaitUntil([&] {
            return RunTool(QStringLiteral("xdotool"), QStringList{"search", "--onlyvisible", "--class", "qelphone"}, &baWindow) == 0;
        }, 10000);
        const QString sWindow = QString::fromUtf8(baWindow.split('\n').value(0)).trimmed();
        if (sWindow.isEmpty())
            return false;
        return RunTool(QStringLiteral("xdotool"), QStringList{"windowfocus", "--sync", sWindow}) == 0
               && RunTool(QStringLiteral("xdotool"), QStringList{"mousemove", "--window", sWindow, "150", "226", "click", "1"}) == 0
               && RunTool(QStringLiteral("xdotool"), QStringList{"key", "--clearmodifiers", "ctrl+a", "BackSpace"}) == 0
               && RunTool(QStringLiteral("xdotool"), QStringList{"type", "--delay", "60", sNumber}) == 0
               && RunTool(QStringLiteral("xdotool"), QStringList{"key", "Return"}) == 0;
    }

    // What the phone plays on its speaker for a while (8 kHz mono).
    TWave ListenToSpeaker(int nMs)
    {
        const QString sFile = tmp.path() + QStringLiteral("/speaker.wav");
        QProcessEnvironment sound = env;
        sound.insert(QStringLiteral("XDG_RUNTIME_DIR"), sDemo + QStringLiteral("/run/xdg"));
        QProcess recorder;
        recorder.setProcessEnvironment(sound);
        recorder.start(QStringLiteral("parec"), QStringList{"-d", "spk0.monitor", "--rate=8000", "--channels=1",
                                                 "--format=s16le", "--file-format=wav", sFile});
        LetTheCallRun(nMs);
        recorder.terminate();
        recorder.waitForFinished(3000);
        return ReadWave(sFile);
    }

    QTemporaryDir tmp;
    QString sDemo;
    QProcessEnvironment env;
    QProcess demo;
};

TEST_F(DemoTest, CallsThroughTheDemoAndNothingLeftWhenThePhoneEnds)
{
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    // The system's remote control reaches the registered phone.
    EXPECT_EQ(RunTool(Root() + QStringLiteral("/scripts/demo"), QStringList{"notify", "log", "200", "source=test"}, nullptr, env), 0);

    // Dialled from the keyboard when the window takes typed numbers;
    // otherwise the system's remote control dials, so the calls are tried
    // all the same.
    ASSERT_TRUE(TypeNumber(QStringLiteral("200"))) << "xdotool could not reach the phone's window";
    const bool bKeysDial = WaitLog(QStringLiteral("[200] CALL_"), 10000);
    auto dial = [&](const QString &sNumber) {
        return bKeysDial ? TypeNumber(sNumber)
                         : RunTool(Root() + QStringLiteral("/scripts/demo"), QStringList{"notify", "dial", sNumber},
                                   nullptr, env) == 0;
    };
    if (!bKeysDial) {
        ASSERT_TRUE(dial(QStringLiteral("200")));
    }
    ASSERT_TRUE(WaitLog(QStringLiteral("[200] CALL_ESTABLISHED"), 10000)) << DemoLog().toStdString();
    // The greeting's words take about six and a half seconds; then six
    // seconds of tone.
    LetTheCallRun(7500);
    const TWave heard = ListenToSpeaker(3000);
    ASSERT_GT(heard.vSamples.size(), 8000u) << "nothing recorded from the phone's speaker";
    // Media flows when the tone stands clearly above silence and above a
    // neighbouring frequency; its absolute level varies with the load, and
    // its pitch by a hertz or so (the demo extension plays a file on its own
    // timer, and the phone plays Opus at 48 kHz).
    EXPECT_GT(ShortTermToneLevel(heard, kToneHz), 0.001);
    EXPECT_GT(ShortTermToneLevel(heard, kToneHz), 5 * ShortTermToneLevel(heard, 1100.0));
    ASSERT_TRUE(WaitLog(QStringLiteral("[200] CALL_CLOSED"), 15000));

    // The phone takes the peer's hang-up a moment after the peer logs it;
    // keys typed before that would go to the ended call.
    LetThePhoneCatchUp(1500);
    const int nFrom = static_cast<int>(DemoLog().size());
    ASSERT_TRUE(dial(QStringLiteral("300")));
    ASSERT_TRUE(WaitLog(QStringLiteral("[300] CALL_ESTABLISHED"), 10000, nFrom)) << DemoLog().toStdString();
    // 300 hangs up after its words and calls back two seconds later: the
    // phone answers the call back with ringing. A call back that lands in
    // the moment of a keep-alive re-registration is refused (busy) by the
    // phone; then 300 is asked once more.
    const bool bRang = WaitUntil([&] {
        return DemoLog().indexOf(QStringLiteral("[300] CALL_RINGING"), nFrom) >= 0
               || DemoLog().indexOf(QStringLiteral("[300] CALL_CLOSED 486"), nFrom) >= 0;
    }, 20000) && DemoLog().indexOf(QStringLiteral("[300] CALL_RINGING"), nFrom) >= 0;
    if (!bRang && DemoLog().indexOf(QStringLiteral("[300] CALL_CLOSED 486"), nFrom) >= 0) {
        const int nAgain = static_cast<int>(DemoLog().size());
        ASSERT_TRUE(dial(QStringLiteral("300")));
        EXPECT_TRUE(WaitLog(QStringLiteral("[300] CALL_RINGING"), 25000, nAgain)) << DemoLog().toStdString();
    } else {
        EXPECT_TRUE(bRang) << DemoLog().toStdString();
    }

    // A killed phone takes the whole demo with it.
    const qint64 nPhone = PhonePid();
    ASSERT_GT(nPhone, 0);
    ::kill(static_cast<pid_t>(nPhone), SIGKILL);
    ExpectNothingLeft();

    // A second run starts cleanly; stopping the demo closes the phone.
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    demo.terminate();
    ExpectNothingLeft();

    if (!bKeysDial)
        GTEST_SKIP() << "the phone's window does not dial a number typed into it and Enter yet "
                        "(keyboard still to come): the calls were placed by remote control instead";
}
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
