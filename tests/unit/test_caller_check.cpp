// The caller check on offered calls and the integrator that hands the
// caller's record on when a call is answered.
#include "TCallFixture.h"
#include "untExecIntegratorThread.h"
#include "untSourceCheck.h"
#include "untTranslate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <thread>

namespace {

// Runs source and proxy pairs through one shared cache. The localhost rows use the cache's default
// lookup, so they need a machine that resolves that name to 127.0.0.1.
TEST(SourceCheckTest, SourceAgainstProxySetting)
{
    struct TCase {
        const char *pSource;
        const char *pProxy;
        bool bIsProxy;
    };
    // The port is whatever follows the last colon of the source, so ::1:5060 means ::1 at port
    // 5060. In the setting, a port needs brackets around an IPv6 address, and a bare ::1 is all
    // address. An IPv4 address mapped into IPv6 equals its plain form. An empty setting, a colon
    // with no port after it, an empty source and a source given by name match nothing.
    const TCase vCases[] = {
        {"127.0.0.1:5060", "127.0.0.1", true},
        {"127.0.0.1:6000", "127.0.0.1", true},       // no port named: any port
        {"127.0.0.1:6000", "127.0.0.1:5060", false},
        {"127.0.0.1:5060", "127.0.0.1:5060", true},
        {"127.0.0.2:5060", "127.0.0.1", false},
        {"127.0.0.1:5060", "localhost", true},
        {"127.0.0.1:5060", "localhost:5060", true},
        {"::1:5060", "[::1]:5060", true},
        {"::1:5060", "::1", true},
        {"::ffff:127.0.0.1:5060", "127.0.0.1", true},
        {"127.0.0.1:5060", "", false},
        {"127.0.0.1:5060", "127.0.0.1:", false},
        {"", "127.0.0.1", false},
        {"pbx:5060", "127.0.0.1", false},
    };
    TProxyAddressCache cache;
    for (const TCase &c : vCases)
        EXPECT_EQ(SourceIsProxy(QLatin1String(c.pSource), QLatin1String(c.pProxy), cache), c.bIsProxy)
            << c.pSource << " / " << c.pProxy;
}

TEST(SourceCheckTest, NamesAreLookedUpOnceAMinute)
{
    // Declared ahead of the cache, whose lookup function holds a reference to it.
    int nLookups = 0;
    TProxyAddressCache cache([&](const QString &) {
        ++nLookups;
        return QList<QHostAddress>{QHostAddress(QStringLiteral("10.9.9.9"))};
    });
    EXPECT_TRUE(SourceIsProxy(QStringLiteral("10.9.9.9:5060"), QStringLiteral("pbx.example"), cache));
    // The same name with another source address: the answer comes from the stored address, so the
    // result is no match and the count stays at 1.
    EXPECT_FALSE(SourceIsProxy(QStringLiteral("10.9.9.8:5060"), QStringLiteral("pbx.example"), cache));
    EXPECT_EQ(nLookups, 1);
}

using CallerCheckTest = CallFixture;

// Goes through the whole path of an offered call: event in, then either ringing or one RejectCall
// on the fake user agent. Both the host in the From header and the address the packet came from
// have to agree with a configured proxy.
TEST_F(CallerCheckTest, OfferedCallsMustComeThroughAConfiguredProxy)
{
    struct TCase {
        const char *pFrom;
        const char *pSource;
        const char *pProxy1;
        const char *pProxy2;
        bool bRings;
    };
    // The From host is compared as text, hence the difference between localhost and LOCALHOST,
    // while the sip scheme may be in either case. A From without an @ yields an empty host, which
    // equals an unset second proxy and rings; with that proxy set, the same header is refused. The
    // last row agrees on the host and fails on the port, 5060 against 5070.
    const TCase vCases[] = {
        {"\"Ana\" <sip:5511@10.0.0.5:5060>", "10.0.0.5:5060", "10.0.0.5", "", true},
        {"<sip:5511@10.0.0.5>", "10.0.0.5:5060", "10.0.0.5", "", true},             // no port
        {"\"Ana\" <SIP:5511@10.0.0.6>", "10.0.0.6:5062", "10.0.0.5", "10.0.0.6", true},
        {"\"Ana\" <sip:5511@localhost:5060>", "127.0.0.1:5060", "localhost", "", true},
        {"\"Ana\" <sip:5511@LOCALHOST:5060>", "127.0.0.1:5060", "localhost", "", false},  // case counts
        {"sip:5511@10.0.0.5", "10.0.0.5:5060", "10.0.0.5", "", false},              // no angle brackets
        {"<sips:5511@10.0.0.5>", "10.0.0.5:5060", "10.0.0.5", "", false},
        {"<sip:10.0.0.5>", "10.0.0.5:5060", "10.0.0.5", "", true},                 // empty host = empty proxy 2
        {"<sip:10.0.0.5>", "10.0.0.5:5060", "10.0.0.5", "10.0.0.6", false},
        {"<sip:5511@10.0.0.5>", "10.0.0.9:5060", "10.0.0.5", "", false},            // forged From
        {"<sip:5511@10.0.0.5>", "10.0.0.5:5060", "10.0.0.5:5070", "", false},
    };
    MyConfigInfo.bAvoidInvalidRequest = true;
    for (const TCase &c : vCases) {
        // Each row starts online with an empty call log; otherwise a row that rang would leave its
        // state and its calls to the next one.
        SetStateRaw(STATE_ONLINE);
        ua.Clear();
        MyConfigInfo.sSIPProxy1 = QLatin1String(c.pProxy1);
        MyConfigInfo.sSIPProxy2 = QLatin1String(c.pProxy2);
        Events().OnIncomingCall(QStringLiteral("call-9"), QStringLiteral("Ana"), QStringLiteral("5511"),
                                QLatin1String(c.pFrom), QStringLiteral("<sip:1001@pbx>"), QLatin1String(c.pSource));
        EXPECT_EQ(MyVaxSIPInfo.tSIPState == STATE_RINGING, c.bRings) << c.pFrom << " from " << c.pSource;
        EXPECT_EQ(ua.Count("RejectCall"), c.bRings ? 0 : 1) << c.pFrom;
        if (!c.bRings) {
            // A refused call must leave no trace in the history, not even as a missed one.
            EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].tCallDirection, CALL_NONE) << c.pFrom;
        }
    }
    // Without the setting every caller rings.
    MyConfigInfo.bAvoidInvalidRequest = false;
    // The proxies of the last row are still set, and this caller fits neither by its From nor by
    // its source, so ringing depends on the switch alone.
    SetStateRaw(STATE_ONLINE);
    ua.Clear();
    Events().OnIncomingCall(QStringLiteral("call-10"), QString(), QStringLiteral("5511"), QStringLiteral("sip:x"),
                            QString(), QStringLiteral("10.0.0.9:5060"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_RINGING);
}

