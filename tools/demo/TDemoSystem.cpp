/*
 * Builds a complete telephone system on the loopback address for one run and takes it down again:
 * registrar, sound server, extensions and the phone itself. Start works through a fixed chain of
 * steps in which later ones use ports, passwords and certificates left by earlier ones, and the
 * first failure ends in StopAll. After that, a timer probes the registrar until the phone has
 * registered, and the end of the phone ends the demo. The files of a run lie in the run folder;
 * the process ids kept there let the next start clear away what a killed run left behind.
 */
#include "TDemoSystem.h"

#include "TDemoProcess.h"
#include "untConfig.h"
#include "untProfile.h"
#include "untUtil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QNetworkDatagram>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace {
QString RandomToken(int nLength)
{
    // Leaves out characters that are easily confused, such as l, I, 1, o, O and 0. It has no
    // punctuation either, so a token cannot break the colon-separated user table or the account
    // line of an extension. The -1 below keeps the terminating NUL out of the draw.
    static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString sToken;
    for (int i = 0; i < nLength; ++i)
        sToken += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet) - 1)]);
    return sToken;
}

bool WriteText(const QString &sFile, const QString &sText)
{
    QFile file(sFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(sText.toUtf8());
    return file.error() == QFileDevice::NoError;
}

QByteArray ReadProcFile(qint64 nPid, const char *pName)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(nPid).arg(QLatin1String(pName)));
    // A process that is gone or may not be read gives an empty array, so a search in the result
    // simply finds nothing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Signal 0 delivers nothing and only tests whether a signal could be sent. The answer is therefore
// also false for a process of another user that we may not signal.
bool IsAlive(qint64 nPid) { return ::kill(static_cast<pid_t>(nPid), 0) == 0; }

// Holds free loopback ports until all are chosen, so no two are the same.
class TPortPicker {
public:
    int Udp()
    {
        // Binding to port 0 lets the system choose a free port. The socket is kept open in m_vUdp,
        // so the next call cannot be given the same one. The result is 0 when binding fails.
        auto pSocket = std::make_unique<QUdpSocket>();
        if (!pSocket->bind(QHostAddress::LocalHost, 0))
            return 0;
        const int nPort = pSocket->localPort();
        m_vUdp.push_back(std::move(pSocket));
        return nPort;
    }
    // An even port whose neighbour is free too (media and its control).
    int UdpPair()
    {
        for (int nTry = 0; nTry < 200; ++nTry) {
            // Even ports from 20000 to 29998: a draw of 1234 gives 22468, with 22469 as its
            // neighbour.
            const int nPort = 20000 + 2 * QRandomGenerator::system()->bounded(5000);
            auto pFirst = std::make_unique<QUdpSocket>();
            auto pSecond = std::make_unique<QUdpSocket>();
            // When only one of the two can be bound, both sockets close at the end of this turn
            // and another pair is tried. After 200 failed turns the result is 0.
            if (pFirst->bind(QHostAddress::LocalHost, nPort) && pSecond->bind(QHostAddress::LocalHost, nPort + 1)) {
                m_vUdp.push_back(std::move(pFirst));
                m_vUdp.push_back(std::move(pSecond));
                return nPort;
            }
        }
        return 0;
    }
    int Tcp()
    {
        auto pServer = std::make_unique<QTcpServer>();
        if (!pServer->listen(QHostAddress::LocalHost, 0))
            return 0;
        const int nPort = pServer->serverPort();
        m_vTcp.push_back(std::move(pServer));
        return nPort;
    }

private:
    // The ports are released when the picker is destroyed, and that has to happen before the
    // children start, as they bind the same ports themselves.
    std::vector<std::unique_ptr<QUdpSocket>> m_vUdp;
    std::vector<std::unique_ptr<QTcpServer>> m_vTcp;
};
}  // namespace

