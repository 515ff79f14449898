#include "TCaretRest.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QtTest>

// The caret rests (no blinking, no repaints) after a quiet spell and blinks
// again at the next key, click or focus change.
class TestCaretRest : public QObject {
    Q_OBJECT
private slots:
    void RestsWhenQuietAndBlinksAgainOnInput()
    {
        const int nDesktopBlink = QGuiApplication::styleHints()->cursorFlashTime();
        QVERIFY(nDesktopBlink > 0);
        QLineEdit edit;
        edit.show();
        edit.setFocus();
        {
            TCaretRest rest(100);
            QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), nDesktopBlink);
            QTRY_COMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);

            QTest::keyClick(&edit, Qt::Key_5);
            QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), nDesktopBlink);
            QCOMPARE(edit.text(), QStringLiteral("5"));  // the key still reaches the box
            QTRY_COMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);

            QLineEdit other;
            other.show();
            other.setFocus();
            QTest::mouseClick(&other, Qt::LeftButton);
            QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), nDesktopBlink);
            QTRY_COMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
        }
        // Gone, it leaves the desktop's blinking as it found it.
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), nDesktopBlink);
    }
};

QTEST_MAIN(TestCaretRest)
#include "test_caret_rest.moc"
