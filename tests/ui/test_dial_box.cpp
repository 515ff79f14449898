// The dial box and the keyboard on the real window: what the keys do to
// the typed number, the caret and the line, by state.
#include "TQelApplication.h"
#include "TWindowFixture.h"
#include "untTranslate.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QtTest>

namespace {

// Catches what F1 opens instead of starting a browser.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // URLs in the order they arrive. The F1 test compares the whole list, so a second open would
    // fail it too.
    QList<QUrl> vUrls;
public slots:
    // Qt finds this method by the name given to setUrlHandler as a string, so it has to stay a
    // slot and be renamed together with that string.
    void Open(const QUrl &url) { vUrls << url; }
};

}  // namespace

// Each test drives a fresh window through ShowBox and Press or the picture keys, then checks three
// things that must agree: the box's text, the typed number in MyWindowComponentInfo.sDigits, and
// what reached the fake SIP agent. MyWindowComponentInfo and MyVaxSIPInfo are globals outside the
// fixture, so a test sets the fields it depends on itself.
class TestDialBox : public QObject {
    Q_OBJECT
private:
    // Lives from init() to cleanup(), which QtTest runs around each test function and each data
    // row.
    std::unique_ptr<TWindowFixture> m_pFx;

    QLineEdit *Box() const { return m_pFx->Box(); }

    // The focused box showing sText (a number, or a placeholder), caret and selection set.
    void ShowBox(const QString &sText, int nCaret, int nSelLength = 0)
    {
        // Set by hand so that the next stroke edits at the caret chosen here.
        // TypingFocusesTheBoxFirst covers the case where it is false.
        MyWindowComponentInfo.bIsFocusedcboNumber = true;
        // A placeholder is shown text but not a typed number: "123" is stored as "123", the dial
        // hint as an empty string.
        MyWindowComponentInfo.sDigits = IsDialPlaceholder(sText) ? QString() : sText;
        m_pFx->window->SetcboNumberText(sText);
        // A selection starts at nCaret and runs right: caret 1 and length 2 on "2345" select "34".
        if (nSelLength > 0)
            Box()->setSelection(nCaret, nSelLength);
        else
            Box()->setCursorPosition(nCaret);
    }

    // One stroke: "5", "a", "<BS>", "<DEL>", "<ENTER>", "<ESC>", ".", "^C", "^V", "^X".
    void Press(const QString &sStroke)
    {
        // One named stroke: the spelling used in the tests and the key event it stands for.
        struct TNamed {
            const char *pName;
            Qt::Key nKey;
            Qt::KeyboardModifiers modifiers;
        };
        static const TNamed kNamed[] = {
            {"<BS>", Qt::Key_Backspace, Qt::NoModifier}, {"<DEL>", Qt::Key_Delete, Qt::NoModifier},
            {"<ENTER>", Qt::Key_Return, Qt::NoModifier}, {"<ESC>", Qt::Key_Escape, Qt::NoModifier},
            {"^C", Qt::Key_C, Qt::ControlModifier},      {"^V", Qt::Key_V, Qt::ControlModifier},
            {"^X", Qt::Key_X, Qt::ControlModifier},
        };
        // Names are matched whole. One missing from the table would fall through to the last line
        // and type its first character, "<" or "^", so a new named stroke needs an entry here.
        for (const TNamed &named : kNamed) {
            if (sStroke == QLatin1String(named.pName)) {
                QTest::keyClick(Box(), named.nKey, named.modifiers);
                return;
            }
        }
        // Sends the first character only, so a stroke must not be empty and "12" would type just
        // "1".
        QTest::keyClick(Box(), sStroke.at(0).toLatin1());
    }

private slots:
    void init()
    {
        m_pFx = std::make_unique<TWindowFixture>();
        // The state is set before the agent's record is cleared, so nothing sent during setup
        // counts as a result of the test's keys.
        m_pFx->SetState(STATE_ONLINE);
        m_pFx->ua.Clear();
    }
    // Destroys the old window before init() builds the next. Left to the assignment in init(), the
    // new fixture would be constructed while the old one was still alive.
    void cleanup() { m_pFx.reset(); }