std::vector<TDemoExtensionPlan> DemoExtensionPlans(const QString &sSoundsDir)
{
    // Without its sound file (espeak-ng or sox missing at build time) an
    // extension sends a quiet sine.
    auto sound = [&](const char *pName) {
        const QString sFile = sSoundsDir + QLatin1Char('/') + QLatin1String(pName);
        return QFile::exists(sFile) ? sFile : QString();
    };
    // The order matters beyond this list: ChoosePorts, WriteUserTable and StartExtensions match
    // ports and passwords to the plans by index. The first two call this function with no folder,
    // because they need only the numbers and the count.
    return {
        {QStringLiteral("200"), QStringLiteral("Demo Greeting"), TDemoRole::AnswerAndPlay,
         sound("Greeting.wav")},
        {QStringLiteral("201"), QStringLiteral("Demo Busy"), TDemoRole::Busy, {}},
        {QStringLiteral("202"), QStringLiteral("Demo No Answer"), TDemoRole::NeverAnswer, {}},
        {QStringLiteral("203"), QStringLiteral("Demo Decline"), TDemoRole::Decline, {}},
        {QStringLiteral("300"), QStringLiteral("Demo Caller"), TDemoRole::CallBack,
         sound("CallBack.wav")},
    };
}

TDemoSystem::TDemoSystem(TDemoOptions options) : m_Options(std::move(options))
{
    m_tmrProbe.setInterval(500);
    connect(&m_tmrProbe, &QTimer::timeout, this, &TDemoSystem::ProbeRegistration);
    connect(&m_Probe, &QUdpSocket::readyRead, this, [this] {
        while (m_Probe.hasPendingDatagrams()) {
            const QByteArray baReply = m_Probe.receiveDatagram().data();
            // Other replies, such as a 404, are ignored and the timer asks again. The flag keeps a
            // late 200 to an earlier probe from printing the welcome a second time.
            if (baReply.startsWith("SIP/2.0 200") && !m_bPhoneRegistered) {
                m_bPhoneRegistered = true;
                m_tmrProbe.stop();
                Log(QStringLiteral("phone registered as %1: Available").arg(QLatin1String(kDemoPhoneNumber)));
                PrintWelcome();
            }
        }
    });
    connect(&m_Phone, &QProcess::finished, this, [this](int nExitCode) { OnPhoneFinished(nExitCode); });
}

TDemoSystem::~TDemoSystem() { StopAll(); }

QString TDemoSystem::Run(const QString &sName) const
{
    // With an empty name this is the run folder itself, with a slash at the end.
    return m_Options.sFolder + QStringLiteral("/run/") + sName;
}

void TDemoSystem::Log(const QString &sText)
{
    const QString sLine = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + sText;
    // Until Start has opened the file, messages go to the terminal only. Each line is flushed, so
    // the log is complete up to the last message even if the demo is killed.
    if (m_LogFile.isOpen()) {
        m_LogFile.write(sLine.toUtf8() + '\n');
        m_LogFile.flush();
    }
    std::fprintf(stderr, "demo: %s\n", qPrintable(sText));
}

bool TDemoSystem::Start()
{
    // Must come before the folder is removed, because the list of old process ids is a file inside
    // it.
    StopLeftovers();
    QDir(Run({})).removeRecursively();
    if (!QDir().mkpath(Run(QStringLiteral("db"))) || !CreatePrivateFolder(Run(QStringLiteral("xdg")), Run({}))
        || !CreatePrivateFolder(Run(QStringLiteral("phone-xdg")), Run({}))) {
        Log(QStringLiteral("cannot create %1").arg(Run({})));
        return false;
    }
    m_LogFile.setFileName(Run(QStringLiteral("demo.log")));
    (void)m_LogFile.open(QIODevice::WriteOnly | QIODevice::Append);
    // The order is part of the logic. The registrar needs the ports, the user table and the
    // certificates; the extensions need a running registrar; ProvisionPhone asks the sound server
    // for its devices; and the phone comes last, when its settings are written. The && stops at
    // the first step that fails.
    const bool bStarted = ChoosePorts() && WriteUserTable() && MakeCertificates() && StartRegistrar() && StartSound()
                          && StartExtensions() && ProvisionPhone() && StartPhone();
    if (!bStarted) {
        StopAll();
        return false;
    }
    // Written only once everything has started, so the file does not describe a system that failed
    // to come up.
    WriteState();
    m_tmrProbe.start();
    return true;
}

