// One extension of the demo telephone system: a baresip user agent
// registered to the demo registrar and driven over its TCP control port.
// What it does with a call is its role.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

enum class TDemoRole {
    AnswerAndPlay,     // answers at once, plays its sound, hangs up when the sound ends
    Busy,              // rejects every call (486)
    NeverAnswer,       // rings until the caller gives up
    Decline,           // rejects; the registrar turns the rejection into 603
    CallBack,          // answers, plays its sound, hangs up, then calls the caller back
};

struct TDemoExtensionPlan {
    QString sNumber;
    QString sDisplayName;
    TDemoRole tRole;
    QString sSoundFile;  // 48 kHz 16-bit stereo WAV; empty: a quiet sine
};

struct TDemoPorts {
    int nRegistrar = 0;     // the registrar's UDP port
    int nRegistrarTls = 0;  // and its TLS port, where the extensions register
    int nSip = 0;
    int nControl = 0;
};

class TDemoExtension final : public QObject {
    Q_OBJECT
public:
    using TLog = std::function<void(const QString &)>;

    // sCaFile: the CA that signs the registrar's certificate.
    TDemoExtension(TDemoExtensionPlan plan, QString sFolder, QString sPassword,
                   TDemoPorts ports, QString sCallBackUri, QString sCaFile, TLog log);
    ~TDemoExtension() override;

    bool Start();
    void RequestStop();  // asks the user agent to unregister and end
    void Stop();         // and waits for it
    // Registered and its control port connected: ready for calls.
    [[nodiscard]] bool IsReady();
    [[nodiscard]] const TDemoExtensionPlan &Plan() const { return m_Plan; }
    [[nodiscard]] qint64 ProcessId() const { return m_Process.processId(); }

    static constexpr int kCallBackDelayMs = 2000;
    static constexpr int kCallBackRingMs = 30000;

private:
    void WriteConfig() const;
    void ConnectControl();
    void ReadControl();
    void OnEvent(const QJsonObject &event);
    void OnIncoming();
    void OnEstablished();
    void OnClosed(bool bIncoming);
    void Command(const QString &sCommand, const QString &sParams = {});
    void HangUpAfter(int nMs);

    TDemoExtensionPlan m_Plan;
    QString m_sFolder;
    QString m_sPassword;
    TDemoPorts m_Ports;
    QString m_sCallBackUri;
    QString m_sCaFile;
    TLog m_Log;
    QProcess m_Process;
    QTcpSocket m_Socket;
    QByteArray m_baBuffer;
    QTimer m_tmrHangUp;
    QTimer m_tmrCallBack;
    bool m_bRegistered = false;
    bool m_bCallingBack = false;  // the current call is our own call back
    int m_nSoundMs = 0;
};
