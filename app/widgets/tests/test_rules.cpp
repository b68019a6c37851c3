// The pure rules of the components: score pictures, gradient bands, names, the redraw lock.
#include <QWidget>

#include <gtest/gtest.h>

#include "widgets/PictureLists.h"
#include "widgets/RedrawLock.h"
#include "widgets/ScoreBar.h"
#include "widgets/GradientPanel.h"
#include "widgets/UniqueNames.h"

namespace varnolt {

TEST(ScoreRule, KeysAndHintsByBand) {
    struct Case {
        int score;
        const char* key;
        const char* hint;
    };
    // Scores round up to the next band of ten: 1 to 10 give "010", 11 gives "020", 61 gives "070",
    // 91 to 100 give "100". Below zero counts as 0; above 100 has no key, while the hint is
    // clamped to "100%".
    const Case cases[] = {
        {-5, "PB_COLOUR_000", "0%"},
        {0, "PB_COLOUR_000", "0%"},
        {1, "PB_COLOUR_010", "1%"},
        {10, "PB_COLOUR_010", "10%"},
        {11, "PB_COLOUR_020", "11%"},
        {59, "PB_COLOUR_060", "59%"},
        {60, "PB_COLOUR_060", "60%"},
        {61, "PB_COLOUR_070", "61%"},
        {90, "PB_COLOUR_090", "90%"},
        {91, "PB_COLOUR_100", "91%"},
        {99, "PB_COLOUR_100", "99%"},
        {100, "PB_COLOUR_100", "100%"},
        {101, "", "100%"},
        {250, "", "100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scoreImageKey(c.score).toStdString(), c.key) << c.score;
        EXPECT_EQ(scoreImageHint(c.score).toStdString(), c.hint) << c.score;
    }
    // The second argument picks the neutral family; 45 rounds up to the 50 band in it as well.
    EXPECT_EQ(scoreImageKey(45, true), QString("PB_NEUTRAL_050"));
    // The neutral family also has no key above 100.
    EXPECT_TRUE(scoreImageKey(101, true).isEmpty());
}

TEST(ScoreRule, StatusImageSplitsAtThePassMark) {
    // The pass mark is 60: below it, negative scores included, gives status picture 2, 60 or more
    // gives 1.
    EXPECT_EQ(PictureLists::statusImage(59), 2);
    EXPECT_EQ(PictureLists::statusImage(60), 1);
    EXPECT_EQ(PictureLists::statusImage(-1), 2);
}

TEST(Gradient, BandsCoverTheSegmentFromFirstToNearLastColour) {
    const QColor black(0, 0, 0), white(255, 255, 255);
    // Lengths on both sides of 255 and 256 check that the bands fill the segment however many
    // colour steps there are.
    for (int length : {1, 7, 100, 255, 256, 1000}) {
        const auto bands = gradientBands(black, white, length);
        ASSERT_FALSE(bands.isEmpty()) << length;
        EXPECT_EQ(bands.first().from, 0);
        EXPECT_EQ(bands.first().colour, black);
        EXPECT_EQ(bands.last().to, length);
        for (int i = 1; i < bands.size(); ++i) {
            // Each band begins where the one before ends, so together they cover 0 to length
            // exactly.
            EXPECT_EQ(bands[i].from, bands[i - 1].to) << length;  // no gaps, no overlaps
            // From black to white the red channel may only stay level or rise from band to band.
            EXPECT_GE(bands[i].colour.red(), bands[i - 1].colour.red()) << length;
        }
        EXPECT_LE(bands.last().colour.red(), 255);
    }
    // Going down in value works the same way.
    const auto down = gradientBands(white, black, 50);
    EXPECT_EQ(down.first().colour, white);
    // Going down, the last band lies close to black without having to equal it.
    EXPECT_LT(down.last().colour.red(), 30);
}

TEST(Gradient, EqualColoursAndEmptySegmentsPaintNothing) {
    // Equal end colours and a zero length both give no bands at all.
    EXPECT_TRUE(gradientBands(Qt::red, Qt::red, 100).isEmpty());
    EXPECT_TRUE(gradientBands(Qt::red, Qt::blue, 0).isEmpty());
}

TEST(Gradient, PercentIsClampedAndSplitsAtLeastOnePixel) {
    GradientPanel panel;
    // A percent of 0 is raised to 1 and 150 is lowered to 100.
    panel.setPercent(0);
    EXPECT_EQ(panel.percent(), 1);
    panel.setPercent(150);
    EXPECT_EQ(panel.percent(), 100);
    // The split is at least one pixel even when 50 * 1 / 100 would give 0; 400 * 25 / 100 gives
    // 100.
    EXPECT_EQ(gradientSplit(50, 1), 1);  // 50 * 1 / 100 truncates to 0
    EXPECT_EQ(gradientSplit(400, 25), 100);
}

TEST(UniqueNames, SmallestFreeNumberAmongSiblings) {
    QObject parent;
    auto* a = new QObject(&parent);
    auto* b = new QObject(&parent);
    EXPECT_EQ(setUniqueName(a, "fmeItem"), QString("fmeItem1"));
    EXPECT_EQ(setUniqueName(b, "fmeItem"), QString("fmeItem2"));
    delete a;
    auto* c = new QObject(&parent);
    // Deleting a removes it from parent's children, so its number 1 is free again for c.
    EXPECT_EQ(setUniqueName(c, "fmeItem"), QString("fmeItem1"));
    // Other prefixes and names that merely start alike do not take numbers.
    auto* d = new QObject(&parent);
    d->setObjectName("fmeItemCaption3");
    // "fmeItemCaption3" takes no number, so with fmeItem1 and fmeItem2 in use the next free name
    // is fmeItem3.
    EXPECT_EQ(uniqueChildName(&parent, "fmeItem"), QString("fmeItem3"));
    // A null parent has no siblings, so the first number is given.
    EXPECT_EQ(uniqueChildName(nullptr, "lbl"), QString("lbl1"));
}

TEST(RedrawLock, CountedPerControlAndReleasedByTheLastUnlock) {
    QWidget a, b;
    {
        RedrawLock outer(&a);
        RedrawLock inner(&a);
        // Locks nest per widget: two locks on a count 2, and b is untouched.
        EXPECT_EQ(redrawLockCount(&a), 2);
        EXPECT_EQ(redrawLockCount(&b), 0);
        EXPECT_FALSE(a.updatesEnabled());
        EXPECT_TRUE(b.updatesEnabled());
    }
    // Leaving the scope releases both locks; updates come back only when the count reaches 0.
    EXPECT_EQ(redrawLockCount(&a), 0);
    EXPECT_TRUE(a.updatesEnabled());
    // Unlocking a widget with no lock leaves its count at 0 and its updates on.
    unlockRedraw(&a);  // an extra unlock changes nothing
    EXPECT_TRUE(a.updatesEnabled());

    // A control freed while locked is forgotten, not unlocked later through a stale pointer.
    auto* gone = new QWidget;
    lockRedraw(gone);
    const QWidget* address = gone;
    // Only the address is kept for the check below; it is never dereferenced.
    delete gone;
    EXPECT_EQ(redrawLockCount(address), 0);
}

}  // namespace varnolt
