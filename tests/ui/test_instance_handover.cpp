/*
 * Checks how a further start of the phone finds a running one over a local socket, passes on its
 * dial arguments and ends. Two kinds of sender appear: the real program, run as a child process
 * against a phone living in this process, and direct calls of HandOverToRunningInstance or raw
 * bytes from a socket. The socket name depends on XDG_RUNTIME_DIR, so initTestCase has to point
 * that at a private folder before a phone is started. A direct hand-over blocks its thread while
 * it waits for the answer, so the side that answers it runs on a thread of its own.
 */
#include "TQelApplication.h"
#include "TRunningPhone.h"
#include "untStartup.h"

#include <QFile>
#include <QLocalSocket>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Applies to each wait separately: RunChild allows this long for the start and again for the run,
// so one call can take about a minute before it gives up with -1.
constexpr int kChildTimeoutMs = 30000;

// Records forwarded dial arguments; safe to call from the server's thread.
class TRecordingTarget final : public ICommandArgumentTarget {
public:
    void RestoreFromTray() override {}
    bool SetWindowFlash(bool) override { return true; }
    bool Dial(const QString &sNumber) override
    {
        // The server thread appends here while the test thread reads through Dials, so both take
        // the lock.
        const QMutexLocker lock(&m_Lock);
        m_vDials << sNumber;
        return true;
    }
    QStringList Dials() const
    {
        const QMutexLocker lock(&m_Lock);
        // The returned list shares its data with the member, but a later append detaches first, so
        // the caller's list stays as it was.
        return m_vDials;
    }

private:
    mutable QMutex m_Lock;
    QStringList m_vDials;
};

// A running phone's rendezvous on a thread of its own, so this thread can
// play the new process, which waits synchronously.
class TServerThread final : public QThread {
public:
    // Only a reference to the target is kept, so the target has to be declared before the thread
    // object and outlive it.
    TServerThread(QString sName, TRecordingTarget &target) : m_sName(std::move(sName)), m_Target(target) {}
    // Blocks until run has tried to listen, so a caller may connect right after a true result. The
    // semaphore starts empty and is released on success and failure alike, which is why a failed
    // Listen gives false instead of a hang.
    bool StartListening()
    {
        start();
        m_Ready.acquire();
        return m_bListening;
    }

protected:
    void run() override
    {
        // The server wants to own its target, while the test keeps the recorder to read the
        // results. This forwarder is the part the server may own and destroy.
        class TForward final : public ICommandArgumentTarget {
        public:
            explicit TForward(TRecordingTarget &target) : m_Target(target) {}
            void RestoreFromTray() override { m_Target.RestoreFromTray(); }
            bool SetWindowFlash(bool b) override { return m_Target.SetWindowFlash(b); }
            bool Dial(const QString &s) override { return m_Target.Dial(s); }

        private:
            TRecordingTarget &m_Target;
        };
        // A local of run, so it is created and destroyed on this thread, and exec below handles
        // its events while the test thread is blocked.
        TInstanceServer server(std::make_unique<TForward>(m_Target), {});
        m_bListening = server.Listen(m_sName);
        m_Ready.release();
        if (m_bListening)
            exec();
    }

private:
    QString m_sName;
    TRecordingTarget &m_Target;
    QSemaphore m_Ready;
    std::atomic<bool> m_bListening{false};
};

