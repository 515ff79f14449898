// The dial box's edits, the keyboard's meaning by state, the dial key and
// the feature-key row, as tables.
#include "untDialRules.h"
#include "untTranslate.h"

#include <gtest/gtest.h>

namespace {

class DialRules : public ::testing::Test {
protected:
    // The hints come from the translation table, and these tests compare them with the Portuguese
    // texts of language 0. The index is global, so it is set before each test.
    void SetUp() override { LanguageIndex = 0; }
};

// The placeholder flag is worked out from the text, so a box that shows a hint is marked as one
// without the test saying so.
TDialBoxView Box(const QString &sText, int nCaret, int nSelLength = 0)
{
    return TDialBoxView{sText, nCaret, nSelLength, IsDialPlaceholder(sText)};
}

TEST_F(DialRules, AddDialDigitInsertsAtTheCaretAndReplacesTheSelection)
{
    struct TCase {
        QString sDigits;
        int nCaret, nSel;
        char c;
        bool bApplied;
        QString sResult;
        int nResultCaret;
    };
    // These two mark the length limit: a digit is accepted at 50 characters, giving 51, and
    // refused at 51.
    const QString s50(50, QLatin1Char('1'));
    const QString s51(51, QLatin1Char('1'));
    // With 2345, caret 1 and selection 2, the 3 and the 4 are replaced: 2, then 9, then 5, with
    // the caret behind the new digit at 2. In rows that are refused, the expected text and caret
    // are not compared.
    const TCase vCases[] = {
        {"", 0, 0, '5', true, "5", 1},
        {"123", 3, 0, '4', true, "1234", 4},
        {"123", 0, 0, '#', true, "#123", 1},
        {"2345", 1, 2, '9', true, "295", 2},
        {"2345", 0, 4, '*', true, "*", 1},
        {s50, 50, 0, '2', true, s50 + "2", 51},
        {s51, 51, 0, '2', false, "", -1},
        {"12", 2, 0, 'a', false, "", -1},
    };
    for (const TCase &c : vCases) {
        const TDialEdit edit = AddDialDigitEdit(c.sDigits, Box(c.sDigits, c.nCaret, c.nSel), QLatin1Char(c.c));
        EXPECT_EQ(edit.bApplied, c.bApplied) << c.sDigits.toStdString() << " + " << c.c;
        if (c.bApplied) {
            EXPECT_EQ(edit.sDigits, c.sResult);
            EXPECT_EQ(edit.nCaret, c.nResultCaret);
        }
    }
}

TEST_F(DialRules, APlaceholderGivesWayToTheFirstDigit)
{
    for (const TMessageId nHint : {TXT_DIAL_HINT, TXT_TRANSFER_HINT}) {
        const QString sHint = Msg(nHint);
        ASSERT_TRUE(IsDialPlaceholder(sHint));
        // The old digits 99, the caret at 7 and the selection of 3 must all be ignored, because
        // they refer to the hint and not to a number.
        const TDialEdit edit = AddDialDigitEdit(QStringLiteral("99"), Box(sHint, 7, 3), QLatin1Char('5'));
        EXPECT_EQ(edit.sDigits, QStringLiteral("5"));
        EXPECT_EQ(edit.nCaret, 1);
    }
    EXPECT_FALSE(IsDialPlaceholder(QStringLiteral("5511")));
    EXPECT_EQ(EmptyBoxText(TRANSFER_WAITINGDIGITS), QStringLiteral("Destino para transferência"));
    EXPECT_EQ(EmptyBoxText(TRANSFER_NONE), QStringLiteral("Digite o número de destino"));
}

TEST_F(DialRules, ClearRemovesBackwardsOrForwards)
{
    struct TCase {
        QString sDigits;
        int nCaret, nSel;
        bool bForward;
        QString sResult;
        int nResultCaret;
    };
    // With 12345 and the caret at 2, backwards removes the 2 and moves the caret to 1, while
    // forwards removes the 3 and leaves it at 2. A selection of 3 from position 1 removes 234 in
    // either direction.
    const TCase vCases[] = {
        {"123", 3, 0, false, "12", 2},   // Backspace at the end
        {"123", 0, 0, true, "23", 0},    // Delete at the start
        {"123", 0, 0, false, "123", 0},  // nothing before the caret
        {"123", 3, 0, true, "123", 3},   // nothing after it
        {"12345", 2, 0, false, "1345", 1},
        {"12345", 2, 0, true, "1245", 2},
        {"12345", 1, 3, false, "15", 1},  // a selection stays where it began
        {"12345", 1, 3, true, "15", 1},
        {"1", 1, 0, false, "", 0},
    };
    for (const TCase &c : vCases) {
        const TDialEdit edit = ClearEdit(c.sDigits, Box(c.sDigits, c.nCaret, c.nSel), c.bForward);
        // The edit counts as applied even when there was nothing to remove, as with 123 and the
        // caret at 0. Only a box showing its hint is left alone, as the last check shows.
        EXPECT_TRUE(edit.bApplied);
        EXPECT_EQ(edit.sDigits, c.sResult) << c.sDigits.toStdString() << " caret " << c.nCaret;
        EXPECT_EQ(edit.nCaret, c.nResultCaret) << c.sDigits.toStdString() << " caret " << c.nCaret;
    }
    EXPECT_FALSE(ClearEdit(QString(), Box(Msg(TXT_DIAL_HINT), 3), true).bApplied);
}

TEST_F(DialRules, PasteKeepsOnlyDialCharactersAndAppends)
{
    struct TCase {
        QString sBox;
        QString sClipboard;
        bool bApplied;
        QString sResult;
    };
    const TCase vCases[] = {
        {"", "(021) 555-12 34", true, "0215551234"},
        {Msg(TXT_DIAL_HINT), "*250#", true, "*250#"},
        {"99", "1-2", true, "9912"},
        {"99", "abc", false, "99"},
    };
    for (const TCase &c : vCases) {
        // The caret is at 0, yet the pasted digits go to the end: 99 and 1-2 give 9912 with the
        // caret at 4. When the clipboard holds no dial character, the edit still carries the old
        // digits but is not applied.
        const TDialEdit edit = PasteEdit(Box(c.sBox, 0), c.sClipboard);
        EXPECT_EQ(edit.bApplied, c.bApplied) << c.sClipboard.toStdString();
        EXPECT_EQ(edit.sDigits, c.sResult);
        if (c.bApplied)
            EXPECT_EQ(edit.nCaret, c.sResult.size());
    }
}

TEST(KeyboardRules, KeysThatShowFeedback)
{
    struct TCase {
        int nKey;
        Qt::KeyboardModifiers modifiers;
        TFeedbackKey tExpected;
    };
    // Shift with 3 or 8 stands for # or *, but only when Shift is the sole modifier. With Control
    // added, or with Alt instead, the key keeps its digit. Backspace has a feedback key and Delete
    // has none.
    const TCase vCases[] = {
        {Qt::Key_1, Qt::NoModifier, FEEDBACK_D1},
        {Qt::Key_0, Qt::KeypadModifier, FEEDBACK_D0},
        {Qt::Key_3, Qt::ShiftModifier, FEEDBACK_DPOUND},
        {Qt::Key_8, Qt::ShiftModifier, FEEDBACK_DSTAR},
        {Qt::Key_3, Qt::ShiftModifier | Qt::ControlModifier, FEEDBACK_D3},  // not Shift alone
        {Qt::Key_8, Qt::AltModifier, FEEDBACK_D8},
        {Qt::Key_Asterisk, Qt::KeypadModifier, FEEDBACK_DSTAR},
        {Qt::Key_NumberSign, Qt::ShiftModifier, FEEDBACK_DPOUND},
        {Qt::Key_Backspace, Qt::NoModifier, FEEDBACK_CLEAR},
        {Qt::Key_A, Qt::NoModifier, FEEDBACK_NONE},
        {Qt::Key_Delete, Qt::NoModifier, FEEDBACK_NONE},
    };
    for (const TCase &c : vCases)
        EXPECT_EQ(FeedbackKeyFor(c.nKey, static_cast<int>(c.modifiers)), c.tExpected) << c.nKey;
}

TEST(KeyboardRules, KeyPressCharacters)
{
    // Copy and paste come through as the control characters 3 and 22. Control with X gives 0
    // although the event has a text, and 0 is discarded by KeyPressActionFor.
    EXPECT_EQ(KeyPressCharacter(Qt::Key_C, Qt::ControlModifier, "c"), QChar(3));
    EXPECT_EQ(KeyPressCharacter(Qt::Key_V, Qt::ControlModifier, "\x16"), QChar(22));
    EXPECT_EQ(KeyPressCharacter(Qt::Key_X, Qt::ControlModifier, "\x18"), QChar(0));
    EXPECT_EQ(KeyPressCharacter(Qt::Key_Enter, Qt::KeypadModifier, "\r"), QChar(13));
    EXPECT_EQ(KeyPressCharacter(Qt::Key_Escape, Qt::NoModifier, "\x1b"), QChar(27));
    EXPECT_EQ(KeyPressCharacter(Qt::Key_Backspace, Qt::NoModifier, "\b"), QChar(8));
    EXPECT_EQ(KeyPressCharacter(Qt::Key_NumberSign, Qt::ShiftModifier, "#"), QChar('#'));
    EXPECT_EQ(KeyPressCharacter(Qt::Key_Shift, Qt::ShiftModifier, ""), QChar(0));
}

TEST(KeyboardRules, WhatACharacterDoesInEachState)
{
    struct TCase {
        char c;
        TVaxSIPState_OPT tState;
        TTransferState_OPT tTransfer;
        TKeyPressAction tExpected;
    };
    // Enter and Escape depend on the state: 13 dials or answers through the dial key, serves the
    // transfer key during a call that waits for transfer digits, and is otherwise discarded in a
    // call or while dialing. 27 acts only while ringing. A dot clears forwards, as Delete does.
    const TCase vCases[] = {
        {13, STATE_ONLINE, TRANSFER_NONE, KEYPRESS_DIAL_KEY},
        {13, STATE_RINGING, TRANSFER_NONE, KEYPRESS_DIAL_KEY},
        {13, STATE_INCALL, TRANSFER_WAITINGDIGITS, KEYPRESS_TRANSFER_KEY},
        {13, STATE_INCALL, TRANSFER_NONE, KEYPRESS_DISCARD},
        {13, STATE_DIALING, TRANSFER_NONE, KEYPRESS_DISCARD},
        {27, STATE_RINGING, TRANSFER_NONE, KEYPRESS_REJECT_KEY},
        {27, STATE_ONLINE, TRANSFER_NONE, KEYPRESS_DISCARD},
        {27, STATE_INCALL, TRANSFER_NONE, KEYPRESS_DISCARD},
        {3, STATE_NONE, TRANSFER_NONE, KEYPRESS_COPY},
        {22, STATE_INCALL, TRANSFER_NONE, KEYPRESS_PASTE},
        {'.', STATE_ONLINE, TRANSFER_NONE, KEYPRESS_CLEAR_FORWARD},
        {8, STATE_ONLINE, TRANSFER_NONE, KEYPRESS_CLEAR_BACKWARD},
        {'7', STATE_INCALL, TRANSFER_NONE, KEYPRESS_DIGIT},
        {'*', STATE_ONLINE, TRANSFER_NONE, KEYPRESS_DIGIT},
        {'#', STATE_ONLINE, TRANSFER_NONE, KEYPRESS_DIGIT},
        {'a', STATE_ONLINE, TRANSFER_NONE, KEYPRESS_DISCARD},
        {'+', STATE_ONLINE, TRANSFER_NONE, KEYPRESS_DISCARD},
        {0, STATE_ONLINE, TRANSFER_NONE, KEYPRESS_DISCARD},
    };
    for (const TCase &c : vCases)
        EXPECT_EQ(KeyPressActionFor(QChar(c.c), c.tState, c.tTransfer), c.tExpected)
            << int(c.c) << " in state " << int(c.tState);
}

TEST(DialKeyRules, ActionAndPicturesByState)
{
    struct TCase {
        TVaxSIPState_OPT tState;
        TDialKeyAction tAction;
        int nNormal;
    };
    const TCase vCases[] = {
        {STATE_INCALL, DIALKEY_HANGUP, 2}, {STATE_DIALING, DIALKEY_CANCEL, 2},
        {STATE_RINGING, DIALKEY_ANSWER, 0}, {STATE_ONLINE, DIALKEY_DIAL, 0},
        {STATE_DIAL_BUSY, DIALKEY_DIAL, 0}, {STATE_NONE, DIALKEY_DIAL, 0},
    };
    // Pictures come in pairs, with the pressed one directly after the normal one: 2 and 3 when the
    // key ends a call, 0 and 1 otherwise.
    for (const TCase &c : vCases) {
        EXPECT_EQ(DialKeyActionFor(c.tState), c.tAction) << int(c.tState);
        EXPECT_EQ(DialKeyPicturesFor(c.tState).nNormal, c.nNormal);
        EXPECT_EQ(DialKeyPicturesFor(c.tState).nPressed, c.nNormal + 1);
    }
}

// The span runs from the left edge of the first arrow to the right edge of the second: 280 + 12 -
// 14 = 278. A ninth of it is 30.89, rounded to u = 31, and half of u is 15.5, rounded to h = 16.
TEST(FeatureRow, LeftsFromTheVolumeColumns)
{
    // The design: down arrows at 14 and 280, 12 wide: u = 31, h = 16.
    EXPECT_EQ(FeatureKeyLefts(14, 280, 12), (std::array<int, 8>{33, 59, 87, 118, 148, 178, 212, 246}));
    // A span of 261 gives u = 29, and h = 14.5 goes to the even 14.
    EXPECT_EQ(FeatureKeyLefts(10, 259, 12), (std::array<int, 8>{29, 53, 79, 108, 136, 164, 196, 228}));
    struct TCase {
        double dValue;
        int nExpected;
    };
    // A half goes to the even neighbour, so 15.5 gives 16 but 14.5 gives 14 and 2.5 gives 2.
    // Rounding halves away from zero, as std::round does, would give 15 and 3 for the last two and
    // shift the keys.
    for (const TCase c : {TCase{15.5, 16}, TCase{14.5, 14}, TCase{30.89, 31}, TCase{-0.5, 0}, TCase{2.5, 2}})
        EXPECT_EQ(RoundHalfEven(c.dValue), c.nExpected) << c.dValue;
}

}  // namespace