    // One row is a starting box, the strokes sent to it in order, and the text, caret and DTMF
    // digits expected after the last stroke. A digit that is accepted is expected as DTMF too; a
    // deletion sends none.
    void KeysEditTheTypedNumber_data()
    {
        QTest::addColumn<QString>("sStart");
        QTest::addColumn<int>("nCaret");
        QTest::addColumn<int>("nSel");
        QTest::addColumn<QStringList>("vStrokes");
        QTest::addColumn<QString>("sExpected");
        QTest::addColumn<int>("nExpectedCaret");
        QTest::addColumn<QStringList>("vDtmf");
        // Fifty digits, one short of the 51 the box takes, so the two rows that use it sit on
        // either side of the limit.
        const QString s50(50, QLatin1Char('1'));
        QTest::newRow("placeholder gives way") << Msg(TXT_DIAL_HINT) << 0 << 0 << QStringList{"5"} << "5" << 1
                                               << QStringList{"5"};
        QTest::newRow("backspace at the end") << "123" << 3 << 0 << QStringList{"<BS>"} << "12" << 2 << QStringList{};
        QTest::newRow("delete at the start") << "123" << 0 << 0 << QStringList{"<DEL>"} << "23" << 0 << QStringList{};
        // The period acts like Delete: with the caret after the "1" of "123" it removes the "2",
        // and the caret stays at 1.
        QTest::newRow("period deletes forward") << "123" << 1 << 0 << QStringList{"."} << "13" << 1 << QStringList{};
        // The selection covers "34", so the 9 replaces both digits: "2345" becomes "295" with the
        // caret behind the 9.
        QTest::newRow("digit over a selection") << "2345" << 1 << 2 << QStringList{"9"} << "295" << 2
                                                << QStringList{"9"};
        QTest::newRow("51st digit is taken") << s50 << 50 << 0 << QStringList{"2"} << s50 + "2" << 51
                                             << QStringList{"2"};
        // A refused digit must not be sent to the line either, hence the empty DTMF list.
        QTest::newRow("52nd digit is not") << s50 + "2" << 51 << 0 << QStringList{"3"} << s50 + "2" << 51
                                           << QStringList{};
        QTest::newRow("letters and cut change nothing") << "12" << 2 << 0 << QStringList{"a", "^X", "+"} << "12" << 2
                                                        << QStringList{};
        QTest::newRow("star and pound") << "1" << 1 << 0 << QStringList{"*", "#"} << "1*#" << 3
                                        << QStringList{"*", "#"};
        // An emptied box goes back to the hint with the caret at 0, instead of staying blank.
        QTest::newRow("last character out: placeholder")
            << "7" << 1 << 0 << QStringList{"<BS>"} << Msg(TXT_DIAL_HINT) << 0 << QStringList{};
        QTest::newRow("delete on a placeholder") << Msg(TXT_DIAL_HINT) << 0 << 0 << QStringList{"<DEL>"}
                                                 << Msg(TXT_DIAL_HINT) << 0 << QStringList{};
    }

    void KeysEditTheTypedNumber()
    {
        QFETCH(QString, sStart);
        QFETCH(int, nCaret);
        QFETCH(int, nSel);
        QFETCH(QStringList, vStrokes);
        QFETCH(QString, sExpected);
        QFETCH(int, nExpectedCaret);
        QFETCH(QStringList, vDtmf);
        ShowBox(sStart, nCaret, nSel);
        for (const QString &sStroke : vStrokes)
            Press(sStroke);
        QCOMPARE(Box()->text(), sExpected);
        QCOMPARE(Box()->cursorPosition(), nExpectedCaret);
        // The stored number has to follow the box after editing, except that a placeholder counts
        // as no number.
        QCOMPARE(MyWindowComponentInfo.sDigits, IsDialPlaceholder(sExpected) ? QString() : sExpected);
        QCOMPARE(m_pFx->Digits(), vDtmf);
        // No stroke may leave forward deletion switched on, not even Delete or the period, or a
        // later click on the clear key would remove the wrong character.
        QVERIFY(!m_pFx->window->DeleteForward());
    }

    void TypingFocusesTheBoxFirst()
    {
        // ShowBox is not used here because it would set the focus flag this test needs to be
        // false.
        m_pFx->window->SetcboNumberText(Msg(TXT_DIAL_HINT));
        MyWindowComponentInfo.bIsFocusedcboNumber = false;
        // The key goes to the window, not to the box, and must still end up in the box as the
        // first digit.
        QTest::keyClick(m_pFx->window.get(), Qt::Key_5);
        QVERIFY(MyWindowComponentInfo.bIsFocusedcboNumber);
        QCOMPARE(Box()->text(), QStringLiteral("5"));
        QCOMPARE(m_pFx->Digits(), QStringList{"5"});
    }

    void RemovingTheLastCharacterWhileCollectingATransferTarget()
    {
        m_pFx->SetState(STATE_INCALL);
        // Written after SetState, so nothing SetState does can overwrite it. The transfer state
        // decides which hint comes back when the box is emptied.
        MyVaxSIPInfo.tTransferState = TRANSFER_WAITINGDIGITS;
        ShowBox(QStringLiteral("4"), 1);
        Press("<BS>");
        QCOMPARE(Box()->text(), Msg(TXT_TRANSFER_HINT));
    }

