// Placement of the call-history lug and panel against the main window.
#include "untSlideFormRules.h"

#include <gtest/gtest.h>

TEST(SlideFormRules, RoundHalfToEven)
{
    struct TCase {
        double dValue;
        int nExpected;
    };
    const TCase vCases[] = {{36.5, 36}, {37.5, 38}, {0.5, 0}, {1.5, 2}, {-0.5, 0}, {-1.5, -2},
                            {-2.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}, {36.0, 36}};
    for (const TCase &c : vCases)
        EXPECT_EQ(RoundHalfToEven(c.dValue), c.nExpected) << c.dValue;
}

TEST(SlideFormRules, Placement)
{
    struct TCase {
        QRect rMain;
        QSize lugSize;
        bool bOpen;
        QRect rLug;
        QRect rPanel;
    };
    const TCase vCases[] = {
        // 587 - 514 = 73: half of it, 36.5, goes to the even 36
        {QRect(400, 100, 310, 587), QSize(12, 514), false, QRect(388, 136, 12, 514), QRect(170, 136, 230, 514)},
        {QRect(400, 100, 310, 587), QSize(12, 514), true, QRect(158, 136, 12, 514), QRect(170, 136, 230, 514)},
        // 75 / 2 = 37.5 goes to 38; an even difference halves exactly
        {QRect(0, 0, 310, 589), QSize(12, 514), false, QRect(-12, 38, 12, 514), QRect(-230, 38, 230, 514)},
        {QRect(0, 0, 310, 588), QSize(12, 514), true, QRect(-242, 37, 12, 514), QRect(-230, 37, 230, 514)},
        // a main window above the screen's top, and a lug taller than the window
        {QRect(50, -40, 300, 400), QSize(10, 500), true, QRect(-180, -90, 10, 500), QRect(-170, -90, 220, 500)},
    };
    for (const TCase &c : vCases) {
        const TSlidePlacement place = SlidePlacement(c.rMain, c.lugSize, c.bOpen);
        EXPECT_EQ(place.rLug, c.rLug) << c.rMain.height() << (c.bOpen ? " open" : " closed");
        EXPECT_EQ(place.rPanel, c.rPanel) << c.rMain.height() << (c.bOpen ? " open" : " closed");
    }
    EXPECT_EQ(HistorySeparatorWidth(310), 198);
}