// ---- Integrator --------------------------------------------------------------------------------

TEST(IntegratorTextTest, SeparatorsAreReplacedInOrder)
{
    struct TCase {
        const char *pText, *pSep1, *pSep2, *pResult;
    };
    // First # becomes the first separator, then : becomes the second. TEL#1#2:3 turns into
    // TEL|1|2:3 and then TEL|1|2=3. In the last row a#b becomes a:b, and the next step turns that
    // new colon into =.
    const TCase vCases[] = {
        {"TEL#1#2:3", "|", "=", "TEL|1|2=3"},
        {"TEL#1##2:3", "#", ":", "TEL#1##2:3"},
        {"a#b", ":", "=", "a=b"},  // the second replacement acts on the first one's colons
    };
    for (const TCase &c : vCases)
        EXPECT_EQ(IntegratorText(QString::fromUtf8(c.pText), QString::fromUtf8(c.pSep1), QString::fromUtf8(c.pSep2)),
                  QString::fromUtf8(c.pResult));
}

// Stands in for the integrator's shell during its own lifetime: the constructor installs it and
// keeps the one before, the destructor puts that back. Two of them must therefore be destroyed in
// the reverse order of their creation.
class TRecordingShell final : public IIntegratorShell {
public:
    // Installing happens while m_pPrevious is initialised. The lists are declared before it, so
    // they already exist when the first call could arrive; keep that order.
    TRecordingShell() : m_pPrevious(SetIntegratorShell(this)) {}
    ~TRecordingShell() override { SetIntegratorShell(m_pPrevious); }
    bool StartProgram(const QString &sProgram, const QString &sArgument) override
    {
        vPrograms << sProgram + QLatin1Char('|') + sArgument;
        return true;
    }
    bool OpenAddress(const QUrl &url) override
    {
        // Fully encoded, so that the test sees the escapes themselves and not a prettified form.
        vAddresses << url.toString(QUrl::FullyEncoded);
        return true;
    }
    QStringList vPrograms, vAddresses;

private:
    IIntegratorShell *m_pPrevious;
};

