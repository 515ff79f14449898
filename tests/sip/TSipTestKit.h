// Real peers for the SIP tests: a baresip user agent driven over its TCP
// control port, and a recorder of the component's events. Kamailio on
// 127.0.0.1:5060 and the private PulseAudio daemon are started by
// scripts/sip-env before these tests run.
#pragma once

#include "ISIPUserAgent.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <QHostAddress>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

#include <functional>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

// The registrar as the field names it: by host name (scripts/sip-netns maps
// it to 127.0.0.1 in a private hosts file). The account's domain is the
// registrar's address, as its user table has it.
inline constexpr const char *kProxy = "pbx.test";
inline constexpr const char *kDomain = "127.0.0.1";
inline constexpr int kProxyPort = 5060;

// Runs the event loop until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()> &condition, int nTimeoutMs = 8000)
{
    QDeadlineTimer deadline(nTimeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Time let pass on purpose, the event loop running, where there is nothing
// to wait for; the name says what the time is for. Wait for a condition
// with WaitUntil wherever there is one.
//
// Time for what must not happen (a late event, an unwanted worker, a
// window going away) to show; the checks after it look for its absence.
inline void AllowTimeForStrayEvents(int nMs)
{
    (void)WaitUntil([] { return false; }, nMs);
}
// A call runs this long: sound flows to be recorded or measured, a hold or
// a registration refresh lasts through it.
inline void LetTheCallRun(int nMs)
{
    (void)WaitUntil([] { return false; }, nMs);
}
// Time for the phone (its window, the X server, the engine) to catch up
// with what was just done: a repaint before a picture, a step of input
// before the next, a hang-up it takes a moment after the peer.
inline void LetThePhoneCatchUp(int nMs)
{
    (void)WaitUntil([] { return false; }, nMs);
}
// Plain time, for timers that count it: the engine's transaction lifetime,
// the phone's own timers, a deliberate gap between two requests.
inline void LetTimePass(int nMs)
{
    (void)WaitUntil([] { return false; }, nMs);
}

// Every event of the component as one line of text: "Name|arg|arg".
class TEventLog final : public ISIPUserAgentEvents {
public:
    QStringList vEvents;

    [[nodiscard]] bool Has(const QString &sPrefix) const { return IndexOf(sPrefix) >= 0; }
    [[nodiscard]] int IndexOf(const QString &sPrefix) const
    {
        for (int i = 0; i < vEvents.size(); ++i)
            if (vEvents[i].startsWith(sPrefix))
                return i;
        return -1;
    }
    [[nodiscard]] QString Find(const QString &sPrefix) const
    {
        const int i = IndexOf(sPrefix);
        return i < 0 ? QString() : vEvents[i];
    }
    bool WaitFor(const QString &sPrefix, int nTimeoutMs = 8000)
    {
        return WaitUntil([&] { return Has(sPrefix); }, nTimeoutMs);
    }

    void OnTryingToRegister() override { Add({"OnTryingToRegister"}); }
    void OnTryingToReRegister() override { Add({"OnTryingToReRegister"}); }
    void OnSuccessToRegister() override { Add({"OnSuccessToRegister"}); }
    void OnFailToRegister() override { Add({"OnFailToRegister"}); }
    void OnFailToReRegister() override { Add({"OnFailToReRegister"}); }
    void OnFailToUnRegister() override { Add({"OnFailToUnRegister"}); }
    void OnFailToRegisterEx(int c, const QString &r) override { Add({"OnFailToRegisterEx", QString::number(c), r}); }
    void OnFailToReRegisterEx(int c, const QString &r) override { Add({"OnFailToReRegisterEx", QString::number(c), r}); }
    void OnIncomingCall(const QString &id, const QString &dn, const QString &un, const QString &from,
                        const QString &to, const QString &src) override
    {
        Add({"OnIncomingCall", id, dn, un, from, to, src});
        sLastCallId = id;
    }
    void OnIncomingCallRingingStart(const QString &id) override { Add({"OnIncomingCallRingingStart", id}); }
    void OnIncomingCallRingingStop(const QString &id) override { Add({"OnIncomingCallRingingStop", id}); }
    void OnProvisionalResponse(int l, int c, const QString &r) override { Add({"OnProvisionalResponse", QString::number(l), QString::number(c), r}); }
    void OnRequestFailureResponse(int l, int c, const QString &r) override { Add({"OnRequestFailureResponse", QString::number(l), QString::number(c), r}); }
    void OnGeneralFailureResponse(int l, int c, const QString &r) override { Add({"OnGeneralFailureResponse", QString::number(l), QString::number(c), r}); }
    void OnFailToTransfer(int l, int c, const QString &r) override { Add({"OnFailToTransfer", QString::number(l), QString::number(c), r}); }
    void OnSuccessToConnect(int l, const QString &ip, int port) override { Add({"OnSuccessToConnect", QString::number(l), ip, QString::number(port)}); }
    void OnDisconnectCall(int l) override { Add({"OnDisconnectCall", QString::number(l)}); }
    void OnCallEncryption(int l, bool b) override { Add({"OnCallEncryption", QString::number(l), b ? "1" : "0"}); }
    void OnMediaPath(int l, const QString &p) override { Add({"OnMediaPath", QString::number(l), p}); }
    void OnDTMFDigit(int l, const QString &d) override { Add({"OnDTMFDigit", QString::number(l), d}); }
    void OnVoiceMailMsg(bool w, int n, int o, int nu, int ou, const QString &a) override
    {
        Add({"OnVoiceMailMsg", w ? "1" : "0", QString::number(n), QString::number(o), QString::number(nu), QString::number(ou), a});
    }
    void OnMsgNOTIFY(const QString &m, const QString &src) override
    {
        vNotifies << m;
        Add({"OnMsgNOTIFY", src});
    }
    void OnPlayerEnded() override { Add({"OnPlayerEnded"}); }

    QString sLastCallId;
    QStringList vNotifies;

private:
    void Add(const QStringList &vParts) { vEvents << vParts.join(QLatin1Char('|')); }
};

// How a peer reaches the registrar and carries its voice: SIP over UDP and
// plain RTP; or SIP over TLS to the registrar's 127.0.0.1:5061, whose
// certificate it checks against the run's CA (scripts/sip-netns names it
// in QEL_SIP_CA_FILE), with SRTP offered (plain RTP taken from a peer
// without it) or required (a peer without it refused with 488).
enum class TPeerSecurity { PlainUdp, TlsSrtp, TlsSrtpRequired };

// Where a peer runs: the address it listens on (SIP and its control
// port), the registrar's address (also its account's domain), extra
// parameters of its account, the command it is started under, and the
// network namespace (a file under /run/netns) its control port is reached
// in, so that the test's control connection never crosses the network on
// trial (empty: this process's namespace; scripts/sip-nat starts peers in
// the rig's other namespaces).
struct TPeerPlace {
    QString sAddress = QStringLiteral("127.0.0.1");
    QString sRegistrar = QStringLiteral("127.0.0.1");
    QString sAccountParams;
    QStringList vLauncher;
    QString sNetns;
};

// A TCP connection to sAddress:nPort made from inside the network
// namespace sNetns (by a thread that joins it), or -1.
inline int ConnectInNamespace(const QString &sNetns, const QString &sAddress, int nPort)
{
    int nResult = -1;
    std::thread worker([&] {
        const int nNs = ::open(sNetns.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (nNs < 0)
            return;
        const bool bJoined = ::setns(nNs, CLONE_NEWNET) == 0;
        ::close(nNs);
        if (!bJoined)
            return;
        const int nSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(nPort));
        ::inet_pton(AF_INET, sAddress.toLatin1().constData(), &address.sin_addr);
        if (nSocket >= 0 && ::connect(nSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            nResult = nSocket;
        else if (nSocket >= 0)
            ::close(nSocket);
    });
    worker.join();
    return nResult;
}

// One baresip user agent registered as sUser (password "pw" + user).
class TBaresipPeer {
public:
    // sAccountParams: more parameters of the account line (";audio_codecs=g722").
    TBaresipPeer(const QString &sUser, int nSipPort, int nControlPort, const QString &sAnswerMode,
                 const QStringList &vExtraConfig = {}, TPeerSecurity security = TPeerSecurity::PlainUdp,
                 const TPeerPlace &place = {})
        : m_sUser(sUser), m_nControlPort(nControlPort), m_Place(place)
    {
        const bool bTls = security != TPeerSecurity::PlainUdp;
        QStringList vConfig = vExtraConfig;
        QString sAccount = QStringLiteral("<sip:%1@%2>").arg(sUser, place.sRegistrar);
        if (bTls) {
            vConfig << QStringLiteral("sip_cafile ") + QString::fromLocal8Bit(qgetenv("QEL_SIP_CA_FILE"))
                    << QStringLiteral("module srtp.so");
            // baresip resolves "outbound" with its own DNS client: the
            // registrar's address is written, not its name.
            sAccount = QStringLiteral("<sip:%1@127.0.0.1;transport=tls>;outbound=\"sip:127.0.0.1:5061;transport=tls\";"
                                      "mediaenc=%2")
                           .arg(sUser, security == TPeerSecurity::TlsSrtp ? QStringLiteral("srtp")
                                                                          : QStringLiteral("srtp-mand"));
        }
        const QString sConfig = QStringLiteral(
            "poll_method epoll\n"
            "sip_listen %3:%1\n"
            "net_interface %3\n"
            "dns_server 127.0.0.1:53\n"
            "ctrl_tcp_listen %3:%2\n"
            "audio_player alsa,default\n"
            "audio_source ausine,440\n"
            "ausrc_srate 48000\n"
            "ausrc_channels 2\n"
            "module_path /usr/lib/baresip/modules\n"
            "module g711.so\n"
            "module gsm.so\n"
            "module ausine.so\n"
            "module alsa.so\n"
            "module_app account.so\n"
            "module_app menu.so\n"
            "module_app ctrl_tcp.so\n").arg(nSipPort).arg(nControlPort).arg(place.sAddress)
            + vConfig.join(QLatin1Char('\n')) + QLatin1Char('\n');
        WriteFile(QStringLiteral("config"), sConfig);
        WriteFile(QStringLiteral("accounts"),
                  QStringLiteral("\"Peer %1\" %2;auth_pass=pw%1;answermode=%3;regint=600%4\n")
                      .arg(sUser, sAccount, sAnswerMode, place.sAccountParams));
        m_Process.setProcessChannelMode(QProcess::MergedChannels);
        m_Process.setStandardOutputFile(m_Dir.path() + QStringLiteral("/baresip.log"));
        QStringList vCommand = place.vLauncher;
        vCommand << QStringLiteral("baresip") << QStringLiteral("-f") << m_Dir.path();
        m_Process.start(vCommand.takeFirst(), vCommand);
    }

    ~TBaresipPeer()
    {
        m_Process.terminate();
        if (!m_Process.waitForFinished(3000))
            m_Process.kill();
        m_Process.waitForFinished(1000);
    }

    // Connects the control port and waits until the peer is registered.
    bool Start()
    {
        if (!m_Process.waitForStarted(3000))
            return false;
        const bool bConnected = WaitUntil([&] {
            if (m_Socket.state() == QAbstractSocket::ConnectedState)
                return true;
            if (m_Socket.state() != QAbstractSocket::UnconnectedState)
                return false;
            if (m_Place.sNetns.isEmpty()) {
                m_Socket.connectToHost(m_Place.sAddress, static_cast<quint16>(m_nControlPort));
            } else {
                const int nSocket = ConnectInNamespace(m_Place.sNetns, m_Place.sAddress, m_nControlPort);
                if (nSocket >= 0)
                    m_Socket.setSocketDescriptor(nSocket);
            }
            return false;
        }, 5000);
        if (!bConnected)
            return false;
        QObject::connect(&m_Socket, &QTcpSocket::readyRead, [this] { Read(); });
        return WaitUntil([&] { return Log().contains(QStringLiteral("200 OK")); }, 5000);
    }

    void Command(const QString &sCommand, const QString &sParams = {})
    {
        QJsonObject json{{"command", sCommand}, {"params", sParams}, {"token", "qel"}};
        const QByteArray baJson = QJsonDocument(json).toJson(QJsonDocument::Compact);
        m_Socket.write(QByteArray::number(baJson.size()) + ':' + baJson + ',');
        m_Socket.flush();
    }

    [[nodiscard]] bool HasEvent(const QString &sType, const QString &sParamPart = {}) const
    {
        for (const QJsonObject &event : vEvents)
            if (event.value("type").toString() == sType
                && event.value("param").toString().contains(sParamPart))
                return true;
        return false;
    }
    bool WaitEvent(const QString &sType, const QString &sParamPart = {}, int nTimeoutMs = 8000)
    {
        return WaitUntil([&] { return HasEvent(sType, sParamPart); }, nTimeoutMs);
    }
    [[nodiscard]] QString Log() const
    {
        QFile file(m_Dir.path() + QStringLiteral("/baresip.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    [[nodiscard]] QString EventText() const
    {
        QStringList vLines;
        for (const QJsonObject &event : vEvents)
            vLines << event.value("type").toString() + QLatin1Char(' ') + event.value("param").toString();
        return vLines.join(QLatin1Char('\n'));
    }
    [[nodiscard]] QString Folder() const { return m_Dir.path(); }
    [[nodiscard]] QString Uri() const { return QStringLiteral("sip:%1@%2").arg(m_sUser, m_Place.sRegistrar); }

    std::vector<QJsonObject> vEvents;

private:
    void WriteFile(const QString &sName, const QString &sText)
    {
        QFile file(m_Dir.path() + QLatin1Char('/') + sName);
        if (file.open(QIODevice::WriteOnly))
            file.write(sText.toUtf8());
    }
    // Netstrings: "<length>:<json>,".
    void Read()
    {
        m_baBuffer += m_Socket.readAll();
        for (;;) {
            const qsizetype nColon = m_baBuffer.indexOf(':');
            if (nColon <= 0)
                return;
            const int nLength = m_baBuffer.left(nColon).toInt();
            if (m_baBuffer.size() < nColon + 1 + nLength + 1)
                return;
            const QByteArray baJson = m_baBuffer.mid(nColon + 1, nLength);
            m_baBuffer.remove(0, nColon + 1 + nLength + 1);
            const QJsonObject object = QJsonDocument::fromJson(baJson).object();
            if (object.value("event").toBool())
                vEvents.push_back(object);
        }
    }

    QString m_sUser;
    int m_nControlPort;
    TPeerPlace m_Place;
    QTemporaryDir m_Dir;
    QProcess m_Process;
    QTcpSocket m_Socket;
    QByteArray m_baBuffer;
};

// A plain UDP endpoint on loopback: sends hand-made requests and catches
// what a proxy relays to it.
class TUdpEndpoint {
public:
    explicit TUdpEndpoint(int nPort = 0)
    {
        m_Socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), static_cast<quint16>(nPort));
    }
    [[nodiscard]] int Port() const { return m_Socket.localPort(); }
    void Send(const QByteArray &baText, int nPort)
    {
        m_Socket.writeDatagram(baText, QHostAddress(QStringLiteral("127.0.0.1")), static_cast<quint16>(nPort));
    }
    // The next datagram that starts with sPrefix.
    QByteArray WaitFor(const QByteArray &baPrefix, int nTimeoutMs = 8000)
    {
        QByteArray baFound;
        WaitUntil([&] {
            while (m_Socket.hasPendingDatagrams()) {
                QByteArray baData(static_cast<int>(m_Socket.pendingDatagramSize()), '\0');
                m_Socket.readDatagram(baData.data(), baData.size());
                if (baData.startsWith(baPrefix)) {
                    baFound = baData;
                    return true;
                }
            }
            return false;
        }, nTimeoutMs);
        return baFound;
    }

private:
    QUdpSocket m_Socket;
};

// 16-bit PCM samples of a WAV file (first channel), and its rate.
struct TWave {
    int nRate = 0;
    int nChannels = 0;
    std::vector<double> vSamples;
};

inline TWave ReadWave(const QString &sFile)
{
    TWave wave;
    QFile file(sFile);
    if (!file.open(QIODevice::ReadOnly))
        return wave;
    const QByteArray baData = file.readAll();
    auto u16 = [&](qsizetype n) { return static_cast<quint16>(static_cast<quint8>(baData[n]) | (static_cast<quint8>(baData[n + 1]) << 8)); };
    auto u32 = [&](qsizetype n) { return static_cast<quint32>(u16(n) | (static_cast<quint32>(u16(n + 2)) << 16)); };
    if (baData.size() < 44 || !baData.startsWith("RIFF") || baData.mid(8, 4) != "WAVE")
        return wave;
    qsizetype nPos = 12;
    int nBits = 0;
    while (nPos + 8 <= baData.size()) {
        const QByteArray baId = baData.mid(nPos, 4);
        const quint32 nSize = u32(nPos + 4);
        if (baId == "fmt ") {
            wave.nChannels = u16(nPos + 10);
            wave.nRate = static_cast<int>(u32(nPos + 12));
            nBits = u16(nPos + 22);
        } else if (baId == "data" && nBits == 16 && wave.nChannels > 0) {
            const qsizetype nEnd = std::min<qsizetype>(baData.size(), nPos + 8 + nSize);
            for (qsizetype n = nPos + 8; n + 1 < nEnd; n += 2 * wave.nChannels)
                wave.vSamples.push_back(static_cast<qint16>(u16(n)) / 32768.0);
        }
        nPos += 8 + nSize + (nSize & 1);
    }
    return wave;
}

// Relative strength of one frequency in the samples (Goertzel), 0..~1.
inline double ToneLevel(const TWave &wave, double dHz)
{
    if (wave.vSamples.empty() || wave.nRate <= 0)
        return 0.0;
    const double dCoeff = 2.0 * std::cos(2.0 * M_PI * dHz / wave.nRate);
    double s1 = 0, s2 = 0;
    for (double x : wave.vSamples) {
        const double s0 = x + dCoeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double dPower = s1 * s1 + s2 * s2 - dCoeff * s1 * s2;
    return std::sqrt(std::max(0.0, dPower)) / static_cast<double>(wave.vSamples.size()) * 2.0;
}

// The strength of one frequency in windows of nWindowMs, averaged. A tone
// whose pitch wanders by a hertz or two (a far end that plays a file on its
// own timer, a receiver that resamples to its sound card) counts in full
// here; over whole seconds a Goertzel that narrow loses it.
inline double ShortTermToneLevel(const TWave &wave, double dHz, int nWindowMs = 100)
{
    const size_t nWindow = static_cast<size_t>(wave.nRate) * static_cast<size_t>(nWindowMs) / 1000;
    if (nWindow == 0 || wave.vSamples.size() < nWindow)
        return 0.0;
    TWave window{wave.nRate, wave.nChannels, {}};
    double dSum = 0.0;
    size_t nWindows = 0;
    for (size_t nStart = 0; nStart + nWindow <= wave.vSamples.size(); nStart += nWindow, ++nWindows) {
        window.vSamples.assign(wave.vSamples.begin() + static_cast<std::ptrdiff_t>(nStart),
                               wave.vSamples.begin() + static_cast<std::ptrdiff_t>(nStart + nWindow));
        dSum += ToneLevel(window, dHz);
    }
    return dSum / static_cast<double>(nWindows);
}

inline double Rms(const TWave &wave)
{
    double dSum = 0;
    for (double x : wave.vSamples)
        dSum += x * x;
    return wave.vSamples.empty() ? 0.0 : std::sqrt(dSum / wave.vSamples.size());
}
