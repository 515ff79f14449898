/*
 * Decides what a key press or an edit does to the dial box, without touching a widget. A key press
 * goes through KeyPressCharacter to KeyPressActionFor, whose digit, clear and paste answers match
 * the edit functions; these return a new number and caret, valid when bApplied is set. The dial
 * key's action and pictures follow from the phone state alone, and FeatureKeyLefts computes where
 * the feature keys stand.
 */
#include "untDialRules.h"

#include "untTranslate.h"
#include "untViewPorts.h"

#include <QtGlobal>

#include <cfenv>
#include <cmath>

// ---- Dial box -----------------------------------------------------------------------------

bool IsDialPlaceholder(const QString &sText)
{
    return sText == Msg(TXT_DIAL_HINT) || sText == Msg(TXT_TRANSFER_HINT);
}

QString EmptyBoxText(TTransferState_OPT tTransferState)
{
    return Msg(tTransferState == TRANSFER_WAITINGDIGITS ? TXT_TRANSFER_HINT : TXT_DIAL_HINT);
}

bool IsDialCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*')
           || c == QLatin1Char('#');
}

namespace {

// The caret and selection as positions inside sDigits.
int ClampedCaret(const QString &sDigits, const TDialBoxView &box)
{
    // QString::insert pads with blanks past the end, so a caret beyond the number is pulled back
    // to its end.
    return qBound(0, box.nCaret, static_cast<int>(sDigits.size()));
}

}  // namespace

TDialEdit AddDialDigitEdit(const QString &sDigits, const TDialBoxView &box, QChar c)
{
    TDialEdit edit;
    // The length is tested before a selection is removed: 50 characters still accept one more, 51
    // refuse even a replacing digit.
    if (sDigits.size() > DIAL_DIGITS_MAX || !IsDialCharacter(c))
        return edit;
    edit.bApplied = true;
    if (box.bPlaceholder) {
        edit.sDigits = QString(c);
        edit.nCaret = 1;  // the box now holds this one character
        return edit;
    }
    const int p = ClampedCaret(sDigits, box);
    edit.sDigits = sDigits;
    // With 12345, caret 1 and two characters selected, typing 9 gives 1945 and caret 2.
    if (box.nSelLength > 0)
        edit.sDigits.remove(p, box.nSelLength);
    edit.sDigits.insert(p, c);
    edit.nCaret = p + 1;
    return edit;
}

TDialEdit ClearEdit(const QString &sDigits, const TDialBoxView &box, bool bDeleteForward)
{
    TDialEdit edit;
    if (box.bPlaceholder)
        return edit;
    // Counts as applied even when there is nothing to remove, as with a backward clear at caret 0.
    edit.bApplied = true;
    edit.sDigits = sDigits;
    const int p = ClampedCaret(sDigits, box);
    const bool bSelection = box.nSelLength > 0;
    if (bSelection)
        edit.sDigits.remove(p, box.nSelLength);
    else if (!bDeleteForward && p > 0)
        edit.sDigits.remove(p - 1, 1);
    else if (bDeleteForward && p < edit.sDigits.size())
        edit.sDigits.remove(p, 1);
    // From 123 with caret 2, backward gives 13 and caret 1, forward gives 12 and caret 2. At 0 the
    // caret must not become -1, which in TDialEdit means leave it alone.
    if (p == 0)
        edit.nCaret = 0;
    else if (bDeleteForward || bSelection)
        edit.nCaret = p;
    else
        edit.nCaret = p - 1;
    return edit;
}

TDialEdit PasteEdit(const TDialBoxView &box, const QString &sClipboard)
{
    TDialEdit edit;
    // Pasting ignores the caret and selection: 12 in the box and 3-4# on the clipboard give 1234#.
    edit.sDigits = box.bPlaceholder ? QString() : box.sText;
    for (const QChar c : sClipboard) {
        if (!IsDialCharacter(c))
            continue;
        edit.bApplied = true;
        edit.sDigits += c;
    }
    edit.nCaret = static_cast<int>(edit.sDigits.size());
    if (!edit.bApplied)
        edit.sDigits = box.sText;
    return edit;
}

// ---- Keyboard -----------------------------------------------------------------------------

