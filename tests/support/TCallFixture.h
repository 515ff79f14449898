// The controller and the adapter on the fake component and a recording
// main window, with a clock the test sets.
#pragma once

#include "TFakeSIPUserAgent.h"
#include "TPhoneFixture.h"
#include "TRecordingPrincipalView.h"
#include "untUtil.h"
#include "untValidate.h"
#include "untVax.h"

#include <gtest/gtest.h>

#include <memory>

// Plays a phone from both ends: a test calls the controller directly, raises the SIP side's events
// through Events(), then looks at the view's records and the global MyVaxSIPInfo. SetUp builds and
// links the parts first and fills MyConfigInfo afterwards, so the controller's constructor runs
// before those values are in place. Members are destroyed in reverse order of declaration: view
// and vax go before the controller they were given, and ua outlives vax.
class CallFixture : public ::testing::Test {
public:
    ISIPUserAgentEvents &GetEvents() { return *ua.Events(); }

protected:
    void SetUp() override
    {
        TValidateServices services = fx.Services();
        // Reads tNow anew at each call, so a later Advance() reaches the controller without
        // rebuilding it.
        services.fnNow = [this] { return tNow; };
        controller = std::make_unique<TValidate>(services);
        vax = std::make_unique<TVax>(ua, *controller);
        view = std::make_unique<TRecordingPrincipalView>(controller.get());
        controller->AttachView(view.get());
        controller->AttachAdapter(vax.get());

        TConfigInfo &cfg = MyConfigInfo;
        cfg.sUserName = QStringLiteral("1001");
        cfg.sAuthLogin = QStringLiteral("2001");
        cfg.sAuthPassword = QStringLiteral("pw");
        cfg.sDomain = QStringLiteral("pbx.local");
        cfg.sSIPProxyDefault = QStringLiteral("pbx.local");
        cfg.nSIPPort = 5060;
        cfg.nRTPPort = 10000;
        cfg.bRegisterToProxy = true;
        cfg.nRegisterToProxyTime = 1800;
        cfg.bEnableKeepAlive = true;
        cfg.nKeepAliveTime = 10;
        cfg.sAudioDeviceIn = QStringLiteral("Microphone");
        cfg.sAudioDeviceOut = QStringLiteral("Speaker");
        cfg.sAudioDeviceRing = QStringLiteral("Ringer");
        cfg.sRingFileNameIn = QStringLiteral("RingIn.wav");
        cfg.sRingFileNameOut = QStringLiteral("RingOut.wav");
        cfg.sDTMFFileName = QStringLiteral("DTMF.wav");
        cfg.sBeepFileName = QStringLiteral("Beep.wav");
        ua.SetDevices({QStringLiteral("Microphone")}, {QStringLiteral("Speaker"), QStringLiteral("Ringer")});
        // The names repeat the cfg entries above, and TPhoneFixture has already created the Lib
        // folder. Each file holds just four bytes: it exists but has no sound to play.
        for (const char *pName : {"RingIn.wav", "RingOut.wav", "DTMF.wav", "Beep.wav"}) {
            QFile sound(fx.sAppFilePath + QStringLiteral("Lib/") + QLatin1String(pName));
            if (sound.open(QIODevice::WriteOnly))
                sound.write("RIFF");
        }
    }

    void SetStateRaw(TVaxSIPState_OPT tState) { MyVaxSIPInfo.tSIPState = tState; }
    ISIPUserAgentEvents &Events() { return *ua.Events(); }
    void Offer(const QString &sCallId = QStringLiteral("call-1"), const QString &sNumber = QStringLiteral("5511"))
    {
        Events().OnIncomingCall(sCallId, QStringLiteral("Ana"), sNumber, QStringLiteral("sip:") + sNumber + "@pbx.local",
                                QStringLiteral("sip:1001@pbx.local"), QStringLiteral("10.0.0.1:5060"));
        Events().OnIncomingCallRingingStart(sCallId);
    }
    // Puts the phone in a connected outgoing call to sNumber.
    void Connected(const QString &sNumber = QStringLiteral("5511"))
    {
        // Sets the state by hand, without a registration. A failed ASSERT below returns from this
        // helper alone; the calling test carries on unless it checks HasFatalFailure().
        SetStateRaw(STATE_ONLINE);
        ASSERT_TRUE(controller->Dial(sNumber));
        Events().OnSuccessToConnect(0, QStringLiteral("10.0.0.2"), 40000);
        ASSERT_EQ(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    }
    // Advance(60) turns 10:00:00 into 10:01:00. This changes the clock only; no timer fires
    // because of it.
    void Advance(int nSeconds) { tNow = tNow.addSecs(nSeconds); }

    TPhoneFixture fx;
    QDateTime tNow{QDate(2026, 12, 13), QTime(10, 0, 0)};
    TFakeSIPUserAgent ua;
    std::unique_ptr<TValidate> controller;
    std::unique_ptr<TVax> vax;
    std::unique_ptr<TRecordingPrincipalView> view;
};
