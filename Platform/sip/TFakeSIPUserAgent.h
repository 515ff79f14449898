// A scriptable SIP user-agent component for tests: records every call with
// its arguments by parameter name, returns the result and error code a test
// sets per operation, and lets a test raise any event.
#pragma once

#include "ISIPUserAgent.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

// One argument of a recorded call, read by its parameter name. When there was
// no such call, or the operation has no parameter of that name, it holds the
// reason instead: it then equals nothing and prints the reason, so the test
// that reads it fails with that message. A value equals only an expectation
// of its own kind (text, number, flag).
class TRecordedArgument {
public:
    // m_bFound keeps its default of true here, so a null or empty value still counts as found.
    // sWhat is the label "Operation.sName" that Shown prints in front of the value.
    static TRecordedArgument Found(QString sWhat, QVariant value)
    {
        TRecordedArgument argument;
        argument.m_sWhat = std::move(sWhat);
        argument.m_value = std::move(value);
        return argument;
    }
    // The problem text takes the label's place in m_sWhat and m_value stays an invalid QVariant.
    // The cleared m_bFound is what makes Is, and through it every comparison, answer false.
    static TRecordedArgument Missing(QString sProblem)
    {
        TRecordedArgument argument;
        argument.m_sWhat = std::move(sProblem);
        argument.m_bFound = false;
        return argument;
    }

    // Tells a missing argument from a real empty text, 0 or false, which Text, Number and Flag
    // cannot do on their own.
    [[nodiscard]] bool IsFound() const { return m_bFound; }
    // The value, or an empty text, 0, false when it is missing.
    [[nodiscard]] QString Text() const { return m_bFound ? m_value.toString() : QString(); }
    // Converts more freely than the comparison does: a recorded text "12" gives 12 here, yet it is
    // not equal to the number 12. A text that is no number gives 0.
    [[nodiscard]] int Number() const { return m_bFound ? m_value.toInt() : 0; }
    // Also converts: a recorded number other than 0 gives true here, although comparing that
    // argument with true fails.
    [[nodiscard]] bool Flag() const { return m_bFound && m_value.toBool(); }
    // "Connect.sToURI = "sip:…"", or why there is no value.
    [[nodiscard]] QString Shown() const
    {
        if (!m_bFound)
            return m_sWhat;
        // Only texts get quotes, so an empty one stays visible: sToURI prints as Connect.sToURI =
        // "" while nLineNo prints as Connect.nLineNo = 0.
        const QString sValue = Is(QMetaType::QString) ? QLatin1Char('"') + m_value.toString() + QLatin1Char('"')
                                                        : m_value.toString();
        return m_sWhat + QStringLiteral(" = ") + sValue;
    }

    // The kind is checked before the value because QVariant would convert: without it the number 5
    // would equal the text "5", and a test would miss an argument passed with the wrong type.
    friend bool operator==(const TRecordedArgument &argument, const QString &sText)
    {
        return argument.Is(QMetaType::QString) && argument.m_value.toString() == sText;
    }
    // Needed for string literals: without this overload the language prefers the built-in
    // pointer-to-bool conversion over building a QString, and the text would be compared as a
    // flag. The bytes are read as UTF-8.
    friend bool operator==(const TRecordedArgument &argument, const char *pText)
    {
        return argument == QString::fromUtf8(pText);
    }
    // Matches only a value stored as int. A recorded flag false does not equal 0.
    friend bool operator==(const TRecordedArgument &argument, int nNumber)
    {
        return argument.Is(QMetaType::Int) && argument.m_value.toInt() == nNumber;
    }
    // Matches only a value stored as bool, so a recorded number 1 does not equal true.
    friend bool operator==(const TRecordedArgument &argument, bool bFlag)
    {
        return argument.Is(QMetaType::Bool) && argument.m_value.toBool() == bFlag;
    }
    // How GoogleTest and QtTest print it in a failed comparison.
    friend void PrintTo(const TRecordedArgument &argument, std::ostream *pOut)
    {
        *pOut << argument.Shown().toStdString();
    }
    // QtTest releases the returned text with delete[], which is why it is copied with qstrdup. The
    // temporary QByteArray lives until the end of the statement, long enough for the copy.
    friend char *toString(const TRecordedArgument &argument)
    {
        return qstrdup(argument.Shown().toUtf8().constData());
    }

private:
    // Private, so objects are made through Found or Missing and the label or problem text is set
    // along with the flag.
    TRecordedArgument() = default;
    // Compares the exact stored type, with no conversion, and is false for a missing argument. The
    // comparison operators rest on both properties.
    [[nodiscard]] bool Is(QMetaType::Type tType) const { return m_bFound && m_value.typeId() == tType; }

