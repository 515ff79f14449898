// The registered phone (adapter and controller on the real component) under
// hostile and heavy SIP traffic, and after its registrar lost its bindings.
// Run inside scripts/sip-netns.
#include "TLinphoneUserAgent.h"
#include "TPhoneFixture.h"
#include "TRecordingPrincipalView.h"
#include "TSipPhoneKit.h"
#include "TSipMessage.h"
#include "TSipTestKit.h"
#include "untMainTimers.h"
#include "untValidate.h"
#include "untVax.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <set>
#include <thread>

namespace {

constexpr int kPhonePort = 5070;

double RssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &baLine : status.readAll().split('\n'))
        if (baLine.startsWith("VmRSS:"))
            return baLine.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

QByteArray Request(const QByteArray &baMethod, const QByteArray &baUri, int nFromPort, const QByteArray &baTag,
                   const QByteArray &baExtraHeaders = {}, const QByteArray &baBody = {},
                   const QByteArray &baContentLength = {})
{
    return baMethod + ' ' + baUri + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(nFromPort) + ";rport;branch=z9hG4bK" + baTag + "\r\n"
           "From: <sip:probe@127.0.0.1>;tag=" + baTag + "\r\n"
           "To: <sip:1001@127.0.0.1>\r\n"
           "Call-ID: " + baTag + "@127.0.0.1\r\n"
           "CSeq: 1 " + baMethod + "\r\n"
           "Max-Forwards: 70\r\n"
           + baExtraHeaders
           + "Content-Length: " + (baContentLength.isEmpty() ? QByteArray::number(baBody.size()) : baContentLength)
           + "\r\n\r\n" + baBody;
}

// An INVITE inside a dialog the phone does not know, straight to it: the
// engine answers 481, the phone keeps nothing of it.
QByteArray InDialogInvite(const QByteArray &baCallId, int nFromPort)
{
    return "INVITE sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(nFromPort) + ";rport;branch=z9hG4bK" + baCallId.left(40)
           + "\r\nFrom: <sip:1003@127.0.0.1>;tag=a1\r\nTo: <sip:1001@127.0.0.1>;tag=b2\r\n"
             "Call-ID: " + baCallId + "\r\nCSeq: 5 INVITE\r\nMax-Forwards: 70\r\n"
             "Contact: <sip:1003@127.0.0.1:" + QByteArray::number(nFromPort) + ">\r\nContent-Length: 0\r\n\r\n";
}

QByteArray UriParameters(int n)
{
    QByteArray ba;
    for (int i = 0; i < n; ++i)
        ba += ";p" + QByteArray::number(i) + "=x";
    return ba;
}

class SipIntakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTestAccount(kPhonePort, 1800);
        controller.AttachView(&view);
        controller.AttachAdapter(&vax);
        ASSERT_TRUE(controller.EnableSIP());
        ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; })) << view.slblStatus.toStdString();
        MyVaxSIPInfo.bInAutoAnswer = true;
    }
    void TearDown() override
    {
        MyAppInfo.bIsRunning = false;  // the closing form of the stop
        EXPECT_TRUE(controller.DisableSIP());
    }

    // An OPTIONS from the endpoint is answered with 200.
    bool OptionsAnswered(TUdpEndpoint &from)
    {
        const QByteArray baTag = "probe" + QByteArray::number(++m_nSerial);
        from.Send(Request("OPTIONS", "sip:1001@127.0.0.1:5070", from.Port(), baTag), kPhonePort);
        const QByteArray baAnswer = from.WaitFor("SIP/2.0 200", 3000);
        return baAnswer.contains(baTag + "@127.0.0.1");
    }

    // The peer calls the phone through the proxy; the phone answers by
    // itself; the peer hangs up.
    bool CallThroughProxyConnects(TBaresipPeer &peer)
    {
        peer.vEvents.clear();
        peer.Command("dial", QStringLiteral("sip:1001@127.0.0.1"));
        const bool bConnected = WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_INCALL; }, 5000)
                                && peer.WaitEvent("CALL_ESTABLISHED", {}, 3000);
        peer.Command("hangup");
        const bool bEnded = WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; }, 5000);
        return bConnected && bEnded;
    }

    TPhoneFixture fx;
    TLinphoneUserAgent component{fx.dir.path() + QStringLiteral("/engine")};
    TValidate controller{fx.Services()};
    TVax vax{component, controller};
    TRecordingPrincipalView view{&controller};
    int m_nSerial = 0;
};

