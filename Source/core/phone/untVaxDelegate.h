// What the SIP adapter asks of the phone: the call rules a component event
// hands on, the sounds and notices it starts, the clock of the call records,
// and one hang-up at a time. The controller (TValidate) implements it; the
// adapter sees nothing else of the controller.
#pragma once

#include "untVariables.h"

#include <QDateTime>
#include <QString>

#include <mutex>

// A hang-up of the line, held from its start to the end of its scope. Only
// one runs at a time: a guard begun while another holds owns nothing, and its
// hang-up must leave the line alone.
class THangupGuard {
public:
    // Claims the hang-up when bInHangup is false; lock guards that flag.
    THangupGuard(std::mutex &lock, bool &bInHangup) : m_Lock(lock)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!bInHangup) {
            bInHangup = true;
            m_pInHangup = &bInHangup;
        }
    }
    ~THangupGuard()
    {
        if (m_pInHangup == nullptr)
            return;
        std::lock_guard<std::mutex> hold(m_Lock);
        *m_pInHangup = false;
    }
    THangupGuard(const THangupGuard &) = delete;
    THangupGuard &operator=(const THangupGuard &) = delete;

    // False when another hang-up was running already.
    [[nodiscard]] bool Owns() const { return m_pInHangup != nullptr; }

private:
    std::mutex &m_Lock;
    bool *m_pInHangup = nullptr;  // the flag this guard set
};

class IVaxDelegate {
public:
    virtual ~IVaxDelegate() = default;

    // ---- Call rules a component event hands on
    virtual void BeginCall(TCallDirection_OPT tDirection, const QString &sNumber) = 0;
    virtual bool Answer() = 0;
    virtual bool HangUp(bool bMissedCall, bool bCanceledCall, bool bRejectedCall) = 0;
    virtual bool CancelTransfer() = 0;
    // Writes the window for the state in MyVaxSIPInfo.tSIPState.
    virtual bool SetState(bool bMissedCall, int nStatusCode) = 0;
    virtual bool SetRingMode(bool bRinging) = 0;
    virtual bool ValidateFromURI(const QString &sFromURI) = 0;
    virtual bool PushSIPMsgNotify(const QString &sMsg, const QString &sSourceAddress) = 0;
    // The voice of the line's call is encrypted, or no longer is.
    virtual bool SetCallEncrypted(bool bEncrypted) = 0;

    // ---- Devices and volumes
    virtual bool ValidateAudioDevices(const QString &sAudioDeviceIn, const QString &sAudioDeviceOut,
                                      const QString &sAudioDeviceRing) = 0;
    virtual bool SetMicVol(int nVolume) = 0;
    virtual bool SetSpkVol(int nVolume) = 0;
    virtual bool SetRingVol(int nVolume) = 0;

    // ---- Sounds, notices, attention
    virtual bool PlayAudioRingIn(int nDevice) = 0;
    virtual bool PlayAudioDTMF(int nDevice) = 0;
    virtual bool PlayAudioBeep(int nDevice) = 0;
    virtual bool StopAudioRing() = 0;
    // The player's end of a playback.
    virtual void wavPlayAudioDeactivate() = 0;
    virtual void ShowTrayIconMessage(TTrayMessages_OPT tType, const QString &sMessage,
                                     int nTimeoutInSeconds) = 0;
    virtual bool SetWindowFlash(bool bEnable) = 0;
    virtual void EnableVoicemailBlink() = 0;

    // ---- The clock of the call records
    [[nodiscard]] virtual QDateTime Now() const = 0;
    [[nodiscard]] virtual double NowDays() const = 0;

    // ---- One hang-up at a time
    [[nodiscard]] virtual THangupGuard BeginHangup() = 0;
    [[nodiscard]] virtual bool IsHangupRunning() = 0;
};
