// The configuration window's rules without a screen: the checks of a Save in
// their order, what each leaves in memory, the codec lists, the change
// tracking and the starting page.
#include "untConfigurationRules.h"
#include "untValidate.h"
#include "untVariables.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A form that passes every check.
TConfigurationForm ValidForm()
{
    TConfigurationForm form;
    form.sUserName = QStringLiteral("1004");
    form.sAuthLogin = QStringLiteral("1004");
    form.sAuthPassword = QStringLiteral("secret");
    form.sDomain = QStringLiteral("pbx.local");
    form.sSIPProxy1 = QStringLiteral("pbx.local");
    form.vCodecSelected = {QStringLiteral("G711 U-LAW"), QStringLiteral("GSM 6.10")};
    form.sAudioDeviceIn = QStringLiteral("Mic");
    form.sAudioDeviceOut = QStringLiteral("Speaker");
    form.sAudioDeviceRing = QStringLiteral("Ringer");
    form.sRegistrationExpiry = QStringLiteral("300");
    form.sKeepAliveTime = QStringLiteral("15");
    form.sSIPPort = QStringLiteral("5070");
    form.sRTPPort = QStringLiteral("12000");
    form.sDTMFVol = QStringLiteral("120");
    form.nCallQOS = QOS_HIGH;
    form.sIntegratorTarget = QStringLiteral("/tmp/calls.txt");
    return form;
}

class ConfigurationRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobalRecords();
        LanguageIndex = 0;
    }
    void TearDown() override { LanguageIndex = 0; }
};

TEST_F(ConfigurationRulesTest, FirstFailedCheckReportsItselfAndKeepsWhatCameBefore)
{
    struct TCase {
        const char *pWhat;
        std::function<void(TConfigurationForm &)> fnBreak;
        QString sMessage;
        TConfigPage_OPT tPage;
        const char *pFocus;
        // Copied before the failed check (stays) and after it (untouched).
        std::function<bool()> fnBeforeKept;
        std::function<bool()> fnAfterUntouched;
    };
    auto field = [](TMessageId nLabel) { return Msg(MSG_2001) + Msg(nLabel) + Msg(MSG_2001_TAIL); };
    auto userKept = [] { return MyConfigInfo.sUserName == QStringLiteral("1004"); };
    auto codecsKept = [] { return MyConfigInfo.MyCodecsInfo.tCodec1 == CODEC_G711ULAW; };
    auto expiryKept = [] { return MyConfigInfo.nRegisterToProxyTime == 300; };
    auto sipPortKept = [] { return MyConfigInfo.nSIPPort == 5070; };
    auto qosKept = [] { return MyConfigInfo.tCallQOS == QOS_HIGH; };
    auto devicesUntouched = [] { return MyConfigInfo.sAudioDeviceIn.isEmpty(); };
    auto expiryUntouched = [] { return MyConfigInfo.nRegisterToProxyTime == 0; };
    auto keepAliveUntouched = [] { return MyConfigInfo.nKeepAliveTime == 0; };
    auto rtpUntouched = [] { return MyConfigInfo.nRTPPort == 0; };
    auto generalUntouched = [] { return MyConfigFeaturesInfo.MyConfigIntegratorInfo.sTarget.isEmpty(); };
    const TCase vCases[] = {
        {"no codec", [](TConfigurationForm &f) { f.vCodecSelected.clear(); }, Msg(MSG_2003), PAGE_CODECS,
         "cmdCodecAdd", userKept, devicesUntouched},
        {"no input device", [](TConfigurationForm &f) { f.sAudioDeviceIn.reset(); }, Msg(MSG_2006), PAGE_DEVICES,
         "lstAudioIn", codecsKept, expiryUntouched},
        {"no output device", [](TConfigurationForm &f) { f.sAudioDeviceOut.reset(); }, Msg(MSG_2007),
         PAGE_DEVICES, "lstAudioOut", [] { return MyConfigInfo.sAudioDeviceIn == QStringLiteral("Mic"); },
         expiryUntouched},
        {"no ring device", [](TConfigurationForm &f) { f.sAudioDeviceRing.reset(); }, Msg(MSG_2008),
         PAGE_DEVICES, "lstAudioRing", [] { return MyConfigInfo.sAudioDeviceOut == QStringLiteral("Speaker"); },
         expiryUntouched},
        {"registration refresh", [](TConfigurationForm &f) { f.sRegistrationExpiry = QStringLiteral("30s"); },
         field(TXT_CFG_REREGISTER), PAGE_ADVANCED, "txtRegistrationExpiry",
         [] { return MyConfigInfo.sAudioDeviceRing == QStringLiteral("Ringer"); }, keepAliveUntouched},
        {"keep-alive time", [](TConfigurationForm &f) { f.sKeepAliveTime.clear(); }, field(TXT_CFG_KEEP_ALIVE),
         PAGE_ADVANCED, "txtEnableKeepAlive", expiryKept, [] { return MyConfigInfo.nSIPPort == 0; }},
        {"SIP port", [](TConfigurationForm &f) { f.sSIPPort = QStringLiteral("5o60"); }, field(TXT_CFG_SIP_PORT),
         PAGE_NETWORK, "txtSIPPort", [] { return MyConfigInfo.nKeepAliveTime == 15; }, rtpUntouched},
        {"RTP port", [](TConfigurationForm &f) { f.sRTPPort = QStringLiteral("99999999999"); },
         field(TXT_CFG_RTP_PORT), PAGE_NETWORK, "txtRTPPort", sipPortKept,
         [] { return MyConfigInfo.tCallQOS == QOS_NONE; }},
        {"DTMF volume not a number", [](TConfigurationForm &f) { f.sDTMFVol = QStringLiteral("loud"); },
         field(TXT_CFG_VOLUME_RANGE), PAGE_ADVANCED, "txtDTMFVol", qosKept, generalUntouched},
    };
    for (const TCase &c : vCases) {
        ResetGlobalRecords();
        TConfigurationForm form = ValidForm();
        c.fnBreak(form);
        const std::optional<TConfigurationCheck> check = ApplyConfigurationForm(form);
        ASSERT_TRUE(check.has_value()) << c.pWhat;
        EXPECT_EQ(check->Text(), c.sMessage) << c.pWhat;
        EXPECT_EQ(check->tPage, c.tPage) << c.pWhat;
        EXPECT_EQ(check->sFocus, QLatin1String(c.pFocus)) << c.pWhat;
        EXPECT_TRUE(c.fnBeforeKept()) << c.pWhat;
        EXPECT_TRUE(c.fnAfterUntouched()) << c.pWhat;
    }
}

