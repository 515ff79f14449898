// The installed package at work, as an administrator sets it up: settings
// for every user of the machine written by the installed program's own
// --write-settings into a folder of $XDG_CONFIG_DIRS, under a site pass
// phrase; /usr/bin/qelphone started on a virtual display against the test
// Kamailio registers with them; a peer's call rings it; and qelphone-dial
// 'tel:1002', as the desktop runs it for a link, reaches the peer.
// Run by tests/package/install-test inside scripts/sip-netns.
#include "TSipTestKit.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kPhone = QStringLiteral("/usr/bin/qelphone");
const QString kDialLauncher = QStringLiteral("/usr/bin/qelphone-dial");
const QByteArray kSitePassphrase = "pass phrase of the site";

unsigned PosixMode(const QString &sPath)
{
    struct stat st {};
    return ::stat(sPath.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777u) : 0u;
}

// Runs a program to its end; its exit status, or -1, and what it printed.
int RunToEnd(const QString &sProgram, const QStringList &vArguments, const QProcessEnvironment &env, QString &sOutput)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(sProgram, vArguments);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    sOutput = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(InstalledPhone, ProvisionedForEveryUserRegistersRingsAndDialsATelLink)
{
    ASSERT_TRUE(QFileInfo(kPhone).isExecutable()) << "the package is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString sSite = home.path() + QStringLiteral("/site");
    const QString sSiteFile = sSite + QStringLiteral("/Velmora/QelPhone/Lib/Config.vq");
    const QString sUserFile = home.path() + QStringLiteral("/config/Velmora/QelPhone/Lib/Config.vq");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QELPHONE_SETTINGS_PASSPHRASE"), QString::fromLatin1(kSitePassphrase));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.path() + QStringLiteral("/none:") + sSite);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("QELPHONE_MANAGEMENT_URL"));

    // The administrator's part: a plain INI file turned into the machine's
    // settings file by the installed program, readable by every user.
    QFile plain(home.path() + QStringLiteral("/agent.ini"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // The registrar by the host name the rig gives it, as deployed.
    plain.write(QByteArray("; extension 1001 on the test telephone system\n"
                "[SIP]\nSIPName=1001\nSIPAuthLogin=1001\nSIPAuthPassword=pw1001\n"
                "SIPDomain=127.0.0.1\nSIPProxy=") + kProxy + "\nRegisterToProxy=True\nSIPExpire=600\n"
                "[NETWORK]\nSIPPort=5070\nRTPPort=12000\n"
                "[CODECS]\nCODEC_1=G711 U-LAW\n"
                "[ADVANCED]\nEnableEchoNoiseCancellation=False\n");
    plain.close();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(sSiteFile).path()));
    QString sOutput;
    ASSERT_EQ(RunToEnd(kPhone, {"--write-settings", plain.fileName(), sSiteFile}, env, sOutput), 0)
        << sOutput.toStdString();
    ASSERT_TRUE(QFile::setPermissions(sSiteFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_EQ(RunToEnd(kPhone, {"--read-settings", sSiteFile}, env, sOutput), 0) << sOutput.toStdString();
    EXPECT_TRUE(sOutput.contains(QStringLiteral("SIPName=1001\n"))) << sOutput.toStdString();
    EXPECT_FALSE(sOutput.contains(QStringLiteral("pw1001")));

    TBaresipPeer peer(QStringLiteral("1002"), 5082, 4443, QStringLiteral("manual"));
    ASSERT_TRUE(peer.Start()) << peer.Log().toStdString();

    QProcess phone;
    phone.setProcessEnvironment(env);
    phone.setProcessChannelMode(QProcess::MergedChannels);
    phone.start(kPhone, {});
    ASSERT_TRUE(phone.waitForStarted(5000));
    auto stopPhone = qScopeGuard([&phone] {
        phone.terminate();
        if (!phone.waitForFinished(10000))
            phone.kill();
        phone.waitForFinished(2000);
    });

    // Registered: the registrar finds the phone, which rings for the peer.
    bool bRinging = false;
    for (int nTry = 0; nTry < 15 && !bRinging; ++nTry) {
        peer.vEvents.clear();
        peer.Command(QStringLiteral("dial"), QStringLiteral("sip:1001@127.0.0.1"));
        bRinging = peer.WaitEvent(QStringLiteral("CALL_RINGING"), {}, 2000);
        if (!bRinging) {
            peer.Command(QStringLiteral("hangup"));
            WaitUntil([] { return false; }, 1000);
        }
    }
    ASSERT_TRUE(bRinging) << peer.EventText().toStdString() << "\nphone:\n"
                          << phone.readAll().toStdString();
    peer.Command(QStringLiteral("hangup"));
    ASSERT_TRUE(peer.WaitEvent(QStringLiteral("CALL_CLOSED"))) << peer.EventText().toStdString();
    // It runs on the user's private copy of the machine's settings.
    EXPECT_EQ(PosixMode(sUserFile), 0600u);
    WaitUntil([] { return false; }, 1500);

    // A tel: link as the desktop hands it over: the launcher ends once the
    // running phone has the number, and the call reaches the peer.
    peer.vEvents.clear();
    ASSERT_EQ(RunToEnd(kDialLauncher, {QStringLiteral("tel:1002")}, env, sOutput), 0) << sOutput.toStdString();
    ASSERT_TRUE(peer.WaitEvent(QStringLiteral("CALL_INCOMING"), {}, 10000))
        << peer.EventText().toStdString();
    peer.Command(QStringLiteral("hangup"));
    EXPECT_TRUE(peer.WaitEvent(QStringLiteral("CALL_CLOSED")));
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
