/*
 * Checks the report a starting phone sends to the management service, and that the phone copes
 * when the service cannot be reached. Both tests put an address into the environment before they
 * start a phone: one leads to a small Python server that prints what it receives as a line of
 * JSON, the other to a port that was just closed. The report runs on its own thread, so results
 * are awaited through the event loop.
 */
#include "TQelApplication.h"
#include "TRunningPhone.h"
#include "untWSThread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

class TestManagementReport : public QObject {
    Q_OBJECT
private:
    // The queued box of a report thread that already ended reaches the
    // presenter once the GUI thread runs its events.
    static void DeliverPendingBoxes() { QTest::qWait(50); }

private slots:
    // QtTest calls this after each test, failed ones included, so an address does not carry over
    // into the next.
    void cleanup() { qunsetenv(MANAGEMENT_URL_VARIABLE); }

    void LoginReportReachesTheService()
    {
        QProcess service;
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start(QStringLiteral("python3"), {QStringLiteral(QEL_SOURCE_DIR "/tests/ui/report_server.py")});
        QVERIFY(service.waitForStarted());
        // The server's first line is its port, so the address cannot be built before that line has
        // arrived.
        QTRY_VERIFY_WITH_TIMEOUT(service.canReadLine(), 10000);
        const QByteArray baPort = service.readLine().trimmed();
        qputenv(MANAGEMENT_URL_VARIABLE, "http://127.0.0.1:" + baPort + "/");

        TRunningPhone phone;
        phone.fx.Provision("USERINFO", "NAME", "Ana Souza");
        phone.fx.Provision("USERINFO", "MAIL", "ana+phone@example.com");
        QVERIFY(phone.Start());
        QTRY_VERIFY_WITH_TIMEOUT(service.canReadLine(), 10000);
        const QJsonObject request = QJsonDocument::fromJson(service.readLine()).object();
        QCOMPARE(request.value(QStringLiteral("path")).toString(), QStringLiteral("/api/notify"));
        QStringList vParams;
        for (const QJsonValue &pair : request.value(QStringLiteral("params")).toArray())
            vParams << pair[0].toString() + QLatin1Char('=') + pair[1].toString();
        QCOMPARE(vParams, (QStringList{QStringLiteral("product=qel_phone"),
                                       QStringLiteral("customer=ana+phone@example.com"),
                                       QStringLiteral("hid_mb=") + MyMachineInfo.sMainBoard_SerialNumber,
                                       QStringLiteral("user=Ana Souza"), QStringLiteral("action=WS_ACTION_LOGIN"),
                                       QStringLiteral("error=WS_ERROR_NONE"), QStringLiteral("message=")}));
        phone.Finish();
        // Boxes are queued for this thread, so an empty list proves something only after its
        // events have run.
        DeliverPendingBoxes();
        QVERIFY(phone.fx.presenter.vBoxes.empty());
        QVERIFY(!service.canReadLine());  // one report per start
        service.kill();
        service.waitForFinished();
    }

    void UnreachableServiceShowsMessage0016OnceAndThePhoneWorksOn()
    {
        QTcpServer closed;  // a port nobody listens on any more
        // Without a port argument the system picks a free one, whose number is kept for the
        // address before the socket is closed.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 nPort = closed.serverPort();
        closed.close();
        qputenv(MANAGEMENT_URL_VARIABLE, "http://127.0.0.1:" + QByteArray::number(nPort));

        TRunningPhone phone;
        QVERIFY(phone.Start());
        // The failure may show only when the request times out, hence that limit plus 5 s of
        // margin.
        QTRY_COMPARE_WITH_TIMEOUT(phone.fx.presenter.Texts(), QStringList{Msg(MSG_0016)}, WS_TIMEOUT_MS + 5000);
        QCOMPARE(phone.fx.presenter.vBoxes[0].nKind, MB_KIND_ERROR);
        QVERIFY(phone.process->Controller()->Dial(QStringLiteral("123")));
        QCOMPARE(phone.LastDialled(), QStringLiteral("sip:123@pbx.local"));
        phone.Finish();
        DeliverPendingBoxes();
        // Counted again after Finish, so a second box raised while the phone ends would be
        // noticed.
        QCOMPARE(phone.fx.presenter.vBoxes.size(), size_t(1));
    }
};

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestManagementReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_management_report.moc"