    QString m_sWhat;  // "Operation.sName", or the problem
    QVariant m_value;
    bool m_bFound = true;
};

// Nearly every operation goes through Record, which stores the call and then decides its result
// from the scripted failures. No order of calls is enforced: Connect succeeds without InitializeEx
// unless a test scripts otherwise. The few state flags are public, so a test can set them
// directly, and no event is raised by the fake itself.
class TFakeSIPUserAgent final : public ISIPUserAgent {
public:
    // One recorded call. The arguments are copies, so they stay readable after the caller's own
    // objects are gone.
    struct TCall {
        QString sOperation;
        std::vector<std::pair<QString, QVariant>> vArguments;  // by parameter name, in order

        // Searches by name in the order the arguments were passed. The names gone past are
        // collected, so that when nothing matches the problem text lists every name the operation
        // does have.
        [[nodiscard]] TRecordedArgument Arg(const QString &sName) const
        {
            QStringList vNames;
            for (const auto &[sKnown, value] : vArguments) {
                if (sKnown == sName)
                    return TRecordedArgument::Found(sOperation + QLatin1Char('.') + sName, value);
                vNames << sKnown;
            }
            return TRecordedArgument::Missing(QStringLiteral("%1 has no argument %2 (it has: %3)")
                                                  .arg(sOperation, sName, vNames.join(QStringLiteral(", "))));
        }
    };

    // ---- Scripting
    // The next calls of sOperation fail with nErrorCode (all of them when
    // nTimes is -1); other operations succeed.
    void FailNext(const QString &sOperation, TVaxError_OPT nErrorCode, int nTimes = 1)
    {
        // Replaces an earlier script for the same operation rather than adding to it, so nTimes 0
        // cancels one. With nTimes 2, the next two calls fail and the third succeeds. The name has
        // to match the method's name exactly, and only operations that go through Record can fail
        // this way.
        m_vFailures[sOperation] = {nErrorCode, nTimes};
    }
    // Replaces both lists. A device's position in its list is the id under which the name look-ups
    // find it. No event is raised for the change.
    void SetDevices(QStringList vInputs, QStringList vOutputs)
    {
        vInputDevices = std::move(vInputs);
        vOutputDevices = std::move(vOutputs);
    }
    // The sink last given to SetEventSink, null before that. A test raises an event by calling the
    // sink's method through this pointer, so it runs at once inside the test's own call.
    [[nodiscard]] ISIPUserAgentEvents *Events() const { return m_pEvents; }

