/*
 * Drives the phone's controller with user actions and component events, and checks the outcome in
 * the shared state structures, the view, the message boxes and the log of operations kept by the
 * fake component. Actions go in through controller, events through Events(), and a refusal by the
 * component is queued with FailNext before the step that is to meet it. Many tests walk a table in
 * one fixture, so a row first puts back the state, log or boxes that the row before it left
 * behind. ua.Clear() empties the log but leaves queued failures in force, which some tests rely
 * on. The last test checks the fake's own look-up of recorded arguments.
 */
#include "TCallFixture.h"
#include "untTranslate.h"
#include "untViewPorts.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace {

using CallRulesTest = CallFixture;

// ---- The state machine, row by row -------------------------------------------------

TEST_F(CallRulesTest, StateTransitionTable)
{
    struct TRow {
        const char *sName;
        TVaxSIPState_OPT tFrom;
        std::function<void(ISIPUserAgentEvents &)> event;
        TVaxSIPState_OPT tTo;
    };
    // The offer carries the call id c9 while the loop stores c1 as the current one, so "offer
    // while ringing" stands for a second caller and must leave the first one ringing.
    auto offer = [](ISIPUserAgentEvents &e) {
        e.OnIncomingCall("c9", "", "7000", "sip:7000@pbx.local", "sip:1001@pbx.local", "10.0.0.1:5060");
    };
    const TRow vRows[] = {
        {"trying to register", STATE_ONLINE, [](auto &e) { e.OnTryingToRegister(); }, STATE_REGISTERING},
        {"refresh keeps the phone available", STATE_ONLINE, [](auto &e) { e.OnTryingToReRegister(); }, STATE_ONLINE},
        {"trying to re-register when offline", STATE_OFFLINE, [](auto &e) { e.OnTryingToReRegister(); },
         STATE_REGISTERING},
        {"registered from none", STATE_NONE, [](auto &e) { e.OnSuccessToRegister(); }, STATE_ONLINE},
        {"registered from offline", STATE_OFFLINE, [](auto &e) { e.OnSuccessToRegister(); }, STATE_ONLINE},
        {"registered from registering", STATE_REGISTERING, [](auto &e) { e.OnSuccessToRegister(); }, STATE_ONLINE},
        {"registered in a call", STATE_INCALL, [](auto &e) { e.OnSuccessToRegister(); }, STATE_INCALL},
        {"registered while dialling", STATE_DIALING, [](auto &e) { e.OnSuccessToRegister(); }, STATE_DIALING},
        {"registered while ringing", STATE_RINGING, [](auto &e) { e.OnSuccessToRegister(); }, STATE_RINGING},
        {"register failure", STATE_ONLINE, [](auto &e) { e.OnFailToRegister(); }, STATE_OFFLINE},
        {"register failure ex", STATE_REGISTERING, [](auto &e) { e.OnFailToRegisterEx(403, "Forbidden"); }, STATE_OFFLINE},
        {"re-register failure", STATE_ONLINE, [](auto &e) { e.OnFailToReRegister(); }, STATE_OFFLINE},
        {"re-register failure ex", STATE_ONLINE, [](auto &e) { e.OnFailToReRegisterEx(408, "Timeout"); }, STATE_OFFLINE},
        {"unregister failure online", STATE_ONLINE, [](auto &e) { e.OnFailToUnRegister(); }, STATE_OFFLINE},
        {"unregister failure in call", STATE_INCALL, [](auto &e) { e.OnFailToUnRegister(); }, STATE_INCALL},
        {"offer while online", STATE_ONLINE, offer, STATE_RINGING},
        {"offer while registering", STATE_REGISTERING, offer, STATE_REGISTERING},
        {"offer while offline", STATE_OFFLINE, offer, STATE_OFFLINE},
        {"offer while dialling", STATE_DIALING, offer, STATE_DIALING},
        {"offer in a call", STATE_INCALL, offer, STATE_INCALL},
        {"offer while ringing", STATE_RINGING, offer, STATE_RINGING},
        {"connected while dialling", STATE_DIALING, [](auto &e) { e.OnSuccessToConnect(0, "h", 1); }, STATE_INCALL},
        {"connected while ringing", STATE_RINGING, [](auto &e) { e.OnSuccessToConnect(0, "h", 1); }, STATE_INCALL},
        {"connected on line 1", STATE_DIALING, [](auto &e) { e.OnSuccessToConnect(1, "h", 1); }, STATE_DIALING},
        {"connected while online", STATE_ONLINE, [](auto &e) { e.OnSuccessToConnect(0, "h", 1); }, STATE_ONLINE},
        {"408", STATE_DIALING, [](auto &e) { e.OnRequestFailureResponse(0, 408, ""); }, STATE_DIAL_BUSY},
        {"486", STATE_INCALL, [](auto &e) { e.OnRequestFailureResponse(0, 486, ""); }, STATE_DIAL_BUSY},
        {"480", STATE_DIALING, [](auto &e) { e.OnRequestFailureResponse(0, 480, ""); }, STATE_DIAL_NOANSWER},
        {"487 dialling", STATE_DIALING, [](auto &e) { e.OnRequestFailureResponse(0, 487, ""); }, STATE_ONLINE},
        {"487 in a call", STATE_INCALL, [](auto &e) { e.OnRequestFailureResponse(0, 487, ""); }, STATE_ONLINE},
        {"487 online", STATE_ONLINE, [](auto &e) { e.OnRequestFailureResponse(0, 487, ""); }, STATE_ONLINE},
        {"404", STATE_DIALING, [](auto &e) { e.OnRequestFailureResponse(0, 404, ""); }, STATE_DIAL_ERROR},
        {"400", STATE_DIALING, [](auto &e) { e.OnRequestFailureResponse(0, 400, ""); }, STATE_DIALING},
        {"486 on line 1", STATE_DIALING, [](auto &e) { e.OnRequestFailureResponse(1, 486, ""); }, STATE_DIALING},
        {"486 while ringing", STATE_RINGING, [](auto &e) { e.OnRequestFailureResponse(0, 486, ""); }, STATE_RINGING},
        {"603", STATE_DIALING, [](auto &e) { e.OnGeneralFailureResponse(0, 603, ""); }, STATE_ONLINE},
        {"599", STATE_DIALING, [](auto &e) { e.OnGeneralFailureResponse(0, 599, ""); }, STATE_DIALING},
        {"remote hang-up", STATE_INCALL, [](auto &e) { e.OnDisconnectCall(0); }, STATE_ONLINE},
        {"remote hang-up, line 1", STATE_INCALL, [](auto &e) { e.OnDisconnectCall(1); }, STATE_INCALL},
        {"caller gave up", STATE_RINGING, [](auto &e) { e.OnIncomingCallRingingStop("c1"); }, STATE_ONLINE},
        {"another caller gave up", STATE_RINGING, [](auto &e) { e.OnIncomingCallRingingStop("c2"); }, STATE_RINGING},
        {"ringing stop when idle", STATE_ONLINE, [](auto &e) { e.OnIncomingCallRingingStop("c1"); }, STATE_ONLINE},
    };
    for (const TRow &row : vRows) {
        SetStateRaw(row.tFrom);
        // A hang-up marked as running makes later end-of-call events stand back, so the mark is
        // cleared for each row.
        MyVaxSIPInfo.bInHangupProcess = false;
        // A registration event during a call decides where the phone goes once the call ends.
        // Without this reset, an outcome noted by one row could send a later row such as "remote
        // hang-up" to another state than online.
        MyVaxSIPInfo.tStateAfterCall = STATE_ONLINE;
        // The two ringing-stop rows depend on this id: c1 matches and ends the ringing, c2 does
        // not match and is ignored.
        MyVaxSIPInfo.MyIncomingCallInfo.sCallId = QStringLiteral("c1");
        row.event(Events());
        EXPECT_EQ(MyVaxSIPInfo.tSIPState, row.tTo) << row.sName;
    }
}

// A registrar whose TLS certificate is refused: the user is told why, once
// until the line registers again; a registrar's own refusal shows nothing.
TEST_F(CallRulesTest, ARefusedCertificateIsToldOnce)
{
    // The boxes of this test are read from this local presenter and not from fx.presenter.
    TRecordingPresenter presenter;
    const QString sReason = QStringLiteral("TLS: X509 - Certificate verification failed");
    SetStateRaw(STATE_REGISTERING);
    Events().OnFailToRegisterEx(503, sReason);
    Events().OnFailToReRegisterEx(503, sReason);
    Events().OnFailToRegisterEx(403, QStringLiteral("Forbidden"));
    // Three failures, one box: the second certificate refusal repeats the first, and the 403 is
    // the registrar's own answer. A re-registration failure shares the once-only rule with a first
    // registration.
    ASSERT_EQ(presenter.vBoxes.size(), 1U);
    EXPECT_TRUE(presenter.vBoxes[0].sText.startsWith(QStringLiteral("4037 - ")));
    // The "TLS: " in front of the component's reason is cut off before the reason is put into the
    // message.
    EXPECT_TRUE(presenter.vBoxes[0].sText.endsWith(QStringLiteral("Motivo: X509 - Certificate verification failed")));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_OFFLINE);

    // A successful registration ends the silence, so the same refusal afterwards brings the second
    // box.
    Events().OnSuccessToRegister();
    Events().OnFailToReRegisterEx(503, sReason);
    EXPECT_EQ(presenter.vBoxes.size(), 2U);
}

