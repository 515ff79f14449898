#include "TPhoneFixture.h"
#include "untValidate.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class StartupTest : public ::testing::Test {
protected:
    std::unique_ptr<TValidate> Construct()
    {
        auto pController = std::make_unique<TValidate>(fx.Services());
        pController->Create();
        return pController;
    }
    TPhoneFixture fx;
};

TEST_F(StartupTest, FirstRunWarnsOfTheMissingFileAndStartsWithDefaults)
{
    auto pController = Construct();
    EXPECT_FALSE(pController->IsTerminationRequested());
    EXPECT_EQ(fx.presenter.Texts(), QStringList{Msg(MSG_0001)});
    EXPECT_EQ(fx.presenter.vBoxes[0].nKind, MB_KIND_ERROR);
    EXPECT_EQ(MyConfigInfo.nSIPPort, 5060);
    // The folder exists, private; the file is created by the first save.
    const QString sLib = fx.sAppDataFolder + QStringLiteral("Lib");
    EXPECT_TRUE(QFileInfo(sLib).isDir());
    EXPECT_EQ(PosixMode(sLib), 0700u);
    EXPECT_EQ(PosixMode(fx.sAppDataFolder), 0700u);
    EXPECT_FALSE(QFileInfo::exists(fx.SettingsFile()));
    EXPECT_TRUE(pController->SaveGeneralIniCloseApp());
    EXPECT_EQ(PosixMode(fx.SettingsFile()), 0600u);
}

TEST_F(StartupTest, AllStartupErrorsAreShownTogetherInOneBox)
{
    fx.Provision("PANEL", "LANGUAGE", "US");
    fx.audio.nOutputs = 0;
    fx.audio.nInputs = 0;
    auto pController = Construct();
    EXPECT_TRUE(pController->IsTerminationRequested());
    EXPECT_TRUE(MyAppInfo.bForceAppTerminate);
    ASSERT_EQ(fx.presenter.vBoxes.size(), 1u);
    EXPECT_EQ(fx.presenter.vBoxes[0].nKind, MB_KIND_ERROR);
    // Taken in the language of the file: US placeholders.
    EXPECT_EQ(fx.presenter.vBoxes[0].sText, QStringLiteral("...0003 - ....\r\n0004 - ....\r\n"));
}

TEST_F(StartupTest, WrongSkinFileFailsStartup)
{
    QFile skin(fx.sAppFilePath + QStringLiteral("Lib/SkinQel.asz"));
    ASSERT_TRUE(skin.open(QIODevice::Append));
    skin.write("tampered");
    skin.close();
    auto pController = Construct();
    EXPECT_TRUE(pController->IsTerminationRequested());
    ASSERT_EQ(fx.presenter.vBoxes.size(), 2u);  // 0001 at once, then the collected box
    EXPECT_EQ(fx.presenter.vBoxes[1].sText, Msg(TXT_ERRORS_FOUND) + Msg(MSG_0008) + "\r\n");

    // A missing skin file is the same error.
    ASSERT_TRUE(QFile::remove(skin.fileName()));
    fx.presenter.vBoxes.clear();
    auto pSecond = Construct();
    EXPECT_TRUE(pSecond->IsTerminationRequested());
    EXPECT_TRUE(fx.presenter.Texts().last().contains(QStringLiteral("0008 - ")));
}

TEST_F(StartupTest, ValueThatIsNoNumberFailsWithTheErrorText)
{
    fx.Provision("APP", "MIC_VOL", "loud");
    auto pController = Construct();
    EXPECT_TRUE(pController->IsTerminationRequested());
    EXPECT_FALSE(MyAppInfo.bForceAppTerminate);  // this path is not the forced one
    ASSERT_EQ(fx.presenter.vBoxes.size(), 1u);
    EXPECT_EQ(fx.presenter.vBoxes[0].sText,
              QStringLiteral("0006 - Erro: 'loud' is not a valid integer value"
                             " durante a inicialização do processo de Validate."));
}

TEST_F(StartupTest, StartupErrorListHoldsAtMostItsSlots)
{
    TValidate controller(fx.Services());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(controller.AddStartupError(QString::number(i)));
    EXPECT_FALSE(controller.AddStartupError(QStringLiteral("one too many")));
    EXPECT_EQ(controller.StartupErrorList().nMsgPos, 100);
}