    // ---- What happened
    [[nodiscard]] QStringList Operations() const
    {
        // Oldest call first, repeats included, so a test can compare the whole sequence.
        QStringList vNames;
        for (const TCall &call : vCalls)
            vNames << call.sOperation;
        return vNames;
    }
    // Failed calls count too, because Record stores a call before it decides the result.
    [[nodiscard]] int Count(const QString &sOperation) const
    {
        return static_cast<int>(Operations().count(sOperation));
    }
    // The argument sName (the interface's parameter name) of the last call
    // of sOperation.
    [[nodiscard]] TRecordedArgument Arg(const QString &sOperation, const QString &sName) const
    {
        // Runs from the newest call backwards: after two Connect calls the second one's argument
        // is returned. If that call lacks sName, the search ends with its problem text and does
        // not go on to older calls.
        for (auto it = vCalls.rbegin(); it != vCalls.rend(); ++it)
            if (it->sOperation == sOperation)
                return it->Arg(sName);
        // Reached only when sOperation was never recorded, or not since Clear. The problem text
        // names the calls that were made, which helps to spot a misspelt operation.
        const QStringList vOperations = Operations();
        return TRecordedArgument::Missing(
            QStringLiteral("no call of %1 (calls: %2)")
                .arg(sOperation, vOperations.isEmpty() ? QStringLiteral("none") : vOperations.join(QStringLiteral(", "))));
    }
    // Forgets the recorded calls only. Scripted failures, the last error code, the devices and the
    // state flags stay as they are.
    void Clear() { vCalls.clear(); }

    // In the order of the calls, failed ones included. Count and both look-ups by operation read
    // from here.
    std::vector<TCall> vCalls;
    QStringList vInputDevices{QStringLiteral("Microphone")};
    QStringList vOutputDevices{QStringLiteral("Speaker")};
    // Set by the test alone: Connect, AcceptCall and Disconnect leave it unchanged.
    bool bLineBusy = false;
    QString sRegistrarAddress;  // what RegistrarAddress reports
    // Follows successful StartRecording and StopRecording calls. One flag serves all line numbers.
    bool bRecording = false;
    // Follows PlayerStart and PlayerStop. A started sound plays until PlayerStop or until the test
    // clears this flag, and neither raises OnPlayerEnded.
    bool bPlaying = false;
    QList<int> vUnavailableCodecs;  // codec numbers IsVoiceCodecAvailable denies

    // ---- ISIPUserAgent
    void SetEventSink(ISIPUserAgentEvents *pEvents) override { m_pEvents = pEvents; }
    // Not recorded, so reading the code does not disturb a test's list of operations. A later
    // success does not reset it: the code is meaningful right after a false result.
    TVaxError_OPT GetVaxObjectError() override { return m_nLastError; }

