/*
 * Runs one baresip process and makes it act out its role. Start writes the configuration, launches
 * the process and begins to connect to its control port; from then on everything is driven by the
 * event loop. ReadControl cuts the incoming bytes into JSON events, OnEvent turns them into calls
 * of the handlers, and these answer with commands or start one of the two timers. Start returns
 * before the extension is registered, so the owner has to poll IsReady while events are processed.
 */
#include "TDemoExtension.h"

#include "TDemoProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <utility>

namespace {
// Length of a 16-bit stereo 48 kHz WAV file in milliseconds.
int SoundMs(const QString &sFile)
{
    // 44 bytes is the plain WAV header; the rest plays at 48000 * 2 * 2 = 192000 bytes a second. A
    // file of 960044 bytes therefore gives 5000 ms. A missing file has size 0, the difference is
    // negative and the result is 0.
    const qint64 nBytes = QFileInfo(sFile).size() - 44;
    return nBytes > 0 ? static_cast<int>(nBytes * 1000 / (48000 * 2 * 2)) : 0;
}

QString AnswerMode(TDemoRole tRole)
{
    // The other roles must keep ringing: Busy and Decline reject the call from OnIncoming, and
    // NeverAnswer simply lets it ring.
    return tRole == TDemoRole::AnswerAndPlay || tRole == TDemoRole::CallBack ? QStringLiteral("auto")
                                                                             : QStringLiteral("manual");
}
}  // namespace

TDemoExtension::TDemoExtension(TDemoExtensionPlan plan, QString sFolder, QString sPassword,
                               TDemoPorts ports, QString sCallBackUri, QString sCaFile, TLog log)
    : m_Plan(std::move(plan)), m_sFolder(std::move(sFolder)), m_sPassword(std::move(sPassword)),
      m_Ports(ports), m_sCallBackUri(std::move(sCallBackUri)),
      m_sCaFile(std::move(sCaFile)), m_Log(std::move(log))
{
    m_tmrHangUp.setSingleShot(true);
    m_tmrCallBack.setSingleShot(true);
    connect(&m_tmrHangUp, &QTimer::timeout, this, [this] { Command(QStringLiteral("hangup")); });
    connect(&m_tmrCallBack, &QTimer::timeout, this, [this] {
        // Set before dialling, so that the CALL_CLOSED of this call is known as our own. Otherwise
        // OnClosed would take it for a call from the phone and call back again, without end.
        m_bCallingBack = true;
        m_Log(QStringLiteral("calling the phone back"));
        Command(QStringLiteral("dial"), m_sCallBackUri);
        // If the call is answered and there is a sound, OnEstablished restarts this timer with the
        // length of the sound.
        HangUpAfter(kCallBackRingMs);  // nobody answered: give up
    });
    connect(&m_Socket, &QTcpSocket::readyRead, this, &TDemoExtension::ReadControl);
    m_nSoundMs = m_Plan.sSoundFile.isEmpty() ? 0 : SoundMs(m_Plan.sSoundFile);
}

TDemoExtension::~TDemoExtension() { Stop(); }

bool TDemoExtension::Start()
{
    // Must come before the process starts, which reads its files from m_sFolder.
    WriteConfig();
    m_Process.setProcessChannelMode(QProcess::MergedChannels);
    m_Process.setStandardOutputFile(m_sFolder + QStringLiteral("/baresip.log"));
    // Takes effect in the child between fork and exec, so it has to be set before start().
    EndWithParent(m_Process);
    m_Process.start(QStringLiteral("baresip"), {QStringLiteral("-f"), m_sFolder});
    if (!m_Process.waitForStarted(3000))
        return false;
    ConnectControl();
    return true;
}

// The registration may finish before the control port is connected, so its
// event can be missed; the user agent's own log tells it as well.
bool TDemoExtension::IsReady()
{
    if (!m_bRegistered) {
        QFile log(m_sFolder + QStringLiteral("/baresip.log"));
        // Once found, the result is kept and the log is not read again.
        m_bRegistered = log.open(QIODevice::ReadOnly) && log.readAll().contains(" 200 OK ");
    }
    return m_bRegistered && m_Socket.state() == QAbstractSocket::ConnectedState;
}

void TDemoExtension::RequestStop()
{
    // The timers stop first, so no hangup or dial is sent to a user agent that is ending. There is
    // no wait here, which lets an owner ask several extensions and have them end side by side.
    m_tmrHangUp.stop();
    m_tmrCallBack.stop();
    if (m_Process.state() != QProcess::NotRunning)
        m_Process.terminate();
}

void TDemoExtension::Stop()
{
    m_tmrHangUp.stop();
    m_tmrCallBack.stop();
    // Dropped before the child is stopped, so that the child closing its end does not set off
    // another connection attempt from ConnectControl.
    m_Socket.abort();
    StopChild(m_Process);
}

