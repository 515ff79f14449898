// Remote control by NOTIFY: the wire format, the ring and its repeat test,
// the sender check, the poller's idle behaviour and the workers' steps on
// the GUI thread.
#include "TCallFixture.h"
#include "untNotify.h"
#include "untTranslate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <stdexcept>
#include <thread>

namespace {

// A request as the telephony server writes it; sExtra are further lines.
QString Request(const QString &sExtra, const QString &sCSeq = QStringLiteral("1"))
{
    return QStringLiteral("NOTIFY sip:2001@10.1.1.1:5070 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK-1\r\n"
                          "From: \"Qel\" <sip:pbx@127.0.0.1>;tag=a1\r\n"
                          "To: <sip:2001@127.0.0.1>\r\n"
                          "CSeq: ")
           + sCSeq + QStringLiteral(" NOTIFY\r\nEvent: talk\r\n") + sExtra + QStringLiteral("Content-Length: 0\r\n\r\n");
}

QString DialRequest(const QString &sDest = QStringLiteral("5511"), const QString &sCSeq = QStringLiteral("1"))
{
    return Request(QStringLiteral("QelCmnd: QelPhoneDial\r\nQelDest: ") + sDest + QStringLiteral("\r\n"), sCSeq);
}

TEST(NotifyWireFormatTest, Table)
{
    const QString sFrom = QStringLiteral("From: \"Qel\" <sip:pbx@127.0.0.1>;tag=a1\n");
    const QString sTo = QStringLiteral("To: <sip:2001@127.0.0.1>\n");
    const QString sDial = QStringLiteral("QelCmnd: QelPhoneDial\n");
    QString sHundredOne;
    for (int i = 0; i < 101; ++i)
        sHundredOne += QStringLiteral("QelVar: v%1: %1\n").arg(i);
    QString sHundred;
    for (int i = 0; i < 100; ++i)
        sHundred += QStringLiteral("#v%1#%1").arg(i);

    struct TCase {
        const char *pName;
        QString sMsg;
        bool bComplete;
        QString sCommand;
        QString sDest;
        QString sVariables;
    };
    const TCase vCases[] = {
        {"plain dial", sFrom + sTo + sDial + "QelDest: 5511\n", true, "QelPhoneDial", "5511", ""},
        {"other display name", "From: \"Other\" <sip:pbx@127.0.0.1>\n" + sTo + sDial, false, "QelPhoneDial", "", ""},
        {"other login", sFrom + "To: <sip:2002@127.0.0.1>\n" + sDial, false, "QelPhoneDial", "", ""},
        {"login is a prefix", sFrom + "To: <sip:20011@127.0.0.1>\n" + sDial, false, "QelPhoneDial", "", ""},
        {"display name in To", sFrom + "To: \"Agent\" <sip:2001@127.0.0.1>\n" + sDial, false, "QelPhoneDial", "", ""},
        {"no command", sFrom + sTo + "QelDest: 5511\n", false, "", "5511", ""},
        {"any letter case", "FROM: \"qel\" <SIP:pbx@x>\rto: <Sip:2001@x>\rqelcmnd: qelphonedial\rQELDEST: 1\r", true,
         "qelphonedial", "1", ""},
        {"blanks and brackets", sFrom + sTo + sDial + "QelDest:   (011) 5511-2233  \r\n", true, "QelPhoneDial",
         "(011) 5511-2233", ""},
        {"first command line counts", sFrom + sTo + "QelCmnd: QelPhoneLog\n" + sDial, true, "QelPhoneLog", "", ""},
        {"variables in order", sFrom + sTo + "QelCmnd: QelPhoneLog\nQelDest: 1\nQelVar: A: 1\nQelVar: B: 2\n", true,
         "QelPhoneLog", "1", "#A#1#B#2"},
        {"variables without destination", sFrom + sTo + "QelCmnd: QelPhoneLog\nQelVar: A: 1\n", true, "QelPhoneLog",
         "", ""},
        {"value cut at a colon", sFrom + sTo + sDial + "QelDest: 1\nQelVar: url: http://crm/x\n", true,
         "QelPhoneDial", "1", "#url#http"},
        {"quoted value keeps its colons", sFrom + sTo + sDial + "QelDest: 1\nQelVar: url: \"http://crm:81/x\"\n",
         true, "QelPhoneDial", "1", "#url#http://crm:81/x"},
        {"incomplete variable beside a complete one", sFrom + sTo + sDial + "QelDest: 1\nQelVar: A\nQelVar\nQelVar: B: 2\n",
         true, "QelPhoneDial", "1", "#A####B#2"},
        {"only incomplete variables", sFrom + sTo + sDial + "QelDest: 1\nQelVar: A\n", true, "QelPhoneDial", "1", ""},
        {"at most 100 variables", sFrom + sTo + sDial + "QelDest: 1\n" + sHundredOne, true, "QelPhoneDial", "1",
         sHundred},
        {"in a dialog", sFrom + "To: <sip:2001@127.0.0.1>;tag=d7\n" + sDial, false, "QelPhoneDial", "", ""},
        {"in a dialog, tag in a second To", sFrom + sTo + "t: <sip:2001@x> ; TAG = d7\n" + sDial, false,
         "QelPhoneDial", "", ""},
        {"a tagged To in the body only", sFrom + sTo + "\nTo: <sip:2001@x>;tag=d7\n" + sDial, true, "QelPhoneDial",
         "", ""},
    };
    for (const TCase &c : vCases) {
        const TNotifyRequest request = ReadNotifyRequest(c.sMsg, QStringLiteral("2001"));
        EXPECT_EQ(request.IsComplete(), c.bComplete) << c.pName;
        EXPECT_EQ(request.sCommand, c.sCommand) << c.pName;
        EXPECT_EQ(request.sDest, c.sDest) << c.pName;
        EXPECT_EQ(request.sVariables, c.sVariables) << c.pName;
    }
    EXPECT_EQ(KeepDialChars(QStringLiteral("(011) 5511-2233")), QStringLiteral("01155112233"));
    EXPECT_EQ(NotifyCommandOf(QStringLiteral("qelphonehangup")), NOTIFY_CMD_HANGUP);
    EXPECT_EQ(NotifyCommandOf(QStringLiteral("QelPhoneDialX")), NOTIFY_CMD_NONE);
    EXPECT_EQ(NotifyLineFields(QStringLiteral("QelVar: \"a\"\"b:c\" d: e")),
              (QStringList{"QelVar", "a\"b:c d", " e"}));
}

// Records what the poller hands on; can refuse to start workers.
class TRecordingExecutor final : public INotifyExecutor {
public:
    struct TNote {
        TTrayMessages_OPT tType;
        QString sText;
        int nSeconds;
    };
    void StartDialWorker(const TNotifyWorkerData &data) override
    {
        if (bRefuse)
            throw std::runtime_error("no thread left");
        vDials.push_back(data);
    }
    void StartHangUpWorker(const TNotifyWorkerData &data) override
    {
        if (bRefuse)
            throw std::runtime_error("no thread left");
        vHangUps.push_back(data);
    }
    void PostTrayNote(TTrayMessages_OPT tType, const QString &sText, int nSeconds) override
    {
        vNotes.push_back({tType, sText, nSeconds});
    }
    bool bRefuse = false;
    std::vector<TNotifyWorkerData> vDials, vHangUps;
    std::vector<TNote> vNotes;
};

class NotifyRingTest : public ::testing::Test {
protected:
    NotifyRingTest()
    {
        auto pExecutor = std::make_unique<TRecordingExecutor>();
        executor = pExecutor.get();
        ring = std::make_unique<TSIPMsgNotify>(std::move(pExecutor), addresses);
    }
    void Push(const QString &sMsg, const QString &sSource = QStringLiteral("127.0.0.1:5060"))
    {
        ring->PushSIPMsgNotify(sMsg, sSource, account);
    }
    void RunAll()
    {
        while (ring->RunPass()) {
        }
    }