TEST_F(ConfigurationRulesTest, FieldErrorReadsAsTheCataloguePutsIt)
{
    TConfigurationForm form = ValidForm();
    form.sSIPPort = QStringLiteral("x");
    EXPECT_EQ(ApplyConfigurationForm(form)->Text(),
              QStringLiteral("2001 - Erro ao configurar o campo \"Porta\".\rVerifique o valor digitado e tente novamente."));
    LanguageIndex = 2;  // ES: no label and no tail
    EXPECT_EQ(ApplyConfigurationForm(form)->Text(), QStringLiteral("2001 - ..."));
}

TEST_F(ConfigurationRulesTest, DtmfVolumeIsCheckedAgainstItsRangeAndKeptAsTyped)
{
    struct TCase {
        const char *pTyped;
        bool bAccepted;
        std::int32_t nStored;
    };
    for (const TCase &c : {TCase{"250", true, 250}, TCase{"0", true, 0}, TCase{" 7", true, 7},
                           TCase{"251", false, 251}, TCase{"-1", false, -1}}) {
        MyConfigInfo.nDTMFVol = 50;
        TConfigurationForm form = ValidForm();
        form.sDTMFVol = QLatin1String(c.pTyped);
        const std::optional<TConfigurationCheck> check = ApplyConfigurationForm(form);
        EXPECT_EQ(!check.has_value(), c.bAccepted) << c.pTyped;
        EXPECT_EQ(MyConfigInfo.nDTMFVol, c.nStored) << c.pTyped;
        if (check) {
            EXPECT_EQ(check->sFocus, QStringLiteral("txtDTMFVol"));
        }
    }
}