// The user agent's files: its configuration and its one account. The
// outbound proxy sends every request through the demo registrar, over TLS
// (the registrar's certificate checked against the demo's CA), and its
// voice goes in SRTP when the other end takes it.
void TDemoExtension::WriteConfig() const
{
    const QString sSource = m_Plan.sSoundFile.isEmpty() ? QStringLiteral("ausine,440")
                                                        : QStringLiteral("aufile,") + m_Plan.sSoundFile;
    // The numbers are filled in first and the two strings last, in one arg() call, so a percent
    // sign in a file path is not taken for a place marker. The source rate and channels match the
    // WAV format that SoundMs counts with. Playback goes to ALSA's null device, so what the phone
    // sends is not heard.
    const QString sConfig = QStringLiteral(
        "poll_method epoll\n"
        "sip_listen 127.0.0.1:%1\n"
        "net_interface 127.0.0.1\n"
        "dns_server 127.0.0.1:53\n"
        "ctrl_tcp_listen 127.0.0.1:%2\n"
        "audio_player alsa,null\n"
        "audio_alert alsa,null\n"
        "audio_source %3\n"
        "ausrc_srate 48000\n"
        "ausrc_channels 2\n"
        "module_path /usr/lib/baresip/modules\n"
        "module opus.so\n"
        "module g722.so\n"
        "module g711.so\n"
        "module ausine.so\n"
        "module aufile.so\n"
        "module alsa.so\n"
        "module srtp.so\n"
        "sip_cafile %4\n"
        "module_app account.so\n"
        "module_app menu.so\n"
        "module_app ctrl_tcp.so\n").arg(m_Ports.nSip).arg(m_Ports.nControl).arg(sSource, m_sCaFile);
    const QString sAccount =
        QStringLiteral("\"%1\" <sip:%2@127.0.0.1;transport=tls>;auth_pass=%3;answermode=%4;regint=600;"
                       "outbound=\"sip:127.0.0.1:%5;transport=tls\";mediaenc=srtp\n")
            .arg(m_Plan.sDisplayName, m_Plan.sNumber, m_sPassword, AnswerMode(m_Plan.tRole))
            .arg(m_Ports.nRegistrarTls);
    for (const auto &[sName, sText] : {std::pair{QStringLiteral("config"), sConfig},
                                       std::pair{QStringLiteral("accounts"), sAccount}}) {
        QFile file(m_sFolder + QLatin1Char('/') + sName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(sText.toUtf8());
    }
}

// The control port opens a moment after the process starts.
void TDemoExtension::ConnectControl()
{
    // An early attempt may be refused. Each error schedules one more attempt 100 ms later, and
    // this goes on until the connection stands or the process is no longer running.
    connect(&m_Socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_Process.state() == QProcess::Running)
            QTimer::singleShot(100, this, [this] {
                m_Socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_Ports.nControl));
            });
    });
    m_Socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_Ports.nControl));
}

// Netstrings: "<length>:<json>,".
void TDemoExtension::ReadControl()
{
    m_baBuffer += m_Socket.readAll();
    for (;;) {
        // TCP may deliver part of a message or several at once, so the rest stays in m_baBuffer
        // until more arrives. For 14:{"event":true}, the colon is at 2 and the length is 14, so 2
        // + 1 + 14 + 1 = 18 bytes must be there, the closing comma included.
        const qsizetype nColon = m_baBuffer.indexOf(':');
        if (nColon <= 0)
            return;
        const int nLength = m_baBuffer.left(nColon).toInt();
        if (m_baBuffer.size() < nColon + 1 + nLength + 1)
            return;
        const QJsonObject object = QJsonDocument::fromJson(m_baBuffer.mid(nColon + 1, nLength)).object();
        m_baBuffer.remove(0, nColon + 1 + nLength + 1);
        // Anything without a true "event" member is dropped; it has already been taken out of the
        // buffer.
        if (object.value(QStringLiteral("event")).toBool())
            OnEvent(object);
    }
}

void TDemoExtension::Command(const QString &sCommand, const QString &sParams)
{
    const QJsonObject json{{"command", sCommand}, {"params", sParams}, {"token", "demo"}};
    const QByteArray baJson = QJsonDocument(json).toJson(QJsonDocument::Compact);
    // The length counts the UTF-8 bytes of the JSON, not its characters.
    m_Socket.write(QByteArray::number(baJson.size()) + ':' + baJson + ',');
    m_Socket.flush();
}

void TDemoExtension::HangUpAfter(int nMs)
{
    // Starting a running timer replaces its deadline, so at most one hangup is pending.
    m_tmrHangUp.start(nMs);
}

void TDemoExtension::OnEvent(const QJsonObject &event)
{
    const QString sType = event.value(QStringLiteral("type")).toString();
    m_Log(sType + QLatin1Char(' ') + event.value(QStringLiteral("param")).toString());
    if (sType == QLatin1String("REGISTER_OK")) {
        m_bRegistered = true;
    } else if (sType == QLatin1String("CALL_INCOMING")) {
        OnIncoming();
    } else if (sType == QLatin1String("CALL_ESTABLISHED")) {
        OnEstablished();
    } else if (sType == QLatin1String("CALL_CLOSED")) {
        // Read before the flag is cleared, since OnClosed needs to know whose call has just ended.
        // The timer is stopped so that a hangup meant for this call cannot hit the next one.
        const bool bIncoming = !m_bCallingBack;
        m_bCallingBack = false;
        m_tmrHangUp.stop();
        OnClosed(bIncoming);
    }
}

void TDemoExtension::OnIncoming()
{
    if (m_Plan.tRole == TDemoRole::Busy || m_Plan.tRole == TDemoRole::Decline)
        Command(QStringLiteral("hangup"));  // a ringing call is rejected with 486
    if (m_Plan.tRole == TDemoRole::CallBack)
        m_tmrCallBack.stop();  // a new call from the phone replaces a pending call back
}

// A connected call lasts as long as the sound, then the extension hangs up.
void TDemoExtension::OnEstablished()
{
    // The extra 500 ms keep the end of the sound from being cut off: 5000 ms of sound give a
    // hangup after 5500 ms. Without a sound file no deadline is set here, and the other end
    // decides when the call is over.
    if (m_nSoundMs > 0)
        HangUpAfter(m_nSoundMs + 500);
}

void TDemoExtension::OnClosed(bool bIncoming)
{
    // Only a call from the phone leads here. The delay gives it time to return to idle, and a new
    // call in that time cancels the timer in OnIncoming.
    if (m_Plan.tRole == TDemoRole::CallBack && bIncoming)
        m_tmrCallBack.start(kCallBackDelayMs);
}
