/*
 * Drives a whole phone process through its start and its close, with a fake SIP user agent and a
 * fixture that records the boxes shown. The start tests cover a first run, missing devices, an
 * unusable library and an engine that is loaded only after the window. The close tests raise real
 * signals in this process, alone or combined with the close key, and check that settings are saved
 * once and that the run ends in time. Because a hanging close would block this thread, a watchdog
 * on a second thread guards those cases.
 */
#include "QelBuildInfo.h"
#include "TFakeSIPUserAgent.h"
#include "TPhoneFixture.h"
#include "TPhoneProcess.h"
#include "TQelApplication.h"
#include "untPrincipal.h"
#include "untValidate.h"

#include <QFileInfo>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Counts how often the settings file is replaced or rewritten, as the
// kernel saw it.
class TSaveCounter {
public:
    // Watches the folder, not the file: a save that renames a new file into place would escape a
    // watch on the old one. IN_MOVED_TO reports such a rename, IN_CLOSE_WRITE a rewrite in place.
    explicit TSaveCounter(const QString &sFolder)
        : m_nFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_nFd >= 0)
            ::inotify_add_watch(m_nFd, sFolder.toLocal8Bit().constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~TSaveCounter()
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    [[nodiscard]] bool IsWatching() const { return m_nFd >= 0; }
    // Adds the events queued since the last call to a running total. The descriptor does not
    // block, so read fails and ends the loop once the queue is empty.
    int Saves()
    {
        // The records are read in place through a cast, so the buffer needs their alignment.
        alignas(inotify_event) char vBuffer[8192];
        for (ssize_t nRead; (nRead = ::read(m_nFd, vBuffer, sizeof vBuffer)) > 0;) {
            for (char *p = vBuffer; p < vBuffer + nRead;) {
                const auto *pEvent = reinterpret_cast<const inotify_event *>(p);
                if (pEvent->len > 0 && qstrcmp(pEvent->name, "Config.vq") == 0)
                    ++m_nSaves;
                // Records differ in length; len covers the name together with its padding, so this
                // lands on the next header.
                p += sizeof(inotify_event) + pEvent->len;
            }
        }
        return m_nSaves;
    }

private:
    int m_nFd;
    int m_nSaves = 0;
};

// A close that never ends blocks the GUI thread for good: only another
// thread can notice and stop the run with a clear message.
class TWatchdog {
public:
    // The text is kept as a pointer, so it has to outlive the watchdog; the case names are
    // literals.
    TWatchdog(int nSeconds, const char *pWhat)
        : m_Thread([this, nSeconds, pWhat] {
              std::unique_lock lock(m_Mutex);
              // False only when the time is up and m_bDone is still unset. A flag set before the
              // wait begins ends it at once, so no notification can be missed.
              if (!m_Done.wait_for(lock, std::chrono::seconds(nSeconds), [this] { return m_bDone; })) {
                  std::fprintf(stderr, "FAIL: '%s' did not end within %d s\n", pWhat, nSeconds);
                  // Ends the process without destructors or exit handlers, which might wait for
                  // the blocked GUI thread.
                  std::_Exit(EXIT_FAILURE);
              }
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard lock(m_Mutex);
            m_bDone = true;
        }
        // The lock is released by now; the thread has to take it to leave its wait, so joining
        // while holding it would deadlock.
        m_Done.notify_one();
        m_Thread.join();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_bDone = false;
    // Declared last, because members are initialised in this order and the thread uses the mutex,
    // the condition and the flag as soon as it starts.
    std::thread m_Thread;
};

// The desktop box as far as timing goes: modal, its own event loop, open
// until answered or until the application quits. Answers the close
// confirmation with Yes; runs fnWhileOpen while the account notice is open.
class TModalPresenter final : public IMessagePresenter {
public:
    // Puts the former presenter back when it goes, so it has to be declared after the fixture and
    // be destroyed before it.
    TModalPresenter() : m_pPrevious(SetMessagePresenter(this)) {}
    ~TModalPresenter() override { SetMessagePresenter(m_pPrevious); }

