/*
 * Turns command words into a SIP NOTIFY request and delivers it over loopback UDP.
 * ParseNotifyWords fills a command, BuildNotify renders it as text from the values it is handed
 * alone, and SendNotify supplies the local port and random identifiers, then repeats the request
 * until a final status arrives.
 */
#include "TDemoNotify.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <cstdio>

namespace {
QString Token()
{
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}
}  // namespace

TDemoNotifyCommand ParseNotifyWords(const QStringList &vWords)
{
    // value(0) gives an empty string for an empty list, so no words at all end in the empty
    // command too.
    const QString sVerb = vWords.value(0).toLower();
    if (sVerb == QLatin1String("dial") && vWords.size() == 2)
        return {QStringLiteral("QelPhoneDial"), vWords[1], {}};
    if (sVerb == QLatin1String("hangup") && vWords.size() == 1)
        return {QStringLiteral("QelPhoneHangup"), {}, {}};
    if (sVerb == QLatin1String("log")) {  // log [destination] [name=value ...]
        TDemoNotifyCommand command{QStringLiteral("QelPhoneLog"), {}, {}};
        for (const QString &sWord : vWords.mid(1)) {
            // Order does not matter here, and the last word without "=" wins as destination: "log
            // 200 a=1" gives destination 200 and the variable a=1.
            if (sWord.contains(QLatin1Char('=')))
                command.vVariables << sWord;
            else
                command.sDestination = sWord;
        }
        return command;
    }
    return {};
}

QByteArray BuildNotify(const TDemoNotifyCommand &command, const QString &sLogin, const QString &sDomain,
                       int nRegistrarPort, int nLocalPort, const QString &sBranch, const QString &sTag,
                       const QString &sCallId)
{
    QString sHeaders = QStringLiteral("QelCmnd: %1\r\n").arg(command.sCommand);
    if (!command.sDestination.isEmpty())
        sHeaders += QStringLiteral("QelDest: %1\r\n").arg(command.sDestination);
    // Only the first "=" separates, so "a=b=c" becomes the name a with the value b=c.
    for (const QString &sVariable : command.vVariables)
        sHeaders += QStringLiteral("QelVar: %1: %2\r\n").arg(sVariable.section(QLatin1Char('='), 0, 0),
                                                             sVariable.section(QLatin1Char('='), 1));
    const QString sRequest =
        QStringLiteral("NOTIFY sip:%1@%2:%3 SIP/2.0\r\n").arg(sLogin, sDomain).arg(nRegistrarPort)
        + QStringLiteral("Via: SIP/2.0/UDP 127.0.0.1:%1;rport;branch=z9hG4bK-%2\r\n").arg(nLocalPort).arg(sBranch)
        + QStringLiteral("Max-Forwards: 70\r\n")
        + QStringLiteral("From: \"Qel\" <sip:qel@%1>;tag=%2\r\n").arg(sDomain, sTag)
        + QStringLiteral("To: <sip:%1@%2>\r\n").arg(sLogin, sDomain)
        + QStringLiteral("Call-ID: %1@127.0.0.1\r\n").arg(sCallId)
        + QStringLiteral("CSeq: 1 NOTIFY\r\n")
        + QStringLiteral("Event: qel\r\n")
        + QStringLiteral("Subscription-State: active\r\n")
        + sHeaders
        + QStringLiteral("Content-Length: 0\r\n\r\n");
    return sRequest.toUtf8();
}

int SendNotify(const TDemoNotifyCommand &command, const QString &sLogin, const QString &sDomain,
               int nRegistrarPort)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::LocalHost, 0))
        return 0;
    // Built once, after the bind that settles the port for the Via header. Repeats carry the same
    // branch and Call-ID, which marks them as one request.
    const QByteArray baRequest = BuildNotify(command, sLogin, sDomain, nRegistrarPort, socket.localPort(),
                                             Token(), Token(), Token());
    // Retransmitted as UDP requests are (0.5 s, 1 s, 2 s) until an answer.
    QDeadlineTimer deadline(4000);
    int nWaitMs = 500;
    while (!deadline.hasExpired()) {
        socket.writeDatagram(baRequest, QHostAddress::LocalHost, static_cast<quint16>(nRegistrarPort));
        // The deadline is checked before a send, not during a wait. Without an answer, requests
        // leave at about 0, 0.5, 1.5 and 3.5 s, and the last wait of 4 s ends at about 7.5 s.
        QDeadlineTimer step(nWaitMs);
        while (!step.hasExpired() && socket.waitForReadyRead(static_cast<int>(step.remainingTime()))) {
            while (socket.hasPendingDatagrams()) {
                const QByteArray baReply = socket.receiveDatagram().data();
                const QByteArray baStatus = baReply.left(baReply.indexOf('\r'));
                // "SIP/2.0 " takes eight characters, so "SIP/2.0 200 OK" gives 200. Codes below
                // 200 are provisional and the wait goes on.
                const int nCode = baStatus.mid(8, 3).toInt();
                if (nCode >= 200) {
                    std::printf("%s\n", baStatus.constData());
                    return nCode;
                }
            }
        }
        nWaitMs *= 2;
    }
    return 0;
}