struct THostileDatagram {
    const char *sName;
    QByteArray baText;
    bool bThroughProxy;  // sent to Kamailio, which relays it to the phone
    QByteArray baAnswer;  // the start of the answer the sender gets, if any
};

TEST_F(SipIntakeTest, HostileDatagramsLeaveThePhoneReachable)
{
    TBaresipPeer peer("1003", 5082, 4443, "manual");
    ASSERT_TRUE(peer.Start());
    TUdpEndpoint attacker;
    const int nFrom = attacker.Port();
    const QByteArray baDirect = "sip:1001@127.0.0.1:5070";
    const QByteArray baRelayed = "sip:1001@127.0.0.1";
    const QByteArray baText = "Content-Type: text/plain\r\n";
    const THostileDatagram vRows[] = {
        // The phone has no chat: a message is refused.
        {"MESSAGE", Request("MESSAGE", baDirect, nFrom, "m1", baText, "hello"), false, "SIP/2.0 415"},
        {"MESSAGE relayed", Request("MESSAGE", baRelayed, nFrom, "m2", baText, "hello"), true, "SIP/2.0 415"},
        {"500 Request-URI parameters", Request("OPTIONS", baDirect + UriParameters(500), nFrom, "p1"), false, {}},
        {"8 KB user part", Request("OPTIONS", "sip:" + QByteArray(8192, '7') + "@127.0.0.1:5070", nFrom, "u1"),
         false, {}},
        {"8 KB user part in To, relayed",
         Request("OPTIONS", baRelayed, nFrom, "u2").replace("To: <sip:1001@", "To: <sip:" + QByteArray(8192, '7') + "@"),
         true, {}},
        {"Content-Length 99999999", Request("OPTIONS", baDirect, nFrom, "c1", {}, {}, "99999999"), false, {}},
        {"Content-Length 2^64+1", Request("OPTIONS", baDirect, nFrom, "c2", {}, {}, "18446744073709551617"), false, {}},
        {"NUL in a header value", Request("OPTIONS", baDirect, nFrom, "n1", QByteArray("Subject: a\0b\r\n", 14)),
         false, {}},
        {"empty header name", Request("OPTIONS", baDirect, nFrom, "e1", ": 70\r\n"), false, {}},
        // The engine's parser takes seconds over a long start line: a second
        // message in the datagram never reaches it.
        {"smuggled second message", Request("INFO", baDirect, nFrom, "s1")
                                        + Request("INFO", "sip:" + QByteArray(16000, '7') + "@127.0.0.1", nFrom, "s2"),
         false, {}},
        {"smuggled behind keep-alives", "\r\n\r\n" + Request("INFO", baDirect, nFrom, "s3")
                                            + Request("INFO", "sip:1001@127.0.0.1;x=" + QByteArray(16000, 'x'), nFrom, "s4"),
         false, {}},
        {"long Request-URI parameter", Request("INFO", "sip:1001@127.0.0.1:5070;transport=" + QByteArray(1600, 'u'),
                                               nFrom, "r1"),
         false, {}},
    };
    ASSERT_TRUE(CallThroughProxyConnects(peer)) << peer.EventText().toStdString();
    const double dRssBefore = RssMb();
    for (const THostileDatagram &row : vRows) {
        SCOPED_TRACE(row.sName);
        std::cout << "sending: " << row.sName << std::endl;  // names the row if the process dies
        attacker.Send(row.baText, row.bThroughProxy ? kProxyPort : kPhonePort);
        if (!row.baAnswer.isEmpty())
            EXPECT_FALSE(attacker.WaitFor(row.baAnswer, 3000).isEmpty());
        else
            AllowTimeForStrayEvents(300);
        EXPECT_LT(RssMb() - dRssBefore, 50.0);
        QElapsedTimer sinceAsked;
        sinceAsked.start();
        EXPECT_TRUE(OptionsAnswered(attacker));
        std::cout << "  an OPTIONS after it answered in " << sinceAsked.elapsed() << " ms" << std::endl;
        EXPECT_TRUE(CallThroughProxyConnects(peer)) << peer.EventText().toStdString();
    }
    std::cout << "RSS before the table " << dRssBefore << " MB, after " << RssMb() << " MB; datagrams refused "
              << TSipIntake::RefusedDatagrams() << std::endl;
}

