// Notices, without polling, that the machine's addresses or routes changed
// (a VPN up or down, Wi-Fi to cable, a new address from the router): the
// kernel's route netlink notifications. Bursts arrive as one Changed()
// after a short quiet spell.
//
// And what a change means for the line: the local address the system would
// send from toward the registrar, found by asking the kernel for a route
// (a UDP socket connected to it, which sends nothing).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

class TNetworkWatch final : public QObject {
    Q_OBJECT
public:
    explicit TNetworkWatch(QObject *pParent = nullptr);
    ~TNetworkWatch() override;
    // False when the kernel's notifications cannot be had.
    bool Start();
    void Stop();

    // The local IP address toward sPeer ("ip:port" or "ip"); empty when
    // there is no route to it (or sPeer is no address).
    [[nodiscard]] static QString LocalAddressToward(const QString &sPeer);
    // Whether sAddress is still one of this machine's own addresses.
    [[nodiscard]] static bool IsOwnAddress(const QString &sAddress);

signals:
    void Changed();

private:
    void Read();

    int m_nSocket = -1;
    QSocketNotifier *m_pNotifier = nullptr;
    QTimer m_Quiet;
};