// A peer that answers every request with 0 (a phone that takes nothing).
class TRefusingPeer {
public:
    explicit TRefusingPeer(const QString &sPath)
    {
        m_nListen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed so that the bytes behind the copied path end it with a null.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray baPath = QFile::encodeName(sPath);
        std::memcpy(address.sun_path, baPath.constData(), size_t(baPath.size()));
        // Done on the caller's thread: once the constructor returns, a connection waits in the
        // backlog even if the thread has not reached accept yet.
        bListening = ::bind(m_nListen, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                     && ::listen(m_nListen, 1) == 0;
        if (bListening)
            m_Thread = std::thread([this] {
                // Serves one connection and ends. If nobody connects, the shutdown in the
                // destructor makes accept fail, and the thread leaves through the check below.
                const int nPeer = ::accept(m_nListen, nullptr, nullptr);
                if (nPeer < 0)
                    return;
                char vBuffer[256];
                if (::read(nPeer, vBuffer, sizeof vBuffer) > 0) {
                    // The answer 0 as a 32-bit number, the same four bytes as UInt32(0).
                    const char vZero[4] = {0, 0, 0, 0};
                    [[maybe_unused]] ssize_t n = ::write(nPeer, vZero, sizeof vZero);
                }
                ::close(nPeer);
            });
    }
    ~TRefusingPeer()
    {
        ::shutdown(m_nListen, SHUT_RDWR);
        // Not joinable when bind or listen failed, since no thread was started then. The
        // descriptor is closed only after the join, so the thread cannot be using it any more.
        if (m_Thread.joinable())
            m_Thread.join();
        ::close(m_nListen);
    }
    bool bListening = false;

private:
    int m_nListen = -1;
    std::thread m_Thread;
};

// Lowest byte first whatever the host's order: UInt32(1) gives the bytes 1, 0, 0, 0.
QByteArray UInt32(std::uint32_t n)
{
    QByteArray ba(4, '\0');
    qToLittleEndian(n, ba.data());
    return ba;
}

// A desktop entry's Exec value as the argument list it stands for, with
// %u replaced by sURL.
QStringList ExpandExec(const QString &sExec, const QString &sURL)
{
    QString sValue;  // the string value's own escapes first
    // A backslash followed by s becomes a blank; before another character the backslash is dropped
    // and the character kept, so two backslashes leave one for the pass below. A lone backslash at
    // the very end stays.
    for (qsizetype i = 0; i < sExec.size(); ++i) {
        if (sExec[i] == QLatin1Char('\\') && i + 1 < sExec.size()) {
            const QChar c = sExec[++i];
            sValue += c == QLatin1Char('s') ? QLatin1Char(' ') : c;
        } else {
            sValue += sExec[i];
        }
    }
    QStringList vArgs;
    QString sCurrent;
    bool bQuoted = false;
    // Tells an empty argument from none: a pair of quotes with nothing between them gives an empty
    // string, while a run of several blanks adds nothing.
    bool bHasToken = false;
    // Splits at blanks outside quotes. For example, "/a b/qelphone" %u with the quotes as written
    // gives two arguments: /a b/qelphone without its quotes, and %u.
    for (qsizetype i = 0; i < sValue.size(); ++i) {
        const QChar c = sValue[i];
        // At this stage a backslash escapes only inside quotes; outside them it is an ordinary
        // character.
        if (bQuoted && c == QLatin1Char('\\') && i + 1 < sValue.size()) {
            sCurrent += sValue[++i];
        } else if (c == QLatin1Char('"')) {
            bQuoted = !bQuoted;
            bHasToken = true;
        } else if (c == QLatin1Char(' ') && !bQuoted) {
            if (bHasToken)
                vArgs << sCurrent;
            sCurrent.clear();
            bHasToken = false;
        } else {
            sCurrent += c;
            bHasToken = true;
        }
    }
    if (bHasToken)
        vArgs << sCurrent;
    // Replaced after splitting, and only where %u is the whole argument, so blanks or quotes in
    // the link cannot break it into several arguments.
    for (QString &sArg : vArgs)
        if (sArg == QLatin1String("%u"))
            sArg = sURL;
    return vArgs;
}

}  // namespace

