// What a screen reader finds in the main window: a name for every control
// the user can act on, in each language; keys it can press; the keyboard's
// path through the keypad; and the status line read as it stands.
#include "TPhoneFixture.h"
#include "TPictureKey.h"
#include "TQelApplication.h"
#include "untPrincipal.h"
#include "untTranslate.h"
#include "untValidate.h"

#include <QAccessible>
#include <QComboBox>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The controls a user acts on, in the order the keyboard walks the keypad.
const char *const kControls[] = {
    "imgD1", "imgD2", "imgD3", "imgD4", "imgD5", "imgD6", "imgD7", "imgD8", "imgD9", "imgDStar", "imgD0",
    "imgDPoundKey", "imgDial", "imgClear", "imgRejectCall", "imgCallHist", "imgConfig", "imgMinimize",
    "imgClose", "imgAutoAnswer", "imgDoNotDisturb", "imgHold", "imgRecording", "imgCallTransfer",
    "imgCallPickup", "imgConference", "imgVoiceMessage", "imgMicrophone", "imgSpeaker", "barMic", "barSpk",
    "imgUpMic", "imgDownMic", "imgUpSpk", "imgDownSpk", "cboNumber"};

QString AccessibleText(QWidget *pWidget, QAccessible::Text tText)
{
    QAccessibleInterface *pInterface = QAccessible::queryAccessibleInterface(pWidget);
    return pInterface == nullptr ? QString() : pInterface->text(tText);
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TPhoneFixture> m_pFixture;
    std::unique_ptr<TValidate> m_pController;
    std::unique_ptr<TfrmPrincipal> m_pWindow;

    void StartPhone(std::int32_t nLanguage)
    {
        m_pWindow.reset();
        m_pController.reset();
        m_pFixture.reset();  // one fixture at a time: it owns the message presenter
        m_pFixture = std::make_unique<TPhoneFixture>();
        m_pController = std::make_unique<TValidate>(m_pFixture->Services());
        m_pController->Create();
        QVERIFY(!m_pController->IsTerminationRequested());
        LanguageIndex = nLanguage;
        m_pWindow = std::make_unique<TfrmPrincipal>(*m_pController);
        m_pWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pWindow.get()));
    }
    QWidget *Control(const char *pName) const
    {
        return m_pWindow->findChild<QWidget *>(QLatin1String(pName));
    }

private slots:
    void cleanup()
    {
        m_pWindow.reset();
        m_pController.reset();
        m_pFixture.reset();
        LanguageIndex = 0;
    }

    void EveryControlHasItsOwnNameInEachLanguage()
    {
        for (std::int32_t nLanguage : {0, 1, 2}) {
            StartPhone(nLanguage);
            QStringList vNames;
            for (const char *pName : kControls) {
                QWidget *pControl = Control(pName);
                QVERIFY2(pControl != nullptr, pName);
                const QString sName = AccessibleText(pControl, QAccessible::Name);
                QVERIFY2(!sName.trimmed().isEmpty(), qPrintable(QStringLiteral("%1 in language %2 has no name")
                                                                     .arg(QLatin1String(pName)).arg(nLanguage)));
                QVERIFY2(!vNames.contains(sName), qPrintable(QStringLiteral("%1 in language %2 shares the name %3")
                                                                 .arg(QLatin1String(pName)).arg(nLanguage).arg(sName)));
                vNames << sName;
            }
            // Keys are buttons to a reader; the status line reads its text.
            QCOMPARE(QAccessible::queryAccessibleInterface(Control("imgD5"))->role(), QAccessible::Button);
            QCOMPARE(AccessibleText(Control("lblStatus"), QAccessible::Name), Msg(TXT_STATUS_UNREGISTERED));
            QVERIFY(!AccessibleText(Control("lblStatus"), QAccessible::Description).isEmpty());
        }
        // The language shows in the names.
        StartPhone(1);
        QCOMPARE(AccessibleText(Control("imgHold"), QAccessible::Name), QStringLiteral("Hold"));
        QCOMPARE(AccessibleText(Control("imgD7"), QAccessible::Name), QStringLiteral("Key 7"));
        StartPhone(0);
        QCOMPARE(AccessibleText(Control("imgHold"), QAccessible::Name), Msg(TXT_HINT_HOLD));
    }

    // Shown only in an encrypted call, the lock still names itself to a reader.
    void TheLockSaysTheCallIsEncrypted()
    {
        const char *const vNames[] = {"Chamada criptografada", "Encrypted call", "Llamada cifrada"};
        for (std::int32_t nLanguage : {0, 1, 2}) {
            StartPhone(nLanguage);
            QCOMPARE(AccessibleText(Control("imgLock"), QAccessible::Name), QString::fromUtf8(vNames[nLanguage]));
        }
    }

    void TheKeyboardWalksTheKeypadAndPressesItsKeys()
    {
        StartPhone(0);
        QVERIFY(m_pController->BlockDialPadPanel(false));
        m_pWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pWindow.get()));
        m_pWindow->DialBox()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(m_pWindow->DialBox()->hasFocus());
        for (const char *pName : {"imgD1", "imgD2", "imgD3", "imgD4", "imgD5", "imgD6", "imgD7", "imgD8", "imgD9",
                                  "imgDStar", "imgD0", "imgDPoundKey", "imgDial", "imgClear"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(pName));
            if (QLatin1String(pName) == QLatin1String("imgD5")) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                QCOMPARE(m_pWindow->cboNumberText(), QStringLiteral("5"));
            }
        }
        // A reader presses a key as a click would.
        QAccessibleActionInterface *pAction =
            QAccessible::queryAccessibleInterface(Control("imgD8"))->actionInterface();
        QVERIFY(pAction != nullptr);
        pAction->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_pWindow->cboNumberText(), QStringLiteral("58"));
    }

    void TheStatusLineReadsItsCurrentText()
    {
        // A fixed name would hide the status from a reader: it reads the line itself.
        StartPhone(1);
        m_pWindow->SetlblStatus(QStringLiteral("1001 - ") + Msg(TXT_STATUS_RINGING));
        QWidget *pStatus = Control("lblStatus");
        QCOMPARE(AccessibleText(pStatus, QAccessible::Name), QStringLiteral("1001 - Ringing"));
        QCOMPARE(AccessibleText(pStatus, QAccessible::Description), QStringLiteral("Phone status"));
    }
};

int main(int argc, char **argv)
{
    TQelApplication app(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_accessibility.moc"