    bool InitializeEx(bool bBindToListenIP, const QString &sListenIP, int nListenPort, const QString &sUserName,
                      const QString &sLogin, const QString &sLoginPwd, const QString &sDisplayName,
                      const QString &sDomainRealm, const QString &sSIPProxy, const QString &sSIPOutBoundProxy,
                      bool bUseSoundDevice, int nTotalLine) override
    {
        // The names are the keys Arg searches by, so they must match the interface's parameter
        // names letter for letter. Each value keeps its kind inside the QVariant, which the typed
        // comparisons depend on.
        return Record("InitializeEx", {{"bBindToListenIP", bBindToListenIP}, {"sListenIP", sListenIP},
                                       {"nListenPort", nListenPort}, {"sUserName", sUserName}, {"sLogin", sLogin},
                                       {"sLoginPwd", sLoginPwd}, {"sDisplayName", sDisplayName},
                                       {"sDomainRealm", sDomainRealm}, {"sSIPProxy", sSIPProxy},
                                       {"sSIPOutBoundProxy", sSIPOutBoundProxy}, {"bUseSoundDevice", bUseSoundDevice},
                                       {"nTotalLine", nTotalLine}});
    }
    bool SetUserAgentSIP(const QString &sUserAgentName) override
    {
        return Record("SetUserAgentSIP", {{"sUserAgentName", sUserAgentName}});
    }
    bool OpenLine(int nLineNo, bool bBindToRTPRxIP, const QString &sRTPRxIP, int nRTPRxPort) override
    {
        return Record("OpenLine", {{"nLineNo", nLineNo}, {"bBindToRTPRxIP", bBindToRTPRxIP},
                                   {"sRTPRxIP", sRTPRxIP}, {"nRTPRxPort", nRTPRxPort}});
    }
    bool CloseLine(int nLineNo) override { return Record("CloseLine", {{"nLineNo", nLineNo}}); }
    bool UnInitialize() override { return Record("UnInitialize", {}); }
    bool RegisterToProxy(int nExpire) override { return Record("RegisterToProxy", {{"nExpire", nExpire}}); }
    bool UnRegisterToProxy() override { return Record("UnRegisterToProxy", {}); }
    // Neither recorded nor open to FailNext: it just hands back what the test has set.
    QString RegistrarAddress() override { return sRegistrarAddress; }
    bool SetSIPTransport(int nTransport, const QString &sCAFile) override
    {
        return Record("SetSIPTransport", {{"nTransport", nTransport}, {"sCAFile", sCAFile}});
    }
    bool SetNatTraversal(const QString &sStunServer, bool bIce, const QString &sTurnServer, const QString &sTurnUser,
                         const QString &sTurnPassword) override
    {
        return Record("SetNatTraversal", {{"sStunServer", sStunServer}, {"bIce", bIce}, {"sTurnServer", sTurnServer},
                                          {"sTurnUser", sTurnUser}, {"sTurnPassword", sTurnPassword}});
    }
    bool SetMediaEncryption(int nMode) override { return Record("SetMediaEncryption", {{"nMode", nMode}}); }
    bool EnableKeepAlive(int nSeconds) override { return Record("EnableKeepAlive", {{"nSeconds", nSeconds}}); }
    bool DeselectAllVoiceCodec() override { return Record("DeselectAllVoiceCodec", {}); }
    bool SelectVoiceCodec(int nCodecNo) override { return Record("SelectVoiceCodec", {{"nCodecNo", nCodecNo}}); }
    bool IsVoiceCodecAvailable(int nCodecNo) override
    {
        // Record stands first so that the question is recorded even for a denied codec. A scripted
        // failure also reads as "not available".
        return Record("IsVoiceCodecAvailable", {{"nCodecNo", nCodecNo}}) && !vUnavailableCodecs.contains(nCodecNo);
    }
    bool EnableEchoNoiseCancellation() override { return Record("EnableEchoNoiseCancellation", {}); }
    bool DisableEchoNoiseCancellation() override { return Record("DisableEchoNoiseCancellation", {}); }
    bool EnableAGC(int nLevel) override { return Record("EnableAGC", {{"nLevel", nLevel}}); }
    bool DisableAGC() override { return Record("DisableAGC", {}); }
    bool EnableMicBoost() override { return Record("EnableMicBoost", {}); }
    bool DisableMicBoost() override { return Record("DisableMicBoost", {}); }
    bool ActivateQosSIP(int nPriorityQos) override { return Record("ActivateQosSIP", {{"nPriorityQos", nPriorityQos}}); }
    bool DeactivateQosSIP() override { return Record("DeactivateQosSIP", {}); }
    bool ActivateQosRTP(int nLineNo, int nPriorityQos) override
    {
        return Record("ActivateQosRTP", {{"nLineNo", nLineNo}, {"nPriorityQos", nPriorityQos}});
    }
    bool DeactivateQosRTP(int nLineNo) override { return Record("DeactivateQosRTP", {{"nLineNo", nLineNo}}); }
    bool EnableForceInbandDTMF(int nLineNo) override { return Record("EnableForceInbandDTMF", {{"nLineNo", nLineNo}}); }
    bool DisableForceInbandDTMF(int nLineNo) override { return Record("DisableForceInbandDTMF", {{"nLineNo", nLineNo}}); }
    bool EnableForceRfc2833DTMF(int nLineNo) override { return Record("EnableForceRfc2833DTMF", {{"nLineNo", nLineNo}}); }
    bool DisableForceRfc2833DTMF(int nLineNo) override { return Record("DisableForceRfc2833DTMF", {{"nLineNo", nLineNo}}); }
    bool EnableForceInfoDTMF(int nLineNo) override { return Record("EnableForceInfoDTMF", {{"nLineNo", nLineNo}}); }
    bool DisableForceInfoDTMF(int nLineNo) override { return Record("DisableForceInfoDTMF", {{"nLineNo", nLineNo}}); }
    bool SetDTMFVolume(int nVolume) override { return Record("SetDTMFVolume", {{"nVolume", nVolume}}); }
    int GetAudioInDevTotal() override
    {
        // A scripted failure shows up as 0 devices, with the error code set.
        return Record("GetAudioInDevTotal", {}) ? static_cast<int>(vInputDevices.size()) : 0;
    }
    int GetAudioOutDevTotal() override
    {
        return Record("GetAudioOutDevTotal", {}) ? static_cast<int>(vOutputDevices.size()) : 0;
    }
    QString GetAudioInDevName(int nDeviceId) override
    {
        // value() gives an empty name for an id outside the list, negative ones included, without
        // setting an error code. With the default list, id 0 gives "Microphone" and id 1 an empty
        // text.
        return Record("GetAudioInDevName", {{"nDeviceId", nDeviceId}}) ? vInputDevices.value(nDeviceId) : QString();
    }
    QString GetAudioOutDevName(int nDeviceId) override
    {
        return Record("GetAudioOutDevName", {{"nDeviceId", nDeviceId}}) ? vOutputDevices.value(nDeviceId) : QString();
    }
    bool SetMicVolume(int nVolume) override { return Record("SetMicVolume", {{"nVolume", nVolume}}); }
    bool SetSpkVolume(int nVolume) override { return Record("SetSpkVolume", {{"nVolume", nVolume}}); }
    bool MuteMic(bool bMute) override { return Record("MuteMic", {{"bMute", bMute}}); }
    bool MuteSpk(bool bMute) override { return Record("MuteSpk", {{"bMute", bMute}}); }
    bool Connect(int nLineNo, const QString &sToURI, int nInputDeviceId, int nOutputDeviceId) override
    {
        return Record("Connect", {{"nLineNo", nLineNo}, {"sToURI", sToURI}, {"nInputDeviceId", nInputDeviceId},
                                  {"nOutputDeviceId", nOutputDeviceId}});
    }
    bool AcceptCall(int nLineNo, const QString &sCallId, int nInputDeviceId, int nOutputDeviceId) override
    {
        return Record("AcceptCall", {{"nLineNo", nLineNo}, {"sCallId", sCallId}, {"nInputDeviceId", nInputDeviceId},
                                     {"nOutputDeviceId", nOutputDeviceId}});
    }
    bool RejectCall(const QString &sCallId) override { return Record("RejectCall", {{"sCallId", sCallId}}); }
    bool Disconnect(int nLineNo) override { return Record("Disconnect", {{"nLineNo", nLineNo}}); }
    // Recorded even when the line is free, since Record is evaluated before the flag. The line
    // number is kept for the test but does not affect the answer.
    bool IsLineBusy(int nLineNo) override { return Record("IsLineBusy", {{"nLineNo", nLineNo}}) && bLineBusy; }
    bool HoldLine(int nLineNo) override { return Record("HoldLine", {{"nLineNo", nLineNo}}); }
    bool UnHoldLine(int nLineNo) override { return Record("UnHoldLine", {{"nLineNo", nLineNo}}); }
    bool TransferCallEx(int nLineNo, const QString &sToUserName) override
    {
        return Record("TransferCallEx", {{"nLineNo", nLineNo}, {"sToUserName", sToUserName}});
    }
    bool DigitDTMF(int nLineNo, const QString &sDigit) override
    {
        return Record("DigitDTMF", {{"nLineNo", nLineNo}, {"sDigit", sDigit}});
    }
    bool EnableDonotDisturb() override { return Record("EnableDonotDisturb", {}); }
    bool DisableDonotDisturb() override { return Record("DisableDonotDisturb", {}); }
    bool IsRecording(int nLineNo) override { return Record("IsRecording", {{"nLineNo", nLineNo}}) && bRecording; }
    bool ResetRecording(int nLineNo) override { return Record("ResetRecording", {{"nLineNo", nLineNo}}); }
    bool StartRecording(int nLineNo, int nRecordVoice, bool bRecordCompress) override
    {
        const bool bOk = Record("StartRecording", {{"nLineNo", nLineNo}, {"nRecordVoice", nRecordVoice},
                                                   {"bRecordCompress", bRecordCompress}});
        // A failed start leaves a recording that is already running as it was: true || false stays
        // true.
        bRecording = bRecording || bOk;
        return bOk;
    }
    bool StopRecording(int nLineNo) override
    {
        const bool bOk = Record("StopRecording", {{"nLineNo", nLineNo}});
        // Only a successful stop ends the recording. When the stop is scripted to fail,
        // IsRecording goes on answering true.
        bRecording = bRecording && !bOk;
        return bOk;
    }
    bool SaveRecordingToWaveFile(int nLineNo, const QString &sFileName) override
    {
        return Record("SaveRecordingToWaveFile", {{"nLineNo", nLineNo}, {"sFileName", sFileName}});
    }
    bool PlayerSelectOutputDevice(int nDeviceId) override
    {
        return Record("PlayerSelectOutputDevice", {{"nDeviceId", nDeviceId}});
    }
    bool PlayerStart(const QString &sWaveFile) override
    {
        const bool bOk = Record("PlayerStart", {{"sWaveFile", sWaveFile}});
        // Starting while a sound already plays succeeds as well; VAXERR_LINE_BUSY comes only when
        // a test scripts it.
        bPlaying = bPlaying || bOk;
        return bOk;
    }
    bool PlayerStop() override
    {
        // Cleared before the result is known, so the player counts as stopped even when PlayerStop
        // is scripted to fail, unlike StopRecording.
        bPlaying = false;
        return Record("PlayerStop", {});
    }
    bool PlayerIsPlaying() override { return Record("PlayerIsPlaying", {}) && bPlaying; }
    bool PlayerSetVolume(int nPercent) override { return Record("PlayerSetVolume", {{"nPercent", nPercent}}); }

private:
    // nTimes is how many failures are left: 0 means none, a negative number means without end.
    struct TFailure {
        TVaxError_OPT nCode = VAXERR_NONE;
        int nTimes = 0;
    };