// A caller written by hand, so that its From carries exactly the bytes a
// test needs: it calls through the proxy, logging in as 1003 when the proxy
// asks (digest, RFC 2617 without qop, as the test proxy asks).
class TProxyCaller {
public:
    explicit TProxyCaller(QByteArray baFrom) : m_baFrom(std::move(baFrom)) {}

    // Sends the INVITE, answers the proxy's challenge; true once the phone rings.
    bool Call(const QByteArray &baCallId)
    {
        m_baCallId = baCallId;
        m_Endpoint.Send(Invite(1, {}), kProxyPort);
        const QByteArray baChallenge = m_Endpoint.WaitFor("SIP/2.0 407", 3000);
        if (baChallenge.isEmpty())
            return false;
        m_Endpoint.Send(AckFor407(), kProxyPort);
        const QString sChallenge = HeaderValue(QString::fromLatin1(baChallenge), QStringLiteral("Proxy-Authenticate"));
        const QByteArray baNonce = sChallenge.section(QStringLiteral("nonce=\""), 1).section(QLatin1Char('"'), 0, 0).toLatin1();
        const QByteArray baRealm = sChallenge.section(QStringLiteral("realm=\""), 1).section(QLatin1Char('"'), 0, 0).toLatin1();
        auto md5 = [](const QByteArray &ba) { return QCryptographicHash::hash(ba, QCryptographicHash::Md5).toHex(); };
        const QByteArray baUri = "sip:1001@127.0.0.1";
        const QByteArray baResponse =
            md5(md5("1003:" + baRealm + ":pw1003") + ':' + baNonce + ':' + md5("INVITE:" + baUri));
        m_Endpoint.Send(Invite(2, "Proxy-Authorization: Digest username=\"1003\", realm=\"" + baRealm + "\", nonce=\""
                                      + baNonce + "\", uri=\"" + baUri + "\", response=\"" + baResponse + "\"\r\n"),
                        kProxyPort);
        return !m_Endpoint.WaitFor("SIP/2.0 180", 5000).isEmpty();
    }
    void Cancel()
    {
        m_Endpoint.Send("CANCEL sip:1001@127.0.0.1 SIP/2.0\r\n" + Via(2) + "From: " + m_baFrom + ";tag=c1\r\n"
                        "To: <sip:1001@127.0.0.1>\r\nCall-ID: " + m_baCallId + "\r\nCSeq: 2 CANCEL\r\n"
                        "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n",
                        kProxyPort);
    }

private:
    QByteArray Via(int nSequence) const
    {
        return "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(m_Endpoint.Port()) + ";rport;branch=z9hG4bK"
               + m_baCallId.toHex().left(20) + QByteArray::number(nSequence) + "\r\n";
    }
    QByteArray Invite(int nSequence, const QByteArray &baExtra) const
    {
        const QByteArray baSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                 "m=audio 41002 RTP/AVP 0\r\n";
        return "INVITE sip:1001@127.0.0.1 SIP/2.0\r\n" + Via(nSequence) + "Max-Forwards: 70\r\n"
               "From: " + m_baFrom + ";tag=c1\r\nTo: <sip:1001@127.0.0.1>\r\nCall-ID: " + m_baCallId + "\r\n"
               "CSeq: " + QByteArray::number(nSequence) + " INVITE\r\n"
               "Contact: <sip:1003@127.0.0.1:" + QByteArray::number(m_Endpoint.Port()) + ">\r\n" + baExtra
               + "Content-Type: application/sdp\r\nContent-Length: " + QByteArray::number(baSdp.size()) + "\r\n\r\n"
               + baSdp;
    }
    QByteArray AckFor407() const
    {
        return "ACK sip:1001@127.0.0.1 SIP/2.0\r\n" + Via(1) + "Max-Forwards: 70\r\nFrom: " + m_baFrom
               + ";tag=c1\r\nTo: <sip:1001@127.0.0.1>\r\nCall-ID: " + m_baCallId
               + "\r\nCSeq: 1 ACK\r\nContent-Length: 0\r\n\r\n";
    }

