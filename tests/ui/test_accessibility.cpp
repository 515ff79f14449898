// What a screen reader finds in the main window: a name for every control
// the user can act on, in each language; keys it can press; the keyboard's
// path through the keypad; and the status line read as it stands.
#include "TPhoneFixture.h"
#include "TWindowFixture.h"
#include "TPictureKey.h"
#include "TQelApplication.h"
#include "untPrincipal.h"
#include "untSlideForm.h"
#include "untSlideFormHost.h"
#include "untSlideFormLug.h"
#include "untFeatureKeys.h"
#include "untVariables.h"
#include "untTranslate.h"
#include "untValidate.h"

#include <QAccessible>
#include <QComboBox>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The controls a user acts on, in the order the keyboard walks the keypad.
const char *const kControls[] = {
    "imgD1", "imgD2", "imgD3", "imgD4", "imgD5", "imgD6", "imgD7", "imgD8", "imgD9", "imgDStar", "imgD0",
    "imgDPoundKey", "imgDial", "imgClear", "imgRejectCall", "imgCallHist", "imgConfig", "imgMinimize",
    "imgClose", "imgAutoAnswer", "imgDoNotDisturb", "imgHold", "imgRecording", "imgCallTransfer",
    "imgCallPickup", "imgConference", "imgVoiceMessage", "imgMicrophone", "imgSpeaker", "barMic", "barSpk",
    "imgUpMic", "imgDownMic", "imgUpSpk", "imgDownSpk", "cboNumber"};

// Asks the interface a screen reader would use. A widget without one gives an empty text, which
// fails the checks on names instead of crashing the test.
QString AccessibleText(QWidget *pWidget, QAccessible::Text tText)
{
    // Qt keeps the interface in its own cache, so it is not deleted here.
    QAccessibleInterface *pInterface = QAccessible::queryAccessibleInterface(pWidget);
    return pInterface == nullptr ? QString() : pInterface->text(tText);
}