    // Stores the call, then returns true unless a failure is scripted for this operation. It must
    // run exactly once per operation, as each run adds an entry and may use up one scripted
    // failure.
    bool Record(const char *pOperation, std::initializer_list<std::pair<const char *, QVariant>> vArguments)
    {
        const QString sOperation = QString::fromLatin1(pOperation);
        TCall call{sOperation, {}};
        for (const auto &[pName, value] : vArguments)
            call.vArguments.emplace_back(QString::fromLatin1(pName), value);
        // Stored before the failure check, so failed calls are visible to the test too. The call
        // is moved away here; the look-up below uses the separate sOperation.
        vCalls.push_back(std::move(call));
        auto it = m_vFailures.find(sOperation);
        // A used-up script stays in the hash with nTimes 0 and counts as no failure.
        if (it == m_vFailures.end() || it->nTimes == 0)
            return true;
        // Only a positive count goes down. With -1 it is left alone, so the operation keeps
        // failing until FailNext replaces the script.
        if (it->nTimes > 0)
            --it->nTimes;
        // Set only on failure, matching the interface's rule that the code belongs to the
        // operation that returned false.
        m_nLastError = it->nCode;
        return false;
    }

    // Never deleted here: the sink belongs to whoever passed it in and must outlive its use
    // through Events.
    ISIPUserAgentEvents *m_pEvents = nullptr;
    TVaxError_OPT m_nLastError = VAXERR_NONE;
    // One script per operation name, the latest one given to FailNext.
    QHash<QString, TFailure> m_vFailures;
};
