// The phone's own adapter and controller on the real component: register,
// dial a real peer, talk, and be hung up on. Run inside scripts/sip-netns.
#include "TLinphoneUserAgent.h"
#include "TPhoneFixture.h"
#include "TRecordingPrincipalView.h"
#include "TSipTestKit.h"
#include "untValidate.h"
#include "untVax.h"

#include <gtest/gtest.h>

namespace {

TEST(SipPhoneTest, RegistersDialsTalksAndIsHungUpOn)
{
    TBaresipPeer peer("1003", 5082, 4443, "auto");
    ASSERT_TRUE(peer.Start());

    TPhoneFixture fx;
    TConfigInfo &cfg = MyConfigInfo;
    cfg.sUserName = cfg.sAuthLogin = QStringLiteral("1001");
    cfg.sAuthPassword = QStringLiteral("pw1001");
    cfg.sDomain = cfg.sSIPProxyDefault = cfg.sSIPProxy1 = QStringLiteral("127.0.0.1");
    cfg.nSIPPort = 5070;
    cfg.nRTPPort = 12000;
    cfg.bRegisterToProxy = true;
    cfg.nRegisterToProxyTime = 600;
    cfg.bEnableKeepAlive = true;
    cfg.nKeepAliveTime = 10;
    cfg.MyCodecsInfo.tCodec1 = CODEC_G711ULAW;
    cfg.sAudioDeviceIn = cfg.sAudioDeviceOut = cfg.sAudioDeviceRing = QStringLiteral("Dispositivo Padrão");
    cfg.sBeepFileName = QStringLiteral("Beep.wav");
    MyAppInfo.sAppFilePath = QStringLiteral(QEL_BUILD_DIR "/");

    TLinphoneUserAgent component(fx.dir.path() + QStringLiteral("/engine"));
    TValidate controller(fx.Services());
    TVax vax(component, controller);
    TRecordingPrincipalView view(&controller);
    controller.AttachView(&view);
    controller.AttachAdapter(&vax);

    ASSERT_TRUE(controller.EnableSIP());
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; }))
        << view.slblStatus.toStdString() << " " << int(MyVaxSIPInfo.tSIPState) << " "
        << fx.presenter.Texts().join('|').toStdString();
    EXPECT_EQ(view.slblStatus, QStringLiteral("1001 - Disponível"));
    EXPECT_FALSE(MyWindowComponentInfo.bDialPadBlocked);

    ASSERT_TRUE(controller.Dial(QStringLiteral("1003")));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_DIALING);
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_INCALL; })) << view.slblStatus.toStdString();
    EXPECT_EQ(view.slblStatus, QStringLiteral("1001 - Em uso"));
    ASSERT_TRUE(peer.WaitEvent("CALL_ESTABLISHED"));
    WaitUntil([] { return false; }, 1200);

    peer.Command("hangup");
    ASSERT_TRUE(WaitUntil([] { return MyVaxSIPInfo.tSIPState == STATE_ONLINE; }))
        << view.slblStatus.toStdString() << "\n" << peer.EventText().toStdString();
    const TCallHistoryInfo &entry = MyVaxSIPInfo.tCallHistory[0];
    EXPECT_EQ(entry.tCallDirection, CALL_OUTGOING);
    EXPECT_EQ(entry.sNumber, QStringLiteral("1003"));
    EXPECT_FALSE(entry.bMissedCall);
    EXPECT_GE(entry.nDuration, 1);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[1].tCallDirection, CALL_NONE);
    EXPECT_EQ(MyWindowComponentInfo.vLastCalls[0], QStringLiteral("1003"));
    EXPECT_TRUE(fx.presenter.vBoxes.empty()) << fx.presenter.Texts().join('|').toStdString();

    EXPECT_TRUE(controller.DisableSIP());
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