// QtTest runs initTestCase first and then the other slots in the order they are declared. The
// tests that start a phone use the same rendezvous name, so a phone has to give it up before the
// next test begins.
class TestInstanceHandover : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_Runtime;

    // Runs another start of the program without blocking this thread's
    // event loop (the phone under test answers from it); its exit code, or
    // -1 when it did not end normally in time.
    static int RunChild(const QString &sProgram, const QStringList &vArgs, const QProcessEnvironment &env)
    {
        QProcess child;
        child.setProcessEnvironment(env);
        // The child's output goes straight to that of the test, so it shows up in the log and no
        // pipe has to be emptied here.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(sProgram, vArgs);
        if (!child.waitForStarted(kChildTimeoutMs))
            return -1;
        QDeadlineTimer deadline(kChildTimeoutMs);
        // QProcess learns of the child's end through these events too; in a loop that did not run
        // them the state would stay at running until the deadline.
        while (child.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
            return -1;
        }
        // An exit code means something only after a normal end, so a crash is mapped to -1 and
        // cannot pass for success.
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    // A phone killed while it listened leaves its socket file behind.
    static bool LeaveStaleSocket(const QString &sPath)
    {
        QProcess killed;
        killed.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import os, signal, socket, sys\n"
                                     "s = socket.socket(socket.AF_UNIX)\n"
                                     "s.bind(sys.argv[1]); s.listen()\n"
                                     "os.kill(os.getpid(), signal.SIGKILL)\n"),
                      sPath});
        // CrashExit shows that the script got as far as its kill. An earlier Python error, say a
        // name that is already bound, would be a normal exit with code 1.
        return killed.waitForFinished(kChildTimeoutMs) && killed.exitStatus() == QProcess::CrashExit
               && QFileInfo(sPath).exists();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Runtime.isValid());
        // Access for the owner alone, as the XDG base directory specification asks of this folder.
        QFile::setPermissions(m_Runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set before the name is first asked for, which keeps the tests away from a phone the user
        // may have running. The comparison below confirms that the name lies in this folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_Runtime.path()));
        qunsetenv("QELPHONE_MANAGEMENT_URL");
        QCOMPARE(InstanceRendezvousName(), m_Runtime.path() + QStringLiteral("/VelmoraQelPhone.App-")
                                               + QString::number(::getuid()));
    }

    void SecondStartHandsItsDialOverAndEnds()
    {
        const QString sName = InstanceRendezvousName();
        QVERIFY(LeaveStaleSocket(sName));
        // The first start takes the name despite the leftover and ignores
        // its own dial argument.
        TRunningPhone phone(sName, {QStringLiteral("dial_string=tel:999")});
        QVERIFY(phone.Start());
        QCOMPARE(phone.DialCount(), 0);
        phone.process->MainWindow()->hide();  // in the tray

        QCOMPARE(RunChild(QStringLiteral(QEL_BUILD_DIR "/qelphone"),
                          {QStringLiteral("dial_string=tel:+55 (21) 5555-1234")}, phone.ChildEnvironment()),
                 0);
        // The plus, blanks, brackets and dash are gone once the number is placed: +55 (21)
        // 5555-1234 becomes 552155551234.
        QCOMPARE(phone.LastDialled(), QStringLiteral("sip:552155551234@pbx.local"));
        QVERIFY(phone.process->MainWindow()->isVisible());
        QVERIFY(phone.fx.presenter.vBoxes.empty());

        phone.Finish();
        QVERIFY(!QFileInfo::exists(sName));  // the name is free for the next phone
    }

    // A start while the first phone still waits for its proxy choice finds
    // that phone: it hands its dial over and ends, and no second phone runs
    // on the same account.
    void SecondStartDuringTheProxyChoiceHandsOverToTheStartingPhone()
    {
        const QString sName = InstanceRendezvousName();
        TRunningPhone phone(sName);
        // These settings make Start ask which proxy to use; the check of nCalls below confirms
        // that it did.
        phone.fx.Provision("SIP", "AlternativeProxy", "-1");
        phone.fx.Provision("SIP", "SIPProxy2", "pbx2.local");
        phone.fx.chooser.nAnswer = 0;
        // RunChild returns -1 or an exit code, which is not negative on Unix, so a remaining -2
        // would mean that the callback did not run.
        int nSecondStart = -2;
        // Called from inside Start while the choice is open. RunChild keeps this thread's events
        // going, which is what lets the half-started phone answer the child.
        phone.fx.chooser.fnWhileOpen = [&] {
            nSecondStart = RunChild(QStringLiteral(QEL_BUILD_DIR "/qelphone"), {QStringLiteral("dial_string=tel:555")},
                                    phone.ChildEnvironment());
        };
        QVERIFY(phone.Start());
        QCOMPARE(phone.fx.chooser.nCalls, 1);
        // A second phone would still be running (waiting on its own first-run box).
        QCOMPARE(nSecondStart, 0);
        // The forwarded dial is placed by the phone that was starting.
        QTRY_COMPARE(phone.LastDialled(), QStringLiteral("sip:555@pbx.local"));
        phone.Finish();
    }

    // Follows a link as a desktop would: installs the build into a temporary prefix, reads the
    // installed entry, expands its Exec line and runs the result against a live phone.
    void DesktopEntryDialsATelLink()
    {
        QTemporaryDir prefix;
        QProcess install;
        install.start(QStringLiteral(QEL_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(QEL_BUILD_DIR), QStringLiteral("--prefix"),
                       prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        // waitForFinished is also true for an install that failed, so the exit code needs its own
        // check.
        QCOMPARE(install.exitCode(), 0);
        const QString sEntry = prefix.path() + QStringLiteral("/share/applications/qelphone.desktop");
        QVERIFY(QFileInfo::exists(prefix.path() + QStringLiteral("/share/icons/hicolor/scalable/apps/qelphone.svg")));
        QVERIFY(QFileInfo(prefix.path() + QStringLiteral("/bin/qelphone")).isExecutable());
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {sEntry});
        QVERIFY(validate.waitForFinished(kChildTimeoutMs));
        // Nothing may be printed on either channel, so a mere warning of the validator fails the
        // test as well.
        QCOMPARE(validate.readAll() + validate.readAllStandardError(), QByteArray());
        QCOMPARE(validate.exitCode(), 0);

        QFile entry(sEntry);
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QString sExec;
        QStringList vMimeTypes;
        // The last match wins, whatever group it stands in. An action group with an Exec line of
        // its own, added further down, would change the command tested here.
        for (const QString &sLine : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
            if (sLine.startsWith(QLatin1String("Exec=")))
                sExec = sLine.mid(5);
            if (sLine.startsWith(QLatin1String("MimeType=")))
                vMimeTypes = sLine.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        }
        QCOMPARE(vMimeTypes, (QStringList{QStringLiteral("x-scheme-handler/tel"),
                                          QStringLiteral("x-scheme-handler/callto")}));

        TRunningPhone phone(InstanceRendezvousName());
        QVERIFY(phone.Start());
        // A link as written, and as a browser escapes the blanks of it.
        const std::vector<std::pair<QString, QString>> vLinks = {
            {QStringLiteral("tel:+552155551234"), QStringLiteral("sip:552155551234@pbx.local")},
            {QStringLiteral("tel:+55%20(21)%205555-1234"), QStringLiteral("sip:552155551234@pbx.local")},
            {QStringLiteral("callto:0800-123"), QStringLiteral("sip:0800123@pbx.local")},
        };
        int nDials = 0;
        for (const auto &[sLink, sDialled] : vLinks) {
            const QStringList vCommand = ExpandExec(sExec, sLink);
            // The program and the link. A blank left unquoted in the Exec line would show up here
            // as a further argument.
            QCOMPARE(vCommand.size(), 2);
            QCOMPARE(RunChild(vCommand[0], vCommand.mid(1), phone.ChildEnvironment()), 0);
            // Compared without waiting, so the dial has to be placed by the time the child has
            // ended. The exact count also catches a link that is dialled twice.
            QCOMPARE(phone.DialCount(), ++nDials);
            QCOMPARE(phone.LastDialled(), sDialled);
            phone.BackOnline();
        }
    }

    // HandOverToRunningInstance gives true when the caller should go on starting and false when it
    // should end. The steps cover no phone, a phone that accepts, one with dialling switched off,
    // and a peer that refuses.
    void NewProcessFollowsTheRunningPhonesAnswer()
    {
        const QString sName = m_Runtime.path() + QStringLiteral("/sender-test");
        // No phone at all: this process becomes the phone.
        QVERIFY(HandOverToRunningInstance(sName, {QStringLiteral("dial_string=tel:1")}));

        TRecordingTarget target;
        TServerThread server(sName, target);
        QVERIFY(server.StartListening());
        TPhoneFixture fx;
        MyConfigInfo.bEnableTelURLRequest = true;
        // Taken: ends silently; two dial arguments dial twice.
        QVERIFY(!HandOverToRunningInstance(
            sName, {QStringLiteral("dial_string=tel:11"), QStringLiteral("dial_string=callto:22")}));
        QCOMPARE(target.Dials(), (QStringList{QStringLiteral("11"), QStringLiteral("22")}));
        QVERIFY(fx.presenter.vBoxes.empty());
        // Without arguments: still ends, and says why.
        QVERIFY(!HandOverToRunningInstance(sName, {}));
        QCOMPARE(fx.presenter.Texts(), QStringList{Msg(MSG_0002)});
        // A disabled dial feature still takes the arguments.
        MyConfigInfo.bEnableTelURLRequest = false;
        QVERIFY(!HandOverToRunningInstance(sName, {QStringLiteral("dial_string=tel:33")}));
        // Still two: the third number was acknowledged but not dialled.
        QCOMPARE(target.Dials().size(), 2);
        // Qt aborts the program when a QThread object is destroyed while its thread runs, so the
        // loop is ended and waited for before the object leaves scope.
        server.quit();
        QVERIFY(server.wait(kChildTimeoutMs));

        // Not acknowledged: goes on starting as a further instance.
        const QString sRefusing = m_Runtime.path() + QStringLiteral("/refusing");
        TRefusingPeer refusing(sRefusing);
        QVERIFY(refusing.bListening);
        // Connection and reply both work here; it is the value 0 in the reply that makes the
        // caller go on.
        QVERIFY(HandOverToRunningInstance(sRefusing, {QStringLiteral("dial_string=tel:44")}));
    }

    // Server and peers share this thread, so replies are awaited with the QTRY macros, which run
    // the event loop. A blocking read on the peer would leave the server no turn to answer.
    void MisbehavingPeersNeverStopThePhone()
    {
        TPhoneFixture fx;
        MyConfigInfo.bEnableTelURLRequest = true;
        const QString sName = m_Runtime.path() + QStringLiteral("/peers");
        // The server takes ownership below; this pointer serves only to read the dials and is
        // valid as long as the server lives.
        auto *pTarget = new TRecordingTarget;
        // Declared before the server, because the error callback keeps a reference to it.
        QStringList vErrors;
        TInstanceServer server(std::unique_ptr<ICommandArgumentTarget>(pTarget),
                               [&vErrors](const QString &s) { vErrors << s; });
        // Short, so that the cases which stall are dropped well within the 5 s they are given
        // below.
        server.SetPeerTimeoutMs(300);
        QVERIFY(server.Listen(sName));
        QCOMPARE(QFileInfo(sName).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                   | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // A second phone cannot take a live name.
        TInstanceServer second(std::make_unique<TRecordingTarget>(), {});
        QVERIFY(!second.Listen(sName));
        // The failed attempt must not have removed the live socket the way a stale one is
        // replaced.
        QVERIFY(server.IsListening());

        const QByteArray baGood = UInt32(WM_COPYDATA) + BuildArgumentBlock({QStringLiteral("dial_string=tel:12")});
        QByteArray baWrongTag = baGood;
        // Bytes 0 to 3 hold the request number, so index 4 is the first byte of the block's tag.
        baWrongTag[4] = 0;
        struct TCase {
            const char *pName;
            QByteArray baSent;
            QByteArray baReply;  // what the phone answers before it closes
            bool bError;         // the unhandled-error box
        };
        // What can be judged is answered with 0 before the close; what is incomplete gets no
        // answer and runs into the timeout. The length 0xFFFFFFFF has to be refused from the
        // header alone, since no data follows it. Cutting the good block to 6 bytes leaves the
        // request number and half of the tag.
        const std::vector<TCase> vCases = {
            {"wrong tag", baWrongTag, UInt32(0), true},
            {"unknown request", QByteArray("GET / HTTP/1.0\r\n\r\n"), UInt32(0), false},
            {"block past the size limit", UInt32(WM_COPYDATA) + UInt32(ARGUMENT_BLOCK_TAG) + UInt32(0xFFFFFFFFu),
             UInt32(0), false},
            {"block cut short", baGood.left(baGood.size() - 3), QByteArray(), false},
            {"header cut short", baGood.left(6), QByteArray(), false},
            {"nothing at all", QByteArray(), QByteArray(), false},
        };
        for (const TCase &c : vCases) {
            vErrors.clear();
            QLocalSocket peer;
            peer.connectToServer(sName);
            // Works without a turn of the event loop, since the system queues the connection until
            // the server accepts it.
            QVERIFY2(peer.waitForConnected(1000), c.pName);
            peer.write(c.baSent);
            // Closed by the phone: refused at once, or dropped when it stalls.
            QTRY_VERIFY2_WITH_TIMEOUT(peer.state() == QLocalSocket::UnconnectedState, c.pName, 5000);
            // Bytes that arrived before the close stay in the socket's buffer, so the answer can
            // still be read after the disconnect.
            QCOMPARE(peer.readAll(), c.baReply);
            QTRY_COMPARE_WITH_TIMEOUT(vErrors.size(), c.bError ? 1 : 0, 2000);
            if (c.bError)
                QCOMPARE(vErrors[0], QStringLiteral("Invalid data structure passed in WM_COPYDATA"));
            QVERIFY2(pTarget->Dials().isEmpty(), c.pName);
        }

        // After all that, a good block is still taken, and the wake-up
        // request on the same connection gets the default answer.
        QLocalSocket peer;
        peer.connectToServer(sName);
        QVERIFY(peer.waitForConnected(1000));
        // Both requests go out in one write, so the server has to find the end of the block and
        // treat the rest as a new request.
        peer.write(baGood + UInt32(WM_USER_PLUS_1));
        // Two answers of four bytes each.
        QTRY_COMPARE_WITH_TIMEOUT(peer.bytesAvailable(), qint64(8), 5000);
        QCOMPARE(peer.readAll(), UInt32(1) + UInt32(0));
        QCOMPARE(pTarget->Dials(), QStringList{QStringLiteral("12")});
    }
};

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestInstanceHandover test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_instance_handover.moc"
