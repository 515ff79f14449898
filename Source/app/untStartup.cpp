#include "untStartup.h"

#include "untMessage.h"
#include "untPrincipal.h"
#include "untTranslate.h"
#include "untValidate.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qsizetype kRequestHeaderBytes = 4;    // request number
constexpr qsizetype kCopyDataHeaderBytes = 12;  // request number, tag, byte count
constexpr qsizetype kReplyBytes = 4;
// Later starts taken while the phone is still starting, at most.
constexpr std::size_t kMaxPendingBlocks = 16;

// Whoever is at the other end of a local socket must be this user.
bool PeerIsThisUser(const QLocalSocket &socket)
{
    struct ucred credentials {};
    socklen_t nLength = sizeof credentials;
    const qintptr nDescriptor = socket.socketDescriptor();
    if (nDescriptor < 0
        || ::getsockopt(static_cast<int>(nDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &nLength) != 0)
        return false;
    return credentials.uid == ::getuid();
}

std::uint32_t UInt32At(const QByteArray &ba, qsizetype nOffset)
{
    return qFromLittleEndian<std::uint32_t>(ba.constData() + nOffset);
}

QByteArray UInt32Bytes(std::uint32_t nValue)
{
    QByteArray ba(4, '\0');
    qToLittleEndian(nValue, ba.data());
    return ba;
}

bool WriteAll(QLocalSocket &socket, const QByteArray &baData, const QDeadlineTimer &deadline)
{
    if (socket.write(baData) != baData.size())
        return false;
    while (socket.bytesToWrite() > 0)
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    return true;
}

bool ReadReply(QLocalSocket &socket, std::int32_t &nReply, const QDeadlineTimer &deadline)
{
    while (socket.bytesAvailable() < kReplyBytes) {
        if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired()
            || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    const QByteArray baReply = socket.read(kReplyBytes);
    nReply = qFromLittleEndian<std::int32_t>(baReply.constData());
    return true;
}

// One request and its answer, synchronously.
bool Request(QLocalSocket &socket, std::uint32_t nRequest, const QByteArray &baPayload, int nTimeoutMs,
             std::int32_t &nReply)
{
    const QDeadlineTimer deadline(nTimeoutMs);
    return WriteAll(socket, UInt32Bytes(nRequest) + baPayload, deadline)
           && ReadReply(socket, nReply, deadline);
}

bool MakeOwnerOnly(const QString &sPath)
{
    return QFile::setPermissions(sPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

QString InstanceRendezvousName()
{
    // Qt's runtime folder is $XDG_RUNTIME_DIR, or a private /tmp/runtime-<user>;
    // it refuses one owned by someone else.
    const QString sFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (sFolder.isEmpty())
        return {};
    return sFolder + QLatin1Char('/') + QLatin1String(TfrmPrincipal::kWindowClassName) + QLatin1Char('-')
           + QString::number(::getuid());
}

// ---- The new process --------------------------------------------------------

bool FindRunningInstance(QLocalSocket &socket, const QString &sName)
{
    if (sName.isEmpty())
        return false;
    socket.connectToServer(sName);
    if (!socket.waitForConnected(RENDEZVOUS_CONNECT_TIMEOUT_MS))
        return false;
    if (!PeerIsThisUser(socket)) {
        socket.abort();
        return false;
    }
    return true;
}

bool SendArgumentBlock(QLocalSocket &socket, const QStringList &vArgs)
{
    std::int32_t nReply = 0;
    return Request(socket, WM_COPYDATA, BuildArgumentBlock(vArgs), RENDEZVOUS_REPLY_TIMEOUT_MS, nReply)
           && nReply == ARGUMENT_BLOCK_ACCEPTED;
}

bool ForwardCommandLine(QLocalSocket &socket, const QStringList &vArgs)
{
    const bool bResult = vArgs.isEmpty() || SendArgumentBlock(socket, vArgs);
    if (bResult) {
        std::int32_t nIgnored = 0;
        (void)Request(socket, WM_USER_PLUS_1, QByteArray(), RENDEZVOUS_PEER_TIMEOUT_MS, nIgnored);
    }
    return bResult;
}

bool HandOverToRunningInstance(const QString &sName, const QStringList &vArgs)
{
    try {
        QLocalSocket socket;
        if (!FindRunningInstance(socket, sName))
            return true;  // this process becomes the phone
        const bool bGoOn = !ForwardCommandLine(socket, vArgs);
        socket.disconnectFromServer();
        if (bGoOn)
            return true;  // not acknowledged: a further instance
        if (vArgs.isEmpty())
            ShowMessageBox(MB_KIND_ERROR, Msg(MSG_0002));
        return false;
    } catch (...) {
        return true;
    }
}

// ---- The running phone ------------------------------------------------------

// One peer: reads its requests from the stream, answers each in turn.
class TInstanceServer::TConnection final : public QObject {
public:
    TConnection(TInstanceServer &server, QLocalSocket *pSocket) : QObject(&server), m_Server(server), m_pSocket(pSocket)
    {
        m_pSocket->setParent(this);
        m_Timer.setSingleShot(true);
        m_Timer.setInterval(server.PeerTimeoutMs());
        connect(&m_Timer, &QTimer::timeout, this, &TConnection::Drop);
        connect(m_pSocket, &QLocalSocket::readyRead, this, &TConnection::OnReadable);
        connect(m_pSocket, &QLocalSocket::disconnected, this, &TConnection::OnDisconnected);
        m_Timer.start();
        OnReadable();  // what arrived with the connection
    }

private:
    void OnReadable()
    {
        if (m_bBusy || m_bClosed)
            return;  // the request being handled reads the rest when it is done
        m_baBuffer += m_pSocket->readAll();
        ProcessBuffer();
    }

    void ProcessBuffer()
    {
        while (!m_bClosed && m_baBuffer.size() >= kRequestHeaderBytes) {
            const std::uint32_t nRequest = UInt32At(m_baBuffer, 0);
            if (nRequest == WM_USER_PLUS_1) {
                // Nothing of the phone's own answers it: the default answer 0.
                m_baBuffer.remove(0, kRequestHeaderBytes);
                Reply(0);
                m_Timer.start();
                continue;
            }
            if (nRequest != WM_COPYDATA)
                return Refuse();
            if (m_baBuffer.size() < kCopyDataHeaderBytes)
                return;
            const std::uint32_t dwData = UInt32At(m_baBuffer, 4);
            const std::uint32_t cbData = UInt32At(m_baBuffer, 8);
            if (dwData != ARGUMENT_BLOCK_TAG) {
                (void)m_Server.WMCopyData(dwData, QByteArray());
                return Refuse();
            }
            if (cbData > ARGUMENT_BLOCK_MAX_BYTES)
                return Refuse();
            const qsizetype nBlockEnd = kCopyDataHeaderBytes + static_cast<qsizetype>(cbData);
            if (m_baBuffer.size() < nBlockEnd)
                return;
            const QByteArray baText = m_baBuffer.mid(kCopyDataHeaderBytes, cbData);
            m_baBuffer.remove(0, nBlockEnd);
            if (!HandleBlock(dwData, baText))
                return;
        }
    }

    // False when this connection went away meanwhile.
    bool HandleBlock(std::uint32_t dwData, const QByteArray &baText)
    {
        // A dial may show a modal box; its event loop must neither time this
        // peer out nor feed this connection again.
        m_Timer.stop();
        m_bBusy = true;
        const QPointer<TConnection> pSelf(this);
        const bool bTaken = m_Server.WMCopyData(dwData, baText);
        if (!pSelf)
            return false;
        m_bBusy = false;
        if (m_bClosed) {
            deleteLater();
            return false;
        }
        Reply(bTaken ? ARGUMENT_BLOCK_ACCEPTED : 0);
        m_baBuffer += m_pSocket->readAll();
        m_Timer.start();
        return true;
    }

    void Reply(std::int32_t nValue)
    {
        m_pSocket->write(UInt32Bytes(static_cast<std::uint32_t>(nValue)));
        m_pSocket->flush();
    }

    void Refuse()
    {
        Reply(0);
        m_bClosed = true;
        m_Timer.stop();
        m_pSocket->disconnectFromServer();
        if (m_pSocket->state() == QLocalSocket::UnconnectedState)
            deleteLater();
    }

    void Drop()
    {
        m_bClosed = true;
        m_pSocket->abort();
        deleteLater();
    }

    void OnDisconnected()
    {
        m_bClosed = true;
        m_Timer.stop();
        if (!m_bBusy)
            deleteLater();
    }

    TInstanceServer &m_Server;
    QLocalSocket *m_pSocket;
    QTimer m_Timer;
    QByteArray m_baBuffer;
    bool m_bBusy = false;
    bool m_bClosed = false;
};

TInstanceServer::TInstanceServer(std::unique_ptr<ICommandArgumentTarget> pTarget, TErrorHandler fnUnhandledError,
                                 QObject *pParent)
    : QObject(pParent), m_pTarget(std::move(pTarget)), m_fnUnhandledError(std::move(fnUnhandledError)),
      m_pServer(new QLocalServer(this))
{
    connect(m_pServer, &QLocalServer::newConnection, this, &TInstanceServer::OnNewConnection);
}

TInstanceServer::~TInstanceServer()
{
    // Our socket file goes with us; a later start then finds no phone.
    m_pServer->close();
}

bool TInstanceServer::Listen(const QString &sName)
{
    try {
        if (sName.isEmpty())
            return false;
        // Two phones starting at once must not both take a stale name.
        QLockFile lock(sName + QStringLiteral(".lock"));
        if (!lock.tryLock(RENDEZVOUS_CONNECT_TIMEOUT_MS))
            return false;
        if (!m_pServer->listen(sName)) {
            if (m_pServer->serverError() != QAbstractSocket::AddressInUseError)
                return false;
            QLocalSocket probe;
            if (FindRunningInstance(probe, sName))
                return false;  // a live phone holds the name
            // Left behind by a phone that crashed: nobody listens there.
            QLocalServer::removeServer(sName);
            if (!m_pServer->listen(sName))
                return false;
        }
        MakeOwnerOnly(m_pServer->fullServerName());
        return true;
    } catch (...) {
        return false;
    }
}

bool TInstanceServer::IsListening() const
{
    return m_pServer->isListening();
}

void TInstanceServer::OnNewConnection()
{
    while (QLocalSocket *pSocket = m_pServer->nextPendingConnection()) {
        if (!PeerIsThisUser(*pSocket)) {
            pSocket->abort();
            pSocket->deleteLater();
            continue;
        }
        new TConnection(*this, pSocket);
    }
}

bool TInstanceServer::WMCopyData(std::uint32_t dwData, const QByteArray &baText)
{
    if (dwData != ARGUMENT_BLOCK_TAG) {
        ReportInvalidBlock();
        return false;
    }
    if (!m_pTarget) {
        // Still starting: the phone takes the arguments now and acts on them
        // once it is there.
        if (m_vPendingBlocks.size() >= kMaxPendingBlocks)
            return false;
        m_vPendingBlocks.push_back(baText);
        return true;
    }
    // The boxes a dial raises (not registered, empty number) wait until the
    // answer has gone out, so the new process never waits on the user.
    const TBoxDeferral deferral;
    HandleBlock(baText);
    return true;
}

void TInstanceServer::HandleBlock(const QByteArray &baText)
{
    for (const QString &sArgument : WalkArgumentText(baText))
        HandleCommandArgument(*m_pTarget, sArgument);
}

void TInstanceServer::SetTarget(std::unique_ptr<ICommandArgumentTarget> pTarget)
{
    m_pTarget = std::move(pTarget);
    if (m_pTarget && !m_vPendingBlocks.empty())
        QTimer::singleShot(0, this, &TInstanceServer::HandlePendingBlocks);
}

void TInstanceServer::HandlePendingBlocks()
{
    try {
        std::vector<QByteArray> vBlocks;
        vBlocks.swap(m_vPendingBlocks);
        if (!m_pTarget)
            return;
        for (const QByteArray &baText : vBlocks)
            HandleBlock(baText);
    } catch (...) {
        // a forwarded dial never takes the phone down
    }
}

void TInstanceServer::ReportInvalidBlock()
{
    // Shown once the refusal has gone out, so the sender never waits on the box.
    QTimer::singleShot(0, this, [this] {
        if (m_fnUnhandledError)
            m_fnUnhandledError(QString::fromLatin1(INVALID_ARGUMENT_BLOCK_TEXT));
    });
}

// ---- The phone's side of a forwarded dial -----------------------------------

namespace {

class TPhoneCommandTarget final : public ICommandArgumentTarget {
public:
    TPhoneCommandTarget(TValidate &controller, TfrmPrincipal &window) : m_Controller(controller), m_pWindow(&window) {}

    void RestoreFromTray() override
    {
        if (m_pWindow)
            m_pWindow->tryPrincipalClick();
    }
    bool SetWindowFlash(bool bEnable) override { return m_Controller.SetWindowFlash(bEnable); }
    bool Dial(const QString &sNumber) override { return m_Controller.Dial(sNumber); }

private:
    TValidate &m_Controller;
    QPointer<TfrmPrincipal> m_pWindow;
};

}  // namespace

std::unique_ptr<ICommandArgumentTarget> MakePhoneCommandTarget(TValidate &controller, TfrmPrincipal &window)
{
    return std::make_unique<TPhoneCommandTarget>(controller, window);
}
