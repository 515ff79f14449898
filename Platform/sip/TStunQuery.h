// One asynchronous STUN question: which public address and port a datagram
// from this machine leaves the home router with. The server's name is
// looked up and the answer waited for on the event loop (Qt's look-up and
// socket notifications); nothing blocks. The request is written and the
// answer read by the engine's own STUN codec (mediastreamer2).
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QUdpSocket;

class TStunQuery final : public QObject {
    Q_OBJECT
public:
    struct TResult {
        QString sPublicAddress;  // empty when no answer came
        int nPublicPort = 0;
        int nLocalPort = 0;      // the port the question left from
    };
    using TDone = std::function<void(const TResult &result)>;

    explicit TStunQuery(QObject *pParent = nullptr);
    ~TStunQuery() override;

    // Asks sServer ("host" or "host:port", default port 3478); fnDone runs
    // once, on the event loop, with the answer or with none after a few
    // tries. A question still open is dropped (its fnDone never runs).
    // False when sServer is no server name.
    bool Ask(const QString &sServer, TDone fnDone);
    void Cancel();
    [[nodiscard]] bool IsAsking() const { return static_cast<bool>(m_fnDone); }

private:
    void Send();
    void Read();
    void Finish(const TResult &result);

    std::unique_ptr<QUdpSocket> m_pSocket;
    QHostAddress m_Server;
    int m_nServerPort = 0;
    int m_nLookupId = -1;
    int m_nTries = 0;
    std::array<std::uint8_t, 12> m_TransactionId{};
    QTimer m_Retry;
    TDone m_fnDone;
};
