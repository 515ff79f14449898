/*
 * Two sources feed one timer: a file system watcher on the ALSA node folder and the output of a
 * `pactl subscribe` child process. Each relevant change restarts the single-shot timer, and its
 * timeout emits Changed(). Start() can be repeated, since it adds only the source that is not
 * running; Stop() ends both and drops a half-read line.
 */
#include "TAudioDeviceWatch.h"

#include <QDir>
#include <QRegularExpression>

namespace {

constexpr int kQuietMs = 300;
const QString kAlsaNodes = QStringLiteral("/dev/snd");

}  // namespace

TAudioDeviceWatch::TAudioDeviceWatch(QObject *pParent)
    : QObject(pParent), m_Nodes(this), m_Server(this), m_Quiet(this)
{
    m_Quiet.setSingleShot(true);
    m_Quiet.setInterval(kQuietMs);
    connect(&m_Quiet, &QTimer::timeout, this, &TAudioDeviceWatch::Changed);
    // start() on a running timer begins the wait anew: changes at 0 and 200 ms give one Changed()
    // at about 500 ms.
    connect(&m_Nodes, &QFileSystemWatcher::directoryChanged, &m_Quiet, qOverload<>(&QTimer::start));
    connect(&m_Server, &QProcess::readyReadStandardOutput, this, &TAudioDeviceWatch::ReadServerEvents);
}

TAudioDeviceWatch::~TAudioDeviceWatch()
{
    Stop();
}

void TAudioDeviceWatch::Start()
{
    if (QDir(kAlsaNodes).exists() && m_Nodes.directories().isEmpty())
        m_Nodes.addPath(kAlsaNodes);
    if (m_Server.state() == QProcess::NotRunning) {
        m_Server.setStandardErrorFile(QProcess::nullDevice());
        m_Server.start(QStringLiteral("pactl"), {QStringLiteral("subscribe")}, QIODevice::ReadOnly);
    }
}

void TAudioDeviceWatch::Stop()
{
    m_Quiet.stop();
    if (!m_Nodes.directories().isEmpty())
        m_Nodes.removePaths(m_Nodes.directories());
    if (m_Server.state() != QProcess::NotRunning) {
        m_Server.kill();
        m_Server.waitForFinished(1000);
    }
    m_baPending.clear();
}

bool TAudioDeviceWatch::IsDeviceEvent(const QByteArray &baLine)
{
    static const QRegularExpression kEvent(QStringLiteral("^Event '(new|remove)' on (sink|source) #"));
    return kEvent.match(QString::fromLatin1(baLine)).hasMatch();
}

void TAudioDeviceWatch::ReadServerEvents()
{
    m_baPending += m_Server.readAllStandardOutput();
    qsizetype nEnd = 0;
    // A read may end in mid line; that tail stays in m_baPending until its newline arrives.
    while ((nEnd = m_baPending.indexOf('\n')) >= 0) {
        const QByteArray baLine = m_baPending.left(nEnd).trimmed();
        m_baPending.remove(0, nEnd + 1);
        if (IsDeviceEvent(baLine))
            m_Quiet.start();
    }
}
