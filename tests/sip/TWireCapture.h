// What crosses the loopback wire while a test runs: every IPv4 UDP and TCP
// packet on "lo", caught by a raw packet socket (root inside the tests'
// network namespace). It tells encrypted voice from plain voice by the
// byte entropy of the RTP payloads (SRTP about 8.0 bits per byte, G.711
// tone or speech about 6), and finds SIP text ("SIP/2.0", "REGISTER ",
// "INVITE ") wherever it travels in clear.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

struct TWirePacket {
    bool bUdp = true;  // else TCP
    quint32 nSrcAddress = 0;  // IPv4, host order
    quint32 nDstAddress = 0;
    quint16 nSrcPort = 0;
    quint16 nDstPort = 0;
    QByteArray baPayload;  // what the UDP datagram or TCP segment carries
};

// Shannon entropy of the bytes, in bits per byte (0 for no bytes).
inline double ByteEntropy(const QByteArray &baBytes)
{
    if (baBytes.isEmpty())
        return 0.0;
    std::array<qint64, 256> vCounts{};
    for (char c : baBytes)
        ++vCounts[static_cast<quint8>(c)];
    double dBits = 0.0;
    for (qint64 nCount : vCounts) {
        if (nCount == 0)
            continue;
        const double p = static_cast<double>(nCount) / static_cast<double>(baBytes.size());
        dBits -= p * std::log2(p);
    }
    return dBits;
}

// The payload of an RTP packet (after the fixed header, its CSRC list and a
// header extension; padding left on), or empty when the datagram is no RTP:
// version other than 2, or an RTCP packet type (200-204) in the second byte.
inline QByteArray RtpPayload(const QByteArray &baDatagram)
{
    if (baDatagram.size() < 12)
        return {};
    const auto b0 = static_cast<quint8>(baDatagram[0]);
    const auto b1 = static_cast<quint8>(baDatagram[1]);
    if ((b0 >> 6) != 2 || (b1 >= 200 && b1 <= 204))
        return {};
    qsizetype nOffset = 12 + 4 * (b0 & 0x0f);
    if ((b0 & 0x10) != 0) {
        if (baDatagram.size() < nOffset + 4)
            return {};
        const int nWords = (static_cast<quint8>(baDatagram[nOffset + 2]) << 8) | static_cast<quint8>(baDatagram[nOffset + 3]);
        nOffset += 4 + 4 * nWords;
    }
    return nOffset < baDatagram.size() ? baDatagram.mid(nOffset) : QByteArray();
}

inline bool HasSipText(const QByteArray &baPayload)
{
    return baPayload.contains("SIP/2.0") || baPayload.contains("REGISTER ") || baPayload.contains("INVITE ");
}

// The RTP packets of one direction and the entropy of their payloads taken
// together.
struct TRtpReport {
    int nPackets = 0;
    qint64 nBytes = 0;
    double dEntropy = 0.0;
    std::set<int> vPayloadTypes;  // the RTP payload type numbers seen
};

// Reads packets from Start() to Stop() (or its destruction) on a thread of
// its own; the reports look at what was read.
class TWireCapture {
public:
    TWireCapture() = default;
    TWireCapture(const TWireCapture &) = delete;
    TWireCapture &operator=(const TWireCapture &) = delete;
    ~TWireCapture() { Stop(); }

    // False when the socket cannot be opened (not root, no namespace).
    // Another interface than loopback (a veth link of scripts/sip-nat) is
    // read both ways: what this namespace sends and what it receives.
    bool Start(const char *pInterface = "lo")
    {
        m_bLoopback = std::string_view(pInterface) == "lo";
        m_nSocket = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
        if (m_nSocket < 0)
            return false;
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        address.sll_ifindex = static_cast<int>(::if_nametoindex(pInterface));
        if (address.sll_ifindex == 0 || ::bind(m_nSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_nSocket);
            m_nSocket = -1;
            return false;
        }
        m_bRunning = true;
        m_Thread = std::thread([this] { Read(); });
        return true;
    }