TEST_F(ConfigurationRulesTest, PortsAndTimesHaveNoRange)
{
    TConfigurationForm form = ValidForm();
    form.sSIPPort = QStringLiteral("0");
    form.sRTPPort = QStringLiteral("-5");
    form.sKeepAliveTime = QStringLiteral("-1");
    ASSERT_FALSE(ApplyConfigurationForm(form).has_value());
    EXPECT_EQ(MyConfigInfo.nSIPPort, 0);
    EXPECT_EQ(MyConfigInfo.nRTPPort, -5);
    EXPECT_EQ(MyConfigInfo.nKeepAliveTime, -1);
}

TEST_F(ConfigurationRulesTest, KeepAliveIsReadByPositionInEveryLanguage)
{
    // In ES both captions are empty; the choice still decides.
    for (std::int32_t nLanguage : {0, 1, 2}) {
        LanguageIndex = nLanguage;
        for (const bool bEnabled : {true, false}) {
            MyConfigInfo.bEnableKeepAlive = !bEnabled;
            TConfigurationForm form = ValidForm();
            form.nKeepAliveChoice = bEnabled ? KEEP_ALIVE_CHOICE_ENABLED : KEEP_ALIVE_CHOICE_DISABLED;
            ASSERT_FALSE(ApplyConfigurationForm(form).has_value());
            EXPECT_EQ(MyConfigInfo.bEnableKeepAlive, bEnabled) << nLanguage;
        }
    }
}

TEST_F(ConfigurationRulesTest, SettingsSurviveAFillAndASaveUnchanged)
{
    TConfigInfo &cfg = MyConfigInfo;
    cfg.sUserName = QStringLiteral("1004");
    cfg.sAuthPassword = QStringLiteral(" pw ");  // copied as typed, no trimming
    cfg.sSIPProxy2 = QStringLiteral("alt.pbx");
    cfg.bAlternativeProxy = true;
    cfg.bRegisterToProxy = true;
    cfg.MyCodecsInfo.tCodec1 = CODEC_G729;
    cfg.MyCodecsInfo.tCodec3 = CODEC_ILBC;  // an empty slot between is closed up
    cfg.MyCodecsInfo.tCodec5 = CODEC_G722;
    cfg.nRegisterToProxyTime = 1800;
    cfg.bEnableKeepAlive = false;
    cfg.nKeepAliveTime = 10;
    cfg.bEnableAGC = true;
    cfg.nSIPPort = 5060;
    cfg.nRTPPort = 10000;
    cfg.tCallQOS = QOS_HIGHEST;
    cfg.tMediaQOS = QOS_LOWER;
    cfg.tDTMF = DTMF_OUTBAND;
    cfg.tTransport = TRANSPORT_TCP;
    cfg.tMediaEncryption = MEDIA_ENCRYPTION_SRTP;
    cfg.sCAFile = QStringLiteral("/etc/ssl/site-ca.pem");
    cfg.nDTMFVol = 50;
    cfg.bEnableTelURLRequest = true;
    cfg.sTelURLDialPrefix = QStringLiteral("0");
    MyConfigFeaturesInfo.MyConfigIntegratorInfo = {true, 1, QStringLiteral("/bin/true"), QStringLiteral("#"),
                                                   QStringLiteral(":")};
    MyConfigFeaturesInfo.MyConfigCustomButtonsInfo = {true, false, true};
    MyUserInfo.sUserInfoName = QStringLiteral("Ana");
    MyVaxSIPInfo.nAudioDeviceIn = 1;

    TConfigurationForm form = ConfigurationFormFromSettings();
    EXPECT_EQ(form.vCodecSelected, (QStringList{"G729", "iLBC", "G722"}));
    EXPECT_EQ(form.vCodecAvailable, (QStringList{"GSM 6.10", "G711 A-LAW", "G711 U-LAW", "OPUS"}));
    EXPECT_EQ(form.nKeepAliveChoice, KEEP_ALIVE_CHOICE_DISABLED);
    EXPECT_EQ(form.nAudioDeviceIn, 1);
    form.sAudioDeviceIn = form.sAudioDeviceOut = form.sAudioDeviceRing = QStringLiteral("dev");

    const TConfigInfo before = cfg;
    const TConfigFeaturesInfo featuresBefore = MyConfigFeaturesInfo;
    ASSERT_FALSE(ApplyConfigurationForm(form).has_value());
    EXPECT_EQ(cfg.sAuthPassword, before.sAuthPassword);
    EXPECT_EQ(cfg.sSIPProxy2, before.sSIPProxy2);
    EXPECT_EQ(cfg.bAlternativeProxy, true);
    EXPECT_EQ(cfg.MyCodecsInfo.tCodec1, CODEC_G729);
    EXPECT_EQ(cfg.MyCodecsInfo.tCodec2, CODEC_ILBC);
    EXPECT_EQ(cfg.MyCodecsInfo.tCodec3, CODEC_G722);
    EXPECT_EQ(cfg.MyCodecsInfo.tCodec4, CODEC_NULL);
    EXPECT_EQ(cfg.bEnableKeepAlive, false);
    EXPECT_EQ(cfg.bEnableAGC, true);
    EXPECT_EQ(cfg.tCallQOS, QOS_HIGHEST);
    EXPECT_EQ(cfg.tMediaQOS, QOS_LOWER);
    EXPECT_EQ(cfg.tDTMF, DTMF_OUTBAND);
    EXPECT_EQ(cfg.tTransport, TRANSPORT_TCP);
    EXPECT_EQ(cfg.tMediaEncryption, MEDIA_ENCRYPTION_SRTP);
    EXPECT_EQ(cfg.sCAFile, QStringLiteral("/etc/ssl/site-ca.pem"));
    EXPECT_EQ(cfg.sTelURLDialPrefix, QStringLiteral("0"));
    const TConfigIntegratorInfo &integrator = MyConfigFeaturesInfo.MyConfigIntegratorInfo;
    EXPECT_EQ(integrator.nMethod, featuresBefore.MyConfigIntegratorInfo.nMethod);
    EXPECT_EQ(integrator.sTarget, featuresBefore.MyConfigIntegratorInfo.sTarget);
    EXPECT_TRUE(MyConfigFeaturesInfo.MyConfigCustomButtonsInfo.bBlockOutgoingCalls);
    EXPECT_EQ(MyUserInfo.sUserInfoName, QStringLiteral("Ana"));
}

