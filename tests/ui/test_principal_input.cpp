// The main window's input as a user gives it: each click acts once, the
// phone draws attention without taking the keyboard, a notice never takes a
// key's click, and text from the network is shown literally.
#include "TQelApplication.h"
#include "TShownText.h"
#include "TWindowFixture.h"
#include "untTranslate.h"

#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QtTest>

class TestPrincipalInput : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TWindowFixture> m_pFx;

    [[nodiscard]] QWindow *Screen() const { return m_pFx->window->windowHandle(); }
    [[nodiscard]] QPoint CentreOf(const char *pName) const
    {
        QWidget *pKey = m_pFx->Key(pName);
        return pKey->mapTo(m_pFx->window.get(), pKey->rect().center());
    }
    // A call offered and ringing, answered or rejected from the window.
    void Ring()
    {
        MyVaxSIPInfo.MyIncomingCallInfo.sCallId = QStringLiteral("c9");
        MyVaxSIPInfo.sNumber = QStringLiteral("7000");
        m_pFx->SetState(STATE_RINGING);
        QVERIFY(m_pFx->controller->SetRingMode(true));
        QVERIFY(m_pFx->controller->SetWindowFlash(true));
    }

private slots:
    void init()
    {
        m_pFx = std::make_unique<TWindowFixture>();
        m_pFx->SetState(STATE_ONLINE);
        m_pFx->ua.Clear();
    }
    void cleanup() { m_pFx.reset(); }

    // A double click, through the platform as the desktop delivers it: its
    // second press reaches whatever key stands under the pointer by then.
    void DoubleClickActsOnceExceptOnTheKeypad_data()
    {
        QTest::addColumn<bool>("bRinging");
        QTest::addColumn<QString>("sKey");
        QTest::addColumn<QStringList>("vOperations");  // what reached the SIP component
        QTest::addColumn<int>("nState");
        QTest::addColumn<QString>("sDigits");  // typed number afterwards; empty: not looked at
        QTest::newRow("idle dial key: one call") << false << "imgDial" << QStringList{"Connect"}
                                                 << int(STATE_DIALING) << "";
        // Answered, the keypad comes back under the pointer: no "*" to the caller.
        QTest::newRow("ringing dial key: answered once") << true << "imgDial" << QStringList{"AcceptCall"}
                                                         << int(STATE_INCALL) << "";
        QTest::newRow("ringing reject key: rejected once") << true << "imgRejectCall" << QStringList{"RejectCall"}
                                                           << int(STATE_ONLINE) << "";
        QTest::newRow("keypad: both clicks count") << false << "imgD5" << QStringList{"DigitDTMF", "DigitDTMF"}
                                                   << int(STATE_ONLINE) << "55";
    }
    void DoubleClickActsOnceExceptOnTheKeypad()
    {
        QFETCH(bool, bRinging);
        QFETCH(QString, sKey);
        QFETCH(QStringList, vOperations);
        QFETCH(int, nState);
        QFETCH(QString, sDigits);
        // A number to dial; the keypad starts on the placeholder.
        const bool bKeypad = sKey.startsWith(QLatin1String("imgD")) && sKey != QLatin1String("imgDial");
        MyWindowComponentInfo.sDigits = bKeypad ? QString() : QStringLiteral("5511");
        m_pFx->window->SetcboNumberText(bKeypad ? Msg(TXT_DIAL_HINT) : QStringLiteral("5511"));
        if (bRinging)
            Ring();
        m_pFx->ua.Clear();
        QTest::mouseDClick(Screen(), Qt::LeftButton, {}, CentreOf(qPrintable(sKey)));
        QStringList vCalls;
        for (const QString &sOperation : m_pFx->ua.Operations())
            if (sOperation == "Connect" || sOperation == "AcceptCall" || sOperation == "RejectCall"
                || sOperation == "Disconnect" || sOperation == "DigitDTMF")
                vCalls << sOperation;
        QCOMPARE(vCalls, vOperations);
        QCOMPARE(int(MyVaxSIPInfo.tSIPState), nState);
        if (!sDigits.isEmpty())
            QCOMPARE(MyWindowComponentInfo.sDigits, sDigits);
    }

    // Without a tray the notice stands in the window: above the answer and
    // reject keys, whole and wrapped, and a click through it still answers.
    void NoticeLeavesTheAnswerKeyItsClick()
    {
        Ring();
        QVERIFY(!m_pFx->window->HasTray());
        m_pFx->controller->ShowTrayIconMessage(MSG_TRAYERROR, Msg(MSG_3003), 5);
        QLabel *pNotice = m_pFx->window->Notice();
        QVERIFY(pNotice->isVisible());
        QVERIFY(pNotice->height() >= pNotice->heightForWidth(pNotice->width()));
        QVERIFY(ShownText(pNotice).contains(Msg(MSG_3003).section(QLatin1Char('\r'), -1).trimmed()));
        for (const char *pKey : {"imgDial", "imgRejectCall"})
            QVERIFY2(!pNotice->geometry().intersects(m_pFx->Key(pKey)->geometry()), pKey);
        QTest::mouseClick(Screen(), Qt::LeftButton, {}, CentreOf("imgDial"));
        QCOMPARE(m_pFx->ua.Count("AcceptCall"), 1);
        QCOMPARE(MyVaxSIPInfo.tSIPState, STATE_INCALL);
    }

    // A ring while the agent types elsewhere brings the phone forward but
    // leaves the keyboard where it is.
    void RingLeavesTheKeyboardWithTheOtherWindow()
    {
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        Ring();
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &other);
        // Answered and hung up: attention again, and still no keyboard taken.
        m_pFx->controller->Answer();
        m_pFx->controller->HangUp(false, false, false);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &other);
    }

    // On the delivered skin's style sheet.
    void VolumeThumbIs19PixelsLong()
    {
        QFile styleSheet(QStringLiteral(":/skin/SkinQel.qss"));
        QVERIFY(styleSheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
        const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        for (const char *pName : {"barMic", "barSpk"}) {
            auto *pBar = m_pFx->window->findChild<QSlider *>(QLatin1String(pName));
            QStyleOptionSlider option;
            option.initFrom(pBar);
            option.orientation = pBar->orientation();
            option.minimum = pBar->minimum();
            option.maximum = pBar->maximum();
            option.sliderPosition = option.sliderValue = pBar->value();
            option.upsideDown = true;
            option.subControls = QStyle::SC_All;
            const QRect thumb = pBar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, pBar);
            QVERIFY2(thumb.height() == 19, qPrintable(QStringLiteral("%1: %2").arg(pName).arg(thumb.height())));
        }
    }

    // A caller's name with markup in it reads as it came.
    void CallerTextIsShownLiterally()
    {
        MyVaxSIPInfo.sNumber = QStringLiteral("<b>7000</b>");
        m_pFx->SetState(STATE_RINGING);
        for (const char *pName : {"lblName", "lblNumber"}) {
            auto *pLabel = m_pFx->window->findChild<QLabel *>(QLatin1String(pName));
            QCOMPARE(ShownText(pLabel), QStringLiteral("<b>7000</b>"));
        }
    }
};

int main(int argc, char *argv[])
{
    TQelApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestPrincipalInput test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_principal_input.moc"
