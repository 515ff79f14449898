// Notices, without polling, that sound devices came or went: ALSA card
// nodes in /dev/snd, and PulseAudio sinks and sources through the sound
// server's own event stream (`pactl subscribe`, when the server runs).
// Bursts of changes arrive as one Changed() after a short quiet spell.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QProcess>
#include <QTimer>

class TAudioDeviceWatch final : public QObject {
    Q_OBJECT
public:
    explicit TAudioDeviceWatch(QObject *pParent = nullptr);
    ~TAudioDeviceWatch() override;
    void Start();
    void Stop();

    // True for a `pactl subscribe` line that reports a sink or source
    // being added or removed.
    [[nodiscard]] static bool IsDeviceEvent(const QByteArray &baLine);

signals:
    void Changed();

private:
    void ReadServerEvents();

    QFileSystemWatcher m_Nodes;
    QProcess m_Server;
    QByteArray m_baPending;
    QTimer m_Quiet;
};