// A reader's press; it runs from the event loop, as a click does.
void ReaderPress(QWidget *pKey)
{
    QAccessible::queryAccessibleInterface(pKey)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private:
    // The controller is built on the fixture's services and the window on the controller. Members
    // are destroyed from the last to the first, so each goes before what it was built on.
    std::unique_ptr<TPhoneFixture> m_pFixture;
    std::unique_ptr<TValidate> m_pController;
    std::unique_ptr<TfrmPrincipal> m_pWindow;

    // Builds a fresh phone and window in the given language. It can be called several times in one
    // test, as it first takes down the phone of the call before.
    void StartPhone(std::int32_t nLanguage)
    {
        // Window, controller, fixture: the users go before what they use.
        m_pWindow.reset();
        m_pController.reset();
        m_pFixture.reset();  // one fixture at a time: it owns the message presenter
        m_pFixture = std::make_unique<TPhoneFixture>();
        m_pController = std::make_unique<TValidate>(m_pFixture->Services());
        m_pController->Create();
        QVERIFY(!m_pController->IsTerminationRequested());
        // Set after Create and before the window is built, so the window's constructor already
        // finds the chosen language.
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
    // Qt Test runs this after each test function, also after a failed one. LanguageIndex is global
    // and would otherwise carry over into the next test.
    void cleanup()
    {
        m_pWindow.reset();
        m_pController.reset();
        m_pFixture.reset();
        LanguageIndex = 0;
    }

    // Goes through all controls once per language on a new phone. The names met so far are kept
    // per language, so two controls may not share a name within one, while the same name may
    // return in another.
    void EveryControlHasItsOwnNameInEachLanguage()
    {
        for (std::int32_t nLanguage : {0, 1, 2}) {
            StartPhone(nLanguage);
            QStringList vNames;
            for (const char *pName : kControls) {
                QWidget *pControl = Control(pName);
                QVERIFY2(pControl != nullptr, pName);
                const QString sName = AccessibleText(pControl, QAccessible::Name);
                // Trimmed first: a name made of blanks counts as no name.
                QVERIFY2(!sName.trimmed().isEmpty(), qPrintable(QStringLiteral("%1 in language %2 has no name")
                                                                     .arg(QLatin1String(pName)).arg(nLanguage)));
                QVERIFY2(!vNames.contains(sName), qPrintable(QStringLiteral("%1 in language %2 shares the name %3")
                                                                 .arg(QLatin1String(pName)).arg(nLanguage).arg(sName)));
                vNames << sName;
            }
            // Keys are buttons to a reader; the status line reads its text.
            QCOMPARE(QAccessible::queryAccessibleInterface(Control("imgD5"))->role(), QAccessible::Button);
            // No status has been set by the test, so the name must be the text the window starts
            // with.
            QCOMPARE(AccessibleText(Control("lblStatus"), QAccessible::Name), Msg(TXT_STATUS_UNREGISTERED));
            QVERIFY(!AccessibleText(Control("lblStatus"), QAccessible::Description).isEmpty());
        }
        // The language shows in the names.
        StartPhone(1);
        // The English names are spelled out here, so this check does not lean on the message table
        // that supplies them.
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
        QCoreApplication::processEvents();  // the press runs from the event loop, as a click
        QCOMPARE(m_pWindow->cboNumberText(), QStringLiteral("58"));
    }

    void TheStatusLineReadsItsCurrentText()
    {
        // A fixed name would hide the status from a reader: it reads the line itself.
        StartPhone(1);
        // Set after the window is built, so a name taken once at construction would fail here.
        m_pWindow->SetlblStatus(QStringLiteral("1001 - ") + Msg(TXT_STATUS_RINGING));
        QWidget *pStatus = Control("lblStatus");
        QCOMPARE(AccessibleText(pStatus, QAccessible::Name), QStringLiteral("1001 - Ringing"));
        // The description stays a plain label for the line, while the name carries the changing
        // text.
        QCOMPARE(AccessibleText(pStatus, QAccessible::Description), QStringLiteral("Phone status"));
    }

    // Every key is a button a reader presses, and its press runs the click's
    // own rule: the guard that stops a click after a drag stops it too.
    void EveryKeyIsAButtonWhosePressIsAClick()
    {
        TWindowFixture fx;
        fx.SetState(STATE_ONLINE);
        const QList<TPictureKey *> vKeys = fx.window->findChildren<TPictureKey *>();
        QCOMPARE(vKeys.size(), 32);  // keypad 12, call and window keys 6, feature keys 8, mutes 2, arrows 4
        for (TPictureKey *pKey : vKeys) {
            QAccessibleInterface *pRead = QAccessible::queryAccessibleInterface(pKey);
            QCOMPARE(pRead->role(), QAccessible::Button);
            QVERIFY2(pRead->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                     qPrintable(pKey->objectName()));
            QVERIFY2(!pRead->text(QAccessible::Name).isEmpty(), qPrintable(pKey->objectName()));
        }
        // The dial box's editable text is named as the box is.
        QCOMPARE(AccessibleText(fx.Box(), QAccessible::Name), Msg(TXT_ACC_NUMBER));

        auto press = [&](const char *pName) { ReaderPress(fx.Key(pName)); };
        auto &position = MyWindowComponentInfo.MyWindowPrincipalComponentInfo;
        const int nRecorded = position.nPosForm;
        position.nPosForm = nRecorded + 1;  // a drag moved the window since the press
        press("imgDoNotDisturb");
        QVERIFY(!MyVaxSIPInfo.bInDND);
        position.nPosForm = nRecorded;
        press("imgDoNotDisturb");
        QVERIFY(MyVaxSIPInfo.bInDND);
        QCOMPARE(fx.Key("imgDoNotDisturb")->Picture(), PIC_imgDoNotDisturb_Pressed);
        // The lug opens the call history for a reader as a click does.
        QVERIFY(fx.window->CallHistorySlide().Create());
        auto *pLug = qobject_cast<TPictureKey *>(fx.window->CallHistorySlide().Lug()->imgBackGround());
        QVERIFY(pLug != nullptr);
        QCOMPARE(AccessibleText(pLug, QAccessible::Name), Msg(TXT_HISTORY));
        ReaderPress(pLug);
        QVERIFY(fx.window->CallHistorySlide().Panel()->PanelOpen());
    }

    // A switch tells a reader whether it is on, and stays right whatever
    // switched it: its own press, another key, the end of the call.
    void EverySwitchSaysWhetherItIsOn()
    {
        TWindowFixture fx;
        fx.SetState(STATE_ONLINE);
        struct TSwitch {
            const char *pName;
            bool TVaxSIPInfo::*pbOn;
        };
        const TSwitch vSwitches[] = {
            {"imgAutoAnswer", &TVaxSIPInfo::bInAutoAnswer}, {"imgDoNotDisturb", &TVaxSIPInfo::bInDND},
            {"imgRecording", &TVaxSIPInfo::bInRec},         {"imgMicrophone", &TVaxSIPInfo::bInMicMute},
            {"imgSpeaker", &TVaxSIPInfo::bInSpkMute},
        };
        auto checked = [&](const char *pName) {
            const QAccessible::State state = QAccessible::queryAccessibleInterface(fx.Key(pName))->state();
            return state.checkable ? std::optional<bool>(state.checked) : std::nullopt;
        };
        auto press = [&](const char *pName) { ReaderPress(fx.Key(pName)); };
        for (const TSwitch &key : vSwitches) {
            QCOMPARE(checked(key.pName), std::optional<bool>(false));
            press(key.pName);
            QVERIFY2(MyVaxSIPInfo.*key.pbOn, key.pName);
            QCOMPARE(checked(key.pName), std::optional<bool>(true));
            press(key.pName);
            QCOMPARE(checked(key.pName), std::optional<bool>(false));
        }
        // Keys that switch nothing say nothing of a state.
        for (const char *pName : {"imgCallTransfer", "imgCallPickup", "imgD5", "imgDial", "imgUpMic"})
            QCOMPARE(checked(pName), std::nullopt);
        // Hold: on by a press in a call, off when the call ends from afar.
        QCOMPARE(checked("imgHold"), std::optional<bool>(false));
        QVERIFY(fx.controller->Dial(QStringLiteral("1003")));
        fx.ua.Events()->OnSuccessToConnect(0, QStringLiteral("127.0.0.1"), 4000);
        QCOMPARE(MyVaxSIPInfo.tSIPState, STATE_INCALL);
        press("imgHold");
        QCOMPARE(checked("imgHold"), std::optional<bool>(true));
        fx.ua.Events()->OnDisconnectCall(0);
        QCOMPARE(MyVaxSIPInfo.tSIPState, STATE_ONLINE);
        QCOMPARE(checked("imgHold"), std::optional<bool>(false));
        // Auto answer switched on by the SIP start, as the setting asks.
        fx.window->imgAutoAnswerClick(false);
        QCOMPARE(checked("imgAutoAnswer"), std::optional<bool>(true));
    }

    // Tab walks every key in the order the window reads, Space and Enter
    // press the key with the focus, and the focus shows on every key; a
    // click gives no key the focus.
    void TheKeyboardWalksEveryKeyInReadingOrder()
    {
        TWindowFixture fx;
        fx.SetState(STATE_ONLINE);
        fx.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fx.window.get()));
        const char *const vOrder[] = {
            "imgMinimize", "imgClose", "imgMicrophone", "imgUpMic", "imgDownMic", "imgAutoAnswer",
            "imgDoNotDisturb", "imgHold", "imgRecording", "imgCallTransfer", "imgCallPickup", "imgConference",
            "imgVoiceMessage", "imgSpeaker", "imgUpSpk", "imgDownSpk", "cboNumber", "imgD1", "imgD2", "imgD3",
            "imgD4", "imgD5", "imgD6", "imgD7", "imgD8", "imgD9", "imgDStar", "imgD0", "imgDPoundKey", "imgDial",
            "imgClear", "imgConfig", "imgMinimize"};
        fx.Key("imgConfig")->setFocus(Qt::TabFocusReason);
        for (const char *pName : vOrder) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *pFocus = QApplication::focusWidget();
            if (pFocus == fx.Box())
                pFocus = fx.window->DialBox();
            QCOMPARE(pFocus->objectName(), QLatin1String(pName));
            // The focus shows: the key's pressed picture, or a ring where its picture stays.
            if (auto *pKey = qobject_cast<TPictureKey *>(pFocus))
                QVERIFY2(pKey->ShowsFocusRing() != (pKey->Picture() == pKey->Pictures().nPressed
                                                    && pKey->Pictures().nPressed != pKey->Pictures().nNormal),
                         pName);
        }
        // The mute key has no pressed picture: its focus is the ring, drawn
        // in the skin's focus colour.
        fx.Key("imgMicrophone")->setFocus(Qt::TabFocusReason);
        QVERIFY(fx.Key("imgMicrophone")->ShowsFocusRing());
        const QImage drawn = fx.Key("imgMicrophone")->grab().toImage();
        QCOMPARE(drawn.pixelColor(drawn.width() / 2, 0).rgb() & 0xffffff,
                 fx.Key("imgMicrophone")->FocusColour().rgb() & 0xffffff);
        QCOMPARE(fx.Key("imgMicrophone")->FocusColour(), QColor(0x42, 0x85, 0xf4));
        // Space and Enter press the focused key once each.
        QTest::keyClick(fx.Key("imgMicrophone"), Qt::Key_Space);
        QVERIFY(MyVaxSIPInfo.bInMicMute);
        QTest::keyClick(fx.Key("imgMicrophone"), Qt::Key_Return);
        QVERIFY(!MyVaxSIPInfo.bInMicMute);
        // Leaving the key takes the ring away.
        fx.Box()->setFocus(Qt::TabFocusReason);
        QVERIFY(!fx.Key("imgMicrophone")->ShowsFocusRing());
        // A click acts, but leaves the focus where it was.
        TWindowFixture::Click(fx.Key("imgDoNotDisturb"));
        QVERIFY(MyVaxSIPInfo.bInDND);
        QVERIFY(fx.Box()->hasFocus());
    }
};

// Written out instead of QTEST_MAIN because the application object has to be a TQelApplication. It
// is created before the test object and so outlives the widgets the test holds.
int main(int argc, char **argv)
{
    TQelApplication app(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_accessibility.moc"
