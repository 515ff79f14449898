// Remote control of the demo phone: a NOTIFY request carrying a command,
// sent through the demo registrar as the telephony system's server would
// send it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TDemoNotifyCommand {
    QString sCommand;      // QelPhoneDial, QelPhoneHangup, QelPhoneLog
    QString sDestination;  // dial: the number
    QStringList vVariables;  // name=value pairs
};

// The command named on the command line ("dial 200", "hangup", "log 200 a=1"),
// or an empty command when the words make none.
[[nodiscard]] TDemoNotifyCommand ParseNotifyWords(const QStringList &vWords);

// The request: from "Qel", to the phone's login with no display name,
// the command, destination and variables as headers.
[[nodiscard]] QByteArray BuildNotify(const TDemoNotifyCommand &command, const QString &sLogin,
                                     const QString &sDomain, int nRegistrarPort, int nLocalPort,
                                     const QString &sBranch, const QString &sTag, const QString &sCallId);

// Sends the request and waits for the final answer; prints it. Returns the
// status code, 0 when nothing answered.
int SendNotify(const TDemoNotifyCommand &command, const QString &sLogin, const QString &sDomain,
               int nRegistrarPort);
