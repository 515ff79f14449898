/*
 * Works out where the call-history windows stand and what text and icon a history item shows. The
 * functions take sizes, an entry and a locale as arguments and keep no state, so the same input
 * gives the same placement. Only the texts from Msg depend on something else, the current
 * language.
 */
#include "untSlideFormRules.h"

#include "untTranslate.h"
#include "untUtil.h"

#include <cmath>

int RoundHalfToEven(double dValue)
{
    const double dFloor = std::floor(dValue);
    const double dFraction = dValue - dFloor;
    auto nFloor = static_cast<int>(dFloor);
    // The floor also holds for negative values: -2.5 has floor -3, which is odd, and goes up to
    // -2.
    if (dFraction > 0.5 || (dFraction == 0.5 && nFloor % 2 != 0))
        ++nFloor;
    return nFloor;
}

// For a main window at left 1000, top 100, sized 400 by 600, and a lug of 30 by 200, the panel is
// 320 wide at left 680, top 300. The lug's left edge is 650 while open and 970 while closed.
TSlidePlacement SlidePlacement(const QRect &rMain, QSize lugSize, bool bPanelOpen)
{
    TSlidePlacement place;
    const int nPanelWidth = rMain.width() - kSlidePanelNarrowing;
    const int nHeight = lugSize.height();
    const int nTop = rMain.top() + RoundHalfToEven((rMain.height() - nHeight) / 2.0);
    place.rPanel = QRect(rMain.left() - nPanelWidth, nTop, nPanelWidth, nHeight);
    const int nLugRight = bPanelOpen ? place.rPanel.left() : rMain.left();
    place.rLug = QRect(nLugRight - lugSize.width(), nTop, lugSize.width(), nHeight);
    return place;
}

int HistorySeparatorWidth(int nMainWidth)
{
    // A main window 400 wide gives 400 - 80 - 32 = 288.
    return nMainWidth - kSlidePanelNarrowing - 4 * kHistoryItemMargin;
}

namespace {

// The time format without its time-zone letters ("t"), quoted literals kept.
QString TimeFormatWithoutZone(const QString &sFormat)
{
    QString sResult;
    bool bQuoted = false;
    for (const QChar c : sFormat) {
        // A doubled quote flips the flag twice and so leaves it as it was. The final simplified()
        // removes the space that a dropped zone leaves behind.
        if (c == QLatin1Char('\''))
            bQuoted = !bQuoted;
        if (bQuoted || c != QLatin1Char('t'))
            sResult += c;
    }
    return sResult.simplified();
}

}  // namespace

QString HistoryStartTimeText(const QDateTime &tStart, const QLocale &locale)
{
    return locale.toString(tStart.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(tStart.time(), TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
}

TCallHistoryItemText CallHistoryItemText(const TCallHistoryInfo &entry, int nSeparatorWidth,
                                         const QLocale &locale)
{
    TCallHistoryItemText text;
    if (entry.sName.isEmpty()) {
        text.sFirstLine = entry.sNumber;
        text.sFirstLineHint = entry.sNumber;
    } else {
        text.sFirstLineHint = entry.sNumber + QStringLiteral(" (") + entry.sName + QLatin1Char(')');
        // The fit is made to the full "number (name)" text; a number without a name is shown
        // unshortened.
        text.sFirstLine = FitTextToWidth(text.sFirstLineHint, nSeparatorWidth - 5);
    }
    text.sSecondLine = HistoryStartTimeText(DaysToDateTime(entry.tCallStartTime), locale) + QStringLiteral(" - ")
                       + FormatDuration(entry.nDuration);
    text.sSecondLineHint = Msg(TXT_HISTORY_TIME) + QStringLiteral(" - ") + Msg(TXT_HISTORY_DURATION);
    // Direction is tested first, so bMissedCall has no effect on an outgoing call.
    if (entry.tCallDirection == CALL_OUTGOING) {
        text.nDirectionPicture = PIC_call_dialed;
        text.sDirectionHint = Msg(TXT_HISTORY_OUTBOUND);
    } else if (!entry.bMissedCall) {
        text.nDirectionPicture = PIC_call_received;
        text.sDirectionHint = Msg(TXT_HISTORY_INBOUND);
    } else {
        text.nDirectionPicture = PIC_call_not_answered;
        text.sDirectionHint = Msg(TXT_HISTORY_MISSED);
    }
    return text;
}
