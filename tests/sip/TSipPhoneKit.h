// The phone's test account on the loopback registrar (user 1001), shared by
// the SIP tests that run the controller and the adapter on the real component.
#pragma once

#include "untVariables.h"

#include <QString>

inline void SetTestAccount(int nSipPort, int nRegisterTime)
{
    TConfigInfo &cfg = MyConfigInfo;
    cfg.sUserName = cfg.sAuthLogin = QStringLiteral("1001");
    cfg.sAuthPassword = QStringLiteral("pw1001");
    cfg.sDomain = cfg.sSIPProxyDefault = cfg.sSIPProxy1 = QStringLiteral("127.0.0.1");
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