    // pbx.test resolves to this machine; other names are not found. Look-ups
    // are answered on the asking thread.
    TProxyAddressCache addresses{
        [](const TProxyEndpoint &proxy) -> std::optional<TProxyTargets> {
            if (proxy.sHost != QLatin1String("pbx.test"))
                return std::nullopt;
            return TProxyTargets{{QHostAddress(QStringLiteral("127.0.0.1")), kDefaultSipPort}};
        },
        [](std::function<void()> fnLookUp) { fnLookUp(); }};
    TNotifyAccount account{QStringLiteral("2001"), QStringLiteral("127.0.0.1")};
    TRecordingExecutor *executor = nullptr;
    std::unique_ptr<TSIPMsgNotify> ring;
};

TEST_F(NotifyRingTest, HoldsAtMost499AndNumbersEachText)
{
    Push(QStringLiteral("before the ring exists"));
    ring->Open();
    EXPECT_EQ(ring->Fifo().nWP, 0);
    for (int i = 0; i < 500; ++i)
        Push(QStringLiteral("text %1").arg(i));
    TSIPMsgNotifyFifo fifo = ring->Fifo();
    EXPECT_EQ(fifo.nWP, 499);
    EXPECT_EQ(fifo.nRP, 0);
    EXPECT_EQ(fifo.vFifo[0].nSeq, 1);
    EXPECT_EQ(fifo.vFifo[498].sMsg, QStringLiteral("text 498"));
    EXPECT_EQ(fifo.vFifo[498].nSeq, 499);
    EXPECT_TRUE(fifo.vFifo[499].sMsg.isEmpty());  // the 500th was dropped

    ASSERT_TRUE(ring->RunPass());
    Push(QStringLiteral("after one was read"));
    Push(QStringLiteral("dropped: full again"));
    EXPECT_EQ(ring->Fifo().nWP, 0);
    ASSERT_TRUE(ring->RunPass());
    Push(QStringLiteral("wraps to slot 0"));
    fifo = ring->Fifo();
    EXPECT_EQ(fifo.vFifo[499].nSeq, 500);
    EXPECT_EQ(fifo.vFifo[0].sMsg, QStringLiteral("wraps to slot 0"));
    EXPECT_EQ(fifo.vFifo[0].nSeq, 501);
    EXPECT_EQ(fifo.nWP, 1);

    ring->Stop();
    Push(QStringLiteral("after the stop"));
    EXPECT_EQ(ring->Fifo().nWP, 1);
}

TEST_F(NotifyRingTest, RepeatsAreSkippedAndADifferentCSeqRunsAgain)
{
    ring->Open();
    Push(DialRequest());
    Push(DialRequest());
    RunAll();
    EXPECT_EQ(executor->vDials.size(), 1u);
    Push(DialRequest());  // its first copy is still in the ring
    RunAll();
    EXPECT_EQ(executor->vDials.size(), 1u);
    Push(DialRequest(QStringLiteral("5511"), QStringLiteral("2")));
    RunAll();
    ASSERT_EQ(executor->vDials.size(), 2u);
    EXPECT_EQ(executor->vDials[1].sCommand, QStringLiteral("QelPhoneDial"));
    EXPECT_EQ(executor->vDials[1].sDest, QStringLiteral("5511"));
}

TEST_F(NotifyRingTest, CommandsSenderAndFailures)
{
    ring->Open();
    const QString sLog = Request(QStringLiteral("QelCmnd: QelPhoneLog\r\nQelDest: 77\r\nQelVar: A: 1\r\nQelVar: B: 2\r\n"));
    struct TCase {
        const char *pName;
        QString sMsg;
        QString sSource;
        QString sProxy;
        QString sRegistrar;
        int nDials, nHangUps, nNotes;
    };
    const TCase vCases[] = {
        {"dial through the proxy", DialRequest(QStringLiteral("1")), "127.0.0.1:5060", "127.0.0.1", "", 1, 0, 0},
        {"another port of the proxy's host", DialRequest(QStringLiteral("2")), "127.0.0.1:6000", "127.0.0.1", "", 0, 0, 0},
        {"proxy port named", DialRequest(QStringLiteral("3")), "127.0.0.1:6000", "127.0.0.1:6000", "", 1, 0, 0},
        {"straight from elsewhere", DialRequest(QStringLiteral("4")), "127.0.0.2:5060", "127.0.0.1", "", 0, 0, 0},
        {"proxy by name", DialRequest(QStringLiteral("5")), "127.0.0.1:5060", "pbx.test", "", 1, 0, 0},
        {"by name, another port", DialRequest(QStringLiteral("5b")), "127.0.0.1:5062", "pbx.test", "", 0, 0, 0},
        {"the registered flow", DialRequest(QStringLiteral("5c")), "10.0.0.20:5070", "down.test", "10.0.0.20:5070", 1, 0, 0},
        {"no proxy configured", DialRequest(QStringLiteral("6")), "127.0.0.1:5060", "", "", 0, 0, 0},
        {"hang up", Request(QStringLiteral("QelCmnd: QelPhoneHangup\r\n")), "127.0.0.1:5060", "127.0.0.1", "", 0, 1, 0},
        {"log", sLog, "127.0.0.1:5060", "127.0.0.1", "", 0, 0, 1},
        {"unknown command", Request(QStringLiteral("QelCmnd: QelPhoneReboot\r\n")), "127.0.0.1:5060", "127.0.0.1", "", 0, 0, 0},
    };
    for (const TCase &c : vCases) {
        *executor = TRecordingExecutor{};
        account.sProxy = c.sProxy;
        account.sRegistrar = c.sRegistrar;
        Push(c.sMsg, c.sSource);
        RunAll();
        EXPECT_EQ(static_cast<int>(executor->vDials.size()), c.nDials) << c.pName;
        EXPECT_EQ(static_cast<int>(executor->vHangUps.size()), c.nHangUps) << c.pName;
        EXPECT_EQ(static_cast<int>(executor->vNotes.size()), c.nNotes) << c.pName;
        if (c.nNotes == 1) {
            EXPECT_EQ(executor->vNotes[0].tType, MSG_TRAYINFO);
            EXPECT_EQ(executor->vNotes[0].nSeconds, 5);
            EXPECT_EQ(executor->vNotes[0].sText,
                      QStringLiteral("QelPhoneLog Command Received with Success... (Nothing To Do With This)\r\n"
                                     "QelDest: 77\r\nQelVar: #A#1#B#2"));
        }
    }

    *executor = TRecordingExecutor{};
    executor->bRefuse = true;
    account.sProxy = QStringLiteral("127.0.0.1");
    Push(DialRequest(QStringLiteral("8")));
    Push(Request(QStringLiteral("QelCmnd: QelPhoneHangup\r\n"), QStringLiteral("9")));
    RunAll();
    ASSERT_EQ(executor->vNotes.size(), 2u);
    EXPECT_EQ(executor->vNotes[0].tType, MSG_TRAYERROR);
    EXPECT_EQ(executor->vNotes[0].sText, QStringLiteral("Error: no thread left during ExecutaDiscagem Process."));
    EXPECT_EQ(executor->vNotes[1].sText, QStringLiteral("Error: no thread left during ExecutaDesligamento Process."));
}

// ---- On threads, with an event loop ------------------------------------------------------------

bool ProcessUntil(const std::function<bool()> &condition, int nTimeoutMs = 5000)
{
    QDeadlineTimer deadline(nTimeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class NotifyThreadsTest : public CallFixture {
protected:
    static void SetUpTestSuite() { s_pApp = new QCoreApplication(s_nArgc, s_vArgv); }
    static void TearDownTestSuite()
    {
        delete s_pApp;
        s_pApp = nullptr;
    }
    void SetUp() override
    {
        CallFixture::SetUp();
        MyConfigInfo.sSIPProxyDefault = QStringLiteral("127.0.0.1");
        MyConfigInfo.sAuthLogin = QStringLiteral("2001");
    }

    static inline int s_nArgc = 1;
    static inline char s_sName[] = "qel_unit_tests";
    static inline char *s_vArgv[] = {s_sName, nullptr};
    static inline QCoreApplication *s_pApp = nullptr;
};

TEST_F(NotifyThreadsTest, WorkersRunTheirStepOnTheGuiThread)
{
    const std::thread::id guiThread = std::this_thread::get_id();
    std::vector<std::thread::id> vStepThreads;
    TNotifyGuiSteps steps{
        [&](const TNotifyWorkerData &data) {
            vStepThreads.push_back(std::this_thread::get_id());
            controller->ExecuteNotifyDial(data.sDest);
        },
        [&](const TNotifyWorkerData &) {
            vStepThreads.push_back(std::this_thread::get_id());
            controller->ExecuteNotifyHangUp();
        },
        [&](TTrayMessages_OPT tType, const QString &sText, int nSeconds) {
            vStepThreads.push_back(std::this_thread::get_id());
            controller->ShowTrayIconMessage(tType, sText, nSeconds);
        },
    };
    TProxyAddressCache addresses;
    TSIPMsgNotify notify(std::make_unique<TNotifyWorkers>(std::move(steps)), addresses);
    ASSERT_TRUE(notify.Start());
    const TNotifyAccount account{QStringLiteral("2001"), QStringLiteral("127.0.0.1")};
    SetStateRaw(STATE_ONLINE);

    notify.PushSIPMsgNotify(DialRequest(QStringLiteral("(011) 5511-22")), QStringLiteral("127.0.0.1:5060"), account);
    ASSERT_TRUE(ProcessUntil([&] { return MyVaxSIPInfo.tSIPState == STATE_DIALING; }));
    EXPECT_EQ(ua.Arg("Connect", "sToURI"), QStringLiteral("sip:011551122@127.0.0.1"));
    EXPECT_EQ(view->scboNumber, QStringLiteral("011551122"));
    EXPECT_EQ(view->nRestores, 1);
    EXPECT_EQ(view->nFlashes, 1);

    Events().OnSuccessToConnect(0, QStringLiteral("10.0.0.2"), 40000);
    notify.PushSIPMsgNotify(Request(QStringLiteral("QelCmnd: QelPhoneHangup\r\n")), QStringLiteral("127.0.0.1:5060"),
                            account);
    ASSERT_TRUE(ProcessUntil([&] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; }));
    EXPECT_EQ(ua.Count("Disconnect"), 1);

    notify.PushSIPMsgNotify(Request(QStringLiteral("QelCmnd: QelPhoneLog\r\n")), QStringLiteral("127.0.0.1:5060"),
                            account);
    ASSERT_TRUE(ProcessUntil([&] { return !view->vBalloons.empty(); }));
    ASSERT_EQ(vStepThreads.size(), 3u);
    for (const std::thread::id &id : vStepThreads)
        EXPECT_EQ(id, guiThread);
    notify.Stop();
}

TEST_F(NotifyThreadsTest, ThePollerSleepsWhileTheRingIsEmpty)
{
    ASSERT_TRUE(controller->StartNotifyPoller());
    TSIPMsgNotify &notify = *controller->SIPMsgNotify();
    ASSERT_TRUE(notify.IsPolling());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(notify.WakeUps(), 0);

    Events().OnMsgNOTIFY(Request(QStringLiteral("QelCmnd: QelPhoneLog\r\n")), QStringLiteral("127.0.0.1:5060"));
    ASSERT_TRUE(ProcessUntil([&] { return !view->vBalloons.empty(); }));
    const int nAfterOne = notify.WakeUps();
    EXPECT_GE(nAfterOne, 1);
    EXPECT_LE(nAfterOne, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(notify.WakeUps(), nAfterOne);
    EXPECT_EQ(MyAppInfo.nCountSIPMsgNotify, 1);

    controller->StopNotifyPoller();
    EXPECT_EQ(controller->SIPMsgNotify(), nullptr);
}

TEST_F(NotifyThreadsTest, StoppingLetsWaitingWorkersGoWithoutDialling)
{
    ASSERT_TRUE(controller->StartNotifyPoller());
    SetStateRaw(STATE_ONLINE);
    // A forged copy straight from another address is counted and ignored.
    Events().OnMsgNOTIFY(DialRequest(QStringLiteral("999")), QStringLiteral("127.0.0.2:5060"));
    Events().OnMsgNOTIFY(DialRequest(), QStringLiteral("127.0.0.1:5060"));
    EXPECT_EQ(MyAppInfo.nCountSIPMsgNotify, 2);
    // The GUI thread does not run events: the worker waits for its step.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    controller->StopNotifyPoller();
    QCoreApplication::processEvents();
    EXPECT_EQ(ua.Count("Connect"), 0);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
}

TEST_F(NotifyThreadsTest, ForgedRequestNeverDials)
{
    ASSERT_TRUE(controller->StartNotifyPoller());
    SetStateRaw(STATE_ONLINE);
    Events().OnMsgNOTIFY(DialRequest(QStringLiteral("999")), QStringLiteral("127.0.0.2:5060"));
    Events().OnMsgNOTIFY(Request(QStringLiteral("QelCmnd: QelPhoneLog\r\n")), QStringLiteral("127.0.0.1:5060"));
    ASSERT_TRUE(ProcessUntil([&] { return !view->vBalloons.empty(); }));  // both were handled in order
    EXPECT_EQ(ua.Count("Connect"), 0);
    EXPECT_EQ(MyAppInfo.nCountSIPMsgNotify, 2);
}

}  // namespace