TEST_F(CallRulesTest, StatusLineTexts)
{
    struct TCase {
        TVaxSIPState_OPT tState;
        bool bMissed;
        int nCode;
        int nLanguage;
        const char *sUser;
        const char *sExpected;
    };
    // The line is the user name, " - " and the text of the state in the chosen language: index 0
    // Portuguese, 1 English, 2 Spanish. The missed-call suffix is added when online and not when
    // registering, even though that row passes true as well. The dial-error rows put the response
    // code in brackets at the end.
    const TCase vCases[] = {
        {STATE_ONLINE, false, 0, 0, "1001", "1001 - Disponível"},
        {STATE_ONLINE, true, 0, 0, "1001", "1001 - Disponível - Chamada Perdida..."},
        {STATE_ONLINE, true, 0, 1, "1001", "1001 - Available - Missed Call..."},
        {STATE_REGISTERING, true, 0, 0, "1001", "1001 - Registrando"},
        {STATE_REGISTERING, false, 0, 2, "1001", "1001 - "},
        {STATE_NONE, false, 0, 0, "", " - Não Registrado"},
        {STATE_OFFLINE, false, 0, 1, "1001", "1001 - Unregistered"},
        {STATE_DIAL_ERROR, false, 503, 0, "1001", "1001 - Falha na Discagem (503)"},
        {STATE_DIAL_ERROR, false, 404, 1, "1001", "1001 -  (404)"},
        {STATE_DIAL_BUSY, false, 0, 0, "1001", "1001 - Destino Ocupado"},
        {STATE_DIAL_NOANSWER, false, 0, 1, "1001", "1001 - Destination No Answer"},
        {STATE_INCALL, false, 0, 0, "1001", "1001 - Em uso"},
        {STATE_DIALING, false, 0, 2, "1001", "1001 - Marcando..."},
    };
    for (const TCase &c : vCases) {
        LanguageIndex = c.nLanguage;
        MyConfigInfo.sUserName = QString::fromUtf8(c.sUser);
        // Set before each row to show what SetState does with an earlier missed call. Online keeps
        // the flag even when the argument is false, as in the first row, while the text follows
        // the argument. The other states in the table clear it.
        MyVaxSIPInfo.bHasMissedCall = true;
        SetStateRaw(c.tState);
        ASSERT_TRUE(controller->SetState(c.bMissed, c.nCode));
        EXPECT_EQ(view->slblStatus, QString::fromUtf8(c.sExpected)) << c.sExpected;
        EXPECT_EQ(MyVaxSIPInfo.bHasMissedCall, c.tState == STATE_ONLINE) << c.sExpected;
        // The dial pad is blocked in the three states without a registration. A failed dial, such
        // as busy or dial error, leaves it open so that the user can dial again.
        const bool bBlocked = c.tState == STATE_NONE || c.tState == STATE_OFFLINE || c.tState == STATE_REGISTERING;
        EXPECT_EQ(MyWindowComponentInfo.bDialPadBlocked, bBlocked) << c.sExpected;
    }
    LanguageIndex = 0;

    // With SRTP required, a callee that refuses the offer (488) has no SRTP.
    MyConfigInfo.sUserName = QStringLiteral("1001");
    // The same 488 is tried with optional and with required SRTP. Only when SRTP is required does
    // the status line name it as the cause.
    for (const auto tEncryption : {MEDIA_ENCRYPTION_SRTP, MEDIA_ENCRYPTION_SRTP_REQUIRED}) {
        MyConfigInfo.tMediaEncryption = tEncryption;
        SetStateRaw(STATE_DIAL_ERROR);
        ASSERT_TRUE(controller->SetState(false, 488));
        EXPECT_EQ(view->slblStatus, tEncryption == MEDIA_ENCRYPTION_SRTP_REQUIRED
                                        ? QStringLiteral("1001 - Falha na Discagem (488) - destino sem SRTP")
                                        : QStringLiteral("1001 - Falha na Discagem (488)"));
    }
    MyConfigInfo.tMediaEncryption = MEDIA_ENCRYPTION_NONE;

    // Ringing shows the caller's number on both lines and brings the window up.
    MyVaxSIPInfo.sNumber = QString(30, QLatin1Char('9'));
    SetStateRaw(STATE_RINGING);
    ASSERT_TRUE(controller->SetState(false, 0));
    // Thirty digits are cut to 13 for the name line and to 23 for the number line, which are the
    // results FitTextToWidth gives for widths of 100 and 170.
    EXPECT_EQ(view->slblName, QString(13, QLatin1Char('9')) + "...");
    EXPECT_EQ(view->slblNumber, QString(23, QLatin1Char('9')) + "...");
    // The count covers the whole test, so it also proves that none of the states set earlier
    // brought the window up.
    EXPECT_EQ(view->nRestores, 1);
}

TEST(FitTextToWidthTest, Cases)
{
    struct TCase {
        int nLength;
        int nWidth;
        QString sExpected;
    };
    const QString s30(30, QLatin1Char('x'));
    // A text fits when its length times 7 is within the width: 12 characters need 84 of 100, 30
    // need exactly 210. Otherwise (width - 12) / 7, rounded to the nearest whole number,
    // characters are kept and "..." is added. Width 100 gives 88 / 7 = 12.57, so 13; width 50
    // gives 38 / 7 = 5.43, so 5. Width 19 leaves room for one character and gives "?" instead. An
    // empty text stays empty.
    const TCase vCases[] = {
        {30, 19, "?"},
        {30, 100, QString(13, 'x') + "..."},
        {30, 170, QString(23, 'x') + "..."},
        {12, 100, QString(12, 'x')},
        {15, 100, QString(13, 'x') + "..."},     // longer than the number itself
        {30, 210, s30},                          // exactly 7 per character
        {30, 47, QString(5, 'x') + "..."},       // (47-12)/7 = 5
        {30, 33, QString(3, 'x') + "..."},       // 3.0
        {30, 36, QString(3, 'x') + "..."},       // 3.43 -> 3
        {30, 50, QString(5, 'x') + "..."},       // 5.43 -> 5
        {30, 54, QString(6, 'x') + "..."},       // 6.0
        {30, 29, QString(2, 'x') + "..."},       // 2.43 -> 2
        {0, 20, ""},
    };
    for (const TCase &c : vCases)
        EXPECT_EQ(FitTextToWidth(s30.left(c.nLength), c.nWidth), c.sExpected) << c.nLength << "/" << c.nWidth;
}