    void Stop()
    {
        m_bRunning = false;
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_nSocket >= 0)
            ::close(m_nSocket);
        m_nSocket = -1;
    }

    [[nodiscard]] std::vector<TWirePacket> Packets() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_vPackets;
    }

    // RTP sent from nSrcPort (0: any) to nDstPort (0: any), over UDP.
    [[nodiscard]] TRtpReport Rtp(int nSrcPort, int nDstPort) const
    {
        TRtpReport report;
        QByteArray baAll;
        for (const TWirePacket &packet : Packets()) {
            if (!packet.bUdp || (nSrcPort != 0 && packet.nSrcPort != nSrcPort)
                || (nDstPort != 0 && packet.nDstPort != nDstPort))
                continue;
            const QByteArray baPayload = RtpPayload(packet.baPayload);
            if (baPayload.isEmpty())
                continue;
            ++report.nPackets;
            report.vPayloadTypes.insert(static_cast<quint8>(packet.baPayload[1]) & 0x7f);
            baAll += baPayload;
        }
        report.nBytes = baAll.size();
        report.dEntropy = ByteEntropy(baAll);
        return report;
    }

    // Every packet that carries SIP text in clear, as "udp 5070>5060: <first
    // line>"; empty when none did.
    [[nodiscard]] QStringList SipTextSeen() const
    {
        QStringList vSeen;
        for (const TWirePacket &packet : Packets())
            if (HasSipText(packet.baPayload))
                vSeen << QStringLiteral("%1 %2>%3: %4")
                             .arg(packet.bUdp ? QStringLiteral("udp") : QStringLiteral("tcp"))
                             .arg(packet.nSrcPort)
                             .arg(packet.nDstPort)
                             .arg(QString::fromLatin1(packet.baPayload.left(packet.baPayload.indexOf('\n')).trimmed()));
        return vSeen;
    }

    // Every SIP message in clear, one line each: "udp 5070>5060: <first
    // line> | CSeq: … | <first line of a message/sipfrag body>", for telling
    // which side of an exchange fell silent.
    [[nodiscard]] QStringList SipExchange() const
    {
        QStringList vSeen;
        for (const TWirePacket &packet : Packets()) {
            if (!HasSipText(packet.baPayload))
                continue;
            const QStringList vLines = QString::fromLatin1(packet.baPayload).split(QStringLiteral("\r\n"));
            QString sLine = QStringLiteral("%1 %2>%3: %4")
                                .arg(packet.bUdp ? QStringLiteral("udp") : QStringLiteral("tcp"))
                                .arg(packet.nSrcPort)
                                .arg(packet.nDstPort)
                                .arg(vLines.value(0));
            for (const QString &sHeader : vLines)
                if (sHeader.startsWith(QStringLiteral("CSeq:"), Qt::CaseInsensitive))
                    sLine += QStringLiteral(" | ") + sHeader;
            const qsizetype nBody = vLines.indexOf(QString());
            if (nBody > 0 && nBody + 1 < vLines.size() && vLines.at(nBody + 1).startsWith(QStringLiteral("SIP/2.0")))
                sLine += QStringLiteral(" | ") + vLines.at(nBody + 1).trimmed();
            vSeen << sLine;
        }
        return vSeen;
    }

private:
    void Read()
    {
        QByteArray baBuffer(65536, '\0');
        while (m_bRunning) {
            pollfd fd{m_nSocket, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            sockaddr_ll from{};
            socklen_t nFromLength = sizeof from;
            const ssize_t nRead = ::recvfrom(m_nSocket, baBuffer.data(), static_cast<size_t>(baBuffer.size()), 0,
                                             reinterpret_cast<sockaddr *>(&from), &nFromLength);
            // Loopback shows each packet twice, leaving and arriving: the
            // arriving copy is kept.
            if (nRead <= 0 || (m_bLoopback && from.sll_pkttype == PACKET_OUTGOING)
                || ntohs(from.sll_protocol) != ETH_P_IP)
                continue;
            TWirePacket packet;
            if (Parse(baBuffer.left(static_cast<qsizetype>(nRead)), packet)) {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_vPackets.size() < kMaxPackets)
                    m_vPackets.push_back(std::move(packet));
            }
        }
    }

    static bool Parse(const QByteArray &baIp, TWirePacket &packet)
    {
        auto byte = [&](qsizetype n) { return static_cast<quint8>(baIp[n]); };
        if (baIp.size() < 20 || (byte(0) >> 4) != 4)
            return false;
        const qsizetype nHeader = 4 * (byte(0) & 0x0f);
        const qsizetype nTotal = std::min<qsizetype>(baIp.size(), (byte(2) << 8) | byte(3));
        const int nProtocol = byte(9);
        if (nTotal < nHeader + 8 || (nProtocol != IPPROTO_UDP && nProtocol != IPPROTO_TCP))
            return false;
        packet.bUdp = nProtocol == IPPROTO_UDP;
        packet.nSrcAddress = (quint32{byte(12)} << 24) | (quint32{byte(13)} << 16) | (quint32{byte(14)} << 8) | byte(15);
        packet.nDstAddress = (quint32{byte(16)} << 24) | (quint32{byte(17)} << 16) | (quint32{byte(18)} << 8) | byte(19);
        packet.nSrcPort = static_cast<quint16>((byte(nHeader) << 8) | byte(nHeader + 1));
        packet.nDstPort = static_cast<quint16>((byte(nHeader + 2) << 8) | byte(nHeader + 3));
        qsizetype nData = nHeader + 8;
        if (!packet.bUdp) {
            if (nTotal < nHeader + 20)
                return false;
            nData = nHeader + 4 * (byte(nHeader + 12) >> 4);
        }
        packet.baPayload = nData < nTotal ? baIp.mid(nData, nTotal - nData) : QByteArray();
        return true;
    }

    static constexpr size_t kMaxPackets = 200000;
    int m_nSocket = -1;
    bool m_bLoopback = true;
    std::atomic<bool> m_bRunning{false};
    std::thread m_Thread;
    mutable std::mutex m_Mutex;
    std::vector<TWirePacket> m_vPackets;
};
