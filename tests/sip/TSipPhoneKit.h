// The phone's test account on the loopback registrar (user 1001), shared by
// the SIP tests that run the controller and the adapter on the real component.
#pragma once

#include "TSipTestKit.h"
#include "untMainTimers.h"
#include "untSourceCheck.h"
#include "untVariables.h"

#include <QString>

inline void SetTestAccount(int nSipPort, int nRegisterTime)
{
    UseProxyAddressCache(nullptr);  // the real resolver, which reads the namespace's hosts file
    TConfigInfo &cfg = MyConfigInfo;
    cfg.sUserName = cfg.sAuthLogin = QStringLiteral("1001");
    cfg.sAuthPassword = QStringLiteral("pw1001");
    cfg.sDomain = QLatin1String(kDomain);
    cfg.sSIPProxyDefault = cfg.sSIPProxy1 = QLatin1String(kProxy);
    cfg.bAvoidInvalidRequest = true;  // the default of a new phone
    cfg.nSIPPort = nSipPort;
    cfg.nRTPPort = 12000;
    cfg.bRegisterToProxy = true;
    cfg.nRegisterToProxyTime = nRegisterTime;
    cfg.bEnableKeepAlive = true;
    cfg.nKeepAliveTime = 10;
    cfg.MyCodecsInfo.tCodec1 = CODEC_G711ULAW;
    cfg.sAudioDeviceIn = cfg.sAudioDeviceOut = cfg.sAudioDeviceRing = QStringLiteral("Dispositivo Padrão");
    cfg.sRingFileNameIn = QStringLiteral("RingIn.wav");
    cfg.sBeepFileName = QStringLiteral("Beep.wav");
    MyAppInfo.sAppFilePath = QStringLiteral(QEL_BUILD_DIR "/");
}

// The main window's timers without a window.
class TQuietTimersView final : public IMainTimersView {
public:
    void SettmrMainEnabled(bool) override {}
    void SettmrVoicemailBlinkEnabled(bool) override {}
    void SetlblDateTime(const QString &) override {}
    void SetlblDuration(const QString &) override {}
    void SetimgVoiceMessage(int, const QString &) override {}
    [[nodiscard]] bool HistoryPanelExists() const override { return true; }
    void CreateHistoryPanel() override {}
    void RestoreDefaultCursor() override {}
};
