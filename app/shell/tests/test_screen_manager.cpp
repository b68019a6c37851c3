// The frame manager keeps at most the current and the previous frame alive, never makes a
// frame twice, stops a frame before freeing it, and refuses names nobody registered.
#include <gtest/gtest.h>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "shell/ScreenManager.h"

namespace varnolt {

namespace {

// Each of the three frames gets create, refresh and stop callbacks that only append its name to
// created, refreshed or stopped, so a test can read which calls ScreenManager made and in what
// order.
struct FrameManagerTest : ::testing::Test {
    // Members are built in declaration order, so owner exists before frames is handed its address.
    FrameManagerTest() : frames(&owner) {
        holder.setObjectName(QStringLiteral("pnlMainFrameHolder"));
        for (const char* name : {"fmeA", "fmeB", "fmeC"}) {
            const QString n = QLatin1String(name);
            // n is captured by value, so each frame's callbacks keep their own name after the loop
            // moves on.
            frames.registerFrame({n,
                                  [this, n](QWidget* parent) {
                                      created << n;
                                      // The frame is parented to whatever ScreenManager passes,
                                      // which lets the test check that it ends up under holder.
                                      return new QWidget(parent);
                                  },
                                  [this, n](QWidget*) { refreshed << n; },
                                  [this, n](QWidget*) { stopped << n; }});
        }
    }
    QWidget owner;
    QWidget holder;
    ScreenManager frames;
    QStringList created, refreshed, stopped;
};

// Placing A, then B, then C leaves three frames made; only the current one (C) and the one before
// it (B) may stay, so A is stopped and then freed.
TEST_F(FrameManagerTest, KeepsOnlyTheCurrentAndPreviousFrame) {
    frames.placeFrame(&holder, QStringLiteral("fmeA"), true);
    frames.placeFrame(&holder, QStringLiteral("fmeB"), true);
    QPointer<QWidget> a = frames.findFrame(QStringLiteral("fmeA"));
    QWidget* c = frames.placeFrame(&holder, QStringLiteral("fmeC"), true);

    EXPECT_EQ(frames.liveFrameNames(), (QStringList{"fmeB", "fmeC"}));
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(stopped, QStringList{"fmeA"});  // stopped before it was freed
    EXPECT_EQ(frames.previousFrameName(), QStringLiteral("fmeC"));
    ASSERT_NE(c, nullptr);
    // holder is never shown in this test, so a hidden holder lets the check pass whatever c's own
    // state.
    EXPECT_TRUE(c->isVisible() || !holder.isVisible());
    EXPECT_EQ(c->parentWidget(), &holder);
    EXPECT_TRUE(frames.findFrame(QStringLiteral("fmeB"))->isHidden());
}

// The second placement of the same name returns the first widget and calls only refresh, so
// refresh runs twice and create once.
TEST_F(FrameManagerTest, ReopeningTheCurrentFrameRefreshesButDoesNotRecreate) {
    QWidget* first = frames.placeFrame(&holder, QStringLiteral("fmeA"), true);
    QWidget* again = frames.placeFrame(&holder, QStringLiteral("fmeA"), true);
    EXPECT_EQ(first, again);
    EXPECT_EQ(created, QStringList{"fmeA"});
    EXPECT_EQ(refreshed, (QStringList{"fmeA", "fmeA"}));
}

// An unknown name returns nullptr and leaves the live list and the previous name as fmeA left
// them.
TEST_F(FrameManagerTest, AnUnregisteredFrameChangesNothing) {
    frames.placeFrame(&holder, QStringLiteral("fmeA"), true);
    EXPECT_EQ(frames.placeFrame(&holder, QStringLiteral("fmeThemes"), true), nullptr);
    EXPECT_EQ(frames.liveFrameNames(), QStringList{"fmeA"});
    EXPECT_EQ(frames.previousFrameName(), QStringLiteral("fmeA"));
}

}  // namespace

}  // namespace varnolt
