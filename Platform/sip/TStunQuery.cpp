/*
 * Runs one STUN question at a time as a chain of event-loop callbacks. Ask starts the name lookup,
 * whose callback opens the socket and makes the first Send; from then on the retry timer drives
 * Send and arriving datagrams drive Read. Each way to an outcome ends in Finish, which clears the
 * state through Cancel before it reports.
 */
#include "TStunQuery.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <mediastreamer2/stun.h>

#include <arpa/inet.h>

#include <cstring>

namespace {

constexpr int kDefaultPort = 3478;
// Retransmissions as RFC 5389 spaces them (500 ms, doubling), three in all.
constexpr int kFirstWaitMs = 500;
// The waits are 500, 1000 and 2000 ms, so an unanswered question ends about 3.5 s after the first
// request.
constexpr int kTries = 3;

}  // namespace

TStunQuery::TStunQuery(QObject *pParent) : QObject(pParent)
{
    m_Retry.setSingleShot(true);
    connect(&m_Retry, &QTimer::timeout, this, &TStunQuery::Send);
}

TStunQuery::~TStunQuery() { Cancel(); }

bool TStunQuery::Ask(const QString &sServer, TDone fnDone)
{
    // Comes before the checks, so a rejected server name also ends the question that was open.
    Cancel();
    QString sHost = sServer.trimmed();
    int nPort = kDefaultPort;
    const qsizetype nColon = sHost.lastIndexOf(QLatin1Char(':'));
    // Splits off a port only at a lone colon. A bare or bracketed IPv6 address stays whole and
    // keeps the default port.
    if (nColon > 0 && !sHost.contains(QLatin1Char(']')) && sHost.count(QLatin1Char(':')) == 1) {
        bool bOk = false;
        nPort = sHost.mid(nColon + 1).toInt(&bOk);
        if (!bOk || nPort <= 0 || nPort > 65535)
            return false;
        sHost.truncate(nColon);
    }
    if (sHost.isEmpty())
        return false;
    m_fnDone = std::move(fnDone);
    m_nServerPort = nPort;
    m_nLookupId = QHostInfo::lookupHost(sHost, this, [this](const QHostInfo &info) {
        // The lookup is over, so Cancel must not try to abort this id any more.
        m_nLookupId = -1;
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                m_Server = address;
                break;
            }
        }
        // Cancel cleared m_Server before the lookup, so null here means that no IPv4 address was
        // found.
        if (m_Server.isNull()) {
            Finish({});
            return;
        }
        m_pSocket = std::make_unique<QUdpSocket>();
        // Port 0 lets the system choose a free port; Read reports it as nLocalPort.
        if (!m_pSocket->bind(QHostAddress::AnyIPv4, 0)) {
            Finish({});
            return;
        }
        connect(m_pSocket.get(), &QUdpSocket::readyRead, this, &TStunQuery::Read);
        m_nTries = 0;
        Send();
    });
    return true;
}

void TStunQuery::Cancel()
{
    if (m_nLookupId >= 0)
        QHostInfo::abortHostLookup(m_nLookupId);
    m_nLookupId = -1;
    m_Retry.stop();
    m_pSocket.reset();
    m_Server.clear();
    m_fnDone = nullptr;
}

void TStunQuery::Send()
{
    // Reached when the wait after the last request has run out.
    if (m_nTries == kTries) {
        Finish({});
        return;
    }
    MSStunMessage *pRequest = ms_stun_binding_request_create();
    if (pRequest == nullptr) {
        Finish({});
        return;
    }
    const UInt96 id = ms_stun_message_get_tr_id(pRequest);
    // Read accepts only an answer with this id. Each Send overwrites it, so it belongs to the
    // latest request.
    std::memcpy(m_TransactionId.data(), id.octet, m_TransactionId.size());
    char *pBytes = nullptr;
    const size_t nBytes = ms_stun_message_encode(pRequest, &pBytes);
    ms_stun_message_destroy(pRequest);
    if (pBytes == nullptr || nBytes == 0) {
        Finish({});
        return;
    }
    m_pSocket->writeDatagram(pBytes, static_cast<qint64>(nBytes), m_Server, static_cast<quint16>(m_nServerPort));
    ms_free(pBytes);
    // Shifts by the count before it is raised: 500 << 0 is 500, 500 << 2 is 2000.
    m_Retry.start(kFirstWaitMs << m_nTries);
    ++m_nTries;
}

void TStunQuery::Read()
{
    while (m_pSocket && m_pSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_pSocket->receiveDatagram();
        if (datagram.senderAddress().toIPv4Address() != m_Server.toIPv4Address())
            continue;
        const QByteArray baData = datagram.data();
        MSStunMessage *pAnswer = ms_stun_message_create_from_buffer_parsing(
            reinterpret_cast<const uint8_t *>(baData.constData()), baData.size());
        if (pAnswer == nullptr)
            continue;
        const UInt96 id = ms_stun_message_get_tr_id(pAnswer);
        TResult result;
        if (std::memcmp(id.octet, m_TransactionId.data(), m_TransactionId.size()) == 0
            && ms_stun_message_is_success_response(pAnswer)) {
            const MSStunAddress *pMapped = ms_stun_message_get_xor_mapped_address(pAnswer);
            // Falls back to the plain mapped address for servers that do not send the XOR form.
            if (pMapped == nullptr)
                pMapped = ms_stun_message_get_mapped_address(pAnswer);
            if (pMapped != nullptr && pMapped->family == MS_STUN_ADDR_FAMILY_IPV4) {
                result.sPublicAddress = QHostAddress(pMapped->ip.v4.addr).toString();
                result.nPublicPort = pMapped->ip.v4.port;
                result.nLocalPort = m_pSocket->localPort();
            }
        }
        ms_stun_message_destroy(pAnswer);
        // A datagram that gave no address leaves the timer running, so the question stays open.
        if (!result.sPublicAddress.isEmpty()) {
            Finish(result);
            return;
        }
    }
}

void TStunQuery::Finish(const TResult &result)
{
    // The callback is moved out first because Cancel empties m_fnDone. It runs last, so it finds
    // IsAsking false and may call Ask again.
    TDone fnDone = std::move(m_fnDone);
    Cancel();
    if (fnDone)
        fnDone(result);
}