TEST_F(ConfigurationRulesTest, ProxyFormsThatTakeTheLineOverTLS)
{
    struct TRow {
        int nTransport;
        const char *pProxy;
        bool bTLS;
    };
    const TRow vRows[] = {
        {TRANSPORT_UDP, "pbx.test", false},
        {TRANSPORT_TCP, "pbx.test:5061", false},
        {TRANSPORT_TLS, "pbx.test", true},
        {TRANSPORT_TLS, "", true},
        {TRANSPORT_UDP, "sips:pbx.test", true},
        {TRANSPORT_UDP, " SIPS:pbx.test:5061", true},
        {TRANSPORT_UDP, "sip:pbx.test", false},
        {TRANSPORT_UDP, "pbx.test;transport=tls", true},
        {TRANSPORT_TCP, "sip:pbx.test;transport=TLS", true},
        {TRANSPORT_UDP, "sip:pbx.test;lr;Transport = tls", true},
        {TRANSPORT_UDP, "pbx.test;transport=tcp", false},
        {TRANSPORT_UDP, "pbx.test;transport=tlsx", false},
        {TRANSPORT_UDP, "pbx.test;maddr=tls", false},
        {TRANSPORT_UDP, "tls.pbx.test", false},
        {TRANSPORT_UDP, "sip:pbx.test?x=1;transport=tls", false},  // a header, not a parameter
        {TRANSPORT_UDP, "", false},
    };
    for (const TRow &row : vRows)
        EXPECT_EQ(LineUsesTLS(row.nTransport, QString::fromUtf8(row.pProxy)), row.bTLS)
            << TRANSPORT_NAMES.at(static_cast<std::size_t>(row.nTransport)) << " " << row.pProxy;
}