// A file that cannot be opened reads as empty, so comparing with expected content fails rather
// than crashes.
QByteArray ReadAll(const QString &sFile)
{
    QFile file(sFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls until the condition holds or the time is up. The condition is tried before the deadline is
// looked at, so one that already holds succeeds even with a timeout of 0.
bool WaitFor(const std::function<bool()> &condition, int nTimeoutMs = 5000)
{
    QDeadlineTimer deadline(nTimeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Work that another thread queues for this one runs only when events are processed. Tests
        // without an application object skip this and just sleep.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(IntegratorMethodsTest, TextFileProgramAndAddress)
{
    // Execute is called directly here, so each method runs in the test's own thread and its result
    // can be checked on return. The folders new/folder do not exist beforehand and have to be
    // created.
    QTemporaryDir dir;
    const QString sFile = dir.path() + QStringLiteral("/new/folder/caller.txt");
    TExecIntegratorThread txt(INTEGRATOR_TXT, sFile, QStringLiteral("TEL|Zoë|1"));
    ASSERT_TRUE(txt.Execute());
    // The text is written as UTF-8, ë being the bytes C3 AB, and ends in CRLF.
    EXPECT_EQ(ReadAll(sFile), QByteArray("TEL|Zo\xc3\xab|1\r\n"));
    txt.sText = QStringLiteral("second");
    ASSERT_TRUE(txt.Execute());
    // A later record replaces the earlier one; the file does not grow.
    EXPECT_EQ(ReadAll(sFile), QByteArray("second\r\n"));
    // A folder that cannot exist: below a plain file.
    TExecIntegratorThread blocked(INTEGRATOR_TXT, sFile + QStringLiteral("/below/x.txt"), QStringLiteral("x"));
    EXPECT_FALSE(blocked.Execute());
    EXPECT_TRUE(blocked.sThreadMsgLog.startsWith(QStringLiteral("3002 - ")));

    TRecordingShell shell;
    TExecIntegratorThread exe(INTEGRATOR_EXE, QStringLiteral("/opt/crm/bin/lookup"), QStringLiteral("a b"));
    ASSERT_TRUE(exe.Execute());
    EXPECT_EQ(shell.vPrograms, QStringList{"/opt/crm/bin/lookup|a b"});
    TExecIntegratorThread url(INTEGRATOR_URL, QStringLiteral("http://crm.local/find?caller="),
                              QStringLiteral("TEL|1|2=3 &x=/../#y"));
    ASSERT_TRUE(url.Execute());
    // Only the caller's text is escaped, the configured address stays as it is. With &, =, / and #
    // turned into %26, %3D, %2F and %23, the text remains one query value and cannot add a
    // parameter or a fragment.
    EXPECT_EQ(shell.vAddresses,
              QStringList{"http://crm.local/find?caller=TEL%7C1%7C2%3D3%20%26x%3D%2F..%2F%23y"});
    // An unknown method counts as done and reaches neither list, so the total stays at the one
    // program and one address from above.
    TExecIntegratorThread other(7, QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_TRUE(other.Execute());
    EXPECT_EQ(shell.vPrograms.size() + shell.vAddresses.size(), 2);
}

TEST(IntegratorMethodsTest, CallerTextIsOneUntouchedArgumentOfTheProgram)
{
    QTemporaryDir dir;
    const QString sRecord = dir.path() + QStringLiteral("/args.txt");
    // Set before the start, because the child process takes over the environment as it is at that
    // moment. No recording shell is installed here, so a real program runs.
    qputenv("QEL_RECORD_ARGS_FILE", sRecord.toLocal8Bit());
    // Quotes, spaces, a semicolon, $(id) and backticks: a command line put together as text would
    // split or expand these, a separate argument keeps them as they are.
    const QString sText = QStringLiteral("--option \"; rm -rf ~ # $(id) `id` 'x'");
    TExecIntegratorThread exe(INTEGRATOR_EXE, QStringLiteral(QEL_RECORD_ARGS), sText);
    ASSERT_TRUE(exe.Execute());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(sRecord); }));
    EXPECT_EQ(QString::fromUtf8(ReadAll(sRecord)), sText + QLatin1Char('\n'));
    qunsetenv("QEL_RECORD_ARGS_FILE");
}

// Adds one application object for the whole suite, which WaitFor needs to deliver what the
// integrator thread queues for the GUI thread.
class IntegratorTest : public CallFixture {
protected:
    static void SetUpTestSuite() { s_pApp = new QCoreApplication(s_nArgc, s_vArgv); }
    static void TearDownTestSuite()
    {
        delete s_pApp;
        s_pApp = nullptr;
    }
    // Static because QCoreApplication keeps a reference to the count and the pointer to the
    // arguments for as long as it lives.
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
    // Switched off, and later given blank text, the integrator reports success but does nothing;
    // neither counts as an error.
    EXPECT_TRUE(controller->Integrator(QStringLiteral("TEL#1")));
    integrator.bEnabled = true;
    EXPECT_TRUE(controller->Integrator(QStringLiteral("   ")));
    // Gives a thread started by mistake the time to write the file before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(QFile::exists(sFile));

    SetStateRaw(STATE_ONLINE);
    // The record travels in the display name. It is trimmed, then rewritten with the configured
    // separators: TEL#5511##Ana:VIP becomes TEL|5511||Ana=VIP, the empty field between the two #
    // being kept.
    Events().OnIncomingCall(QStringLiteral("c1"), QStringLiteral(" TEL#5511##Ana:VIP "), QStringLiteral("5511"),
                            QStringLiteral("<sip:5511@pbx.local>"), QString(), QStringLiteral("10.0.0.1:5060"));
    ASSERT_TRUE(controller->Answer());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(sFile); }));
    EXPECT_EQ(ReadAll(sFile), QByteArray("TEL|5511||Ana=VIP\r\n"));
    EXPECT_TRUE(fx.presenter.vBoxes.empty());

    // A file that cannot be written: message 3002 through the GUI thread.
    integrator.sTarget = sFile + QStringLiteral("/below.txt");
    // The return value is true even though the write will fail, since that happens later in the
    // thread; the failure shows up only as the message box.
    EXPECT_TRUE(controller->Integrator(QStringLiteral("TEL#1")));
    ASSERT_TRUE(WaitFor([&] { return !fx.presenter.vBoxes.empty(); }));
    EXPECT_EQ(fx.presenter.vBoxes[0].sText, Msg(MSG_3002));
}

}  // namespace