TEST(DialCharsTest, KeepsDigitsStarAndPound)
{
    // The plus sign goes along with blanks, brackets and hyphens, so an international number loses
    // its prefix sign here. Dial does not strip it: its own table keeps "+55" in the URI.
    EXPECT_EQ(KeepDialChars(QStringLiteral("+55 (11) 9876-5432 *#")), QStringLiteral("551198765432*#"));
    EXPECT_EQ(KeepDialChars(QString()), QString());
    // 3725 seconds are 1 x 3600 + 2 x 60 + 5. The hours are padded to two digits but not limited
    // to them, nor do they start again after a day: 360061 seconds give 100:01:01.
    EXPECT_EQ(FormatDuration(3725), QStringLiteral("01:02:05"));
    EXPECT_EQ(FormatDuration(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(FormatDuration(100 * 3600 + 61), QStringLiteral("100:01:01"));
}

TEST_F(CallRulesTest, BlockDialPadPanelHonoursTheCustomButtons)
{
    struct TCase {
        bool bAutoAnswerOn, bDNDOff, bBlockOutgoing;
    };
    for (const TCase &c : {TCase{false, false, false}, TCase{true, false, false}, TCase{false, true, false},
                           TCase{false, false, true}, TCase{true, true, true}}) {
        auto &buttons = MyConfigFeaturesInfo.MyConfigCustomButtonsInfo;
        buttons.bAutoAnswerOn = c.bAutoAnswerOn;
        buttons.bDNDOff = c.bDNDOff;
        buttons.bBlockOutgoingCalls = c.bBlockOutgoing;
        // -1 is no picture the controller sets, so finding it again after both calls proves that
        // the picture was left alone.
        view->nimgDoNotDisturb = -1;
        // Blocking comes first and unblocking second, because the second step is where a locked
        // key could be switched on by mistake. With all three settings on, unblocking enables
        // digit 5 and the speaker bar, while auto answer, do not disturb and dial stay off.
        for (bool bBlock : {true, false}) {
            ASSERT_TRUE(controller->BlockDialPadPanel(bBlock));
            EXPECT_EQ(MyWindowComponentInfo.bDialPadBlocked, bBlock);
            EXPECT_EQ(view->Enabled(CTRL_imgD5), !bBlock);
            EXPECT_EQ(view->Enabled(CTRL_barSpk), !bBlock);
            EXPECT_EQ(view->Enabled(CTRL_imgAutoAnswer), !bBlock && !c.bAutoAnswerOn);
            EXPECT_EQ(view->Enabled(CTRL_imgDoNotDisturb), !bBlock && !c.bDNDOff);
            EXPECT_EQ(view->Enabled(CTRL_imgDial), !bBlock && !c.bBlockOutgoing);
        }
        EXPECT_EQ(view->nimgDoNotDisturb, c.bDNDOff ? PIC_imgDoNotDisturb_Normal : -1);
    }
}

// ---- Start and registration -----------------------------------------------------------------

TEST_F(CallRulesTest, StartRunsTheComponentInOrderAndKeepsVolumes)
{
    // The settings use different scales. Microphone and speaker hold steps from 0 to 10, which
    // reach the component as 25 x step + 5, so 4 becomes 105 and 10 becomes 255. The ring volume
    // is already a percentage and goes through as 70.
    MyVaxSIPInfo.nMicVol = 4;
    MyVaxSIPInfo.nSpkVol = 10;
    MyVaxSIPInfo.nRingVol = 70;
    MyConfigInfo.MyCodecsInfo.tCodec1 = CODEC_G711ULAW;
    MyConfigFeaturesInfo.MyConfigCustomButtonsInfo.bAutoAnswerOn = true;
    MyConfigFeaturesInfo.MyConfigCustomButtonsInfo.bDNDOff = true;
    ASSERT_TRUE(controller->EnableSIP());
    const QStringList vOps = ua.Operations();
    // Gives the position of the first call of an operation in the log, or -1 when it was not
    // called. The echo check below uses the -1 to find out which of the two variants ran.
    auto at = [&](const char *p) { return vOps.indexOf(QLatin1String(p)); };
    EXPECT_LT(at("UnInitialize"), at("InitializeEx"));
    EXPECT_LT(at("InitializeEx"), at("OpenLine"));
    EXPECT_LT(at("OpenLine"), at("SetUserAgentSIP"));
    EXPECT_LT(at("SetUserAgentSIP"), at("RegisterToProxy"));
    EXPECT_LT(at("RegisterToProxy"), at("EnableKeepAlive"));
    EXPECT_LT(at("EnableKeepAlive"), at("DeselectAllVoiceCodec"));
    EXPECT_LT(at("DeselectAllVoiceCodec"), at("EnableEchoNoiseCancellation") < 0 ? at("DisableEchoNoiseCancellation") : at("EnableEchoNoiseCancellation"));
    EXPECT_EQ(ua.Arg("InitializeEx", "nListenPort"), 5060);
    EXPECT_EQ(ua.Arg("InitializeEx", "sSIPProxy"), QStringLiteral("pbx.local"));
    EXPECT_EQ(ua.Arg("OpenLine", "nRTPRxPort"), 10000);
    EXPECT_EQ(ua.Arg("SetUserAgentSIP", "sUserAgentName"), QStringLiteral("QelPhone"));
    EXPECT_EQ(ua.Arg("RegisterToProxy", "nExpire"), 1800);
    EXPECT_EQ(ua.Arg("SetMicVolume", "nVolume"), 105);
    EXPECT_EQ(ua.Arg("SetSpkVolume", "nVolume"), 255);
    EXPECT_EQ(ua.Arg("PlayerSetVolume", "nPercent"), 70);
    // Starting the line sends the volumes to the component but must not change the stored
    // settings, which the user would otherwise lose with each restart.
    EXPECT_EQ(MyVaxSIPInfo.nMicVol, 4);
    EXPECT_EQ(MyVaxSIPInfo.nRingVol, 70);
    EXPECT_EQ(ua.Arg("MuteMic", "bMute"), false);
    // A start ends in registering, not online. The phone becomes available later, when the
    // component reports the registration.
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_REGISTERING);
    EXPECT_EQ(MyAppInfo.sCustomBuild, QStringLiteral(" (Release)"));
    EXPECT_TRUE(MyVaxTimerInfo.bKeepAliveActive);
    EXPECT_EQ(MyVaxTimerInfo.nKeepAliveSeconds, 10);
    // Auto answer switched on by its key and the key locked; DND key locked.
    EXPECT_TRUE(MyVaxSIPInfo.bInAutoAnswer);
    EXPECT_FALSE(view->Enabled(CTRL_imgAutoAnswer));
    EXPECT_FALSE(view->Enabled(CTRL_imgDoNotDisturb));
    EXPECT_EQ(view->nimgDoNotDisturb, PIC_imgDoNotDisturb_Normal);

    // A restart with the setting off forces auto answer off.
    MyConfigFeaturesInfo.MyConfigCustomButtonsInfo.bAutoAnswerOn = false;
    // EnableSIP is also the restart: it begins with UnInitialize, so it can be called while the
    // line is already up.
    ASSERT_TRUE(controller->EnableSIP());
    EXPECT_FALSE(MyVaxSIPInfo.bInAutoAnswer);
    EXPECT_TRUE(view->Enabled(CTRL_imgAutoAnswer));
}

TEST_F(CallRulesTest, TakenSipPortsAreSkippedUntilOneOpens)
{
    // Ports 5060, 5061 and 5062 are refused and the fourth attempt opens 5063. The port found is
    // written back to the configuration, and since the search succeeded the user sees no box.
    ua.FailNext("InitializeEx", VAXERR_PORT_TAKEN, 3);
    ASSERT_TRUE(controller->EnableSIP());
    EXPECT_EQ(ua.Count("InitializeEx"), 4);
    EXPECT_EQ(MyConfigInfo.nSIPPort, 5063);
    EXPECT_TRUE(fx.presenter.vBoxes.empty());

    // Up to the last port, then the port error.
    ua.Clear();
    // From here 65533, 65534 and 65535 can be tried, which makes three attempts; the search must
    // not run past the highest port number. A repeat count of -1 makes each attempt fail.
    MyConfigInfo.nSIPPort = 65533;
    ua.FailNext("InitializeEx", VAXERR_PORT_TAKEN, -1);
    EXPECT_FALSE(controller->EnableSIP());
    EXPECT_EQ(ua.Count("InitializeEx"), 3);
    EXPECT_EQ(fx.presenter.Texts(), QStringList{Msg(MSG_4002)});
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_OFFLINE);
    EXPECT_EQ(view->slblStatus, QStringLiteral("1001 - Não Registrado"));
}

TEST_F(CallRulesTest, LineThatCannotBeGuardedIsAFailedStart)
{
    ua.FailNext("InitializeEx", VAXERR_UNGUARDED, -1);
    EXPECT_FALSE(controller->EnableSIP());
    // The search for another port belongs to the port-taken error alone. This error would return
    // on any port, so the start ends at the first attempt.
    EXPECT_EQ(ua.Count("InitializeEx"), 1) << "no other port is tried";
    EXPECT_EQ(fx.presenter.Texts(), QStringList{Msg(MSG_0010)});
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_OFFLINE);
}

TEST_F(CallRulesTest, TransportAndVoiceEncryptionReachTheComponentBeforeItStarts)
{
    MyConfigInfo.sSTUNServer = QStringLiteral("stun.pbx.test");
    MyConfigInfo.bICE = true;
    MyConfigInfo.sTURNServer = QStringLiteral("turn.pbx.test:3478");
    MyConfigInfo.sTURNUser = QStringLiteral("agent");
    MyConfigInfo.sTURNPassword = QStringLiteral("pw");
    MyConfigInfo.tTransport = TRANSPORT_TLS;
    MyConfigInfo.sCAFile = QStringLiteral("/etc/ssl/site-ca.pem");
    MyConfigInfo.tMediaEncryption = MEDIA_ENCRYPTION_SRTP_REQUIRED;
    ASSERT_TRUE(controller->EnableSIP());
    const QStringList vOps = ua.Operations();
    // Transport, voice encryption and NAT settings have to be in place before InitializeEx, which
    // opens the line with them. The order is checked for each of the three.
    EXPECT_LT(vOps.indexOf(QStringLiteral("SetSIPTransport")), vOps.indexOf(QStringLiteral("InitializeEx")));
    EXPECT_LT(vOps.indexOf(QStringLiteral("SetMediaEncryption")), vOps.indexOf(QStringLiteral("InitializeEx")));
    EXPECT_EQ(ua.Arg("SetSIPTransport", "nTransport"), 2);
    EXPECT_EQ(ua.Arg("SetSIPTransport", "sCAFile"), QStringLiteral("/etc/ssl/site-ca.pem"));
    EXPECT_EQ(ua.Arg("SetMediaEncryption", "nMode"), 2);
    EXPECT_LT(vOps.indexOf(QStringLiteral("SetNatTraversal")), vOps.indexOf(QStringLiteral("InitializeEx")));
    EXPECT_EQ(ua.Arg("SetNatTraversal", "sStunServer"), QStringLiteral("stun.pbx.test"));
    EXPECT_EQ(ua.Arg("SetNatTraversal", "bIce"), true);
    EXPECT_EQ(ua.Arg("SetNatTraversal", "sTurnServer"), QStringLiteral("turn.pbx.test:3478"));
    EXPECT_EQ(ua.Arg("SetNatTraversal", "sTurnUser"), QStringLiteral("agent"));
    EXPECT_EQ(ua.Arg("SetNatTraversal", "sTurnPassword"), QStringLiteral("pw"));

    // Each refused setting is a failed start with the component's message.
    for (const char *pOperation : {"SetSIPTransport", "SetMediaEncryption", "SetNatTraversal"}) {
        SCOPED_TRACE(pOperation);
        // FailNext without a count affects one call, so each round meets one refused setting. Log
        // and boxes are emptied first because the checks compare the full list of texts and expect
        // no InitializeEx at all.
        ua.Clear();
        fx.presenter.vBoxes.clear();
        ua.FailNext(QLatin1String(pOperation), VAXERR_OUT_OF_RANGE);
        EXPECT_FALSE(controller->EnableSIP());
        EXPECT_EQ(ua.Count("InitializeEx"), 0);
        EXPECT_EQ(fx.presenter.Texts(), QStringList{Msg(MSG_4024)});
        EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_OFFLINE);
    }
}