    QByteArray m_baFrom;
    QByteArray m_baCallId;
    TUdpEndpoint m_Endpoint;
};

// A caller whose name an older system writes in Latin-1 ("Jos\xE9") rings,
// and is shown as written.
TEST_F(SipIntakeTest, CallWithALatin1NameThroughTheProxyRings)
{
    MyVaxSIPInfo.bInAutoAnswer = false;
    TProxyCaller caller("\"Jos\xe9 Silva\" <sip:1003@127.0.0.1>");
    ASSERT_TRUE(caller.Call("latin1-call@127.0.0.1")) << view.slblStatus.toStdString();
    EXPECT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_RINGING; }, 3000));
    EXPECT_EQ(MyVaxSIPInfo.MyIncomingCallInfo.sDisplayName, QStringLiteral("Jos\u00e9 Silva"));
    caller.Cancel();
    EXPECT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; }, 5000));
}

// A stranger has the proxy relay an INVITE inside a made-up dialog with
// Call-ID X (the phone refuses it), then sends the phone a new INVITE with
// Call-ID X straight, hidden behind keep-alives or as a datagram's second
// message: the phone never takes it for a call from the proxy.
TEST_F(SipIntakeTest, ForgedInviteReusingARelayedCallIdDoesNotRing)
{
    TUdpEndpoint attacker;
    const int nPort = attacker.Port();
    auto forged = [&](const QByteArray &baCallId) {
        return "INVITE sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
               "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(nPort) + ";rport;branch=z9hG4bKf" + baCallId + "\r\n"
               "From: \"PBX Supervisor\" <sip:1003@127.0.0.1>;tag=f1\r\nTo: <sip:1001@127.0.0.1>\r\n"
               "Call-ID: " + baCallId + "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
               "Contact: <sip:evil@127.0.0.1:" + QByteArray::number(nPort) + ">\r\nContent-Length: 0\r\n\r\n";
    };
    struct TRow {
        const char *sName;
        QByteArray baCallId;
        QByteArray baDatagram;  // the straight INVITE as sent
        QByteArray baAnswer;    // what the attacker then hears, if anything
    };
    const TRow vRows[] = {
        {"behind keep-alives", "reuse-1", "\r\n\r\n" + forged("reuse-1"), "SIP/2.0 486"},
        {"as a second message", "reuse-2", Request("INFO", "sip:1001@127.0.0.1:5070", nPort, "carrier") + forged("reuse-2"),
         {}},
    };
    for (const TRow &row : vRows) {
        SCOPED_TRACE(row.sName);
        QByteArray baRelayed = InDialogInvite(row.baCallId, nPort);
        baRelayed.replace("INVITE sip:1001@127.0.0.1:5070 SIP/2.0\r\n",
                          "INVITE sip:1001@127.0.0.1:5070 SIP/2.0\r\nRoute: <sip:127.0.0.1;lr>\r\n");
        attacker.Send(baRelayed, kProxyPort);
        ASSERT_FALSE(attacker.WaitFor("SIP/2.0 481", 3000).isEmpty()) << "the proxy relayed it and the phone refused it";
        attacker.Send(row.baDatagram, kPhonePort);
        if (!row.baAnswer.isEmpty())
            EXPECT_FALSE(attacker.WaitFor(row.baAnswer, 3000).isEmpty());
        else
            AllowTimeForStrayEvents(1000);
        EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
        EXPECT_FALSE(MyVaxSIPInfo.MyIncomingCallInfo.sDisplayName.contains(QStringLiteral("Supervisor")));
    }
}

