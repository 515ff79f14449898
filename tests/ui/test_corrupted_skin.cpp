// A damaged skin file must never reach the resource loader: start-up
// reports it and ends. Also built under AddressSanitizer, where a read past
// the file's bytes fails the run even when it does not crash.
#include "QelBuildInfo.h"
#include "TFakeSIPUserAgent.h"
#include "TPhoneFixture.h"
#include "TPhoneProcess.h"
#include "TQelApplication.h"

#include <QDir>
#include <QtTest>
#include <QtEndian>

#include <memory>

class TestCorruptedSkin : public QObject {
    Q_OBJECT
private slots:
    void CorruptedSkinIsReportedAndNeverLoaded()
    {
        TPhoneFixture fx;
        fx.Provision("PANEL", "SKIN", "SkinQel");  // a file exists: no 0001
        // The delivered skin, its resource tree overwritten: every offset in
        // it now points far past the file's end.
        QFile delivered(QStringLiteral(QEL_BUILD_DIR "/Lib/SkinQel.asz"));
        QVERIFY(delivered.open(QIODevice::ReadOnly));
        QByteArray baSkin = delivered.readAll();
        QVERIFY(baSkin.size() > 20 && baSkin.startsWith("qres"));
        const auto nTreeOffset = qFromBigEndian<quint32>(baSkin.constData() + 8);
        QVERIFY(nTreeOffset < quint32(baSkin.size()));
        baSkin.replace(qsizetype(nTreeOffset), baSkin.size() - qsizetype(nTreeOffset),
                       QByteArray(baSkin.size() - qsizetype(nTreeOffset), '\xff'));
        QFile skin(fx.sAppFilePath + QStringLiteral("Lib/SkinQel.asz"));
        QVERIFY(skin.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(skin.write(baSkin), baSkin.size());
        skin.close();

        TPhoneProcess process(TPhoneProcessServices{
            fx.audio, fx.chooser, fx.configuration, fx.sAppFilePath, fx.sAppDataFolder,
            QStringLiteral(QEL_SKIN_MD5), QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT),
            [] { return std::make_unique<TFakeSIPUserAgent>(); }});
        QVERIFY(!process.Start());
        QCOMPARE(fx.presenter.Texts(), QStringList{Msg(TXT_ERRORS_FOUND) + Msg(MSG_0008) + "\r\n"});
        QVERIFY(!QDir(QStringLiteral(":/skin")).exists());
        for (const QWidget *pWidget : QApplication::topLevelWidgets())
            QVERIFY(!pWidget->isVisible());
        process.Finish();
        QCOMPARE(fx.ReadPlain("APP", "MIC_VOL"), QStringLiteral("<absent>"));  // nothing saved
    }
};

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestCorruptedSkin test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_corrupted_skin.moc"