TEST_F(CallRulesTest, LinesThatFailTwiceLeaveThePhoneOffline)
{
    ua.FailNext("OpenLine", VAXERR_PORT_TAKEN, 2);
    EXPECT_FALSE(controller->EnableSIP());
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_OFFLINE);
    // The count stays at 2 after the failed start and is not set back. That is why the following
    // start opens RTP port 10002, where a first start opens 10000. Two refusals still give a
    // single box.
    EXPECT_EQ(MyVaxSIPInfo.nTimesOpenLine, 2);
    EXPECT_EQ(fx.presenter.Texts(), QStringList{Msg(MSG_4002)});
    // Every later start uses the next ports up.
    ua.Clear();
    ASSERT_TRUE(controller->EnableSIP());
    EXPECT_EQ(ua.Arg("OpenLine", "nRTPRxPort"), 10002);
}

TEST_F(CallRulesTest, RegistrationFailureArmsOneRetry)
{
    for (int nKeepAlive : {3, 25}) {
        MyVaxTimerInfo = TVaxTimerInfo{};
        // The wait before the retry is the keep-alive time but at least ten seconds: 3 gives 10,
        // and 25 stays 25.
        MyConfigInfo.nKeepAliveTime = nKeepAlive;
        // The variant with a response code arms nothing; the retry is armed by the plain failure
        // event. The timer structure is renewed for each value so that a retry armed in the first
        // round cannot hide this.
        Events().OnFailToRegisterEx(401, "Unauthorized");
        EXPECT_FALSE(MyVaxTimerInfo.bRegisterRetryPending);
        Events().OnFailToRegister();
        EXPECT_TRUE(MyVaxTimerInfo.bRegisterRetryPending);
        EXPECT_EQ(MyVaxTimerInfo.nRegisterRetrySeconds, std::max(10, nKeepAlive));
        EXPECT_EQ(MyVaxTimerInfo.nRegisterRetryTicks, 0);
    }
    // With registration switched off nothing is sent.
    MyConfigInfo.bRegisterToProxy = false;
    ua.Clear();
    // Both calls report success although nothing was sent, so callers need not ask whether
    // registration is switched on.
    EXPECT_TRUE(controller->RegisterToProxy());
    EXPECT_TRUE(controller->UnRegisterToProxy());
    EXPECT_EQ(ua.Count("RegisterToProxy") + ua.Count("UnRegisterToProxy"), 0);
}

TEST_F(CallRulesTest, StoppingWhileClosingRetriesTheUnregistration)
{
    ASSERT_TRUE(controller->EnableSIP());
    // Running: one un-registration, whatever it answers.
    ua.Clear();
    ua.FailNext("UnRegisterToProxy", VAXERR_UNREGISTER, -1);
    ASSERT_TRUE(controller->DisableSIP());
    // The full list fixes the order: the call ends and the line closes before the registration is
    // withdrawn, and the component is shut down last. A failed un-registration does not stop the
    // shutdown.
    EXPECT_EQ(ua.Operations(), (QStringList{"Disconnect", "CloseLine", "UnRegisterToProxy", "UnInitialize"}));
    // Closing: repeated while it fails, ten more times at most.
    MyAppInfo.bIsRunning = false;
    ua.Clear();
    ASSERT_TRUE(controller->DisableSIP());
    // One attempt and ten repeats. The failure queued above with a count of -1 is still in force,
    // since Clear() empties the log only. After the last repeat the component is shut down all the
    // same.
    EXPECT_EQ(ua.Count("UnRegisterToProxy"), 11);
    EXPECT_EQ(ua.Operations().last(), QStringLiteral("UnInitialize"));
    ua.Clear();
    // This replaces the endless failure by two. The third attempt succeeds and the repeating stops
    // there, well before the limit.
    ua.FailNext("UnRegisterToProxy", VAXERR_UNREGISTER, 2);
    ASSERT_TRUE(controller->DisableSIP());
    EXPECT_EQ(ua.Count("UnRegisterToProxy"), 3);
}

// ---- Dialling, answering, hanging up -----------------------------------------------------------

TEST_F(CallRulesTest, DialChecksTheNumberAndTheState)
{
    struct TCase {
        TVaxSIPState_OPT tState;
        const char *sNumber;
        bool bResult;
        const char *sBox;      // expected message, or nullptr
        const char *sUri;      // expected Connect URI, or nullptr
    };
    // False is returned when there is no number, which includes the prompt text of the number box.
    // A phone that is not registered shows its box yet returns true, and a dial during a call is
    // ignored in silence. Blanks around the number are trimmed. Inside it, "#" becomes %23 and a
    // blank %20, while "*" and "+" stay as they are.
    const TCase vCases[] = {
        {STATE_ONLINE, "   ", false, "1003", nullptr},
        {STATE_ONLINE, "Digite o número de destino", false, "1003", nullptr},
        {STATE_REGISTERING, "5511", true, "1002", nullptr},
        {STATE_OFFLINE, "5511", true, "1002", nullptr},
        {STATE_INCALL, "5511", true, nullptr, nullptr},
        {STATE_ONLINE, "  5511  ", true, nullptr, "sip:5511@pbx.local"},
        {STATE_ONLINE, "*960", true, nullptr, "sip:*960@pbx.local"},
        {STATE_ONLINE, "*#21#", true, nullptr, "sip:*%2321%23@pbx.local"},  // "#" escaped in the user part
        {STATE_ONLINE, "+55 21", true, nullptr, "sip:+55%2021@pbx.local"},
    };
    for (const TCase &c : vCases) {
        SetStateRaw(c.tState);
        ua.Clear();
        fx.presenter.vBoxes.clear();
        EXPECT_EQ(controller->Dial(QString::fromUtf8(c.sNumber)), c.bResult) << c.sNumber;
        if (c.sBox) {
            ASSERT_EQ(fx.presenter.vBoxes.size(), 1u) << c.sNumber;
            EXPECT_TRUE(fx.presenter.vBoxes[0].sText.startsWith(QLatin1String(c.sBox)));
        } else {
            EXPECT_TRUE(fx.presenter.vBoxes.empty()) << c.sNumber;
        }
        EXPECT_EQ(ua.Count("Connect"), c.sUri ? 1 : 0) << c.sNumber;
        if (c.sUri) {
            EXPECT_EQ(ua.Arg("Connect", "sToURI"), QLatin1String(c.sUri));
            EXPECT_EQ(ua.Arg("Connect", "nInputDeviceId"), 0);  // Microphone
            EXPECT_EQ(ua.Arg("Connect", "nOutputDeviceId"), 0);  // Speaker
            EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_DIALING);
            EXPECT_EQ(MyVaxSIPInfo.tCallDirection, CALL_OUTGOING);
            EXPECT_EQ(view->nimgDial, PIC_imgHangup_Normal);
            // The ring uses a device of its own, 1, while both directions of the call use device
            // 0.
            EXPECT_EQ(MyVaxSIPInfo.nAudioDeviceRing, 1);
        }
    }
    MyConfigFeaturesInfo.MyConfigCustomButtonsInfo.bBlockOutgoingCalls = true;
    SetStateRaw(STATE_ONLINE);
    ua.Clear();
    fx.presenter.vBoxes.clear();
    // An empty number would normally bring message 1003. Getting no box shows that the block on
    // outgoing calls is checked before the number.
    EXPECT_TRUE(controller->Dial(QString()));
    EXPECT_TRUE(ua.vCalls.empty());
    EXPECT_TRUE(fx.presenter.vBoxes.empty());
}

TEST_F(CallRulesTest, ComponentErrorCodesBecomeMessages)
{
    struct TCase {
        TVaxError_OPT nCode;
        QString sText;
    };
    // 99 and 12 are codes no catalogue entry knows.
    const TCase vCases[] = {
        {VAXERR_URI_INVALID, Msg(MSG_4013)}, {VAXERR_INVITE, Msg(MSG_4016)},
        {VAXERR_CANCEL, Msg(MSG_4029)}, {VAXERR_VIDEO_DEVICE, Msg(MSG_4036)},
        {static_cast<TVaxError_OPT>(99), Msg(MSG_4030) + " (nErrorCode: 99)"},
        {static_cast<TVaxError_OPT>(12), Msg(MSG_4030) + " (nErrorCode: 12)"},
    };
    // Dial returns true even when the component refuses the call; the user learns of it from the
    // box, and the state goes back to online so that the next dial can run. A known code gives its
    // own text. An unknown one gives the general text with the number added, so that 99 can still
    // be told from 12.
    for (const TCase &c : vCases) {
        SetStateRaw(STATE_ONLINE);
        fx.presenter.vBoxes.clear();
        ua.FailNext("Connect", c.nCode);
        EXPECT_TRUE(controller->Dial(QStringLiteral("5511")));
        EXPECT_EQ(fx.presenter.Texts(), QStringList{c.sText}) << c.nCode;
        EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    }
}

