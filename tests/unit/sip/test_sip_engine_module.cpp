// The SIP engine as the program gets it: a module loaded at run time, with
// the program itself free of the engine's libraries.
#include "TSipEngineLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kModule = QStringLiteral(QEL_BUILD_DIR "/Lib/") + QLatin1String(kSipEngineModuleFile);

// Runs the event loop until bDone or about 20 s passed.
void WaitFor(const bool &bDone)
{
    QElapsedTimer clock;
    clock.start();
    while (!bDone && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

TEST(SipEngineModuleTest, LoadsInTheBackgroundAndHandsOutAWorkingComponent)
{
    TSipEngineLoader loader(kModule);
    QObject context;
    bool bDone = false, bLoaded = false;
    loader.LoadInBackground(&context, [&](bool b) {
        // Back on the thread that asked.
        EXPECT_EQ(QThread::currentThread(), context.thread());
        bLoaded = b;
        bDone = true;
    });
    WaitFor(bDone);
    ASSERT_TRUE(bDone);
    ASSERT_TRUE(bLoaded) << qPrintable(loader.ErrorString());
    ISipEngine *pEngine = loader.Engine();
    ASSERT_NE(pEngine, nullptr);
    // The counts were taken once, with the load; asking again gives the same.
    EXPECT_EQ(loader.AudioOutputDeviceCount(), pEngine->AudioOutputDeviceCount());
    EXPECT_EQ(loader.AudioInputDeviceCount(), pEngine->AudioInputDeviceCount());
    pEngine->ReleaseDeviceCount();

    QTemporaryDir dir;
    std::unique_ptr<ISIPUserAgent> pAgent = pEngine->CreateUserAgent(dir.path() + QStringLiteral("/Engine/"));
    ASSERT_NE(pAgent, nullptr);
    // Not started: the component's own refusal comes back across the module.
    EXPECT_FALSE(pAgent->RegisterToProxy(60));
    EXPECT_EQ(pAgent->GetVaxObjectError(), VAXERR_NOT_STARTED);
}

TEST(SipEngineModuleTest, MissingModuleMeansNoEngineAndNoDevices)
{
    TSipEngineLoader loader(QStringLiteral("/nonexistent/") + QLatin1String(kSipEngineModuleFile));
    EXPECT_FALSE(loader.Load());
    EXPECT_EQ(loader.Engine(), nullptr);
    EXPECT_FALSE(loader.ErrorString().isEmpty());
    EXPECT_EQ(loader.AudioOutputDeviceCount(), 0);
    EXPECT_EQ(loader.AudioInputDeviceCount(), 0);
}

// The window must not wait for the engine: the program links none of its
// libraries.
TEST(SipEngineModuleTest, ProgramLinksNoEngineLibrary)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(QEL_BUILD_DIR "/qelphone")});
    ASSERT_TRUE(readelf.waitForFinished(20000));
    const QString sDynamic = QString::fromLocal8Bit(readelf.readAllStandardOutput());
    ASSERT_TRUE(sDynamic.contains(QStringLiteral("libQt6Widgets"))) << qPrintable(sDynamic);
    static const QRegularExpression rxEngine(QStringLiteral("linphone|mediastreamer|bellesip|bctoolbox|ortp"));
    EXPECT_FALSE(sDynamic.contains(rxEngine)) << qPrintable(sDynamic);
}

// Every SIP datagram must pass the phone's check before the engine's stack
// parses it: the stack's bctbx_recvfrom() has to bind to the module's, not
// to bctoolbox's own, also when the module is loaded at run time.
TEST(SipEngineModuleTest, StackReadsDatagramsThroughTheModulesCheck)
{
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_BIND_NOW"), QStringLiteral("1"));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("bindings"));
    env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), dir.path() + QStringLiteral("/ld"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SipEngineModuleTest.LoadsInTheBackground*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData();
    QString sBindings;
    for (const QString &sFile : QDir(dir.path()).entryList({QStringLiteral("ld.*")}, QDir::Files)) {
        QFile file(dir.filePath(sFile));
        if (file.open(QIODevice::ReadOnly))
            sBindings += QString::fromLocal8Bit(file.readAll());
    }
    // Reading checks each datagram; sending tells where the REGISTER goes.
    for (const char *pSymbol : {"bctbx_recvfrom", "bctbx_sendto"}) {
        const QRegularExpression rxBinding(
            QStringLiteral("binding file \\S*libbellesip\\S* \\[\\d+\\] to (\\S+) \\[\\d+\\]: normal symbol `%1'")
                .arg(QLatin1String(pSymbol)));
        const QRegularExpressionMatch match = rxBinding.match(sBindings);
        ASSERT_TRUE(match.hasMatch()) << "no binding of " << pSymbol << " seen";
        EXPECT_TRUE(match.captured(1).endsWith(QLatin1String(kSipEngineModuleFile))) << qPrintable(match.captured(0));
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