// A previous run that was killed may have left its children: only
// processes that carry this demo folder in their command line or
// environment are stopped.
void TDemoSystem::StopLeftovers()
{
    QFile file(Run(QStringLiteral("pids")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // An id from the old list may by now belong to an unrelated process, so the number alone is
    // not enough. The children can be told by this path: baresip and Kamailio have it in their
    // arguments, the phone in its environment.
    const QByteArray baMark = m_Options.sFolder.toUtf8();
    std::vector<qint64> vStopped;
    for (const QByteArray &baLine : file.readAll().split('\n')) {
        const qint64 nPid = baLine.trimmed().toLongLong();
        // An empty or unreadable line becomes 0, and kill with 0 would signal our own process
        // group. Process 1 is left out too.
        if (nPid <= 1 || !IsAlive(nPid))
            continue;
        if (ReadProcFile(nPid, "cmdline").contains(baMark) || ReadProcFile(nPid, "environ").contains(baMark)) {
            ::kill(static_cast<pid_t>(nPid), SIGTERM);
            vStopped.push_back(nPid);
        }
    }
    // All of them have been asked to stop before the first wait, so they shut down side by side.
    // Each gets up to 30 * 100 ms = 3 seconds more before it is killed. They are not children of
    // this process, so it polls for them instead of waiting on them.
    for (qint64 nPid : vStopped) {
        for (int i = 0; i < 30 && IsAlive(nPid); ++i)
            QThread::msleep(100);
        if (IsAlive(nPid))
            ::kill(static_cast<pid_t>(nPid), SIGKILL);
    }
    if (!vStopped.empty())
        std::fprintf(stderr, "demo: stopped %zu processes left by an earlier run\n", vStopped.size());
}

void TDemoSystem::RecordPid(qint64 nPid)
{
    QFile file(Run(QStringLiteral("pids")));
    // Appended as each process starts, so the list is already useful if the demo dies halfway
    // through Start. A process without an id is left out.
    if (nPid > 0 && file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray::number(nPid) + '\n');
}

bool TDemoSystem::ChoosePorts()
{
    // One picker for all ports: it holds every socket until this function returns, so no port is
    // handed out twice.
    TPortPicker picker;
    m_nRegistrarPort = picker.Udp();
    m_nRegistrarTlsPort = picker.Tcp();
    m_nPhoneSipPort = picker.Udp();
    m_nPhoneRtpPort = picker.UdpPair();
    // A failed choice shows up as port 0. The loop below still runs to its end, and the failure is
    // reported once, after it.
    bool bAll = m_nRegistrarPort > 0 && m_nRegistrarTlsPort > 0 && m_nPhoneSipPort > 0 && m_nPhoneRtpPort > 0;
    for (size_t i = 0; i < DemoExtensionPlans({}).size(); ++i) {
        const TDemoPorts ports{m_nRegistrarPort, m_nRegistrarTlsPort, picker.Udp(), picker.Tcp()};
        bAll = bAll && ports.nSip > 0 && ports.nControl > 0;
        m_vExtensionPorts.push_back(ports);
    }
    if (!bAll)
        Log(QStringLiteral("no free loopback ports"));
    return bAll;
}

// The registrar's user table: the phone and every extension, each with a
// password made for this run.
bool TDemoSystem::WriteUserTable()
{
    const QString sSource = m_Options.sSourceDir + QStringLiteral("/tests/sip/kamailio/db/");
    m_sPhonePassword = RandomToken(16);
    // The first line names the columns and their types for Kamailio's text database; the rows
    // after it must have the same number of fields. The two ha1 columns stay empty.
    QString sUsers = QStringLiteral("id(int,auto) username(str) domain(str) password(str) ha1(str,null) ha1b(str,null) \n");
    sUsers += QStringLiteral("1:%1:127.0.0.1:%2::\n").arg(QLatin1String(kDemoPhoneNumber), m_sPhonePassword);
    const auto vPlans = DemoExtensionPlans({});
    for (size_t i = 0; i < vPlans.size(); ++i) {
        // Appended in the order of the plans; StartExtensions later takes the password at the same
        // index.
        m_vPasswords << RandomToken(16);
        sUsers += QStringLiteral("%1:%2:127.0.0.1:%3::\n").arg(i + 2).arg(vPlans[i].sNumber, m_vPasswords.last());
    }
    // QFile::copy does not overwrite an existing file. It works here because Start has emptied the
    // run folder.
    return WriteText(Run(QStringLiteral("db/subscriber")), sUsers)
           && QFile::copy(sSource + QStringLiteral("location"), Run(QStringLiteral("db/location")))
           && QFile::copy(sSource + QStringLiteral("version"), Run(QStringLiteral("db/version")));
}

// The demo's CA and the registrar's certificate, by the test environment's
// own script (openssl), into run/tls.
bool TDemoSystem::MakeCertificates()
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(m_Options.sSourceDir + QStringLiteral("/scripts/sip-tls"), {Run(QStringLiteral("tls"))});
    // waitForFinished is also false when the script could not be started or took more than 30
    // seconds, so these cases end in the same message. The script's own output, errors included,
    // is added to it.
    const bool bDone = tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (!bDone)
        Log(QStringLiteral("cannot make the demo's certificates (is openssl installed?): %1")
                .arg(QString::fromUtf8(tool.readAll()).trimmed()));
    return bDone;
}

// The project's registrar configuration on this run's ports, with its demo
// part switched on.
bool TDemoSystem::StartRegistrar()
{
    QFile source(m_Options.sSourceDir + QStringLiteral("/tests/sip/kamailio/kamailio.cfg"));
    if (!source.open(QIODevice::ReadOnly)) {
        Log(QStringLiteral("cannot read %1").arg(source.fileName()));
        return false;
    }
    QString sConfig = QString::fromUtf8(source.readAll());
    // These are plain text replacements, and a text that is not found is passed over silently. A
    // change of wording in kamailio.cfg must therefore be made here too.
    sConfig.replace(QStringLiteral("QEL_DB_DIR"), Run(QStringLiteral("db")));
    sConfig.replace(QStringLiteral("127.0.0.1:5060"), QStringLiteral("127.0.0.1:%1").arg(m_nRegistrarPort));
    sConfig.replace(QStringLiteral("$rp != 5060"), QStringLiteral("$rp != %1").arg(m_nRegistrarPort));
    sConfig.replace(QStringLiteral("127.0.0.1:5061"), QStringLiteral("127.0.0.1:%1").arg(m_nRegistrarTlsPort));
    sConfig.replace(QStringLiteral("$rp != 5061"), QStringLiteral("$rp != %1").arg(m_nRegistrarTlsPort));
    sConfig.replace(QStringLiteral("QEL_TLS_CONFIG"), Run(QStringLiteral("tls/kamailio-tls.cfg")));
    if (!WriteText(Run(QStringLiteral("kamailio.cfg")), sConfig))
        return false;
    m_Registrar.setProcessChannelMode(QProcess::MergedChannels);
    m_Registrar.setStandardOutputFile(Run(QStringLiteral("kamailio.log")));
    // Kamailio forks workers, so it gets a process group of its own, which StopGroup can then
    // signal as a whole. This must be set before start().
    EndWithParentAsGroup(m_Registrar);
    // -DD keeps the main process in the foreground as our child, and -E sends its log to stderr,
    // which is merged into kamailio.log. -A defines QEL_DEMO, the switch for the demo part of the
    // configuration.
    m_Registrar.start(QStringLiteral("kamailio"),
                      {QStringLiteral("-f"), Run(QStringLiteral("kamailio.cfg")), QStringLiteral("-DD"),
                       QStringLiteral("-E"), QStringLiteral("-w"), Run({}), QStringLiteral("-A"),
                       QStringLiteral("QEL_DEMO")});
    if (!m_Registrar.waitForStarted(3000)) {
        Log(QStringLiteral("Kamailio did not start: is the kamailio package installed?"));
        return false;
    }
    // The leader's process id is also the id of its group. It is stored because QProcess no longer
    // knows it once the leader has ended, while workers may still be running.
    m_nRegistrarGroup = m_Registrar.processId();
    RecordPid(m_nRegistrarGroup);
    Log(QStringLiteral("registrar on 127.0.0.1:%1 (UDP) and 127.0.0.1:%2 (TLS)").arg(m_nRegistrarPort).arg(m_nRegistrarTlsPort));
    return true;
}

// The desktop's sound server when there is one; otherwise a private
// PulseAudio with a silent speaker and a tone as the microphone.
bool TDemoSystem::StartSound()
{
    QProcess info;
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    // Success of "pactl info" is the proof that a sound server answers; a missing pactl counts as
    // no server.
    if (info.waitForFinished(3000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0) {
        for (const QByteArray &baLine : info.readAllStandardOutput().split('\n'))
            if (baLine.startsWith("Server String: "))
                m_sPulseServer = QString::fromUtf8(baLine.mid(15)).trimmed();
        // A bare socket path gets the prefix of a server address: /run/user/1000/pulse/native
        // becomes unix:/run/user/1000/pulse/native.
        if (m_sPulseServer.startsWith(QLatin1Char('/')))
            m_sPulseServer.prepend(QStringLiteral("unix:"));
        Log(QStringLiteral("sound: the desktop's sound server"));
        return true;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PulseAudio puts its socket below this folder, which keeps it apart from one of the user's
    // own. PULSE_SERVER is removed so that the pactl check below asks the new server and not an
    // address inherited from the desktop.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Run(QStringLiteral("xdg")));
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_Sound.setProcessEnvironment(env);
    m_Sound.setProcessChannelMode(QProcess::MergedChannels);
    m_Sound.setStandardOutputFile(Run(QStringLiteral("pulseaudio.log")));
    EndWithParent(m_Sound);
    // -n skips the default start-up script, so only the modules named here are loaded. The server
    // stays in the foreground as our child, and the idle time of -1 keeps it from ending while
    // nobody is connected.
    m_Sound.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                   QStringLiteral("--load=module-native-protocol-unix"),
                   QStringLiteral("--load=module-null-sink sink_name=spk0 sink_properties=device.description=Speaker0"),
                   QStringLiteral("--load=module-sine-source source_name=mic0 frequency=440")});
    if (!m_Sound.waitForStarted(3000)) {
        Log(QStringLiteral("PulseAudio did not start"));
        return false;
    }
    RecordPid(m_Sound.processId());
    m_sPulseServer = QStringLiteral("unix:") + Run(QStringLiteral("xdg/pulse/native"));
    // The process has started, but its socket appears a little later. Up to 50 attempts are made
    // with 100 ms between them, using the same environment so that they reach this server.
    for (int i = 0; i < 50; ++i) {
        QProcess check;
        check.setProcessEnvironment(env);
        check.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        if (check.waitForFinished(3000) && check.exitCode() == 0) {
            Log(QStringLiteral("sound: a private PulseAudio (no sound server found)"));
            return true;
        }
        QThread::msleep(100);
    }
    Log(QStringLiteral("PulseAudio did not answer"));
    return false;
}

bool TDemoSystem::StartExtensions()
{
    // The call back is addressed to the registrar's port, not to the phone's own, so it takes the
    // same way as a call from any other extension.
    const QString sPhoneUri =
        QStringLiteral("sip:%1@127.0.0.1:%2").arg(QLatin1String(kDemoPhoneNumber)).arg(m_nRegistrarPort);
    const auto vPlans = DemoExtensionPlans(m_Options.sSoundsDir);
    for (size_t i = 0; i < vPlans.size(); ++i) {
        const QString sFolder = Run(QStringLiteral("ext") + vPlans[i].sNumber);
        QDir().mkpath(sFolder);
        const QString sTag = QLatin1Char('[') + vPlans[i].sNumber + QStringLiteral("] ");
        // The callback keeps a pointer to this object, so the extensions must not outlive it;
        // StopAll, which the destructor also runs, clears them. The tag is copied, as the local
        // one is gone when the events arrive.
        auto pExtension = std::make_unique<TDemoExtension>(
            vPlans[i], sFolder, m_vPasswords[static_cast<qsizetype>(i)], m_vExtensionPorts[i], sPhoneUri,
            Run(QStringLiteral("tls/ca.pem")),
            [this, sTag](const QString &sText) { Log(sTag + sText); });
        // On failure this extension is stopped by its own destructor, and those already in
        // m_vExtensions by the StopAll in Start.
        if (!pExtension->Start()) {
            Log(sTag + QStringLiteral("baresip did not start: is the baresip-core package installed?"));
            return false;
        }
        RecordPid(pExtension->ProcessId());
        m_vExtensions.push_back(std::move(pExtension));
    }
    // Every extension registered, or the registrar is not working.
    QDeadlineTimer deadline(10000);
    auto allRegistered = [this] {
        return std::all_of(m_vExtensions.begin(), m_vExtensions.end(),
                           [](const auto &p) { return p->IsReady(); });
    };
    // Events must be processed while waiting: the control sockets are read through the event loop,
    // and IsReady would otherwise not see their connections. The wait ends after 10 seconds, or
    // sooner if the registrar has ended, since nobody can register then.
    while (!allRegistered() && !deadline.hasExpired() && m_Registrar.state() == QProcess::Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more because the loop may have ended on the deadline just as the last extension
    // became ready.
    if (!allRegistered()) {
        Log(QStringLiteral("the extensions did not register; see %1 and %2")
                .arg(Run(QStringLiteral("kamailio.log")), Run(QStringLiteral("ext*/baresip.log"))));
        return false;
    }
    return true;
}

// The description of the sound server's default sink or source: the name
// the phone's engine lists that device by. A monitor of a sink is no
// microphone: then the first real source stands in. Empty when unknown.
QString TDemoSystem::DefaultSoundDevice(bool bSource) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The output is searched for English labels, which pactl would translate in another locale.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    if (!m_sPulseServer.isEmpty())
        env.insert(QStringLiteral("PULSE_SERVER"), m_sPulseServer);
    auto pactl = [&env](const QStringList &vArgs) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("pactl"), vArgs);
        const bool bDone = tool.waitForFinished(3000) && tool.exitStatus() == QProcess::NormalExit
                           && tool.exitCode() == 0;
        // A failed call gives an empty text; no device is found in it, and the function ends with
        // its empty result.
        return bDone ? QString::fromUtf8(tool.readAllStandardOutput()) : QString();
    };
    const QString sDefaultKey = bSource ? QStringLiteral("Default Source: ") : QStringLiteral("Default Sink: ");
    QString sDefault;
    for (const QString &sLine : pactl({QStringLiteral("info")}).split(QLatin1Char('\n')))
        if (sLine.startsWith(sDefaultKey))
            sDefault = sLine.mid(sDefaultKey.size()).trimmed();
    // Name and description of every device, in the server's order.
    std::vector<std::pair<QString, QString>> vDevices;
    for (const QString &sRaw : pactl({QStringLiteral("list"), bSource ? QStringLiteral("sources")
                                                                      : QStringLiteral("sinks")})
                                   .split(QLatin1Char('\n'))) {
        const QString sLine = sRaw.trimmed();
        // In pactl's listing a device's name comes before its description, so a description
        // belongs to the last device added. The numbers 6 and 13 are the lengths of the two labels
        // with their blanks.
        if (sLine.startsWith(QStringLiteral("Name: ")))
            vDevices.emplace_back(sLine.mid(6).trimmed(), QString());
        else if (sLine.startsWith(QStringLiteral("Description: ")) && !vDevices.empty())
            vDevices.back().second = sLine.mid(13).trimmed();
    }
    auto isMonitor = [](const QString &sName) { return sName.endsWith(QStringLiteral(".monitor")); };
    // The default device wins if it is a real one. If the default source is "spk0.monitor" and
    // "mic0" is also listed, this loop finds nothing and the next one returns the description of
    // mic0.
    for (const auto &[sName, sDescription] : vDevices)
        if (sName == sDefault && !isMonitor(sName))
            return sDescription;
    for (const auto &[sName, sDescription] : vDevices)
        if (!isMonitor(sName))
            return sDescription;
    return {};
}