TEST_F(CallRulesTest, IncomingCallRingsAndIsAnswered)
{
    SetStateRaw(STATE_ONLINE);
    Offer();
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_RINGING);
    EXPECT_EQ(MyVaxSIPInfo.sNumber, QStringLiteral("5511"));
    EXPECT_EQ(MyVaxSIPInfo.MyIncomingCallInfo.sDisplayName, QStringLiteral("Ana"));
    EXPECT_EQ(MyVaxSIPInfo.tCallDirection, CALL_INCOMING);
    // The address is the last argument of the incoming-call event, kept by the component wrapper
    // for later reading.
    EXPECT_EQ(vax->LastInviteSource(), QStringLiteral("10.0.0.1:5060"));
    EXPECT_TRUE(view->bRingLayout);
    EXPECT_EQ(view->nFlashes, 1);
    EXPECT_EQ(ua.Count("PlayerStart"), 1);
    EXPECT_EQ(ua.Arg("PlayerStart", "sWaveFile"), fx.sAppFilePath + QStringLiteral("Lib/RingIn.wav"));
    // The ring is played on device 1 and not on device 0, which carries the voice of a call.
    EXPECT_EQ(ua.Arg("PlayerSelectOutputDevice", "nDeviceId"), 1);  // the ring device

    ASSERT_TRUE(controller->Answer());
    EXPECT_EQ(ua.Arg("AcceptCall", "sCallId"), QStringLiteral("call-1"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    EXPECT_FALSE(view->bRingLayout);
    EXPECT_EQ(view->nimgDial, PIC_imgHangup_Normal);

    // Answer when the line is already busy accepts nothing.
    ua.Clear();
    // The component's own view of the line counts here, not the phone's state. Answer returns true
    // and sends no AcceptCall.
    ua.bLineBusy = true;
    EXPECT_TRUE(controller->Answer());
    EXPECT_EQ(ua.Count("AcceptCall"), 0);
}

TEST_F(CallRulesTest, CallsThatCannotRingAreRejectedWithoutTrace)
{
    for (TVaxSIPState_OPT tState : {STATE_REGISTERING, STATE_OFFLINE, STATE_DIALING, STATE_INCALL, STATE_RINGING,
                                    STATE_DIAL_BUSY}) {
        // The rejected id must be that of the late caller. In the ringing state this proves that
        // the second offer is turned away and not the call that is already ringing, whose number
        // must stay in place.
        SetStateRaw(tState);
        ua.Clear();
        Offer(QStringLiteral("late"), QStringLiteral("7777"));
        EXPECT_EQ(ua.Operations().filter("RejectCall").size(), 1) << tState;
        EXPECT_EQ(ua.Arg("RejectCall", "sCallId"), QStringLiteral("late"));
        EXPECT_EQ(MyVaxSIPInfo.tSIPState, tState);
        EXPECT_NE(MyVaxSIPInfo.sNumber, QStringLiteral("7777"));
        EXPECT_EQ(ua.Count("PlayerStart"), 0);
    }
    SetStateRaw(STATE_ONLINE);
    ua.Clear();
    // An online state is not enough to let a call ring: when the component reports the line as
    // busy, the offer is rejected as well. The first history slot still has direction CALL_NONE,
    // which marks it as empty.
    ua.bLineBusy = true;
    Offer(QStringLiteral("busy"), QStringLiteral("7777"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_EQ(ua.Count("RejectCall"), 1);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].tCallDirection, CALL_NONE);
}

TEST_F(CallRulesTest, AutoAnswerAndItsMissedCallFailure)
{
    SetStateRaw(STATE_ONLINE);
    // Auto answer accepts the call from within the incoming-call event, so the phone is already in
    // the call when Offer returns and the ringing layout is not left on.
    MyVaxSIPInfo.bInAutoAnswer = true;
    Offer();
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    EXPECT_EQ(ua.Count("AcceptCall"), 1);
    EXPECT_FALSE(view->bRingLayout);
    Events().OnDisconnectCall(0);
    ASSERT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);

    // The caller is already gone when the phone answers: code 32.
    ua.Clear();
    // A caller who has gone is no error for the user. No box opens; the call becomes a missed one,
    // with a tray balloon, a history entry and the number left in the number box for calling back.
    ua.FailNext("AcceptCall", VAXERR_CALL_GONE);
    Offer(QStringLiteral("gone"), QStringLiteral("6000"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_TRUE(fx.presenter.vBoxes.empty());
    ASSERT_FALSE(view->vBalloons.empty());
    EXPECT_EQ(view->vBalloons.back().tType, MSG_TRAYERROR);
    EXPECT_EQ(view->vBalloons.back().sText, QStringLiteral("\r\n") + Msg(MSG_1008) + "6000");
    // The controller adds one second to the time asked for: 10 gives 11000 ms here, as 5 gives
    // 6000 in the tray test.
    EXPECT_EQ(view->vBalloons.back().nTimeoutMs, 11000);
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[0].bMissedCall);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("6000"));
    EXPECT_EQ(ua.Count("RejectCall"), 0);  // nothing to send: the caller has gone
    EXPECT_EQ(view->scboNumber, QStringLiteral("6000"));
}

TEST_F(CallRulesTest, MissedCalls)
{
    // The caller gives up.
    SetStateRaw(STATE_ONLINE);
    Offer();
    Advance(7);
    Events().OnIncomingCallRingingStop(QStringLiteral("call-1"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_EQ(view->slblStatus, QStringLiteral("1001 - Disponível - Chamada Perdida..."));
    EXPECT_EQ(view->scboNumber, QStringLiteral("5511"));
    EXPECT_EQ(view->slblName, QStringLiteral("5511"));
    EXPECT_EQ(ua.Count("RejectCall"), 0);
    const TCallHistoryInfo &entry = MyVaxSIPInfo.tCallHistory[0];
    EXPECT_TRUE(entry.bMissedCall);
    EXPECT_EQ(entry.tCallDirection, CALL_INCOMING);
    EXPECT_EQ(entry.sName, QStringLiteral("Ana"));
    EXPECT_EQ(entry.nDuration, 0);
    // The clock has moved on seven seconds since the offer, so the entry carries the time at which
    // the ringing ended. Its duration is 0 because time spent ringing is not talk time.
    EXPECT_DOUBLE_EQ(entry.tCallStartTime, DateTimeToDays(tNow));
    EXPECT_FALSE(view->bRingLayout);

    // The suffix stays after a later registration only while no other state came between.
    Events().OnSuccessToRegister();
    EXPECT_TRUE(view->slblStatus.endsWith(QStringLiteral("Perdida...")));
    Events().OnTryingToReRegister();  // a refresh: the phone stays as it is
    EXPECT_TRUE(view->slblStatus.endsWith(QStringLiteral("Perdida...")));
    // Unlike the refresh above, this event puts the phone into registering. That clears the
    // missed-call flag, so the registration that follows shows the plain text.
    Events().OnTryingToRegister();
    Events().OnSuccessToRegister();
    EXPECT_EQ(view->slblStatus, QStringLiteral("1001 - Disponível"));
}

TEST_F(CallRulesTest, HangUpFlows)
{
    // Reject a ringing call.
    SetStateRaw(STATE_ONLINE);
    Offer();
    ASSERT_TRUE(controller->HangUp(false, false, true));
    EXPECT_EQ(ua.Arg("RejectCall", "sCallId"), QStringLiteral("call-1"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
    EXPECT_EQ(view->scboNumber, Msg(TXT_DIAL_HINT));
    // A call the user rejects is logged but not as missed, unlike the same call ended by the
    // caller.
    EXPECT_FALSE(MyVaxSIPInfo.tCallHistory[0].bMissedCall);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].nDuration, 0);
    EXPECT_EQ(ua.Count("PlayerStart"), 1);  // the ring only; no beep without a disconnect

    // End a connected call: beep on the output device, call reset.
    Connected();
    Advance(65);
    // One sound plays at a time, and the ring from the first call still holds the player. Both the
    // fake's playing flag and the ended event are needed, or the beep of the hang-up would be
    // dropped.
    ua.bPlaying = false;
    Events().OnPlayerEnded();  // the ring has finished
    ASSERT_TRUE(controller->HangUp(false, false, false));
    EXPECT_EQ(ua.Count("Disconnect"), 1);
    EXPECT_EQ(ua.Arg("PlayerStart", "sWaveFile"), fx.sAppFilePath + QStringLiteral("Lib/Beep.wav"));
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].nDuration, 65);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].tCallDirection, CALL_OUTGOING);
    // Direction, number and start time are cleared after the history entry has been written from
    // them. In the opposite order the entry would lose its 65 seconds and its direction.
    EXPECT_EQ(MyVaxSIPInfo.tCallDirection, CALL_NONE);
    EXPECT_TRUE(MyVaxSIPInfo.sNumber.isEmpty());
    EXPECT_EQ(MyVaxSIPInfo.tCallStartTime, 0.0);
    EXPECT_EQ(view->nimgDial, PIC_imgDilal_Normal);
    EXPECT_EQ(view->nimgCallTransfer, PIC_imgCallTransfer_Normal);

    // A second hang-up while one runs returns at once and sends nothing.
    Connected();
    ua.Clear();
    // Sets by hand the mark that a running hang-up holds, to imitate a second one arriving in the
    // middle. Both the local hang-up and the remote party's event must then leave the call to the
    // first.
    MyVaxSIPInfo.bInHangupProcess = true;
    EXPECT_TRUE(vax->HangUp(0, false));
    EXPECT_EQ(ua.Count("Disconnect"), 0);
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    Events().OnDisconnectCall(0);  // stands back as well
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    // Cleared by hand because no real hang-up was running that would do it; otherwise the next
    // hang-up would return at once.
    MyVaxSIPInfo.bInHangupProcess = false;

    // A refused disconnect reports the error and keeps the state.
    ua.FailNext("Disconnect", VAXERR_BYE);
    ASSERT_TRUE(controller->HangUp(false, false, false));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    EXPECT_EQ(fx.presenter.Texts().last(), Msg(MSG_4019));
    // The mark has to be released on the failing path too. If it stayed set, neither a new hang-up
    // nor the remote party's could end the call.
    EXPECT_FALSE(MyVaxSIPInfo.bInHangupProcess);  // the next hang-up may run
}

