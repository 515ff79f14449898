// The caller check on offered calls and the integrator that hands the
// caller's record on when a call is answered.
#include "TCallFixture.h"
#include "untExecIntegratorThread.h"
#include "untSourceCheck.h"
#include "untTranslate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <unistd.h>

namespace {

// The text is parsed as an address literal and no name is looked up here. With no port given, the
// target gets kDefaultSipPort, which the tables below pair with sources ending in :5060.
TProxyTarget Target(const char *pAddress, int nPort = kDefaultSipPort)
{
    return TProxyTarget{QHostAddress(QLatin1String(pAddress)), nPort};
}

TEST(SourceCheckTest, SourceAgainstRegistrarAndProxyAddresses)
{
    struct TCase {
        const char *pSource;
        const char *pRegistrar;
        TProxyTargets vTargets;
        bool bIsProxy;
    };
    const TCase vCases[] = {
        {"127.0.0.1:5060", "", {Target("127.0.0.1")}, true},
        {"127.0.0.1:6000", "", {Target("127.0.0.1")}, false},  // another port of the proxy's host
        {"10.0.0.8:5060", "", {Target("10.0.0.7"), Target("10.0.0.8")}, true},
        {"10.0.0.9:5080", "", {Target("10.0.0.9", 5080)}, true},  // an SRV record's port
        {"10.0.0.9:5060", "", {Target("10.0.0.9", 5080)}, false},
        {"10.0.0.20:5070", "10.0.0.20:5070", {}, true},  // the registered flow, name not looked up yet
        {"10.0.0.20:5060", "10.0.0.20:5070", {}, false},
        {"::1:5060", "", {Target("::1")}, true},
        {"::ffff:127.0.0.1:5060", "", {Target("127.0.0.1")}, true},
        {"127.0.0.1:5060", "127.0.0.1:5060", {}, true},
        {"", "", {Target("127.0.0.1")}, false},
        {"pbx.test:5060", "", {Target("127.0.0.1")}, false},  // a name is never a source
    };
    for (const TCase &c : vCases)
        EXPECT_EQ(SourceIsProxy(QLatin1String(c.pSource), QLatin1String(c.pRegistrar), c.vTargets), c.bIsProxy)
            << c.pSource << " / " << c.pRegistrar;
}

TEST(SourceCheckTest, ProxySettingsLookedUp)
{
    struct TCase {
        const char *pProxy;
        bool bFound;
        TProxyTargets vTargets;
    };
    // A port in the setting goes into each expected target, and a setting without one gets the
    // default port. An empty setting, a colon with no port after it and a port above 65535 must
    // give no answer at all, not an empty list. The localhost row needs the machine's resolver to
    // map that name to 127.0.0.1.
    const TCase vCases[] = {
        {"127.0.0.1", true, {Target("127.0.0.1")}},
        {"sip:127.0.0.1:5070", true, {Target("127.0.0.1", 5070)}},
        {"[::1]:5062", true, {Target("::1", 5062)}},
        {"localhost:5066", true, {Target("127.0.0.1", 5066)}},
        {"", false, {}},
        {"127.0.0.1:", false, {}},
        {"127.0.0.1:99999", false, {}},
    };
    for (const TCase &c : vCases) {
        const std::optional<TProxyTargets> answer = LookUpProxy(SplitProxyEndpoint(QLatin1String(c.pProxy)));
        // This has to be an ASSERT, because the loop below dereferences the answer for rows that
        // expect one.
        ASSERT_EQ(answer.has_value(), c.bFound) << c.pProxy;
        if (!c.bFound)
            continue;
        // Only the listed targets are required. Extra ones are accepted, since localhost may also
        // resolve to ::1. isEqual() with its default mode also treats an IPv4 address and its
        // IPv6-mapped form as equal.
        for (const TProxyTarget &expected : c.vTargets)
            EXPECT_TRUE(std::any_of(answer->cbegin(), answer->cend(),
                                    [&](const TProxyTarget &t) {
                                        return t.nPort == expected.nPort && t.address.isEqual(expected.address);
                                    }))
                << c.pProxy;
    }
}

TEST(SourceCheckTest, LookUpsRunAwayFromTheCallerAndKeepTheLastGoodAnswer)
{
    // The cache's second argument only stores the work here, so the test decides when a look-up
    // finishes and no thread or real resolver is involved. The queue, the answer and the counter
    // are captured by reference, so they are declared before the cache and outlive it.
    std::vector<std::function<void()>> vQueued;  // look-ups started, not yet run
    std::optional<TProxyTargets> answer;         // what the next look-up finds
    int nLookUps = 0;
    TProxyAddressCache cache(
        [&](const TProxyEndpoint &) {
            ++nLookUps;
            return answer;
        },
        [&](std::function<void()> fn) { vQueued.push_back(std::move(fn)); });
    // The queue is moved out before anything runs. A look-up started from inside a running one
    // would then land in the emptied vQueued and wait for the next round, instead of growing the
    // vector while it is being walked.
    auto runQueued = [&] {
        auto vNow = std::move(vQueued);
        vQueued.clear();
        for (auto &fn : vNow)
            fn();
    };
    const QString sProxy = QStringLiteral("pbx.test");

    // The first question starts a look-up and is answered at once; asking
    // again while it runs starts no second one.
    EXPECT_TRUE(cache.Targets(sProxy).isEmpty());
    EXPECT_TRUE(cache.Targets(sProxy).isEmpty());
    ASSERT_EQ(vQueued.size(), 1u);
    runQueued();  // it fails: nothing is remembered as "no address"
    answer = TProxyTargets{Target("10.0.0.7"), Target("10.0.0.8")};
    // Refresh() queues a look-up without waiting for a question. This second one finds two
    // addresses, which Targets() returns once the queue has been run.
    cache.Refresh(sProxy);
    runQueued();
    EXPECT_EQ(cache.Targets(sProxy).size(), 2);
    EXPECT_TRUE(vQueued.empty());  // a fresh answer is not looked up again

    // A later failure keeps the last good answer.
    answer.reset();
    // Refresh() starts a look-up even though a good answer is held. This one finds nothing, and
    // the two addresses from the round before must survive it.
    cache.Refresh(sProxy);
    runQueued();
    EXPECT_EQ(cache.Targets(sProxy).size(), 2);
    // The three are the failed first look-up, the refresh that found two addresses and the refresh
    // that failed. The repeated Targets() calls added none.
    EXPECT_EQ(nLookUps, 3);
    // Address literals need no look-up at all.
    EXPECT_EQ(cache.Targets(QStringLiteral("10.0.0.5:5070")).value(0).nPort, 5070);
    EXPECT_TRUE(vQueued.empty());
}

// The cache gets no start function here, so its own way of starting look-ups is tested. Were the
// resolver run on the asking thread, its wait would end after three seconds with bAnswered set,
// and the test would fail instead of hanging.
TEST(SourceCheckTest, ASlowResolverNeverHoldsUpTheAsker)
{
    std::promise<void> release;
    // The resolver is kept in a copyable function object, so it needs a shared_future; a plain
    // future can only be moved.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> bAnswered{false};
    TProxyAddressCache cache([&, released](const TProxyEndpoint &) -> std::optional<TProxyTargets> {
        released.wait_for(std::chrono::seconds(3));
        bAnswered = true;
        return TProxyTargets{Target("10.0.0.7")};
    });
    EXPECT_TRUE(cache.Targets(QStringLiteral("slow.test")).isEmpty());
    EXPECT_FALSE(bAnswered);  // still resolving, and the answer came anyway
    release.set_value();
    QDeadlineTimer deadline(5000);
    // The answer arrives from elsewhere at an unknown moment, so the test polls for up to five
    // seconds. bAnswered is set before the resolver returns, so it must be true once the targets
    // can be seen.
    while (cache.Targets(QStringLiteral("slow.test")).isEmpty() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(bAnswered);
    EXPECT_EQ(cache.Targets(QStringLiteral("slow.test")).size(), 1);
}

using CallerCheckTest = CallFixture;

// Warnings written while the object lives.
class TWarningLog {
public:
    // The lines are static and shared by all objects of this class, so each new one empties them
    // first. Only one should live at a time, and the list that Lines() refers to is lost when the
    // next one is made.
    TWarningLog() : m_pPrevious(qInstallMessageHandler(&TWarningLog::Handler)) { s_vLines.clear(); }
    ~TWarningLog() { qInstallMessageHandler(m_pPrevious); }
    [[nodiscard]] const QStringList &Lines() const { return s_vLines; }

private:
    // Qt takes a plain function pointer as message handler, which is why this function and the
    // list are static. While it is installed, messages other than warnings are dropped and nothing
    // is passed on to the previous handler.
    static void Handler(QtMsgType tType, const QMessageLogContext &, const QString &sText)
    {
        if (tType == QtWarningMsg)
            s_vLines << sText;
    }
    static inline QStringList s_vLines;
    QtMessageHandler m_pPrevious;
};

TEST_F(CallerCheckTest, OfferedCallsMustComeThroughTheProxy)
{
    // The name down.test is left out on purpose. Its row in the table can ring only because the
    // source equals the registrar address.
    fx.vProxyHosts = {
        {"pbx.test", {Target("127.0.0.1")}},
        {"multi.test", {Target("10.0.0.7"), Target("10.0.0.8")}},
        {"srv.test", {Target("10.0.0.9", 5080)}},
        {"alt.test", {Target("10.0.0.30")}},
    };
    struct TCase {
        const char *pFrom;
        const char *pSource;
        const char *pRegistrar;
        const char *pProxy1;
        const char *pProxy2;
        bool bAlternative;  // the second proxy is in use
        bool bRings;
    };
    const TCase vCases[] = {
        {"\"Ana\" <sip:5511@10.0.0.5:5060>", "10.0.0.5:5060", "", "10.0.0.5", "", false, true},
        {"<sip:5511@pbx.test>", "127.0.0.1:5060", "", "pbx.test", "", false, true},
        {"<sip:5511@PBX.Test>", "127.0.0.1:5060", "", "pbx.test", "", false, true},       // names ignore case
        {"<sip:5511@127.0.0.1>", "127.0.0.1:5060", "", "pbx.test", "", false, true},      // the PBX writes its address
        {"<sip:5511@127.0.0.1>", "127.0.0.1:5060", "", "127.0.0.1:5060", "", false, true},  // a port in the setting
        {"<sip:5511@pbx.test>", "127.0.0.1:5060", "", "sip:pbx.test", "", false, true},
        {"<sip:5511@multi.test>", "10.0.0.8:5060", "", "multi.test", "", false, true},   // one of several addresses
        {"<sip:5511@srv.test>", "10.0.0.9:5080", "", "srv.test", "", false, true},
        {"<sip:5511@down.test>", "10.0.0.20:5060", "10.0.0.20:5060", "down.test", "", false, true},  // the registered flow
        {"<sip:5511@alt.test>", "10.0.0.30:5060", "", "pbx.test", "alt.test", true, true},
        {"<sip:5511@pbx.test>", "127.0.0.1:5060", "", "pbx.test", "alt.test", true, false},  // the main proxy is not in use
        {"<sip:5511@pbx.test>", "10.0.0.99:5060", "", "pbx.test", "", false, false},        // forged From
        {"<sip:5511@pbx.test>", "127.0.0.1:5070", "", "pbx.test", "", false, false},        // another port of its host
        {"<sip:5511@other.test>", "127.0.0.1:5060", "", "pbx.test", "", false, false},
        {"sip:5511@pbx.test", "127.0.0.1:5060", "", "pbx.test", "", false, false},          // no angle brackets
        {"<sips:5511@pbx.test>", "127.0.0.1:5060", "", "pbx.test", "", false, false},
        {"<sip:pbx.test>", "127.0.0.1:5060", "", "pbx.test", "", false, false},  // no host read: an empty setting never matches
    };
    MyConfigInfo.bAvoidInvalidRequest = true;
    for (const TCase &c : vCases) {
        // A row that rings leaves STATE_RINGING behind, and the user agent keeps its recorded
        // calls. Both are reset so that a row cannot pass or fail on what the one before it did.
        SetStateRaw(STATE_ONLINE);
        ua.Clear();
        ua.sRegistrarAddress = QLatin1String(c.pRegistrar);
        MyConfigInfo.sSIPProxy1 = QLatin1String(c.pProxy1);
        MyConfigInfo.sSIPProxy2 = QLatin1String(c.pProxy2);
        // The proxy in use is a copy of one of the two settings, so both must be assigned before
        // this line.
        MyConfigInfo.sSIPProxyDefault = c.bAlternative ? MyConfigInfo.sSIPProxy2 : MyConfigInfo.sSIPProxy1;
        // Declared inside the loop, so that the count of refusal lines below covers this row only.
        TWarningLog log;
        Events().OnIncomingCall(QStringLiteral("call-9"), QStringLiteral("Ana"), QStringLiteral("5511"),
                                QLatin1String(c.pFrom), QStringLiteral("<sip:1001@pbx>"), QLatin1String(c.pSource));
        EXPECT_EQ(MyVaxSIPInfo.tSIPState == STATE_RINGING, c.bRings) << c.pFrom << " from " << c.pSource;
        EXPECT_EQ(ua.Count("RejectCall"), c.bRings ? 0 : 1) << c.pFrom;
        // A refusal says why in one line, and never shows the password.
        const QStringList vRefusals = log.Lines().filter(QStringLiteral("caller check"));
        EXPECT_EQ(vRefusals.size(), c.bRings ? 0 : 1) << c.pFrom << " from " << c.pSource;
        // All warnings of the row are joined, so the password is looked for in every one of them
        // and not just in the refusal line.
        EXPECT_FALSE(log.Lines().join(QLatin1Char('\n')).contains(MyConfigInfo.sAuthPassword));
        if (!c.bRings) {
            // A refused call must leave no trace in the call history either.
            EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].tCallDirection, CALL_NONE) << c.pFrom;
        }
    }
    // Without the setting every caller rings.
    MyConfigInfo.bAvoidInvalidRequest = false;
    SetStateRaw(STATE_ONLINE);
    ua.Clear();
    // This From has no angle brackets and the source is not the proxy, so the call would be
    // refused if the check were on.
    Events().OnIncomingCall(QStringLiteral("call-10"), QString(), QStringLiteral("5511"), QStringLiteral("sip:x"),
                            QString(), QStringLiteral("10.0.0.9:5060"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_RINGING);
}

TEST_F(CallerCheckTest, AResolverThatHangsDoesNotHoldUpAnOfferedCall)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The test ends right after the release, possibly before the look-up has set this flag. Shared
    // ownership keeps the flag alive for it; a reference to a local would not.
    auto pLookUpDone = std::make_shared<std::atomic<bool>>(false);
    TProxyAddressCache hanging([released, pLookUpDone](const TProxyEndpoint &) -> std::optional<TProxyTargets> {
        released.wait_for(std::chrono::seconds(3));
        *pLookUpDone = true;
        return std::nullopt;
    });
    // The installed cache is a local object, so the earlier one has to be put back before this
    // function ends. The checks in between are EXPECTs, because a failing ASSERT would return
    // early and leave a dangling pointer installed.
    TProxyAddressCache *pBefore = UseProxyAddressCache(&hanging);
    MyConfigInfo.bAvoidInvalidRequest = true;
    MyConfigInfo.sSIPProxyDefault = MyConfigInfo.sSIPProxy1 = QStringLiteral("pbx.test");
    // The proxy's name has no address yet, so the call can ring only through the registered flow,
    // which equals the source given below.
    ua.sRegistrarAddress = QStringLiteral("10.0.0.20:5060");
    SetStateRaw(STATE_ONLINE);
    Events().OnIncomingCall(QStringLiteral("call-1"), QStringLiteral("Ana"), QStringLiteral("5511"),
                            QStringLiteral("<sip:5511@pbx.test>"), QStringLiteral("<sip:1001@pbx.test>"),
                            QStringLiteral("10.0.0.20:5060"));
    EXPECT_FALSE(*pLookUpDone);  // the handler came back while the resolver still hangs
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_RINGING);
    release.set_value();
    UseProxyAddressCache(pBefore);
}

