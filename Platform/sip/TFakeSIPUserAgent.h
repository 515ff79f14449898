// A scriptable SIP user-agent component for tests: records every call with
// its arguments, returns the result and error code a test sets per
// operation, and lets a test raise any event.
#pragma once

#include "ISIPUserAgent.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class TFakeSIPUserAgent final : public ISIPUserAgent {
public:
    struct TCall {
        QString sOperation;
        QVariantList vArguments;
    };

    // ---- Scripting
    // The next calls of sOperation fail with nErrorCode (all of them when
    // nTimes is -1); other operations succeed.
    void FailNext(const QString &sOperation, int nErrorCode, int nTimes = 1)
    {
        m_vFailures[sOperation] = {nErrorCode, nTimes};
    }
    void SetDevices(QStringList vInputs, QStringList vOutputs)
    {
        vInputDevices = std::move(vInputs);
        vOutputDevices = std::move(vOutputs);
    }
    [[nodiscard]] ISIPUserAgentEvents *Events() const { return m_pEvents; }

    // ---- What happened
    [[nodiscard]] QStringList Operations() const
    {
        QStringList vNames;
        for (const TCall &call : vCalls)
            vNames << call.sOperation;
        return vNames;
    }
    [[nodiscard]] int Count(const QString &sOperation) const
    {
        return static_cast<int>(Operations().count(sOperation));
    }
    [[nodiscard]] const TCall *Last(const QString &sOperation) const
    {
        for (auto it = vCalls.rbegin(); it != vCalls.rend(); ++it)
            if (it->sOperation == sOperation)
                return &*it;
        return nullptr;
    }
    void Clear() { vCalls.clear(); }

    std::vector<TCall> vCalls;
    QStringList vInputDevices{QStringLiteral("Microphone")};
    QStringList vOutputDevices{QStringLiteral("Speaker")};
    bool bLineBusy = false;
    QString sRegistrarAddress;  // what RegistrarAddress reports
    bool bRecording = false;
    bool bPlaying = false;

    // ---- ISIPUserAgent
    void SetEventSink(ISIPUserAgentEvents *pEvents) override { m_pEvents = pEvents; }
    int GetVaxObjectError() override { return m_nLastError; }

    bool InitializeEx(bool b, const QString &ip, int port, const QString &user, const QString &login,
                      const QString &pwd, const QString &display, const QString &realm,
                      const QString &proxy, const QString &outbound, bool sound, int lines) override
    {
        return Record("InitializeEx", {b, ip, port, user, login, pwd, display, realm, proxy, outbound, sound, lines});
    }
    bool SetUserAgentSIP(const QString &s) override { return Record("SetUserAgentSIP", {s}); }
    bool OpenLine(int n, bool b, const QString &ip, int port) override { return Record("OpenLine", {n, b, ip, port}); }
    bool CloseLine(int n) override { return Record("CloseLine", {n}); }
    bool UnInitialize() override { return Record("UnInitialize", {}); }
    bool RegisterToProxy(int n) override { return Record("RegisterToProxy", {n}); }
    bool UnRegisterToProxy() override { return Record("UnRegisterToProxy", {}); }
    QString RegistrarAddress() override { return sRegistrarAddress; }
    bool EnableKeepAlive(int n) override { return Record("EnableKeepAlive", {n}); }
    bool DeselectAllVoiceCodec() override { return Record("DeselectAllVoiceCodec", {}); }
    bool SelectVoiceCodec(int n) override { return Record("SelectVoiceCodec", {n}); }
    bool EnableEchoNoiseCancellation() override { return Record("EnableEchoNoiseCancellation", {}); }
    bool DisableEchoNoiseCancellation() override { return Record("DisableEchoNoiseCancellation", {}); }
    bool EnableAGC(int n) override { return Record("EnableAGC", {n}); }
    bool DisableAGC() override { return Record("DisableAGC", {}); }
    bool EnableMicBoost() override { return Record("EnableMicBoost", {}); }
    bool DisableMicBoost() override { return Record("DisableMicBoost", {}); }
    bool ActivateQosSIP(int n) override { return Record("ActivateQosSIP", {n}); }
    bool DeactivateQosSIP() override { return Record("DeactivateQosSIP", {}); }
    bool ActivateQosRTP(int l, int n) override { return Record("ActivateQosRTP", {l, n}); }
    bool DeactivateQosRTP(int l) override { return Record("DeactivateQosRTP", {l}); }
    bool EnableForceInbandDTMF(int l) override { return Record("EnableForceInbandDTMF", {l}); }
    bool DisableForceInbandDTMF(int l) override { return Record("DisableForceInbandDTMF", {l}); }
    bool EnableForceRfc2833DTMF(int l) override { return Record("EnableForceRfc2833DTMF", {l}); }
    bool DisableForceRfc2833DTMF(int l) override { return Record("DisableForceRfc2833DTMF", {l}); }
    bool EnableForceInfoDTMF(int l) override { return Record("EnableForceInfoDTMF", {l}); }
    bool DisableForceInfoDTMF(int l) override { return Record("DisableForceInfoDTMF", {l}); }
    bool SetDTMFVolume(int n) override { return Record("SetDTMFVolume", {n}); }
    int GetAudioInDevTotal() override { return Record("GetAudioInDevTotal", {}) ? static_cast<int>(vInputDevices.size()) : 0; }
    int GetAudioOutDevTotal() override { return Record("GetAudioOutDevTotal", {}) ? static_cast<int>(vOutputDevices.size()) : 0; }
    QString GetAudioInDevName(int n) override
    {
        return Record("GetAudioInDevName", {n}) ? vInputDevices.value(n) : QString();
    }
    QString GetAudioOutDevName(int n) override
    {
        return Record("GetAudioOutDevName", {n}) ? vOutputDevices.value(n) : QString();
    }
    bool SetMicVolume(int n) override { return Record("SetMicVolume", {n}); }
    bool SetSpkVolume(int n) override { return Record("SetSpkVolume", {n}); }
    bool MuteMic(bool b) override { return Record("MuteMic", {b}); }
    bool MuteSpk(bool b) override { return Record("MuteSpk", {b}); }
    bool Connect(int l, const QString &uri, int in, int out) override { return Record("Connect", {l, uri, in, out}); }
    bool AcceptCall(int l, const QString &id, int in, int out) override { return Record("AcceptCall", {l, id, in, out}); }
    bool RejectCall(const QString &id) override { return Record("RejectCall", {id}); }
    bool Disconnect(int l) override { return Record("Disconnect", {l}); }
    bool IsLineBusy(int l) override { return Record("IsLineBusy", {l}) && bLineBusy; }
    bool HoldLine(int l) override { return Record("HoldLine", {l}); }
    bool UnHoldLine(int l) override { return Record("UnHoldLine", {l}); }
    bool TransferCallEx(int l, const QString &to) override { return Record("TransferCallEx", {l, to}); }
    bool DigitDTMF(int l, const QString &d) override { return Record("DigitDTMF", {l, d}); }
    bool EnableDonotDisturb() override { return Record("EnableDonotDisturb", {}); }
    bool DisableDonotDisturb() override { return Record("DisableDonotDisturb", {}); }
    bool IsRecording(int l) override { return Record("IsRecording", {l}) && bRecording; }
    bool ResetRecording(int l) override { return Record("ResetRecording", {l}); }
    bool StartRecording(int l, int voice, bool compress) override
    {
        const bool bOk = Record("StartRecording", {l, voice, compress});
        bRecording = bRecording || bOk;
        return bOk;
    }
    bool StopRecording(int l) override
    {
        const bool bOk = Record("StopRecording", {l});
        bRecording = bRecording && !bOk;
        return bOk;
    }
    bool SaveRecordingToWaveFile(int l, const QString &f) override { return Record("SaveRecordingToWaveFile", {l, f}); }
    bool PlayerSelectOutputDevice(int n) override { return Record("PlayerSelectOutputDevice", {n}); }
    bool PlayerStart(const QString &f) override
    {
        const bool bOk = Record("PlayerStart", {f});
        bPlaying = bPlaying || bOk;
        return bOk;
    }
    bool PlayerStop() override
    {
        bPlaying = false;
        return Record("PlayerStop", {});
    }
    bool PlayerIsPlaying() override { return Record("PlayerIsPlaying", {}) && bPlaying; }
    bool PlayerSetVolume(int n) override { return Record("PlayerSetVolume", {n}); }

private:
    struct TFailure {
        int nCode = 0;
        int nTimes = 0;
    };

    bool Record(const char *pOperation, QVariantList vArguments)
    {
        const QString sOperation = QString::fromLatin1(pOperation);
        vCalls.push_back({sOperation, std::move(vArguments)});
        auto it = m_vFailures.find(sOperation);
        if (it == m_vFailures.end() || it->nTimes == 0)
            return true;
        if (it->nTimes > 0)
            --it->nTimes;
        m_nLastError = it->nCode;
        return false;
    }

    ISIPUserAgentEvents *m_pEvents = nullptr;
    int m_nLastError = 0;
    QHash<QString, TFailure> m_vFailures;
};