    int Present(int /*nKind*/, const QString & /*sCaption*/, const QString &sText) override
    {
        vTexts << sText;
        if (sText != Msg(MSG_0007) || !fnWhileOpen)
            return sText == Msg(TXT_CONFIRM_CLOSE) ? ID_YES : ID_OK;
        QEventLoop modal;
        // The timer can fire only once exec runs, so the callback finds the box open and a nested
        // loop in place. With the loop as their context, both timers are dropped when it is
        // destroyed.
        QTimer::singleShot(0, &modal, fnWhileOpen);
        QTimer::singleShot(30000, &modal, &QEventLoop::quit);  // the user's OK, at the latest
        modal.exec();
        return 0;  // closed without an answer
    }

    QStringList vTexts;
    std::function<void()> fnWhileOpen;

private:
    IMessagePresenter *m_pPrevious;
};

void ProvisionAccount(TPhoneFixture &fx)
{
    fx.Provision("SIP", "SIPDomain", "pbx.local");
    fx.Provision("SIP", "SIPProxy", "pbx.local");
    fx.Provision("SIP", "SIPAuthLogin", "1001");
    fx.Provision("SIP", "SIPAuthPassword", "pw");
}

}  // namespace

class TestPhoneProcess : public QObject {
    Q_OBJECT
private:
    // The delivered program folder: the real skin file and its compiled-in digest.
    static TPhoneProcessServices Services(TPhoneFixture &fx)
    {
        return TPhoneProcessServices{fx.audio, fx.chooser, fx.configuration,
                                     QStringLiteral(QEL_BUILD_DIR "/"), fx.sAppDataFolder,
                                     QStringLiteral(QEL_SKIN_MD5),
                                     QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT),
                                     [] { return std::make_unique<TFakeSIPUserAgent>(); }};
    }