// The demo account, written into the phone's own settings file through
// its own cipher, so the phone reads it as any provisioned file. Its sound
// devices are the sound server's own, so a call finds them all.
bool TDemoSystem::ProvisionPhone()
{
    // This lies outside the run folder, so Start does not clear it and the folder is still there
    // for the next run.
    const QString sAppData = m_Options.sFolder + QStringLiteral("/config/Velmora/QelPhone/");
    if (!CreatePrivateFolder(sAppData + QStringLiteral("Lib"), m_Options.sFolder + QStringLiteral("/config"))) {
        Log(QStringLiteral("cannot create %1").arg(sAppData));
        return false;
    }
    TSettingsCipher cipher;
    if (!cipher.CreateSettingsCipher(SettingsPassphrase())) {
        Log(QStringLiteral("the settings cipher is not available"));
        return false;
    }
    // Over TLS the phone checks that the registrar's certificate names the
    // host it asked for: the registrar is "localhost", a name it carries.
    const QString sProxy = QStringLiteral("localhost:%1").arg(m_nRegistrarTlsPort);
    const QString sNumber = QLatin1String(kDemoPhoneNumber);
    // Several values must agree with the earlier steps: the number, domain and password with the
    // phone's row in the user table, the proxy port with the registrar's TLS port, and the CA file
    // with the one from MakeCertificates. They are written again on each start, because the ports
    // and the password are new for each run.
    const std::vector<std::array<QString, 3>> vValues = {
        {"PANEL", "LANGUAGE", "US"},
        {"SIP", "SIPName", sNumber},
        {"SIP", "SIPDisplayName", "Demo Phone"},
        {"SIP", "SIPAuthLogin", sNumber},
        {"SIP", "SIPAuthPassword", m_sPhonePassword},
        {"SIP", "SIPDomain", "127.0.0.1"},
        {"SIP", "SIPProxy", sProxy},
        {"SIP", "AlternativeProxy", BoolToSetting(false)},
        {"SIP", "RegisterToProxy", BoolToSetting(true)},
        {"ADVANCED", "EnableEchoNoiseCancellation", BoolToSetting(false)},
        {"CODECS", "CODEC_1", "OPUS"},
        {"CODECS", "CODEC_2", "G722"},
        {"CODECS", "CODEC_3", "G711 U-LAW"},
        {"CODECS", "CODEC_4", "G711 A-LAW"},
        {"CODECS", "CODEC_5", "G729"},
        {"NETWORK", "SIPPort", IntToSetting(m_nPhoneSipPort)},
        {"NETWORK", "RTPPort", IntToSetting(m_nPhoneRtpPort)},
        {"NETWORK", "Transport", "TLS"},
        {"NETWORK", "MediaEncryption", "SRTP"},
        {"NETWORK", "CAFile", Run(QStringLiteral("tls/ca.pem"))},
    };
    std::vector<std::array<QString, 3>> vDevices;
    const QString sMicrophone = DefaultSoundDevice(true);
    const QString sSpeaker = DefaultSoundDevice(false);
    // An unknown device is not written at all, rather than written as an empty name.
    if (!sMicrophone.isEmpty())
        vDevices.push_back({"AUDIO", "DeviceIn", sMicrophone});
    if (!sSpeaker.isEmpty()) {
        vDevices.push_back({"AUDIO", "DeviceOut", sSpeaker});
        vDevices.push_back({"AUDIO", "DeviceRing", sSpeaker});
    }
    Log(QStringLiteral("sound devices: microphone \"%1\", speaker \"%2\"").arg(sMicrophone, sSpeaker));
    // An exception while the file is written becomes a failed step, so Start can still stop what
    // is already running.
    try {
        TIniProfile profile(SettingsFileName(sAppData));
        TSettingsFile settings(profile, cipher);
        for (const auto &[sSection, sKey, sValue] : vValues)
            settings.WriteSetting(sSection, sKey, sValue);
        for (const auto &[sSection, sKey, sValue] : vDevices)
            settings.WriteSetting(sSection, sKey, sValue);
    } catch (const std::exception &error) {
        Log(QStringLiteral("cannot write the demo settings: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    return true;
}

// The phone sees private settings, data and run-time folders; its sound
// server is named outright, so the private run-time folder costs nothing.
bool TDemoSystem::StartPhone()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A relative WAYLAND_DISPLAY is looked up below XDG_RUNTIME_DIR, which is replaced further
    // down. It is made absolute while the old folder is still known: wayland-0 becomes
    // /run/user/1000/wayland-0. Without this the phone would look for the display in its private
    // folder.
    const QString sWayland = env.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (!sWayland.isEmpty() && !sWayland.startsWith(QLatin1Char('/')) && env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') + sWayland);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_Options.sFolder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_Options.sFolder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Run(QStringLiteral("phone-xdg")));
    // The demo phone's SIP and RTP sockets listen on loopback only.
    env.insert(QStringLiteral("QELPHONE_LISTEN_ADDRESS"), QStringLiteral("127.0.0.1"));
    if (!m_sPulseServer.isEmpty())
        env.insert(QStringLiteral("PULSE_SERVER"), m_sPulseServer);
    m_Phone.setProcessEnvironment(env);
    // The phone's output goes straight to the terminal of the demo, while the registrar, the
    // extensions and a private sound server write to log files.
    m_Phone.setProcessChannelMode(QProcess::ForwardedChannels);
    EndWithParent(m_Phone);
    m_Phone.start(m_Options.sPhone, m_Options.vPhoneArguments);
    if (!m_Phone.waitForStarted(5000)) {
        Log(QStringLiteral("the phone did not start: %1").arg(m_Options.sPhone));
        return false;
    }
    RecordPid(m_Phone.processId());
    Log(QStringLiteral("phone started (process %1)").arg(m_Phone.processId()));
    return true;
}

void TDemoSystem::WriteState() const
{
    // Gives another process what it needs to reach this run's phone through the registrar, whose
    // port is different each time. StopAll removes the file again.
    WriteText(Run(QStringLiteral("state.ini")),
              QStringLiteral("[demo]\nregistrar_port=%1\nphone_login=%2\nphone_domain=127.0.0.1\npid=%3\n")
                  .arg(m_nRegistrarPort)
                  .arg(QLatin1String(kDemoPhoneNumber))
                  .arg(QCoreApplication::applicationPid()));
}

// The registrar's location table, asked by an OPTIONS request to the
// phone's address: 404 until the phone has registered, then the phone's 200.
void TDemoSystem::ProbeRegistration()
{
    // Bound on the first probe and then kept, so the replies come back to a port this socket still
    // listens on. If binding fails, the next tick of the timer tries again.
    if (m_Probe.state() != QAbstractSocket::BoundState && !m_Probe.bind(QHostAddress::LocalHost, 0))
        return;
    static int nSequence = 0;
    // Each probe is a new request, with its own branch, tag, Call-ID and sequence number. A
    // repeated one could be taken for a retransmission and be given the old 404 again after the
    // phone has registered.
    ++nSequence;
    const QByteArray baUri = QStringLiteral("sip:%1@127.0.0.1:%2").arg(QLatin1String(kDemoPhoneNumber)).arg(m_nRegistrarPort).toUtf8();
    const QByteArray baRequest =
        "OPTIONS " + baUri + " SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(m_Probe.localPort()) + ";rport;branch=z9hG4bK-demo-"
        + RandomToken(10).toUtf8() + "\r\n"
        "Max-Forwards: 70\r\n"
        "From: <sip:demo@127.0.0.1>;tag=" + RandomToken(8).toUtf8() + "\r\n"
        "To: <" + baUri + ">\r\n"
        "Call-ID: probe-" + RandomToken(12).toUtf8() + "@127.0.0.1\r\n"
        "CSeq: " + QByteArray::number(nSequence) + " OPTIONS\r\n"
        "Content-Length: 0\r\n\r\n";
    m_Probe.writeDatagram(baRequest, QHostAddress::LocalHost, static_cast<quint16>(m_nRegistrarPort));
}

void TDemoSystem::PrintWelcome() const
{
    // The text repeats the roles from DemoExtensionPlans and the delay in kCallBackDelayMs by
    // hand, so a change there has to be made here as well.
    std::fprintf(stderr,
                 "\n  The demo telephone system is running; the phone is extension %s.\n"
                 "  Dial  200  a greeting and a tone (media flows both ways)\n"
                 "        201  busy (486)      202  rings, never answers      203  declines (603)\n"
                 "        300  answers, hangs up and calls you back two seconds later as \"Demo Caller\"\n"
                 "  Remote control:  scripts/demo notify dial 200\n"
                 "  Closing the phone stops the demo.\n\n",
                 kDemoPhoneNumber);
}

void TDemoSystem::RequestStop()
{
    // For a running phone this only asks; the rest follows from OnPhoneFinished when the process
    // has ended. Without a running phone no such signal will come, so the function is called
    // directly.
    if (m_Phone.state() == QProcess::Running)
        m_Phone.terminate();  // the phone's forced close: saves and unregisters
    else
        OnPhoneFinished(0);
}

void TDemoSystem::OnPhoneFinished(int nExitCode)
{
    // StopAll ends the phone itself and waits for it, and the finished signal of that arrives
    // here. Without this test StopAll would be entered a second time and Finished sent for a stop
    // that did not start with the phone.
    if (m_bStopping)
        return;
    m_nExitCode = nExitCode;
    Log(QStringLiteral("phone ended; stopping the demo"));
    StopAll();
    emit Finished();
}

void TDemoSystem::StopAll()
{
    // Set first, because stopping the phone below already triggers OnPhoneFinished. The phone goes
    // before the registrar, so that it can still unregister, and has up to 8 seconds to save and
    // end.
    m_bStopping = true;
    m_tmrProbe.stop();
    StopChild(m_Phone, 8000);
    // First all are asked, then each is waited for, so the waiting times overlap instead of adding
    // up. The registrar is still running at this point and can take their unregistering.
    for (auto &pExtension : m_vExtensions)
        pExtension->RequestStop();
    for (auto &pExtension : m_vExtensions)
        pExtension->Stop();
    m_vExtensions.clear();
    StopGroup(m_Registrar, m_nRegistrarGroup);
    // With 0 StopGroup returns at once. This makes a second StopAll harmless, which is the normal
    // case: one when the phone ends and one from the destructor.
    m_nRegistrarGroup = 0;
    StopChild(m_Sound);
    // Removed only after everything has been stopped. If the demo is killed before this point, the
    // list is still there for StopLeftovers at the next start.
    QFile::remove(Run(QStringLiteral("pids")));
    QFile::remove(Run(QStringLiteral("state.ini")));
}
