// The demo telephone system: a private registrar (Kamailio with the
// project's configuration) on a free loopback port, the demo extensions,
// sound when the machine has none, and the phone itself with a demo account
// in a private settings folder. Everything it starts ends when the phone
// ends.
//
// Folder layout (all below the demo folder):
//   config/, data/   the phone's XDG_CONFIG_HOME and XDG_DATA_HOME
//   run/             registrar files, extension folders, logs, demo.log,
//                    tls/ (the demo's CA, ca.pem, and the registrar's
//                    certificate, made for each run),
//                    state.ini (ports and account, read by `notify`),
//                    pids (what a previous run may have left)
#pragma once

#include "TDemoExtension.h"

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <memory>
#include <vector>

struct TDemoOptions {
    QString sFolder;        // demo folder
    QString sSourceDir;     // checkout (registrar configuration)
    QString sPhone;         // the phone's executable
    QString sSoundsDir;     // Greeting.wav, CallBack.wav
    QStringList vPhoneArguments;
};

inline constexpr const char *kDemoPhoneNumber = "100";

class TDemoSystem final : public QObject {
    Q_OBJECT
public:
    explicit TDemoSystem(TDemoOptions options);
    ~TDemoSystem() override;

    // Starts everything; false (with the reason in the log) when a part fails.
    bool Start();
    // Asks the phone to close; the rest follows when it has.
    void RequestStop();
    [[nodiscard]] int ExitCode() const { return m_nExitCode; }

signals:
    void Finished();

private:
    QString Run(const QString &sName) const;
    void Log(const QString &sText);
    void StopLeftovers();
    bool ChoosePorts();
    bool WriteUserTable();
    bool MakeCertificates();
    bool StartRegistrar();
    bool StartSound();
    bool StartExtensions();
    [[nodiscard]] QString DefaultSoundDevice(bool bSource) const;
    bool ProvisionPhone();
    bool StartPhone();
    void WriteState() const;
    void RecordPid(qint64 nPid);
    void ProbeRegistration();
    void OnPhoneFinished(int nExitCode);
    void StopAll();
    void PrintWelcome() const;

    TDemoOptions m_Options;
    QString m_sPhonePassword;
    QStringList m_vPasswords;
    int m_nRegistrarPort = 0;     // UDP
    int m_nRegistrarTlsPort = 0;  // TLS, where the phone and the extensions register
    int m_nPhoneSipPort = 0;
    int m_nPhoneRtpPort = 0;
    std::vector<TDemoPorts> m_vExtensionPorts;
    QString m_sPulseServer;  // set when the desktop's sound server is used
    QProcess m_Registrar;
    qint64 m_nRegistrarGroup = 0;
    QProcess m_Sound;
    QProcess m_Phone;
    std::vector<std::unique_ptr<TDemoExtension>> m_vExtensions;
    QFile m_LogFile;
    QUdpSocket m_Probe;
    QTimer m_tmrProbe;
    bool m_bPhoneRegistered = false;
    bool m_bStopping = false;
    int m_nExitCode = 0;
};

// The extensions of the demo and what each one does.
[[nodiscard]] std::vector<TDemoExtensionPlan> DemoExtensionPlans(const QString &sSoundsDir);
