// SIGTERM and SIGHUP (log-off, shutdown, `kill`) turned into a Qt signal on
// the GUI thread, so they take the same forced close as a session end.
#pragma once

#include <QObject>

#include <csignal>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

class TTerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject *pParent = nullptr,
                                 std::initializer_list<int> vSignals = {SIGTERM, SIGHUP});
    ~TTerminationSignals() override;
    [[nodiscard]] bool IsInstalled() const { return m_pNotifier != nullptr; }

signals:
    void TerminationRequested();

private:
    void OnReadable();
    QSocketNotifier *m_pNotifier = nullptr;
    std::vector<int> m_vSignals;
};