    void PasteAppendsOnlyDialCharactersWithoutDtmf()
    {
        ShowBox(QString(), 0);
        // Brackets, spaces and the dash are dropped, which leaves the ten digits 0215551234 and
        // the caret at 10.
        QGuiApplication::clipboard()->setText(QStringLiteral("(021) 555-12 34"));
        Press("^V");
        QCOMPARE(Box()->text(), QStringLiteral("0215551234"));
        QCOMPARE(Box()->cursorPosition(), 10);
        // Typed digits go out as DTMF, pasted ones do not.
        QVERIFY(m_pFx->Digits().isEmpty());
        // Three characters from index 3 of "0215551234" are "555"; copying must take the
        // selection, not the whole number.
        Box()->setSelection(3, 3);
        Press("^C");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("555"));
    }

    // States are passed as plain ints and cast back in the test. An empty sOperation means that
    // nothing at all may reach the component.
    void EnterAndEscapeByState_data()
    {
        QTest::addColumn<int>("nState");
        QTest::addColumn<int>("nTransfer");
        QTest::addColumn<QString>("sStroke");
        QTest::addColumn<QString>("sOperation");  // what reaches the SIP component
        QTest::addColumn<int>("nBoxes");          // messages shown
        QTest::newRow("enter online dials") << int(STATE_ONLINE) << 0 << "<ENTER>" << "Connect" << 0;
        QTest::newRow("enter ringing answers") << int(STATE_RINGING) << 0 << "<ENTER>" << "AcceptCall" << 0;
        // This row and the next differ only in the transfer state, which alone decides whether
        // Enter does anything during a call.
        QTest::newRow("enter in a transfer sends it") << int(STATE_INCALL) << 1 << "<ENTER>" << "TransferCallEx" << 0;
        QTest::newRow("enter in a call does nothing") << int(STATE_INCALL) << 0 << "<ENTER>" << "" << 0;
        QTest::newRow("escape ringing rejects") << int(STATE_RINGING) << 0 << "<ESC>" << "RejectCall" << 0;
        QTest::newRow("escape online does nothing") << int(STATE_ONLINE) << 0 << "<ESC>" << "" << 0;
    }

    void EnterAndEscapeByState()
    {
        QFETCH(int, nState);
        QFETCH(int, nTransfer);
        QFETCH(QString, sStroke);
        QFETCH(QString, sOperation);
        QFETCH(int, nBoxes);
        m_pFx->SetState(static_cast<TVaxSIPState_OPT>(nState));
        MyVaxSIPInfo.tTransferState = static_cast<TTransferState_OPT>(nTransfer);
        MyVaxSIPInfo.MyIncomingCallInfo.sCallId = QStringLiteral("call-1");
        ShowBox(QStringLiteral("1003"), 4);
        // init() cleared the record before this row's state was set, so it is cleared again here
        // to leave only what the stroke causes.
        m_pFx->ua.Clear();
        Press(sStroke);
        const QStringList vOperations = m_pFx->ua.Operations();
        // The two checks differ in strictness: a row without an operation allows no calls, while a
        // row with one only needs it to be among the calls made.
        if (sOperation.isEmpty())
            QVERIFY2(vOperations.isEmpty(), qPrintable(vOperations.join(',')));
        else
            QVERIFY2(vOperations.contains(sOperation), qPrintable(vOperations.join(',')));
        QCOMPARE(int(m_pFx->fx.presenter.vBoxes.size()), nBoxes);
    }

    void EnterWithNoNumberIsRefusedByDial()
    {
        m_pFx->window->SetcboNumberText(Msg(TXT_DIAL_HINT));
        MyWindowComponentInfo.bIsFocusedcboNumber = true;  // the placeholder stays
        Press("<ENTER>");
        // The full list is compared, so the refusal must be shown once and with no other message.
        QCOMPARE(m_pFx->fx.presenter.Texts(), QStringList{Msg(MSG_1003)});
        QVERIFY(!m_pFx->ua.Operations().contains("Connect"));
    }

    void BlockedKeysDoNothing()
    {
        // While registering, the phone takes no editing, dialling or pasting: "12" must survive
        // all five strokes and nothing may reach the component.
        m_pFx->SetState(STATE_REGISTERING);
        ShowBox(QStringLiteral("12"), 2);
        for (const char *pStroke : {"5", "<BS>", "<DEL>", "<ENTER>", "^V"})
            Press(pStroke);
        QCOMPARE(Box()->text(), QStringLiteral("12"));
        QVERIFY(m_pFx->ua.Operations().isEmpty());
        QTest::keyPress(Box(), Qt::Key_3, Qt::ShiftModifier);
        // Checked between press and release, because the picture is that of a held key.
        QCOMPARE(m_pFx->Key("imgDPoundKey")->Picture(), 4);
        QTest::keyRelease(Box(), Qt::Key_3, Qt::ShiftModifier);
    }

    void HeldKeysShowTheirPressedPicture()
    {
        struct TCase {
            Qt::Key nKey;
            Qt::KeyboardModifiers modifiers;
            const char *pKey;
        };
        // Shift+3 and Shift+8 stand for pound and star, and Backspace shares the clear key's
        // picture, so the list covers modified, keypad and plain keys.
        for (const TCase &c : {TCase{Qt::Key_3, Qt::ShiftModifier, "imgDPoundKey"},
                               TCase{Qt::Key_8, Qt::ShiftModifier, "imgDStar"},
                               TCase{Qt::Key_7, Qt::KeypadModifier, "imgD7"},
                               TCase{Qt::Key_Backspace, Qt::NoModifier, "imgClear"}}) {
            TPictureKey *pKey = m_pFx->Key(c.pKey);
            // Each key has its own picture numbers, so the pair is read from the key instead of
            // being fixed in the table.
            const TPicturePair pair = pKey->Pictures();
            QTest::keyPress(Box(), c.nKey, c.modifiers);
            QVERIFY2(pKey->Picture() == pair.nPressed, c.pKey);
            QTest::keyRelease(Box(), c.nKey, c.modifiers);
            QVERIFY2(pKey->Picture() == pair.nNormal, c.pKey);
        }
    }

    void DeleteOnAPlaceholderLeavesTheNextClickBackwards()
    {
        ShowBox(Msg(TXT_DIAL_HINT), 0);
        MyWindowComponentInfo.bIsFocusedcboNumber = true;
        // There is nothing to delete in a hint, yet the stroke must not leave forward deletion
        // pending for the click below.
        Press("<DEL>");
        QCOMPARE(Box()->text(), Msg(TXT_DIAL_HINT));
        ShowBox(QStringLiteral("123"), 1);
        // With the caret at 1 the click removes the "1" before it and leaves "23". A leftover
        // forward deletion would remove the "2" and leave "13".
        TWindowFixture::Click(m_pFx->Key("imgClear"));
        QCOMPARE(Box()->text(), QStringLiteral("23"));
    }

    void KeypadClicksAddDigits()
    {
        ShowBox(QStringLiteral("1"), 1);
        for (const char *pKey : {"imgD2", "imgDStar", "imgD0", "imgDPoundKey"})
            TWindowFixture::Click(m_pFx->Key(pKey));
        QCOMPARE(Box()->text(), QStringLiteral("12*0#"));
        // The leading 1 was placed by ShowBox, not clicked, so it is missing from the DTMF list.
        QCOMPARE(m_pFx->Digits(), (QStringList{"2", "*", "0", "#"}));
    }

    void ClearKeyDismissesTheMissedCallNotice()
    {
        MyVaxSIPInfo.sNumber = QStringLiteral("5511");
        m_pFx->controller->SetState(true, 0);
        m_pFx->window->SetlblName(QStringLiteral("5511"));
        // One character is selected on purpose: an ordinary clear would only shorten the number to
        // "551", whereas dismissing the notice must drop the number, the name and the status text
        // together.
        ShowBox(QStringLiteral("5511"), 2, 1);
        TWindowFixture::Click(m_pFx->Key("imgClear"));
        auto *pStatus = m_pFx->window->findChild<QLabel *>("lblStatus");
        QCOMPARE(pStatus->text(), QStringLiteral("1001 - ") + Msg(TXT_STATUS_AVAILABLE));
        QCOMPARE(Box()->text(), Msg(TXT_DIAL_HINT));
        QVERIFY(MyWindowComponentInfo.sDigits.isEmpty());
        QVERIFY(m_pFx->window->findChild<QLabel *>("lblName")->text().isEmpty());
    }

    void DrawnOutOfTheDropDown()
    {
        m_pFx->window->SetcboNumberItems({QStringLiteral("5511"), QStringLiteral("1003")});
        QComboBox *pBox = m_pFx->window->DialBox();
        pBox->setCurrentIndex(1);
        // QComboBox does not emit activated() when the index is changed from code, so the user's
        // choice is imitated by emitting it.
        emit pBox->activated(1);
        QCOMPARE(MyWindowComponentInfo.sDigits, QStringLiteral("1003"));
    }

    // The caller's number the controller puts into the box after a missed
    // call is the typed number: editing it starts from what is shown.
    void MissedCallNumberIsEditedAsShown_data()
    {
        QTest::addColumn<QString>("sStrokes");  // "<HOME>" moves the caret to the start
        QTest::addColumn<QString>("sShown");
        // The digit must land behind the number even though the box is not marked as focused:
        // "5511" and "0" give "55110".
        QTest::newRow("a digit at the end") << "0" << "55110";
        QTest::newRow("a prefix in front") << "<HOME>0" << "05511";
    }
    void MissedCallNumberIsEditedAsShown()
    {
        QFETCH(QString, sStrokes);
        QFETCH(QString, sShown);
        MyVaxSIPInfo.sNumber = QStringLiteral("5511");
        MyVaxSIPInfo.MyIncomingCallInfo.sCallId = QStringLiteral("c9");
        m_pFx->SetState(STATE_RINGING);
        // Hanging up the ringing call is what puts the caller's number into the box; the test
        // never writes it there itself.
        QVERIFY(m_pFx->controller->HangUp(true, false, false));
        QCOMPARE(Box()->text(), QStringLiteral("5511"));
        MyWindowComponentInfo.bIsFocusedcboNumber = false;  // the agent comes back to the phone
        // The Home key is imitated by placing the caret, and the focus flag is set so that the
        // stroke is inserted there.
        if (sStrokes.startsWith(QLatin1String("<HOME>"))) {
            Box()->setFocus();
            Box()->setCursorPosition(0);
            MyWindowComponentInfo.bIsFocusedcboNumber = true;
            // Cuts the six characters of "<HOME>" so that Press gets the bare "0".
            sStrokes.remove(0, 6);
        }
        Press(sStrokes);
        QCOMPARE(Box()->text(), sShown);
        QCOMPARE(MyWindowComponentInfo.sDigits, sShown);
    }

    // Alt+Down and F4 open the recent numbers, Up and Down walk them; the
    // number reached is the typed one.
    void KeyboardOpensAndWalksTheRecentNumbers()
    {
        m_pFx->window->SetcboNumberItems({QStringLiteral("5511"), QStringLiteral("1003")});
        QComboBox *pBox = m_pFx->window->DialBox();
        ShowBox(Msg(TXT_DIAL_HINT), 0);
        Box()->setFocus();
        // From the hint the first Down picks the first entry, 5511, the second goes on to 1003,
        // and Up returns to 5511.
        QTest::keyClick(Box(), Qt::Key_Down);
        QCOMPARE(Box()->text(), QStringLiteral("5511"));
        QCOMPARE(MyWindowComponentInfo.sDigits, QStringLiteral("5511"));
        QTest::keyClick(Box(), Qt::Key_Down);
        QCOMPARE(MyWindowComponentInfo.sDigits, QStringLiteral("1003"));
        QTest::keyClick(Box(), Qt::Key_Up);
        QCOMPARE(MyWindowComponentInfo.sDigits, QStringLiteral("5511"));
        QVERIFY(m_pFx->Digits().isEmpty());  // walking the list sends nothing
        for (const auto &[nKey, modifiers] : {std::pair{Qt::Key_Down, Qt::AltModifier},
                                              std::pair{Qt::Key_F4, Qt::NoModifier}}) {
            QTest::keyClick(Box(), nKey, modifiers);
            // The list may appear or vanish only after events have run, so both checks poll
            // instead of looking once.
            QTRY_VERIFY(pBox->view()->isVisible());
            // Closed before the next round; otherwise F4 would be tested on a list that Alt+Down
            // had already opened.
            pBox->hidePopup();
            QTRY_VERIFY(!pBox->view()->isVisible());
        }
    }

    void F1OpensTheProductSite()
    {
        TUrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        QTest::keyClick(Box(), Qt::Key_F1);
        // Comes before the comparison because a failing QCOMPARE returns at once, which would
        // leave the handler registered for a local object that is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.vUrls, QList<QUrl>{QUrl(QString::fromLatin1(TfrmPrincipal::kProductWebSite))});
    }
};

int main(int argc, char *argv[])
{
    // Must exist before any widget or the clipboard is used, and being declared before the test
    // object it also outlives it.
    TQelApplication app(argc, argv);
    // Windows come and go with each fixture; the last one closing must not ask the application to
    // quit in the middle of the run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestDialBox test;
    // The return value becomes the exit code, which is not zero when a test has failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_dial_box.moc"