// ---- Integrator --------------------------------------------------------------------------------

TEST(IntegratorTextTest, SeparatorsAreReplacedInOrder)
{
    struct TCase {
        const char *pText, *pSep1, *pSep2, *pResult;
    };
    // First each # becomes the first separator, then each colon becomes the second. In the last
    // row a#b turns into a:b and then into a=b. The middle row names the original characters as
    // separators, so its text comes out unchanged.
    const TCase vCases[] = {
        {"TEL#1#2:3", "|", "=", "TEL|1|2=3"},
        {"TEL#1##2:3", "#", ":", "TEL#1##2:3"},
        {"a#b", ":", "=", "a=b"},  // the second replacement acts on the first one's colons
    };
    for (const TCase &c : vCases)
        EXPECT_EQ(IntegratorText(QString::fromUtf8(c.pText), QString::fromUtf8(c.pSep1), QString::fromUtf8(c.pSep2)),
                  QString::fromUtf8(c.pResult));
}

// Takes the place of the real shell for as long as it lives, so no program or browser is started.
// Both methods report success, so that Execute() sees a start that worked.
class TRecordingShell final : public IIntegratorShell {
public:
    TRecordingShell() : m_pPrevious(SetIntegratorShell(this)) {}
    ~TRecordingShell() override { SetIntegratorShell(m_pPrevious); }
    bool StartProgram(const QString &sProgram, const QString &sArgument) override
    {
        vPrograms << sProgram + QLatin1Char('|') + sArgument;
        return true;
    }
    bool OpenAddress(const QUrl &url) override
    {
        // The fully encoded form keeps the percent escapes, which the URL test compares character
        // by character.
        vAddresses << url.toString(QUrl::FullyEncoded);
        return true;
    }
    QStringList vPrograms, vAddresses;

private:
    IIntegratorShell *m_pPrevious;
};

