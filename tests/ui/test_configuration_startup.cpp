// A first run end to end on the offscreen platform: no settings file, the
// phone asks for the account, the user types it into the real configuration
// window and saves, and the phone registers through the SIP component.
#include "QelBuildInfo.h"
#include "TFakeSIPUserAgent.h"
#include "TPhoneFixture.h"
#include "TPhoneProcess.h"
#include "TQelApplication.h"
#include "untConfiguration.h"
#include "untPrincipal.h"
#include "untValidate.h"

#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestConfigurationStartup : public QObject {
    Q_OBJECT
private slots:
    void FirstRunTypesTheAccountAndRegisters()
    {
        TPhoneFixture fx;
        TfrmConfiguration window;
        TFakeSIPUserAgent *pAgent = nullptr;
        TPhoneProcess process(TPhoneProcessServices{
            fx.audio, fx.chooser, window, QStringLiteral(QEL_BUILD_DIR "/"), fx.sAppDataFolder,
            QStringLiteral(QEL_SKIN_MD5), QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT), [&pAgent] {
                auto pFake = std::make_unique<TFakeSIPUserAgent>();
                pAgent = pFake.get();
                return pFake;
            }});

        // The user acts once the window is up (start-up runs events before it).
        bool bShownOnAccountPage = false;
        QStringList vShownCodecs;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, &window, [&] {
            if (!window.isVisible())
                return;
            user.stop();
            bShownOnAccountPage = window.ActivePage() == PAGE_ACCOUNT;
            const std::pair<const char *, const char *> vTyped[] = {
                {"txtUserName", "1004"}, {"txtAuthLogin", "1004"}, {"txtAuthPassword", "pw1004"},
                {"txtDomain", "127.0.0.1"}, {"txtSIPProxy1", "127.0.0.1:5060"}};
            for (const auto &[pName, pText] : vTyped) {
                auto *pEdit = window.findChild<QLineEdit *>(QLatin1String(pName));
                QVERIFY(pEdit != nullptr);
                QTest::keyClicks(pEdit, QLatin1String(pText));
            }
            // A new file comes with its codecs, wideband first: saved as they are.
            QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("cmdCodecs")), Qt::LeftButton);
            auto *pSelected = window.findChild<QListWidget *>(QStringLiteral("lstCodecSelected"));
            for (int i = 0; i < pSelected->count(); ++i)
                vShownCodecs << pSelected->item(i)->text();
            QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdSaveCodecs")), Qt::LeftButton);
            if (window.isVisible())  // refused: leave, so the test fails instead of waiting
                window.cmdAccountCancelClick();
        });
        user.start();
        QVERIFY(process.Start());
        QVERIFY(bShownOnAccountPage);
        QCOMPARE(fx.presenter.Texts(), (QStringList{Msg(MSG_0001), Msg(MSG_0007)}));  // nothing refused
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), CONFIG_RESULT_SAVED);

        // The component was started with the typed account and asked to register.
        QVERIFY(pAgent != nullptr);
        QCOMPARE(pAgent->Arg("InitializeEx", "sUserName"), QStringLiteral("1004"));
        QCOMPARE(pAgent->Arg("InitializeEx", "sLoginPwd"), QStringLiteral("pw1004"));
        QCOMPARE(pAgent->Arg("InitializeEx", "sSIPProxy"), QStringLiteral("127.0.0.1:5060"));
        QCOMPARE(vShownCodecs, (QStringList{"OPUS", "G722", "G711 U-LAW", "G711 A-LAW", "G729"}));
        QList<int> vSelected;
        for (const auto &call : pAgent->vCalls)
            if (call.sOperation == QLatin1String("SelectVoiceCodec"))
                vSelected << call.Arg(QStringLiteral("nCodecNo")).Number();
        QCOMPARE(vSelected, (QList<int>{CODEC_OPUS, CODEC_G722, CODEC_G711ULAW, CODEC_G711ALAW, CODEC_G729}));
        QCOMPARE(fx.ReadPlain("CODECS", "CODEC_1"), QStringLiteral("OPUS"));
        QVERIFY(pAgent->Count("RegisterToProxy") >= 1);
        QCOMPARE(MyVaxSIPInfo.tSIPState, STATE_REGISTERING);
        // And the account is in the file for the next start.
        QCOMPARE(fx.ReadPlain("SIP", "SIPAuthPassword"), QStringLiteral("pw1004"));
        QCOMPARE(fx.ReadPlain("AUDIO", "DeviceIn"), QStringLiteral("Microphone"));  // the first device
        QFile file(fx.SettingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("pw1004"));  // never in clear
        QVERIFY(process.MainWindow()->isVisible());
        process.Finish();
    }
};

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestConfigurationStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_configuration_startup.moc"
