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

#include <functional>
#include <memory>

inline constexpr const char *kProxy = "127.0.0.1";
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

// One baresip user agent registered as sUser (password "pw" + user).
class TBaresipPeer {
public:
    TBaresipPeer(const QString &sUser, int nSipPort, int nControlPort, const QString &sAnswerMode,
                 const QStringList &vExtraConfig = {})
        : m_sUser(sUser), m_nControlPort(nControlPort)
    {
        const QString sConfig = QStringLiteral(
            "poll_method epoll\n"
            "sip_listen 127.0.0.1:%1\n"
            "net_interface 127.0.0.1\n"
            "dns_server 127.0.0.1:53\n"
            "ctrl_tcp_listen 127.0.0.1:%2\n"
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
            "module_app ctrl_tcp.so\n").arg(nSipPort).arg(nControlPort)
            + vExtraConfig.join(QLatin1Char('\n')) + QLatin1Char('\n');
        WriteFile(QStringLiteral("config"), sConfig);
        WriteFile(QStringLiteral("accounts"),
                  QStringLiteral("<sip:%1@127.0.0.1>;auth_pass=pw%1;answermode=%2;regint=600\n")
                      .arg(sUser, sAnswerMode));
        m_Process.setProcessChannelMode(QProcess::MergedChannels);
        m_Process.setStandardOutputFile(m_Dir.path() + QStringLiteral("/baresip.log"));
        m_Process.start(QStringLiteral("baresip"), {QStringLiteral("-f"), m_Dir.path()});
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
            if (m_Socket.state() == QAbstractSocket::UnconnectedState)
                m_Socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_nControlPort));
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
    [[nodiscard]] QString Folder() const { return m_Dir.path(); }
    [[nodiscard]] QString Uri() const { return QStringLiteral("sip:%1@127.0.0.1").arg(m_sUser); }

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
    QTemporaryDir m_Dir;
    QProcess m_Process;
    QTcpSocket m_Socket;
    QByteArray m_baBuffer;
};