// A file that cannot be opened and an empty file both give an empty result, so a test that cares
// about the difference has to check for existence itself.
QByteArray ReadAll(const QString &sFile)
{
    QFile file(sFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The condition is tested before the deadline, so it is evaluated at least once even with a
// timeout of zero.
bool WaitFor(const std::function<bool()> &condition, int nTimeoutMs = 5000)
{
    QDeadlineTimer deadline(nTimeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Calls queued to this thread run only while events are processed, so a message box raised
        // by the integrator's thread would otherwise never arrive. Tests without an application
        // object just sleep.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// In a shared folder, the text file's place may hold another user's link
// or file: the caller's text is never written through it.
TEST(IntegratorMethodsTest, TextFileIsNeverWrittenThroughALinkOrIntoAnotherUsersFile)
{
    QTemporaryDir dir;
    const QString sElsewhere = dir.path() + QStringLiteral("/agent-notes.txt");
    QFile elsewhere(sElsewhere);
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly) && elsewhere.write("notes\n") == 6);
    elsewhere.close();
    const QString sLink = dir.path() + QStringLiteral("/caller.txt");
    ASSERT_TRUE(QFile::link(sElsewhere, sLink));
    EXPECT_FALSE(TExecIntegratorThread(INTEGRATOR_TXT, sLink, QStringLiteral("TEL|1")).Execute());
    EXPECT_EQ(ReadAll(sElsewhere), QByteArray("notes\n"));

    // Someone else's file in that place (only root can make one here).
    const QString sTheirs = dir.path() + QStringLiteral("/theirs.txt");
    // The temporary QFile creates the file and closes it again at the end of the statement.
    ASSERT_TRUE(QFile(sTheirs).open(QIODevice::WriteOnly));
    // Changing the owner needs root, so for other users the test ends here with only the link case
    // checked. Root may write to anyone's file, so the refusal expected below has to come from
    // Execute() itself and not from file permissions.
    if (::geteuid() != 0 || ::chown(QFile::encodeName(sTheirs).constData(), 65534, 65534) != 0)
        return;
    EXPECT_FALSE(TExecIntegratorThread(INTEGRATOR_TXT, sTheirs, QStringLiteral("TEL|1")).Execute());
    EXPECT_EQ(ReadAll(sTheirs), QByteArray());
}

TEST(IntegratorMethodsTest, TextFileProgramAndAddress)
{
    QTemporaryDir dir;
    // Neither folder exists yet, so Execute() has to create both before it writes.
    const QString sFile = dir.path() + QStringLiteral("/new/folder/caller.txt");
    TExecIntegratorThread txt(INTEGRATOR_TXT, sFile, QStringLiteral("TEL|Zoë|1"));
    ASSERT_TRUE(txt.Execute());
    // The text is written as UTF-8, where ë takes the two bytes C3 AB, and ends in CR LF on any
    // platform.
    EXPECT_EQ(ReadAll(sFile), QByteArray("TEL|Zo\xc3\xab|1\r\n"));
    // A program that keeps the file open reads the next call's record in it.
    QFile held(sFile);
    // This handle stays on the same file across the second write. If Execute() put a new file in
    // its place, held would still read the first record.
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    txt.sText = QStringLiteral("second");
    ASSERT_TRUE(txt.Execute());
    EXPECT_EQ(ReadAll(sFile), QByteArray("second\r\n"));
    ASSERT_TRUE(held.seek(0));
    EXPECT_EQ(held.readAll(), QByteArray("second\r\n"));
    // A folder that cannot exist: below a plain file.
    TExecIntegratorThread blocked(INTEGRATOR_TXT, sFile + QStringLiteral("/below/x.txt"), QStringLiteral("x"));
    EXPECT_FALSE(blocked.Execute());
    EXPECT_TRUE(blocked.sThreadMsgLog.startsWith(QStringLiteral("3002 - ")));

    TRecordingShell shell;
    TExecIntegratorThread exe(INTEGRATOR_EXE, QStringLiteral("/opt/crm/bin/lookup"), QStringLiteral("a b"));
    ASSERT_TRUE(exe.Execute());
    EXPECT_EQ(shell.vPrograms, QStringList{"/opt/crm/bin/lookup|a b"});
    // The caller's text is escaped completely before it is appended: & becomes %26, = becomes %3D,
    // / becomes %2F and # becomes %23. It therefore stays one value and cannot add a parameter, a
    // path step or a fragment to the address.
    TExecIntegratorThread url(INTEGRATOR_URL, QStringLiteral("http://crm.local/find?caller="),
                              QStringLiteral("TEL|1|2=3 &x=/../#y"));
    ASSERT_TRUE(url.Execute());
    EXPECT_EQ(shell.vAddresses,
              QStringList{"http://crm.local/find?caller=TEL%7C1%7C2%3D3%20%26x%3D%2F..%2F%23y"});
    // A method number that is not one of the known ones counts as success and does nothing, so the
    // recorder still holds just the one program and the one address.
    TExecIntegratorThread other(7, QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_TRUE(other.Execute());
    EXPECT_EQ(shell.vPrograms.size() + shell.vAddresses.size(), 2);

    // A caller text that would be an option of the program starts nothing.
    for (const char *pText : {"-x", "--help", "-"}) {
        TExecIntegratorThread option(INTEGRATOR_EXE, QStringLiteral("/opt/crm/bin/lookup"), QString::fromUtf8(pText));
        EXPECT_TRUE(option.Execute()) << pText << ": no failure box";
    }
    EXPECT_EQ(shell.vPrograms, QStringList{"/opt/crm/bin/lookup|a b"});
}

TEST(IntegratorMethodsTest, CallerTextIsOneUntouchedArgumentOfTheProgram)
{
    QTemporaryDir dir;
    const QString sRecord = dir.path() + QStringLiteral("/args.txt");
    // Set before Execute(), since the started program inherits the environment as it is at that
    // moment. No recording shell is installed here, so the program really runs.
    qputenv("QEL_RECORD_ARGS_FILE", sRecord.toLocal8Bit());
    // Quotes, backquotes, $(), ~ and ; would all be changed by a command shell, and the blanks
    // would split the text. It begins with x because a text beginning with a dash starts nothing.
    const QString sText = QStringLiteral("x --option \"; rm -rf ~ # $(id) `id` 'x'");
    TExecIntegratorThread exe(INTEGRATOR_EXE, QStringLiteral(QEL_RECORD_ARGS), sText);
    ASSERT_TRUE(exe.Execute());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(sRecord); }));
    EXPECT_EQ(QString::fromUtf8(ReadAll(sRecord)), sText + QLatin1Char('\n'));
    qunsetenv("QEL_RECORD_ARGS_FILE");
}