private slots:
    void FirstRunAsksForTheAccountAndOpens()
    {
        TPhoneFixture fx;
        TPhoneProcess process(Services(fx));
        QVERIFY(process.Start());
        // With no settings yet, the missing file is reported first and the missing account second.
        QCOMPARE(fx.presenter.Texts(), (QStringList{Msg(MSG_0001), Msg(MSG_0007)}));
        QCOMPARE(fx.presenter.vBoxes[0].nKind, MB_KIND_ERROR);
        QCOMPARE(fx.presenter.vBoxes[1].nKind, MB_KIND_INFO);
        QCOMPARE(fx.configuration.nShown, 1);
        QVERIFY(process.MainWindow()->isVisible());
        QVERIFY(MyAppInfo.bIsRunning);
        QCOMPARE(MyAppInfo.sAppFilePath, QStringLiteral(QEL_BUILD_DIR "/"));
        process.Finish();
    }

    void FailedStartShowsOneBoxAndSavesNothing()
    {
        TPhoneFixture fx;
        fx.Provision("PANEL", "SKIN", "SkinQel");  // a file exists: no 0001
        fx.audio.nOutputs = 0;
        fx.audio.nInputs = 0;
        TPhoneProcess process(Services(fx));
        QVERIFY(!process.Start());
        QCOMPARE(fx.presenter.vBoxes.size(), size_t(1));
        // Both device errors are gathered in a single box, one line each.
        QCOMPARE(fx.presenter.vBoxes[0].sText,
                 Msg(TXT_ERRORS_FOUND) + Msg(MSG_0003) + "\r\n" + Msg(MSG_0004) + "\r\n");
        QCOMPARE(fx.configuration.nShown, 0);  // the account check is skipped
        process.Finish();
        QCOMPARE(fx.ReadPlain("APP", "MIC_VOL"), QStringLiteral("<absent>"));
    }

    void UnusableSipLibraryEndsTheStart()
    {
        TPhoneFixture fx;
        TPhoneProcessServices services = Services(fx);
        services.fnCreateUserAgent = [] { return std::unique_ptr<ISIPUserAgent>(); };
        TPhoneProcess process(services);
        QVERIFY(!process.Start());
        QCOMPARE(fx.presenter.Texts().last(), Msg(MSG_0010));
        QCOMPARE(fx.configuration.nShown, 0);
        process.Finish();
    }

    // With the engine loaded after the first paint: the window comes first,
    // then the device check and the line; a start that fails there shows
    // the same message as before the window and saves nothing.
    void EngineLoadedAfterTheWindowStartsTheLineThen_data()
    {
        QTest::addColumn<bool>("bLoads");
        QTest::addColumn<int>("nOutputs");
        QTest::addColumn<QString>("sMessage");
        QTest::addColumn<bool>("bLineStarts");
        QTest::newRow("loaded") << true << 1 << QString() << true;
        QTest::newRow("no speaker") << true << 0 << Msg(TXT_ERRORS_FOUND) + Msg(MSG_0003) + "\r\n" << false;
        QTest::newRow("no engine") << false << 1 << Msg(MSG_0010) << false;
    }
    void EngineLoadedAfterTheWindowStartsTheLineThen()
    {
        QFETCH(bool, bLoads);
        QFETCH(int, nOutputs);
        QFETCH(QString, sMessage);
        QFETCH(bool, bLineStarts);
        TPhoneFixture fx;
        ProvisionAccount(fx);
        fx.audio.nOutputs = nOutputs;
        TPhoneProcessServices services = Services(fx);
        std::function<void(bool)> fnLoaded;
        // Only keeps the callback, so the test itself decides when the engine is ready and whether
        // loading succeeded.
        services.fnLoadEngine = [&fnLoaded](std::function<void(bool)> fn) { fnLoaded = std::move(fn); };
        int nLineStarts = 0;
        services.fnLineStarted = [&nLineStarts] { ++nLineStarts; };
        TPhoneProcess process(services);

        QVERIFY(process.Start());
        QVERIFY(process.MainWindow()->isVisible());
        // The devices have not been counted yet; that check has to wait for the engine.
        QCOMPARE(fx.audio.nCounts, 0);
        QVERIFY(process.Adapter() == nullptr);
        QTRY_VERIFY(fnLoaded);  // asked for once the window was painted
        QVERIFY(process.Adapter() == nullptr);

        fnLoaded(bLoads);
        QCOMPARE(process.Adapter() != nullptr, bLineStarts);
        QCOMPARE(nLineStarts, bLineStarts ? 1 : 0);
        QCOMPARE(MyVaxSIPInfo.tSIPState, bLineStarts ? STATE_REGISTERING : STATE_NONE);
        QCOMPARE(fx.presenter.Texts(), sMessage.isEmpty() ? QStringList() : QStringList{sMessage});
        process.Finish();
        // Holds for the row that succeeds too: Finish alone does not write the volumes.
        QCOMPARE(fx.ReadPlain("APP", "MIC_VOL"), QStringLiteral("<absent>"));
    }

    void TerminationSignalTakesTheForcedClose()
    {
        TPhoneFixture fx;
        fx.Provision("SIP", "SIPDomain", "pbx.local");
        fx.Provision("SIP", "SIPProxy", "pbx.local");
        fx.Provision("SIP", "SIPAuthLogin", "1001");
        fx.Provision("SIP", "SIPAuthPassword", "pw");
        TPhoneProcess process(Services(fx));
        QVERIFY(process.Start());
        QVERIFY(fx.presenter.vBoxes.empty());  // complete account: straight to the line
        QCOMPARE(MyVaxSIPInfo.tSIPState, STATE_REGISTERING);
        QVERIFY(process.Adapter() != nullptr);
        // A value to recognise in the file, which shows that the forced close saved the current
        // state.
        MyVaxSIPInfo.nSpkVol = 9;
        std::raise(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!process.MainWindow()->isVisible(), 2000);
        // The window is expected to go within 2 s, but the save may follow only after the grace
        // period, hence the longer limit.
        QTRY_COMPARE_WITH_TIMEOUT(fx.ReadPlain("APP", "SPK_VOL"), QStringLiteral("9"), 8000);
        QVERIFY(fx.presenter.vBoxes.empty());  // no question asked
        QVERIFY(MyAppInfo.bForceAppTerminate);
        process.Finish();
    }

    // However a log-off, a signal or the close key meet, the close saves
    // once, shows nothing more and ends: within the grace plus a margin.
    void EveryClosePathEndsSavingOnce()
    {
        using TSteps = std::vector<std::pair<int, std::function<void(TPhoneProcess &)>>>;
        const auto signal = [](int nSignal) { return [nSignal](TPhoneProcess &) { std::raise(nSignal); }; };
        const auto closeKey = [](TPhoneProcess &process) { process.MainWindow()->imgCloseClick(); };
        struct TCase {
            const char *pName;
            bool bAccountComplete;
            TSteps vSteps;  // (ms after the loop starts, step)
        };
        // 2500 ms lies inside the 4 s of grace, so the second request meets a close that is
        // already under way. The last case has no steps because its signal is raised from within
        // the account notice.
        const TCase vCases[] = {
            {"one SIGTERM", true, {{0, signal(SIGTERM)}}},
            {"SIGTERM then SIGHUP", true, {{0, signal(SIGTERM)}, {2500, signal(SIGHUP)}}},
            {"close key Yes then SIGTERM", true, {{0, closeKey}, {2500, signal(SIGTERM)}}},
            {"SIGTERM while 0007 is open", false, {}},
        };
        constexpr qint64 kBoundMs = 20000;  // 4 s of grace, the engine's stop, a generous margin
        for (const TCase &c : vCases) {
            TPhoneFixture fx;
            fx.Provision("PANEL", "SKIN", "SkinQel");  // a file exists: no 0001
            if (c.bAccountComplete)
                ProvisionAccount(fx);
            TModalPresenter presenter;
            // Created after the fixture has written its settings, so only saves of the phone
            // itself are counted.
            TSaveCounter saves(fx.sAppDataFolder + QStringLiteral("Lib"));
            QVERIFY(saves.IsWatching());
            // Declared before the process, so it is still on guard while the process is being
            // destroyed. It also covers Start, which can block inside the account notice.
            TWatchdog watchdog(60, c.pName);
            QElapsedTimer clock;
            TPhoneProcess process(Services(fx));
            presenter.fnWhileOpen = [&clock] {
                clock.start();
                std::raise(SIGTERM);
            };

            // In the notice case the clock already runs from fnWhileOpen, so the elapsed time is
            // valid even when Start fails and no loop is entered.
            if (process.Start()) {
                QObject steps;  // the steps die with the case
                // The capture with an initialiser gives the timer its own copy of the step, since
                // a structured binding cannot be captured by its plain name before C++20.
                for (const auto &[nMs, fnStep] : c.vSteps)
                    QTimer::singleShot(nMs, &steps, [&process, fnStep = fnStep] { fnStep(process); });
                clock.start();
                QCoreApplication::exec();
            }
            const qint64 nElapsedMs = clock.elapsed();
            QVERIFY2(nElapsedMs < kBoundMs, c.pName);
            QVERIFY2(!MyAppInfo.bIsRunning, c.pName);
            QVERIFY2(!process.MainWindow()->isVisible(), c.pName);
            QCOMPARE(saves.Saves(), 1);
            QCOMPARE(fx.configuration.nShown, 0);
            process.Finish();
            qInfo("%s: ended %lld ms after the first request", c.pName, nElapsedMs);
        }
    }
};

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    // With this off, closing the window does not end the loop in EveryClosePathEndsSavingOnce; the
    // phone's own close has to do it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestPhoneProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_phone_process.moc"