// 2,000 OPTIONS within one second from 16 ports, sent by another thread
// while the phone runs on this one.
TEST_F(SipIntakeTest, BurstOfOptionsIsAnswered)
{
    constexpr int kSockets = 16;
    constexpr int kRequests = 2000;
    std::atomic<int> nAnswered{0};
    std::atomic<bool> bDone{false};
    std::atomic<long long> nLastAnswerNs{0};
    QElapsedTimer clock;
    clock.start();
    std::thread sender([&] {
        std::vector<int> vSockets;
        std::vector<int> vPorts;
        for (int i = 0; i < kSockets; ++i) {
            const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a));
            socklen_t n = sizeof(a);
            ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
            vSockets.push_back(s);
            vPorts.push_back(ntohs(a.sin_port));
        }
        sockaddr_in phone{};
        phone.sin_family = AF_INET;
        phone.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        phone.sin_port = htons(kPhonePort);
        std::set<QByteArray> vSeen;
        auto collect = [&] {
            char buffer[4096];
            for (int s : vSockets)
                for (ssize_t n; (n = ::recv(s, buffer, sizeof(buffer), 0)) > 0;) {
                    const QByteArray baAnswer(buffer, static_cast<int>(n));
                    const int nAt = baAnswer.indexOf("Call-ID: b");
                    if (baAnswer.startsWith("SIP/2.0 200") && nAt >= 0
                        && vSeen.insert(baAnswer.mid(nAt, baAnswer.indexOf('\r', nAt) - nAt)).second) {
                        ++nAnswered;
                        nLastAnswerNs = clock.nsecsElapsed();
                    }
                }
        };
        for (int i = 0; i < kRequests; ++i) {
            // Evenly over one second: two requests a millisecond.
            while (clock.nsecsElapsed() < static_cast<long long>(i) * 1'000'000'000LL / kRequests)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            const int k = i % kSockets;
            const QByteArray baRequest = Request("OPTIONS", "sip:1001@127.0.0.1:5070", vPorts[k],
                                                 "b" + QByteArray::number(i));
            ::sendto(vSockets[k], baRequest.constData(), baRequest.size(), 0,
                     reinterpret_cast<sockaddr *>(&phone), sizeof(phone));
            collect();
        }
        for (QElapsedTimer wait; !wait.isValid() || wait.elapsed() < 3000;) {
            if (!wait.isValid())
                wait.start();
            collect();
            if (nAnswered == kRequests)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int s : vSockets)
            ::close(s);
        bDone = true;
    });
    WaitUntil([&] { return bDone.load(); }, 10000);
    sender.join();
    std::cout << nAnswered << " of " << kRequests << " answered, the last after "
              << nLastAnswerNs / 1'000'000 << " ms" << std::endl;
    EXPECT_GE(nAnswered, kRequests * 99 / 100);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
}