TEST_F(ConfigurationRulesTest, EncryptedVoiceWithoutTLSToTheProxyInUseWarns)
{
    struct TRow {
        const char *pName;
        int nEncryption;
        int nTransport;
        bool bUsingMainProxy;
        bool bWarns;
    };
    // The main proxy is written plainly, the alternative one as "sips:".
    const TRow vRows[] = {
        {"no encryption", MEDIA_ENCRYPTION_NONE, TRANSPORT_UDP, true, false},
        {"SRTP over UDP", MEDIA_ENCRYPTION_SRTP, TRANSPORT_UDP, true, true},
        {"SRTP required over TCP", MEDIA_ENCRYPTION_SRTP_REQUIRED, TRANSPORT_TCP, true, true},
        {"SRTP over TLS", MEDIA_ENCRYPTION_SRTP, TRANSPORT_TLS, true, false},
        {"SRTP to a sips: proxy in use", MEDIA_ENCRYPTION_SRTP_REQUIRED, TRANSPORT_UDP, false, false},
    };
    for (const TRow &row : vRows) {
        SCOPED_TRACE(row.pName);
        TConfigurationForm form = ValidForm();
        form.sSIPProxy2 = QStringLiteral("sips:alt.pbx.local");
        form.nMediaEncryption = row.nEncryption;
        form.nTransport = row.nTransport;
        EXPECT_EQ(VoiceKeysTravelInClear(form, row.bUsingMainProxy), row.bWarns);
    }
}

TEST_F(ConfigurationRulesTest, CodecsMoveToTheEndOfTheOtherList)
{
    struct TCase {
        QStringList vFrom, vTo;
        int nRow;
        bool bMoved;
        QStringList vFromAfter, vToAfter;
    };
    const TCase vCases[] = {
        {{"GSM 6.10", "iLBC", "G729"}, {"G711 U-LAW"}, 1, true, {"GSM 6.10", "G729"}, {"G711 U-LAW", "iLBC"}},
        {{"GSM 6.10"}, {}, 0, true, {}, {"GSM 6.10"}},
        {{"GSM 6.10"}, {"iLBC"}, -1, false, {"GSM 6.10"}, {"iLBC"}},
        {{"GSM 6.10"}, {"iLBC"}, 1, false, {"GSM 6.10"}, {"iLBC"}},
    };
    for (TCase c : vCases) {
        EXPECT_EQ(MoveCodec(c.vFrom, c.vTo, c.nRow), c.bMoved) << c.nRow;
        EXPECT_EQ(c.vFrom, c.vFromAfter);
        EXPECT_EQ(c.vTo, c.vToAfter);
    }
}

TEST_F(ConfigurationRulesTest, ChangeTrackingAndStartingPage)
{
    struct TResultCase {
        int nBefore, nAfterChange, nAfterDeviceClick;
    };
    for (const TResultCase &c : {TResultCase{CONFIG_RESULT_CANCEL, CONFIG_RESULT_SAVED, CONFIG_RESULT_DEVICES_ONLY},
                                 TResultCase{CONFIG_RESULT_DEVICES_ONLY, CONFIG_RESULT_SAVED, CONFIG_RESULT_DEVICES_ONLY},
                                 TResultCase{CONFIG_RESULT_SAVED, CONFIG_RESULT_SAVED, CONFIG_RESULT_SAVED}}) {
        EXPECT_EQ(ResultAfterChange(c.nBefore), c.nAfterChange) << c.nBefore;
        EXPECT_EQ(ResultAfterDeviceClick(c.nBefore), c.nAfterDeviceClick) << c.nBefore;
    }
    for (int nState = STATE_NONE; nState <= STATE_RINGING; ++nState)
        EXPECT_EQ(StartingPage(static_cast<TVaxSIPState_OPT>(nState)),
                  nState == STATE_ONLINE ? PAGE_DEVICES : PAGE_ACCOUNT)
            << nState;
}

TEST_F(ConfigurationRulesTest, EveryThirdIntegratorDoubleClickGivesTheNotifyCount)
{
    int nCount = 0;
    QStringList vShown;
    for (int i = 0; i < 7; ++i)
        if (const std::optional<QString> sText = IntegratorDoubleClick(nCount, 12))
            vShown << *sText;
    EXPECT_EQ(vShown, (QStringList{"SN: 12", "SN: 12"}));
    EXPECT_EQ(nCount, 1);
}

}  // namespace