TEST_F(CallRulesTest, LockSignShowsOnlyWhileTheCallsVoiceIsEncrypted)
{
    struct TRow {
        const char *pName;
        TVaxSIPState_OPT tState;
        int nLine;
        bool bEncrypted;
        bool bShownBefore;
        bool bShown;
    };
    // The sign follows the latest report in both directions, so it also goes out when a call falls
    // back to plain voice. Reports for another line, or for a call that has already ended, must
    // not switch it on.
    const TRow vRows[] = {
        {"encrypted in a call", STATE_INCALL, 0, true, false, true},
        {"plain again in a call", STATE_INCALL, 0, false, true, false},
        {"encrypted while dialling", STATE_DIALING, 0, true, false, true},
        {"another line", STATE_INCALL, 1, true, false, false},
        {"late word after the call", STATE_ONLINE, 0, true, false, false},
    };
    for (const TRow &row : vRows) {
        SCOPED_TRACE(row.pName);
        SetStateRaw(row.tState);
        view->bimgLockVisible = row.bShownBefore;
        Events().OnCallEncryption(row.nLine, row.bEncrypted);
        EXPECT_EQ(view->bimgLockVisible, row.bShown);
    }

    // Gone with the call, whichever side ends it, and with a restart of the line.
    const std::pair<const char *, std::function<void()>> vEnds[] = {
        {"hang-up", [this] { controller->HangUp(false, false, false); }},
        {"the peer's BYE", [this] { Events().OnDisconnectCall(0); }},
        {"restart", [this] { controller->EnableSIP(); }},
    };
    for (const auto &[pName, end] : vEnds) {
        SCOPED_TRACE(pName);
        Connected();
        Events().OnCallEncryption(0, true);
        ASSERT_TRUE(view->bimgLockVisible);
        end();
        // The three endings do not lead to the same state: a restart leaves the phone registering,
        // the others online. The check therefore asks only that no call state remains.
        EXPECT_FALSE(IsCallState(MyVaxSIPInfo.tSIPState));
        EXPECT_FALSE(view->bimgLockVisible);
    }
}

TEST_F(CallRulesTest, RejectingACallerWhoHasGoneLeavesAMissedCall)
{
    SetStateRaw(STATE_ONLINE);
    Offer(QStringLiteral("gone"), QStringLiteral("6001"));
    // The user rejects the call but the caller has already left. The refusal by the component is
    // taken as the end of the ringing, and the call is logged as missed, because the caller gave
    // up before the rejection could reach them.
    ua.FailNext("RejectCall", VAXERR_CALL_GONE);
    ASSERT_TRUE(controller->HangUp(false, false, true));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);  // not stuck ringing
    EXPECT_FALSE(MyVaxSIPInfo.bInHangupProcess);
    EXPECT_TRUE(fx.presenter.vBoxes.empty());
    ASSERT_FALSE(view->vBalloons.empty());
    EXPECT_EQ(view->vBalloons.back().sText, QStringLiteral("\r\n") + Msg(MSG_1008) + "6001");
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[0].bMissedCall);
    EXPECT_TRUE(MyVaxSIPInfo.tCallHistory[1].sNumber.isEmpty());  // one call, one entry
}

TEST_F(CallRulesTest, TransferAndHold)
{
    Connected();
    ASSERT_TRUE(controller->StartGetDigitsToTransfer());
    // Entering transfer digits holds the line at the component but leaves bInHold false, since
    // that flag belongs to the hold key. The key is disabled meanwhile so that the two kinds of
    // hold cannot mix.
    EXPECT_EQ(ua.Count("HoldLine"), 1);
    EXPECT_FALSE(MyVaxSIPInfo.bInHold);
    EXPECT_FALSE(view->Enabled(CTRL_imgHold));
    EXPECT_EQ(view->scboNumber, Msg(TXT_TRANSFER_HINT));
    EXPECT_EQ(view->nimgCallTransfer, PIC_imgCallTransfer_Abort);
    MyWindowComponentInfo.sDigits = QStringLiteral("12");
    // The transfer key changes with the digits: with none it aborts the transfer, and once some
    // are entered, here "12", it sends it.
    ASSERT_TRUE(controller->ChangeTransferBetweenSendAbort());
    EXPECT_EQ(view->nimgCallTransfer, PIC_imgCallTransfer_Send);

    EXPECT_FALSE(controller->Transfer(QString()));
    EXPECT_EQ(fx.presenter.Texts().last(), Msg(MSG_1007));

    // The target is busy: the component reports it and the transfer is undone.
    Events().OnFailToTransfer(0, 486, QStringLiteral("Busy Here"));
    // A failed transfer has to give the caller back to the user: the line leaves hold, the
    // transfer state is reset and the hold key works again.
    EXPECT_EQ(ua.Count("UnHoldLine"), 1);
    EXPECT_EQ(MyVaxSIPInfo.tTransferState, TRANSFER_NONE);
    EXPECT_TRUE(view->Enabled(CTRL_imgHold));

    ASSERT_TRUE(controller->Transfer(QStringLiteral("2002")));
    EXPECT_EQ(ua.Arg("TransferCallEx", "sToUserName"), QStringLiteral("2002"));
    EXPECT_EQ(MyVaxSIPInfo.tSIPState, STATE_ONLINE);  // the call ends once handed over

    fx.presenter.vBoxes.clear();
    // The previous transfer ended the call, so there is nothing left to hand over. The box tells
    // the user, yet the result is true; false is kept for cases such as the missing target above.
    EXPECT_TRUE(controller->Transfer(QStringLiteral("2002")));
    EXPECT_EQ(fx.presenter.Texts(), QStringList{Msg(MSG_1006)});

    // Hold toggles.
    Connected();
    ASSERT_TRUE(controller->SetHold());
    EXPECT_TRUE(MyVaxSIPInfo.bInHold);
    ASSERT_TRUE(controller->SetHold());
    EXPECT_FALSE(MyVaxSIPInfo.bInHold);
    // The log is not cleared in this test, so the counts add up: one hold for the transfer digits
    // and one for the hold key, then one release after the failed transfer and one by the key.
    EXPECT_EQ(ua.Count("HoldLine"), 2);
    EXPECT_EQ(ua.Count("UnHoldLine"), 2);
}

TEST_F(CallRulesTest, RecordingFileNamesStayInTheirFolder)
{
    const QDateTime tWhen(QDate(2020, 3, 7), QTime(14, 5, 9));
    // The name reads from caller to called party, so the phone's own number comes first for
    // outgoing calls and second for incoming ones. The time follows as day, month and two-digit
    // year, then hours, minutes and seconds: 7 March 2020, 14:05:09 gives 070320-140509.
    EXPECT_EQ(TVax::RecordingFileName(CALL_OUTGOING, "2001", "555", tWhen),
              QStringLiteral("OUT-2001to555-070320-140509.wav"));
    EXPECT_EQ(TVax::RecordingFileName(CALL_INCOMING, "2001", "555", QDateTime(QDate(2020, 12, 31), QTime(9, 0))),
              QStringLiteral("IN-555to2001-311220-090000.wav"));
    // Slashes, backslashes and blanks each become an underscore. Dots may stay, because without
    // separators "..", too, is just part of a file name.
    EXPECT_EQ(TVax::RecordingFileName(CALL_INCOMING, "2001", "../../etc/x y\\z", tWhen),
              QStringLiteral("IN-.._.._etc_x_y_zto2001-070320-140509.wav"));
    EXPECT_EQ(TVax::RecordingFileName(CALL_OUTGOING, "", "+55*1#", tWhen),
              QStringLiteral("OUT-to+55*1#-070320-140509.wav"));
    EXPECT_FALSE(TVax::RecordingFileName(CALL_INCOMING, "a/b", "ç", tWhen).contains('/'));

    // Switched on in a call: the file goes to the recordings folder.
    qputenv("XDG_DATA_HOME", fx.dir.path().toUtf8() + "/data");
    Connected(QStringLiteral("../evil"));
    ASSERT_TRUE(controller->SetRec());
    EXPECT_TRUE(MyVaxSIPInfo.bInRec);
    EXPECT_EQ(ua.Count("ResetRecording"), 1);
    EXPECT_EQ(ua.Arg("StartRecording", "nRecordVoice"), 2);
    // The number of this call is "../evil". The path is compared after the data folder was
    // redirected, and shows that the number from the other side does not move the file out of the
    // recordings folder.
    EXPECT_EQ(QFileInfo(MyVaxSIPInfo.sRecFileName).absolutePath(),
              QDir::cleanPath(fx.dir.path() + "/data/Velmora/QelPhone/Recordings"));
    ASSERT_TRUE(controller->HangUp(false, false, false));
    // The recording is written to disk at the hang-up, under the name chosen when it was switched
    // on. That name is still stored after the call has been reset.
    EXPECT_EQ(ua.Arg("SaveRecordingToWaveFile", "sFileName"), MyVaxSIPInfo.sRecFileName);
    EXPECT_TRUE(MyVaxSIPInfo.bInRec);  // armed for the next call
    // The environment belongs to the whole test program, so the variable is removed again before
    // other tests look up their data folder.
    qunsetenv("XDG_DATA_HOME");

    // Outside a call it only arms; a failing stop shows its message.
    MyVaxSIPInfo.bInRec = false;
    SetStateRaw(STATE_ONLINE);
    ua.Clear();
    ASSERT_TRUE(controller->SetRec());
    EXPECT_EQ(ua.Count("StartRecording"), 0);
    EXPECT_TRUE(MyVaxSIPInfo.bInRec);
}