// The heap in use by the process (the SIP stack's work runs on this thread,
// in the main allocation arena).
double HeapMb()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// What the phone keeps about requests is keyed by what their senders wrote
// (Via branch, Call-ID): a flood of fresh ones must not stay behind once
// their transactions are over. Call-IDs as long as the phone takes; longer
// ones are not taken in at all.
TEST_F(SipIntakeTest, FloodsOfFreshRequestsLeaveNoMemoryBehind)
{
    TUdpEndpoint sender;
    const QByteArray baSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.9\r\ns=-\r\nc=IN IP4 127.0.0.9\r\nt=0 0\r\n"
                             "m=audio 41000 RTP/AVP 0\r\n";
    const QByteArray baLong(200, 'k');
    const int nCounted = MyAppInfo.nCountSIPMsgNotify;
    auto SendNotifies = [&](int nFirst, int nCount) {
        for (int i = nFirst; i < nFirst + nCount; ++i) {
            const QByteArray baTag = "mem" + QByteArray::number(i) + baLong;
            sender.Send(Request("NOTIFY", "sip:1001@127.0.0.1:5070", sender.Port(), baTag,
                                "Event: qel\r\nSubscription-State: active\r\nContent-Type: application/sdp\r\n", baSdp),
                        kPhonePort);
            // Kept within what the socket's buffer holds.
            if (i % 50 == 49)
                WaitUntil([&] { return MyAppInfo.nCountSIPMsgNotify - nCounted >= i + 1 - 200; }, 5000);
        }
        return WaitUntil([&] { return MyAppInfo.nCountSIPMsgNotify - nCounted >= nFirst + nCount; }, 20000);
    };
    // 2,000 INVITEs in unknown dialogs with the longest Call-ID taken in, and
    // 2,000 with 6 KB Call-IDs, which are not: each of the first is answered.
    TUdpEndpoint inviter;
    auto SendInDialogInvites = [&](int nCount) {
        int nAnswered = 0;
        for (int i = 0; i < nCount; ++i) {
            const QByteArray baSerial = QByteArray::number(i) + 'x';
            inviter.Send(InDialogInvite(baSerial + QByteArray(kMaxCallIdBytes - baSerial.size(), 'c'), inviter.Port()),
                         kPhonePort);
            inviter.Send(InDialogInvite(baSerial + QByteArray(6000, 'c'), inviter.Port()), kPhonePort);
            if (i % 25 == 24)
                while (nAnswered < i + 1 - 50 && !inviter.WaitFor("SIP/2.0 481", 3000).isEmpty())
                    ++nAnswered;
        }
        while (nAnswered < nCount && !inviter.WaitFor("SIP/2.0 481", 3000).isEmpty())
            ++nAnswered;
        return nAnswered;
    };
    ASSERT_TRUE(SendNotifies(0, 1));  // the first of its kind sets up what every later one shares
    ASSERT_EQ(SendInDialogInvites(1), 1);
    const double dHeapBefore = HeapMb();
    ASSERT_TRUE(SendNotifies(1, 10000)) << MyAppInfo.nCountSIPMsgNotify - nCounted << " taken in";
    EXPECT_EQ(SendInDialogInvites(2000), 2000);
    const double dHeapFlood = HeapMb();
    // The engine's transactions live their 32 seconds; one more request
    // afterwards lets the phone let go of what it kept.
    LetTimePass(34000);
    ASSERT_TRUE(SendNotifies(10001, 1));
    const double dHeapAfter = HeapMb();
    std::cout << "heap in use: before " << dHeapBefore << " MB, after the floods " << dHeapFlood << " MB, "
              << "a transaction's life later " << dHeapAfter << " MB; RSS " << RssMb() << " MB" << std::endl;
    EXPECT_LT(dHeapAfter - dHeapBefore, 3.0);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
}

// Kamailio keeps its bindings in memory only: a restart loses them all.
bool RestartRegistrar()
{
    const QString sRun = qEnvironmentVariable("QEL_SIP_RUN_DIR");
    QFile pidFile(sRun + QStringLiteral("/kamailio.pid"));
    if (sRun.isEmpty() || !pidFile.open(QIODevice::ReadOnly))
        return false;
    const pid_t nPid = static_cast<pid_t>(pidFile.readAll().trimmed().toInt());
    pidFile.close();
    if (nPid <= 0 || ::kill(nPid, SIGTERM) != 0)
        return false;
    // Its worker processes end after the main one: the port is free then.
    if (!WaitUntil([] { return TUdpEndpoint(kProxyPort).Port() == kProxyPort; }, 5000))
        return false;
    QFile::remove(pidFile.fileName());
    QProcess kamailio;
    kamailio.setStandardOutputFile(sRun + QStringLiteral("/kamailio.log"), QIODevice::Append);
    kamailio.setStandardErrorFile(sRun + QStringLiteral("/kamailio.log"), QIODevice::Append);
    kamailio.start(QStringLiteral("kamailio"), {QStringLiteral("-f"), sRun + QStringLiteral("/kamailio.cfg"),
                                                QStringLiteral("-P"), pidFile.fileName(), QStringLiteral("-w"), sRun,
                                                QStringLiteral("-E")});
    const int nResult = kamailio.waitForFinished(5000) ? kamailio.exitCode() : -1;
    return nResult == 0 && WaitUntil([&] { return QFile(pidFile.fileName()).size() > 0; }, 5000);
}