TEST_F(StartupTest, ProxyChoice)
{
    struct TCase {
        const char *sProxy2;
        const char *sAlias1;
        const char *sAlias2;
        int nAnswer;
        int nExpectedCalls;
        const char *sExpectedProxy;
        bool bUsingMain;
        QStringList vExpectedItems;
    };
    const TCase vCases[] = {
        {"", "", "", 1, 0, "main.pbx", true, {}},
        {"   ", "", "", 1, 0, "main.pbx", true, {}},
        {"alt.pbx", "", "", 1, 1, "alt.pbx", false, {"main.pbx", "alt.pbx"}},
        {"alt.pbx", "Office", "Home", 0, 1, "main.pbx", true, {"Office", "Home"}},
        {"alt.pbx", "  ", "Home", -1, 1, "main.pbx", true, {"main.pbx", "Home"}},
    };
    for (const TCase &c : vCases) {
        TPhoneFixture local;
        local.Provision("SIP", "SIPProxy", "main.pbx");
        local.Provision("SIP", "AlternativeProxy", "-1");
        if (*c.sProxy2)
            local.Provision("SIP", "SIPProxy2", c.sProxy2);
        if (*c.sAlias1)
            local.Provision("SIP", "SIPProxyAlias", c.sAlias1);
        if (*c.sAlias2)
            local.Provision("SIP", "SIPProxyAlias2", c.sAlias2);
        local.chooser.nAnswer = c.nAnswer;
        TValidate controller(local.Services());
        controller.Create();
        EXPECT_EQ(local.chooser.nCalls, c.nExpectedCalls) << c.sProxy2;
        EXPECT_EQ(MyConfigInfo.sSIPProxyDefault, QLatin1String(c.sExpectedProxy)) << c.sProxy2;
        EXPECT_EQ(MyAppInfo.bUsingMainProxy, c.bUsingMain) << c.sProxy2;
        if (c.nExpectedCalls > 0) {
            EXPECT_EQ(local.chooser.vItems, c.vExpectedItems);
            EXPECT_EQ(local.chooser.sLastCaption, QStringLiteral("Qel Phone"));
            EXPECT_EQ(local.chooser.sLastPrompt, QStringLiteral("ONDE ESTOU ?"));
        }
    }
}

TEST_F(StartupTest, IncompleteAccountAsksForTheConfiguration)
{
    struct TCase {
        const char *sDomain;
        const char *sPassword;
        bool bComplete;
    };
    for (const TCase &c : {TCase{"pbx.local", "pw", true}, TCase{"pbx.local", "   ", false},
                           TCase{"", "pw", false}}) {
        TPhoneFixture local;
        local.Provision("SIP", "SIPDomain", c.sDomain);
        local.Provision("SIP", "SIPProxy", "pbx.local");
        local.Provision("SIP", "SIPAuthLogin", "1001");
        local.Provision("SIP", "SIPAuthPassword", c.sPassword);
        TValidate controller(local.Services());
        controller.Create();
        local.presenter.vBoxes.clear();
        EXPECT_TRUE(controller.VerifySIPConf(true));
        EXPECT_EQ(local.configuration.nShown, c.bComplete ? 0 : 1) << c.sPassword;
        EXPECT_EQ(local.presenter.Texts(),
                  c.bComplete ? QStringList() : QStringList{Msg(MSG_0007)});
        if (!c.bComplete) {
            EXPECT_EQ(local.presenter.vBoxes[0].nKind, MB_KIND_INFO);
        }
    }
}

TEST_F(StartupTest, ConfigurationResultDecidesWhatIsSaved)
{
    struct TCase {
        int nResult;
        bool bSaved;
    };
    for (const TCase &c : {TCase{CONFIG_RESULT_CANCEL, false}, TCase{CONFIG_RESULT_OK, true},
                           TCase{CONFIG_RESULT_DEVICES_ONLY, true}, TCase{CONFIG_RESULT_SAVED, true},
                           TCase{99, false}}) {
        TPhoneFixture local;
        local.Provision("PANEL", "LANGUAGE", "ES");
        TValidate controller(local.Services());
        controller.Create();
        MyConfigInfo.sUserName = QStringLiteral("edited");
        local.configuration.nResult = c.nResult;
        EXPECT_TRUE(controller.VerifySIPConf(false));
        EXPECT_EQ(local.ReadPlain("SIP", "SIPName"),
                  c.bSaved ? QStringLiteral("edited") : QStringLiteral("<absent>"))
            << c.nResult;
        EXPECT_EQ(local.ReadPlain("PANEL", "LANGUAGE"), QStringLiteral("ES"));
    }
}

TEST_F(StartupTest, SavingAfterChoosingTheAlternativeProxyKeepsIt)
{
    fx.Provision("SIP", "SIPProxy", "main.pbx");
    fx.Provision("SIP", "SIPProxy2", "alt.pbx");
    fx.Provision("SIP", "AlternativeProxy", "True");
    fx.chooser.nAnswer = 1;
    TValidate controller(fx.Services());
    controller.Create();
    MyConfigInfo.sSIPProxy2 = QStringLiteral("edited-alt.pbx");
    fx.configuration.nResult = CONFIG_RESULT_SAVED;
    EXPECT_TRUE(controller.VerifySIPConf(false));
    EXPECT_EQ(MyConfigInfo.sSIPProxyDefault, QStringLiteral("edited-alt.pbx"));
}

}  // namespace