TFeedbackKey FeedbackKeyFor(int nKey, int nModifiers)
{
    // The keypad flag is dropped so that it cannot spoil the comparison with Shift alone.
    const auto modifiers = Qt::KeyboardModifiers(nModifiers) & ~Qt::KeypadModifier;
    const bool bShiftAlone = modifiers == Qt::ShiftModifier;
    if (nKey == Qt::Key_3 && bShiftAlone)
        return FEEDBACK_DPOUND;
    if (nKey == Qt::Key_8 && bShiftAlone)
        return FEEDBACK_DSTAR;
    // The enumeration runs in keypad order, with D0 after the star, so a digit's value cannot
    // simply be added to FEEDBACK_D0.
    static constexpr std::array<TFeedbackKey, 10> kDigits = {
        FEEDBACK_D0, FEEDBACK_D1, FEEDBACK_D2, FEEDBACK_D3, FEEDBACK_D4,
        FEEDBACK_D5, FEEDBACK_D6, FEEDBACK_D7, FEEDBACK_D8, FEEDBACK_D9};
    if (nKey >= Qt::Key_0 && nKey <= Qt::Key_9)
        return kDigits[static_cast<std::size_t>(nKey - Qt::Key_0)];
    switch (nKey) {
    case Qt::Key_Asterisk:  // the numeric pad, or a layout that types it directly
        return FEEDBACK_DSTAR;
    case Qt::Key_NumberSign:
        return FEEDBACK_DPOUND;
    case Qt::Key_Backspace:
        return FEEDBACK_CLEAR;
    default:
        return FEEDBACK_NONE;
    }
}

QChar KeyPressCharacter(int nKey, int nModifiers, const QString &sText)
{
    const bool bCtrl = (Qt::KeyboardModifiers(nModifiers) & Qt::ControlModifier) != 0;
    if (bCtrl && nKey == Qt::Key_C)
        return QChar(3);
    if (bCtrl && nKey == Qt::Key_V)
        return QChar(22);
    switch (nKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Escape:
        return QChar(27);
    case Qt::Key_Backspace:
        return QChar(8);
    default:
        break;
    }
    if (bCtrl)
        return QChar(0);  // other control characters mean nothing here
    return sText.size() == 1 ? sText.at(0) : QChar(0);
}

TKeyPressAction KeyPressActionFor(QChar c, TVaxSIPState_OPT tState, TTransferState_OPT tTransferState)
{
    switch (c.unicode()) {
    case 3:
        return KEYPRESS_COPY;
    case 22:
        return KEYPRESS_PASTE;
    case 13:
        // During a call or while dialling the dial key would hang up or cancel, so Enter does not
        // reach it there.
        if (tState == STATE_RINGING || tState == STATE_ONLINE)
            return KEYPRESS_DIAL_KEY;
        if (tState == STATE_INCALL && tTransferState == TRANSFER_WAITINGDIGITS)
            return KEYPRESS_TRANSFER_KEY;
        return KEYPRESS_DISCARD;
    case 27:
        return tState == STATE_RINGING ? KEYPRESS_REJECT_KEY : KEYPRESS_DISCARD;
    case '.':
        return KEYPRESS_CLEAR_FORWARD;
    case 8:
        return KEYPRESS_CLEAR_BACKWARD;
    default:
        return IsDialCharacter(c) ? KEYPRESS_DIGIT : KEYPRESS_DISCARD;
    }
}

// ---- Dial key -----------------------------------------------------------------------------

TDialKeyAction DialKeyActionFor(TVaxSIPState_OPT tState)
{
    switch (tState) {
    case STATE_INCALL:
        return DIALKEY_HANGUP;
    case STATE_DIALING:
        return DIALKEY_CANCEL;
    case STATE_RINGING:
        return DIALKEY_ANSWER;
    // The remaining states, dial failures and offline included, ask to dial; whether a call starts
    // is left to the caller.
    default:
        return DIALKEY_DIAL;
    }
}

TPicturePair DialKeyPicturesFor(TVaxSIPState_OPT tState)
{
    if (tState == STATE_INCALL || tState == STATE_DIALING)
        return {PIC_imgHangup_Normal, PIC_imgHangup_Pressed};
    return {PIC_imgDilal_Normal, PIC_imgDilal_Pressed};
}

// ---- Feature-key row ----------------------------------------------------------------------

int RoundHalfEven(double dValue)
{
    // The rounding mode outlives this function, so the caller's is put back. 2.5 gives 2, 3.5
    // gives 4.
    const int nOldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double dRounded = std::nearbyint(dValue);
    std::fesetround(nOldMode);
    return static_cast<int>(dRounded);
}

std::array<int, FEATURE_KEY_COUNT> FeatureKeyLefts(int nDownMicLeft, int nDownSpkLeft, int nDownSpkWidth)
{
    // The span is cut into nine steps: lefts 20 and 280 with width 20 give 280 / 9, so u is 31 and
    // h is 16 (from 15.5). The first key then stands at 31 + 16 - 14 = 33, the eighth at 248 + 16
    // - 18 = 246.
    const int u = RoundHalfEven((nDownSpkLeft + nDownSpkWidth - nDownMicLeft) / 9.0);
    const int h = RoundHalfEven(u / 2.0);
    // Each key's own correction keeps the row evenly spaced to the eye.
    static constexpr std::array<int, FEATURE_KEY_COUNT> kCorrection = {14, 19, 22, 22, 23, 24, 21, 18};
    std::array<int, FEATURE_KEY_COUNT> vLefts{};
    for (std::size_t i = 0; i < vLefts.size(); ++i)
        vLefts[i] = static_cast<int>(i + 1) * u + h - kCorrection[i];
    return vLefts;
}