class IntegratorTest : public CallFixture {
protected:
    // One application object serves the whole suite. QCoreApplication keeps references to argc and
    // argv, so both are static members that outlive it.
    static void SetUpTestSuite() { s_pApp = new QCoreApplication(s_nArgc, s_vArgv); }
    static void TearDownTestSuite()
    {
        delete s_pApp;
        s_pApp = nullptr;
    }
    static inline int s_nArgc = 1;
    static inline char s_sName[] = "qel_unit_tests";
    static inline char *s_vArgv[] = {s_sName, nullptr};
    static inline QCoreApplication *s_pApp = nullptr;
};

TEST_F(IntegratorTest, AnsweringHandsTheRecordOnInItsThread)
{
    TConfigIntegratorInfo &integrator = MyConfigFeaturesInfo.MyConfigIntegratorInfo;
    const QString sFile = fx.dir.path() + QStringLiteral("/crm/in/caller.txt");
    integrator = TConfigIntegratorInfo{false, INTEGRATOR_TXT, sFile, QStringLiteral("|"), QStringLiteral("=")};
    EXPECT_TRUE(controller->Integrator(QStringLiteral("TEL#1")));
    integrator.bEnabled = true;
    EXPECT_TRUE(controller->Integrator(QStringLiteral("   ")));
    // That nothing happens cannot be waited for, so a wrongly started thread gets 50 ms to create
    // the file. Both calls above return true without starting any work: the first while disabled,
    // the second for a text of blanks only.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(QFile::exists(sFile));

    SetStateRaw(STATE_ONLINE);
    // The record comes in as the caller's display name. Its outer blanks are removed, # becomes |
    // and the colon becomes =, which gives TEL|5511||Ana=VIP in the file.
    Events().OnIncomingCall(QStringLiteral("c1"), QStringLiteral(" TEL#5511##Ana:VIP "), QStringLiteral("5511"),
                            QStringLiteral("<sip:5511@pbx.local>"), QString(), QStringLiteral("10.0.0.1:5060"));
    ASSERT_TRUE(controller->Answer());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(sFile); }));
    EXPECT_EQ(ReadAll(sFile), QByteArray("TEL|5511||Ana=VIP\r\n"));
    EXPECT_TRUE(fx.presenter.vBoxes.empty());

    // A file that cannot be written: message 3002 through the GUI thread.
    integrator.sTarget = sFile + QStringLiteral("/below.txt");
    // The result is true although the write will fail, because the failure shows up only later, in
    // the integrator's thread.
    EXPECT_TRUE(controller->Integrator(QStringLiteral("TEL#1")));
    ASSERT_TRUE(WaitFor([&] { return !fx.presenter.vBoxes.empty(); }));
    EXPECT_EQ(fx.presenter.vBoxes[0].sText, Msg(MSG_3002));
}

}  // namespace
