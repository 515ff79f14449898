#include "QelBuildInfo.h"
#include "TFakeSIPUserAgent.h"
#include "TPhoneFixture.h"
#include "TPhoneProcess.h"
#include "TQelApplication.h"
#include "untPrincipal.h"
#include "untValidate.h"

#include <QFileInfo>
#include <QtTest>

#include <csignal>
#include <memory>

class TestPhoneProcess : public QObject {
    Q_OBJECT
private:
    // The delivered program folder: the real skin file and its compiled-in digest.
    static TPhoneProcessServices Services(TPhoneFixture &fx)
    {
        return TPhoneProcessServices{fx.audio, fx.chooser, fx.configuration,
                                     QStringLiteral(QEL_BUILD_DIR "/"), fx.sAppDataFolder,
                                     QStringLiteral(QEL_SKIN_MD5),
                                     QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT),
                                     [] { return std::make_unique<TFakeSIPUserAgent>(); }};
    }

private slots:
    void FirstRunAsksForTheAccountAndOpens()
    {
        TPhoneFixture fx;
        TPhoneProcess process(Services(fx));
        QVERIFY(process.Start());
        QCOMPARE(fx.presenter.Texts(), (QStringList{Msg(MSG_0001), Msg(MSG_0007)}));
        QCOMPARE(fx.presenter.vBoxes[0].nKind, MB_KIND_ERROR);
        QCOMPARE(fx.presenter.vBoxes[1].nKind, MB_KIND_INFO);
        QCOMPARE(fx.configuration.nShown, 1);
        QVERIFY(process.MainWindow()->isVisible());
        QVERIFY(MyAppInfo.bIsRunning);
        QCOMPARE(MyAppInfo.sAppFilePath, QStringLiteral(QEL_BUILD_DIR "/"));
        process.Finish();
    }

    void FailedStartShowsOneBoxAndSavesNothing()
    {
        TPhoneFixture fx;
        fx.Provision("PANEL", "SKIN", "SkinQel");  // a file exists: no 0001
        fx.audio.nOutputs = 0;
        fx.audio.nInputs = 0;
        TPhoneProcess process(Services(fx));
        QVERIFY(!process.Start());
        QCOMPARE(fx.presenter.vBoxes.size(), size_t(1));
        QCOMPARE(fx.presenter.vBoxes[0].sText,
                 Msg(TXT_ERRORS_FOUND) + Msg(MSG_0003) + "\r\n" + Msg(MSG_0004) + "\r\n");
        QCOMPARE(fx.configuration.nShown, 0);  // the account check is skipped
        process.Finish();
        QCOMPARE(fx.ReadPlain("APP", "MIC_VOL"), QStringLiteral("<absent>"));
    }

    void UnusableSipLibraryEndsTheStart()
    {
        TPhoneFixture fx;
        TPhoneProcessServices services = Services(fx);
        services.fnCreateUserAgent = [] { return std::unique_ptr<ISIPUserAgent>(); };
        TPhoneProcess process(services);
        QVERIFY(!process.Start());
        QCOMPARE(fx.presenter.Texts().last(), Msg(MSG_0010));
        QCOMPARE(fx.configuration.nShown, 0);
        process.Finish();
    }

    void TerminationSignalTakesTheForcedClose()
    {
        TPhoneFixture fx;
        fx.Provision("SIP", "SIPDomain", "pbx.local");
        fx.Provision("SIP", "SIPProxy", "pbx.local");
        fx.Provision("SIP", "SIPAuthLogin", "1001");
        fx.Provision("SIP", "SIPAuthPassword", "pw");
        TPhoneProcess process(Services(fx));
        QVERIFY(process.Start());
        QVERIFY(fx.presenter.vBoxes.empty());  // complete account: straight to the line
        QCOMPARE(MyVaxSIPInfo.tSIPState, STATE_REGISTERING);
        QVERIFY(process.Adapter() != nullptr);
        MyVaxSIPInfo.nSpkVol = 9;
        std::raise(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!process.MainWindow()->isVisible(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(fx.ReadPlain("APP", "SPK_VOL"), QStringLiteral("9"), 8000);
        QVERIFY(fx.presenter.vBoxes.empty());  // no question asked
        QVERIFY(MyAppInfo.bForceAppTerminate);
        process.Finish();
    }
};

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestPhoneProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_phone_process.moc"