// The registrar's answer to an OPTIONS for the phone's address: 200 when it
// knows where the phone is (relayed, the phone answers), 404 when not.
QByteArray RegistrarFindsThePhone()
{
    TUdpEndpoint probe;
    static int nSerial = 0;
    probe.Send(Request("OPTIONS", "sip:1001@127.0.0.1", probe.Port(), "find" + QByteArray::number(++nSerial)),
               kProxyPort);
    return probe.WaitFor("SIP/2.0 ", 3000).left(11);
}

TEST_F(SipIntakeTest, RegistrarRestartIsRepairedWithinOneKeepAlivePeriod)
{
    TQuietTimersView timersView;
    TMainTimers timers(controller, timersView, LetTimePass);
    timers.ResetCounters();
    ASSERT_EQ(RegistrarFindsThePhone(), "SIP/2.0 200");
    ASSERT_TRUE(RestartRegistrar());
    // The registrar no longer knows the phone, which still shows itself available.
    EXPECT_EQ(RegistrarFindsThePhone(), "SIP/2.0 404");
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);

    // "KeepAliveTime" 10: the third five-second tick re-registers (the
    // ticks are called here without waiting for them).
    for (int nTick = 1; nTick <= 2; ++nTick) {
        timers.tmrMainTimer();
        EXPECT_EQ(RegistrarFindsThePhone(), "SIP/2.0 404") << "tick " << nTick;
    }
    timers.tmrMainTimer();
    EXPECT_TRUE(WaitUntil([]() -> bool { return RegistrarFindsThePhone() == "SIP/2.0 200"; }, 5000));
    EXPECT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; }));
    TBaresipPeer peer("1003", 5082, 4443, "manual");
    ASSERT_TRUE(peer.Start());
    EXPECT_TRUE(CallThroughProxyConnects(peer)) << peer.EventText().toStdString();
}

// A registrar played by the test on another port: answers with the
// request's Via, From, To (tagged), Call-ID and CSeq.
QByteArray AnswerTo(const QByteArray &baRequest, const QByteArray &baStatus, const QByteArray &baExtra = {})
{
    QByteArray baAnswer = "SIP/2.0 " + baStatus + "\r\n";
    for (const QByteArray &baLine : baRequest.left(baRequest.indexOf("\r\n\r\n")).split('\n')) {
        const QByteArray baHeader = baLine.trimmed();
        for (const char *pName : {"Via:", "From:", "Call-ID:", "CSeq:"})
            if (baHeader.startsWith(pName))
                baAnswer += baHeader + "\r\n";
        if (baHeader.startsWith("To:"))
            baAnswer += baHeader + ";tag=registrar\r\n";
    }
    return baAnswer + baExtra + "Content-Length: 0\r\n\r\n";
}

TEST(SipBindingTest, RefusalAsNotRegisteredMakesThePhoneRegisterAgain)
{
    QTemporaryDir dir;
    TEventLog log;
    TLinphoneUserAgent ua(dir.path() + QStringLiteral("/engine"));
    ua.SetEventSink(&log);
    TUdpEndpoint registrar(5099);
    ASSERT_TRUE(ua.InitializeEx(false, {}, kPhonePort, "1001", "1001", "pw1001", {}, "127.0.0.1",
                                "127.0.0.1:5099", {}, true, 1)
                && ua.OpenLine(0, false, {}, 12000) && ua.RegisterToProxy(1800));
    const QByteArray baRegister = registrar.WaitFor("REGISTER ");
    ASSERT_FALSE(baRegister.isEmpty());
    registrar.Send(AnswerTo(baRegister, "200 OK", "Contact: <sip:1001@127.0.0.1:5070;transport=udp>;expires=1800\r\n"),
                   kPhonePort);
    ASSERT_TRUE(log.WaitFor("OnSuccessToRegister"));

    // The registrar restarted and refuses the phone's call: "not registered".
    ASSERT_TRUE(ua.Connect(0, QStringLiteral("sip:2000@127.0.0.1:5099"), -1, -1));
    const QByteArray baInvite = registrar.WaitFor("INVITE ");
    ASSERT_FALSE(baInvite.isEmpty());
    registrar.Send(AnswerTo(baInvite, "403 Not Registered"), kPhonePort);
    EXPECT_FALSE(registrar.WaitFor("REGISTER ", 3000).isEmpty()) << "no registration after the refusal";
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