TEST_F(CallRulesTest, CodecQosAndDtmfAppliers)
{
    MyConfigInfo.MyCodecsInfo = {CODEC_G729, CODEC_NULL, CODEC_GSM610, CODEC_ILBC, CODEC_G729};
    // One refusal is queued, which meets the first codec of the first round. The boxes are not
    // cleared between rounds, so its message can still be found after the loop.
    ua.FailNext("SelectVoiceCodec", VAXERR_CODEC_UNSUPPORTED);
    struct TQos {
        TQOS_OPT tCall, tMedia;
        const char *sSipOp;
        int nSipPriority;
        const char *sRtpOp;
    };
    // -1 in the priority column means that no priority is expected, because the service is
    // switched off. Otherwise the level is sent as a number: lowest 0, low 2, highest 5. Call and
    // media levels are set apart from each other, so a row can switch one off and the other on.
    const TQos vQos[] = {{QOS_NONE, QOS_HIGHEST, "DeactivateQosSIP", -1, "ActivateQosRTP"},
                         {QOS_HIGHEST, QOS_NONE, "ActivateQosSIP", 5, "DeactivateQosRTP"},
                         {QOS_LOWEST, QOS_LOW, "ActivateQosSIP", 0, "ActivateQosRTP"}};
    struct TDtmf {
        TDTMF_OPT tMode;
        QStringList vOps;
    };
    const TDtmf vDtmf[] = {
        {DTMF_NONE, {"DisableForceInbandDTMF", "DisableForceRfc2833DTMF", "DisableForceInfoDTMF"}},
        {DTMF_INBAND, {"EnableForceInbandDTMF"}},
        {DTMF_OUTBAND, {"EnableForceRfc2833DTMF"}},
    };
    for (int i = 0; i < 3; ++i) {
        MyConfigInfo.tCallQOS = vQos[i].tCall;
        MyConfigInfo.tMediaQOS = vQos[i].tMedia;
        MyConfigInfo.tDTMF = vDtmf[i].tMode;
        MyConfigInfo.nDTMFVol = 120;
        ua.Clear();
        ASSERT_TRUE(controller->EnableSIP());
        QList<int> vCodecs;
        for (const auto &call : ua.vCalls)
            if (call.sOperation == "SelectVoiceCodec")
                vCodecs << call.Arg("nCodecNo").Number();
        // The empty slot sends nothing, so five slots give four selections, and the refused first
        // codec does not keep the rest from being sent.
        EXPECT_EQ(vCodecs, (QList<int>{4, 0, 1, 4}));  // settings order; a codec named twice goes twice
        EXPECT_EQ(ua.Count(vQos[i].sSipOp), 1) << i;
        if (vQos[i].nSipPriority >= 0) {
            EXPECT_EQ(ua.Arg("ActivateQosSIP", "nPriorityQos"), vQos[i].nSipPriority);
        }
        EXPECT_EQ(ua.Count(vQos[i].sRtpOp), 1) << i;
        // The filter catches each operation with DTMF in its name. The volume is taken out since
        // it is sent in each mode, which leaves the calls that choose the mode: three to switch
        // all forcing off, or a single one to force a method.
        QStringList vDtmfOps = ua.Operations().filter("DTMF");
        vDtmfOps.removeAll("SetDTMFVolume");
        EXPECT_EQ(vDtmfOps, vDtmf[i].vOps) << i;
        EXPECT_EQ(ua.Arg("SetDTMFVolume", "nVolume"), 120);
    }
    // A refused codec shows its message; the others are still selected.
    EXPECT_TRUE(fx.presenter.Texts().contains(Msg(MSG_4014)));
    EXPECT_EQ(ua.Arg("ActivateQosRTP", "nPriorityQos"), 2);  // Low
}

// A codec the engine lacks does not keep the line from starting with the
// others; the user is told once per start of the line (the phone's start,
// a saved configuration), however many slots name such a codec.
TEST_F(CallRulesTest, UnusableCodecIsToldOncePerStart)
{
    MyConfigInfo.MyCodecsInfo = {CODEC_ILBC, CODEC_ILBC, CODEC_G711ULAW, CODEC_OPUS, CODEC_G722};
    for (int nStart = 1; nStart <= 2; ++nStart) {
        ua.Clear();
        fx.presenter.vBoxes.clear();
        // Both ILBC slots are refused, yet one box is expected. The second round repeats the same
        // start to show that the once-only rule is renewed with each start and does not last for
        // the life of the program.
        ua.FailNext("SelectVoiceCodec", VAXERR_CODEC_UNSUPPORTED, 2);
        ASSERT_TRUE(controller->EnableSIP());
        QList<int> vCodecs;
        for (const auto &call : ua.vCalls)
            if (call.sOperation == "SelectVoiceCodec")
                vCodecs << call.Arg("nCodecNo").Number();
        EXPECT_EQ(vCodecs, (QList<int>{1, 1, 3, 6, 7}));
        EXPECT_EQ(fx.presenter.Texts().count(Msg(MSG_4014)), 1) << "start " << nStart;
        EXPECT_NE(MyVaxSIPInfo.tSIPState, STATE_OFFLINE);
    }
}

TEST_F(CallRulesTest, VolumesAndMutes)
{
    SetStateRaw(STATE_NONE);
    ASSERT_TRUE(controller->SetSpkVol(4));
    // Before the phone has started there is no component to tell, so the call succeeds without
    // sending anything.
    EXPECT_EQ(ua.Count("SetSpkVolume"), 0);
    SetStateRaw(STATE_ONLINE);
    struct TCase {
        int nStep, nComponent;
    };
    // The component's value is 25 x step + 5: step 0 gives 5, 1 gives 30 and 10 gives 255. The
    // lowest step is therefore not silence; muting has its own operation.
    for (const TCase &c : {TCase{0, 5}, TCase{1, 30}, TCase{10, 255}}) {
        ASSERT_TRUE(controller->SetMicVol(c.nStep));
        ASSERT_TRUE(controller->SetSpkVol(c.nStep));
        EXPECT_EQ(ua.Arg("SetMicVolume", "nVolume"), c.nComponent);
        EXPECT_EQ(ua.Arg("SetSpkVolume", "nVolume"), c.nComponent);
        EXPECT_EQ(MyVaxSIPInfo.nSpkVol, c.nStep);
    }
    ASSERT_TRUE(controller->SetRingVol(5));
    EXPECT_EQ(ua.Arg("PlayerSetVolume", "nPercent"), 50);
    ASSERT_TRUE(controller->SetRingMute());
    EXPECT_EQ(ua.Arg("PlayerSetVolume", "nPercent"), 0);
    ASSERT_TRUE(controller->SetRingMute());
    // Muting the ring sends volume 0 but keeps the chosen volume, so the second press brings back
    // 50 percent.
    EXPECT_EQ(ua.Arg("PlayerSetVolume", "nPercent"), 50);
    ASSERT_TRUE(controller->SetMicMute());
    EXPECT_TRUE(MyVaxSIPInfo.bInMicMute);
    EXPECT_EQ(ua.Arg("MuteMic", "bMute"), true);
    ASSERT_TRUE(controller->SetSpkMute());
    ASSERT_TRUE(controller->SetSpkMute());
    EXPECT_EQ(ua.Arg("MuteSpk", "bMute"), false);
    // The argument does not name the new state. False works as the key does and turns auto answer
    // on here, while true forces it off. Calling it twice with true shows the difference from a
    // toggle, which would end switched on.
    ASSERT_TRUE(controller->SetAutoAnswer(false));
    EXPECT_TRUE(MyVaxSIPInfo.bInAutoAnswer);
    ASSERT_TRUE(controller->SetAutoAnswer(true));
    ASSERT_TRUE(controller->SetAutoAnswer(true));
    EXPECT_FALSE(MyVaxSIPInfo.bInAutoAnswer);
    ASSERT_TRUE(controller->SetDoNotDisturb());
    EXPECT_TRUE(MyVaxSIPInfo.bInDND);
    EXPECT_EQ(ua.Count("EnableDonotDisturb"), 1);
}

TEST_F(CallRulesTest, OneSoundAtATime)
{
    ASSERT_TRUE(controller->PlayAudioBeep(0));
    EXPECT_TRUE(MyAppInfo.bAudioControlRunning);
    // The request is dropped, not queued, and still returns true: the ring does not start once the
    // beep has ended.
    ASSERT_TRUE(controller->PlayAudioRingIn(1));  // dropped while the beep plays
    EXPECT_EQ(ua.Count("PlayerStart"), 1);
    Events().OnPlayerEnded();
    EXPECT_FALSE(MyAppInfo.bAudioControlRunning);

    // Requests that start nothing do not leave the player marked busy.
    QFile::remove(fx.sAppFilePath + "Lib/DTMF.wav");
    // The sound file was just removed. A missing file, a busy player and a refused start each
    // return true and must leave the running flag off; no ended event would come to clear it, and
    // later sounds would be dropped.
    ASSERT_TRUE(controller->PlayAudioDTMF(0));
    EXPECT_FALSE(MyAppInfo.bAudioControlRunning);
    ua.bPlaying = true;  // the player is still busy with something
    ASSERT_TRUE(controller->PlayAudioRingOut(1));
    EXPECT_FALSE(MyAppInfo.bAudioControlRunning);
    ua.bPlaying = false;
    ua.FailNext("PlayerStart", VAXERR_WAVE_FORMAT);
    ASSERT_TRUE(controller->PlayAudioRingOut(1));
    EXPECT_FALSE(MyAppInfo.bAudioControlRunning);
    EXPECT_TRUE(controller->StopAudioRing());
}

