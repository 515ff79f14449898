// The rules the call-history lug and panel follow, kept free of widgets:
// where the two windows stand against the main window, and what one item
// of the history list shows.
#pragma once

#include "untVariables.h"

#include <QDateTime>
#include <QLocale>
#include <QRect>
#include <QSize>
#include <QString>

// The panel is this much narrower than the main window.
inline constexpr int kSlidePanelNarrowing = 80;
// Left margin of an item's first line, separator and icon.
inline constexpr int kHistoryItemMargin = 8;

// Pictures of imlImages16x16, the direction icons of the history items.
inline constexpr int PIC_call_dialed = 0;
inline constexpr int PIC_call_received = 1;
inline constexpr int PIC_call_not_answered = 2;
// Picture of imlImages60x60 on the panel's tool-bar button.
inline constexpr int PIC_imgHistory = 7;

// Nearest integer, halves going to the even neighbour (36.5 -> 36, 37.5 -> 38).
[[nodiscard]] int RoundHalfToEven(double dValue);

struct TSlidePlacement {
    QRect rLug;
    QRect rPanel;
};

// Screen bounds of the lug (of lugSize) and the panel for a main window at
// rMain: both centred on it vertically and as tall as the lug, the panel
// against the main window's left side, the lug against the panel while it
// is open and against the main window while it is closed.
[[nodiscard]] TSlidePlacement SlidePlacement(const QRect &rMain, QSize lugSize, bool bPanelOpen);

// Width of an item's separator line for a main window nMainWidth wide.
[[nodiscard]] int HistorySeparatorWidth(int nMainWidth);

// What one history item shows.
struct TCallHistoryItemText {
    QString sFirstLine;        // number, or "number (name)" fitted to the width
    QString sFirstLineHint;    // the same, never shortened
    QString sSecondLine;       // start date and time, " - ", duration
    QString sSecondLineHint;   // "Time - Duration" in the current language
    int nDirectionPicture = PIC_call_dialed;
    QString sDirectionHint;
};

[[nodiscard]] TCallHistoryItemText CallHistoryItemText(const TCallHistoryInfo &entry, int nSeparatorWidth,
                                                       const QLocale &locale);
// Date in the locale's short format and time in its long format; the time
// zone that some long formats carry is left out.
[[nodiscard]] QString HistoryStartTimeText(const QDateTime &tStart, const QLocale &locale);
