// Rules of the main window that need no widget: what the dial box does to
// the typed number and its caret, what a key of the keyboard stands for in
// each phone state, what the dial key does, and where the feature keys
// stand. The window asks these and applies the answers to its controls.
#pragma once

#include "untVariables.h"

#include <QChar>
#include <QString>

#include <array>

// ---- Dial box -----------------------------------------------------------------------------

inline constexpr int DIAL_DIGITS_MAX = 50;  // a digit is refused once sDigits holds more

// What the box shows and where its caret and selection are. nCaret is the
// caret position p (characters before it); with a selection it is the
// selection's start.
struct TDialBoxView {
    QString sText;
    int nCaret = 0;
    int nSelLength = 0;
    bool bPlaceholder = false;  // the text is one of the two placeholders
};

// The result of an edit: the new typed number and where the caret goes
// (-1: leave the caret where setting the text puts it).
struct TDialEdit {
    bool bApplied = false;
    QString sDigits;
    int nCaret = -1;
};

// True for the dial placeholder and the transfer placeholder.
[[nodiscard]] bool IsDialPlaceholder(const QString &sText);
// The placeholder an empty box shows in the given transfer state.
[[nodiscard]] QString EmptyBoxText(TTransferState_OPT tTransferState);
[[nodiscard]] bool IsDialCharacter(QChar c);

// AddDialDigit: insert c at the caret (replacing a selection), refused once
// sDigits holds more than 50 characters.
[[nodiscard]] TDialEdit AddDialDigitEdit(const QString &sDigits, const TDialBoxView &box, QChar c);
// The clear key: remove the selection, else the character before the caret
// (backwards) or after it (forwards). Not applied while a placeholder shows.
[[nodiscard]] TDialEdit ClearEdit(const QString &sDigits, const TDialBoxView &box, bool bDeleteForward);
// Paste: the dial characters of the clipboard text appended to the box.
[[nodiscard]] TDialEdit PasteEdit(const TDialBoxView &box, const QString &sClipboard);

// ---- Keyboard -----------------------------------------------------------------------------

// The keys that show keyboard feedback, in keypad order.
enum TFeedbackKey : int {
    FEEDBACK_NONE = -1,
    FEEDBACK_D1 = 0, FEEDBACK_D2, FEEDBACK_D3, FEEDBACK_D4, FEEDBACK_D5, FEEDBACK_D6,
    FEEDBACK_D7, FEEDBACK_D8, FEEDBACK_D9, FEEDBACK_DSTAR, FEEDBACK_D0, FEEDBACK_DPOUND,
    FEEDBACK_CLEAR,
};

// Key down and key up: the key whose picture follows the key (Qt::Key code,
// Qt::KeyboardModifiers as int; Shift alone turns 3 into # and 8 into *).
[[nodiscard]] TFeedbackKey FeedbackKeyFor(int nKey, int nModifiers);

// The character the key-press rules see: Ctrl+C 3, Ctrl+V 22, Enter 13,
// Escape 27, Backspace 8, else the key's text; a null character when none.
[[nodiscard]] QChar KeyPressCharacter(int nKey, int nModifiers, const QString &sText);

enum TKeyPressAction : int {
    KEYPRESS_DISCARD,
    KEYPRESS_COPY,
    KEYPRESS_PASTE,
    KEYPRESS_DIAL_KEY,      // the dial key's click
    KEYPRESS_TRANSFER_KEY,  // the transfer key's click
    KEYPRESS_REJECT_KEY,    // the reject key's click
    KEYPRESS_CLEAR_FORWARD,
    KEYPRESS_CLEAR_BACKWARD,
    KEYPRESS_DIGIT,         // AddDialDigit with the character
};

[[nodiscard]] TKeyPressAction KeyPressActionFor(QChar c, TVaxSIPState_OPT tState,
                                                TTransferState_OPT tTransferState);

// ---- Dial key -----------------------------------------------------------------------------

enum TDialKeyAction : int { DIALKEY_DIAL, DIALKEY_ANSWER, DIALKEY_HANGUP, DIALKEY_CANCEL };

[[nodiscard]] TDialKeyAction DialKeyActionFor(TVaxSIPState_OPT tState);
// The dial key's normal and pressed pictures (list imlImages96x56) in a state.
struct TPicturePair {
    int nNormal;
    int nPressed;
};
[[nodiscard]] TPicturePair DialKeyPicturesFor(TVaxSIPState_OPT tState);

// ---- Feature-key row ----------------------------------------------------------------------

inline constexpr int FEATURE_KEY_COUNT = 8;
inline constexpr int FEATURE_ROW_TOP = 170;
// Lefts of auto answer, do not disturb, hold, record, transfer, pick-up,
// conference and voice mail, from the span between the two volume columns.
[[nodiscard]] std::array<int, FEATURE_KEY_COUNT> FeatureKeyLefts(int nDownMicLeft, int nDownSpkLeft,
                                                                 int nDownSpkWidth);
// Nearest integer, halves to the even neighbour.
[[nodiscard]] int RoundHalfEven(double dValue);