TEST_F(CallRulesTest, TrayMessagesAndAttention)
{
    // A text of blanks alone shows no balloon.
    controller->ShowTrayIconMessage(MSG_TRAYWARNING, QStringLiteral("   "), 5);
    EXPECT_TRUE(view->vBalloons.empty());
    controller->ShowTrayIconMessage(MSG_TRAYWARNING, QStringLiteral("hello"), 5);
    ASSERT_EQ(view->vBalloons.size(), 1u);
    EXPECT_EQ(view->vBalloons[0].nTimeoutMs, 6000);
    EXPECT_EQ(view->vBalloons[0].sTitle, QStringLiteral("Qel Phone"));
    EXPECT_EQ(view->vBalloons[0].sText, QStringLiteral("\r\nhello"));

    ASSERT_TRUE(controller->SetWindowFlash(true));
    ASSERT_TRUE(controller->SetWindowFlash(false));
    view->bForegroundWorks = false;
    ASSERT_TRUE(controller->SetWindowFlash(false));
    EXPECT_EQ(MyWindowComponentInfo.nFlashWindowActive, 0);
    ASSERT_TRUE(controller->SetWindowFlash(false));
    EXPECT_EQ(MyWindowComponentInfo.nFlashWindowActive, -1);
    EXPECT_EQ(view->nForegrounds, 2);
    EXPECT_EQ(view->nBringToTops, 1);

    // Voice mail: the notice shows even when nothing waits.
    Events().OnVoiceMailMsg(false, 0, 3, 0, 0, QStringLiteral("sip:*97@pbx"));
    EXPECT_EQ(view->vBalloons.back().tType, MSG_TRAYINFO);
    EXPECT_EQ(view->vBalloons.back().sText, QStringLiteral("\r\n") + Msg(TXT_VOICEMAIL_WAITING));
    EXPECT_FALSE(MyVaxTimerInfo.bVoiceMailWaiting);
    // The icon blinks although the waiting flag is false: the flag follows the first argument of
    // the event, while the notice and the blinking come with any of these messages.
    EXPECT_TRUE(view->btmrVoicemailBlink);
    Events().OnVoiceMailMsg(true, 1, 3, 0, 0, QStringLiteral("sip:*97@pbx"));
    EXPECT_TRUE(MyVaxTimerInfo.bVoiceMailWaiting);

    // NOTIFY texts are counted only while the phone runs.
    Events().OnMsgNOTIFY(QStringLiteral("NOTIFY sip:x SIP/2.0\r\n\r\n"), QStringLiteral("10.0.0.1:5060"));
    EXPECT_EQ(MyAppInfo.nCountSIPMsgNotify, 1);
    EXPECT_EQ(vax->LastNotifySource(), QStringLiteral("10.0.0.1:5060"));
    MyAppInfo.bIsRunning = false;
    Events().OnMsgNOTIFY(QStringLiteral("NOTIFY sip:x SIP/2.0\r\n\r\n"), QStringLiteral("10.0.0.1:5060"));
    EXPECT_EQ(MyAppInfo.nCountSIPMsgNotify, 1);
}

// ---- Recent numbers and history --------------------------------------------------------------

TEST_F(CallRulesTest, RecentNumbers)
{
    auto record = [&](const char *sNumber) {
        // Recorded as cancelled calls, which is enough for the list of recent numbers. A failing
        // ASSERT leaves the lambda and not the test.
        ASSERT_TRUE(controller->UpdateLastCalls(QString::fromUtf8(sNumber), CALL_OUTGOING, false, true, false, false));
    };
    record("100");
    record("100");
    EXPECT_EQ(view->vcboNumberItems, QStringList{"100"});
    record("200");
    record("100");
    // A number is dropped only when it equals the newest entry, so 100 may appear again once 200
    // has come between.
    EXPECT_EQ(view->vcboNumberItems, (QStringList{"100", "200", "100"}));
    for (int i = 0; i < 12; ++i)
        record(QByteArray::number(1000 + i).constData());
    // Three entries and twelve new ones make fifteen, of which the newest eleven stay: 1011 at
    // index 0 down to 1001 at index 10. 1000 and the older ones fall out.
    EXPECT_EQ(MyWindowComponentInfo.vLastCalls[0], QStringLiteral("1011"));
    EXPECT_EQ(MyWindowComponentInfo.vLastCalls[10], QStringLiteral("1001"));
    EXPECT_EQ(view->vcboNumberItems.size(), 11);
    record("  ");
    record("Digite o número de destino");
    // Blanks and the prompt text of the number box are not numbers, so neither may push out the
    // newest entry.
    EXPECT_EQ(MyWindowComponentInfo.vLastCalls[0], QStringLiteral("1011"));

    // Fill-only rebuilds the items and changes nothing.
    view->vcboNumberItems.clear();
    const int nRebuilds = view->nHistoryRebuilds;
    const QString sNewest = MyVaxSIPInfo.tCallHistory[0].sNumber;
    // The last argument asks for a refill from the stored lists. The history view is rebuilt once,
    // but the empty number and missing direction add no entry.
    ASSERT_TRUE(controller->UpdateLastCalls(QString(), CALL_NONE, false, false, false, true));
    EXPECT_EQ(view->vcboNumberItems.size(), 11);
    EXPECT_EQ(view->nHistoryRebuilds, nRebuilds + 1);
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, sNewest);
}

TEST_F(CallRulesTest, HistoryEntriesAndDurations)
{
    struct TCase {
        const char *sName;
        bool bMissed, bCanceled, bRejected;
        double dStartOffsetSeconds;  // before now; < 0: no start time
        int nExpected;
    };
    // The duration is counted from the start time to now and can pass a day: 25 hours give 90000
    // seconds. A missed, cancelled or rejected call gets 0 even when a start time is set, and so
    // does a call without one.
    const TCase vCases[] = {
        {"normal 1h2m5s", false, false, false, 3725, 3725},
        {"25 hours", false, false, false, 25 * 3600, 25 * 3600},
        {"missed", true, false, false, 30, 0},
        {"canceled", false, true, false, 30, 0},
        {"rejected", false, false, true, 30, 0},
        {"never started", false, false, false, -1, 0},
    };
    for (const TCase &c : vCases) {
        // Start times are kept in days, so seconds are divided by 86400. The value 0.0 stands for
        // a call that never started; without that rule its duration would be counted from day
        // zero.
        MyVaxSIPInfo.tCallStartTime =
            c.dStartOffsetSeconds < 0 ? 0.0 : DateTimeToDays(tNow) - c.dStartOffsetSeconds / 86400.0;
        ASSERT_TRUE(controller->UpdateLastCalls(QStringLiteral(" 77 "), CALL_INCOMING, c.bMissed, c.bCanceled,
                                                c.bRejected, false));
        EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].nDuration, c.nExpected) << c.sName;
        EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("77"));
        EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].bMissedCall, c.bMissed);
    }
    // 52 calls: the oldest falls out, 51 stay.
    for (int i = 0; i < 52; ++i)
        ASSERT_TRUE(controller->UpdateLastCalls(QString::number(i), CALL_OUTGOING, false, true, false, false));
    // The list holds 51 calls, at indices 0 to 50. After numbers 0 to 51 the newest is 51, the
    // oldest kept is 1, and 0 has fallen out.
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("51"));
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[50].sNumber, QStringLiteral("1"));
    // No direction, no entry.
    ASSERT_TRUE(controller->UpdateLastCalls(QStringLiteral("99"), CALL_NONE, false, false, false, false));
    EXPECT_EQ(MyVaxSIPInfo.tCallHistory[0].sNumber, QStringLiteral("51"));
}

// The fake component answers a look-up of an argument that was never
// recorded with the reason, which a failed comparison prints.
TEST(FakeComponentTest, AnArgumentThatWasNotRecordedFailsWithItsReason)
{
    TFakeSIPUserAgent ua;
    struct TCase {
        const char *sOperation;
        const char *sName;
        const char *sShown;
    };
    const TCase vCases[] = {
        {"Connect", "sToURI", "no call of Connect (calls: none)"},
        {"Connect", "sUri", "Connect has no argument sUri (it has: nLineNo, sToURI, nInputDeviceId, nOutputDeviceId)"},
        {"Connect", "sToURI", "Connect.sToURI = \"sip:5511@pbx\""},
        {"Connect", "nLineNo", "Connect.nLineNo = 0"},
    };
    // The rows build on each other: the Connect at the end of the loop is made after the checks,
    // so the first row sees an empty log and the later ones a recorded call. Swapping the first
    // two rows would change what both of them show.
    for (const TCase &c : vCases) {
        const TRecordedArgument argument = ua.Arg(QLatin1String(c.sOperation), QLatin1String(c.sName));
        EXPECT_EQ(argument.Shown(), QLatin1String(c.sShown));
        EXPECT_EQ(::testing::PrintToString(argument), c.sShown);
        EXPECT_FALSE(argument == QString());
        EXPECT_FALSE(argument == 5);
        ua.Connect(0, QStringLiteral("sip:5511@pbx"), 1, 2);
    }
    // A value equals only an expectation of its own kind.
    EXPECT_EQ(ua.Arg("Connect", "sToURI"), QStringLiteral("sip:5511@pbx"));
    // The recorded device id is the number 1. It equals neither the text "1" nor true, so a test
    // that expects the wrong kind of value fails instead of passing through a conversion.
    EXPECT_FALSE(ua.Arg("Connect", "nInputDeviceId") == QStringLiteral("1"));
    EXPECT_FALSE(ua.Arg("Connect", "nInputDeviceId") == true);
    EXPECT_EQ(ua.Arg("Connect", "nInputDeviceId"), 1);
}

}  // namespace
