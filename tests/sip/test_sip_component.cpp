// The SIP user-agent component against real peers: Kamailio as registrar
// and proxy, baresip as the other party. Run inside scripts/sip-netns.
#include "TLinphoneUserAgent.h"
#include "TSipTestKit.h"
#include "TSipWire.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kPhonePort = 5070;
constexpr int kPhoneRtpPort = 12000;

class SipComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ua = std::make_unique<TLinphoneUserAgent>(dataDir.path() + QStringLiteral("/engine"));
        ua->SetEventSink(&log);
    }
    void TearDown() override { ua.reset(); }

    bool Start(const QString &sPassword = QStringLiteral("pw1001"), int nPort = kPhonePort)
    {
        return ua->InitializeEx(false, {}, nPort, "1001", "1001", sPassword, "Agent One",
                                kProxy, kProxy, {}, true, 1)
               && ua->OpenLine(0, false, {}, kPhoneRtpPort) && ua->SetUserAgentSIP("QelPhone")
               && ua->DeselectAllVoiceCodec() && ua->SelectVoiceCodec(3) && ua->SelectVoiceCodec(2)
               && ua->DisableEchoNoiseCancellation();
    }
    bool StartRegistered()
    {
        return Start() && ua->RegisterToProxy(600) && log.WaitFor("OnSuccessToRegister");
    }
    // A call from the phone to a peer, answered.
    bool CallPeer(TBaresipPeer &peer)
    {
        if (!ua->Connect(0, peer.Uri(), -1, -1) || !peer.WaitEvent("CALL_INCOMING"))
            return false;
        peer.Command("accept");
        return log.WaitFor("OnSuccessToConnect");
    }

    QTemporaryDir dataDir;
    TEventLog log;
    std::unique_ptr<TLinphoneUserAgent> ua;
};

TEST_F(SipComponentTest, RegistersWithTheRightPasswordOnly)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ua->RegisterToProxy(600));
    ASSERT_TRUE(log.WaitFor("OnSuccessToRegister")) << log.vEvents.join('\n').toStdString();
    EXPECT_EQ(log.vEvents.first(), QStringLiteral("OnTryingToRegister"));

    // A refresh is a re-registration.
    log.vEvents.clear();
    ASSERT_TRUE(ua->RegisterToProxy(600));
    ASSERT_TRUE(log.WaitFor("OnSuccessToRegister"));
    EXPECT_TRUE(log.Has("OnTryingToReRegister"));

    ASSERT_TRUE(ua->UnRegisterToProxy());
    WaitUntil([] { return false; }, 500);
    EXPECT_FALSE(log.Has("OnFailToUnRegister"));
    ASSERT_TRUE(ua->UnInitialize());
    EXPECT_EQ(ua->GetAudioInDevTotal(), 0);

    ASSERT_TRUE(Start(QStringLiteral("wrong")));
    log.vEvents.clear();
    ASSERT_TRUE(ua->RegisterToProxy(600));
    ASSERT_TRUE(log.WaitFor("OnFailToRegisterEx")) << log.vEvents.join('\n').toStdString();
    EXPECT_TRUE(log.Has("OnFailToRegister"));
    EXPECT_TRUE(log.Find("OnFailToRegisterEx").startsWith("OnFailToRegisterEx|401")
                || log.Find("OnFailToRegisterEx").startsWith("OnFailToRegisterEx|403"))
        << log.Find("OnFailToRegisterEx").toStdString();
    EXPECT_FALSE(log.Has("OnSuccessToRegister"));
}

TEST_F(SipComponentTest, OutgoingCallRingsConnectsAndEndsByRemoteHangup)
{
    TBaresipPeer peer("1002", 5072, 4442, "manual");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(StartRegistered());
    ASSERT_TRUE(ua->Connect(0, peer.Uri(), -1, -1));
    EXPECT_TRUE(ua->IsLineBusy(0));
    ASSERT_TRUE(log.WaitFor("OnProvisionalResponse|0|180")) << log.vEvents.join('\n').toStdString();
    peer.Command("accept");
    ASSERT_TRUE(log.WaitFor("OnSuccessToConnect"));
    const QStringList vConnect = log.Find("OnSuccessToConnect").split('|');
    EXPECT_EQ(vConnect.value(2), QStringLiteral("127.0.0.1"));
    EXPECT_GT(vConnect.value(3).toInt(), 0);
    peer.Command("hangup");
    ASSERT_TRUE(log.WaitFor("OnDisconnectCall|0"));
    EXPECT_FALSE(ua->IsLineBusy(0));
    EXPECT_FALSE(log.Has("OnRequestFailureResponse"));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
