/*
 * Checks that ProgressStepper counts cheaply in tight loops: it ends on the exact maximum, redraws
 * the bar seldom and lets waiting events run. Steps are counted at once, but the bar catches up
 * only from time to time or on finish(), which is why the tests compare the bar and the stepper
 * separately.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include "Progress.h"

using vt::ProgressStepper;

TEST(ProgressStepper, ReachesTheExactMaximumQuicklyAndRedrawsRarely) {
    struct Case {
        int minimum, maximum;
    };
    const Case cases[] = {{0, 100000}, {0, 255}, {10, 1000}, {0, 1}};
    for (const Case& c : cases) {
        QProgressBar bar;
        ProgressStepper p(&bar);
        p.setRange(c.minimum, c.maximum);
        int redraws = 0;
        // Connected after setRange, so only changes made while stepping are counted.
        QObject::connect(&bar, &QProgressBar::valueChanged, [&] { ++redraws; });
        QElapsedTimer t;
        t.start();
        for (int i = c.minimum; i < c.maximum; ++i) p.step();
        EXPECT_EQ(bar.value(), c.maximum) << c.maximum;
        EXPECT_EQ(p.value(), c.maximum);
        EXPECT_LT(t.elapsed(), 1000) << c.maximum;
        // Allows one redraw per elapsed interval, plus one each for the start and the end.
        EXPECT_LE(redraws, 1 + t.elapsed() / ProgressStepper::kIntervalMs + 1) << c.maximum;
    }
}

TEST(ProgressStepper, LetsTheEventLoopRunDuringALongLoop) {
    QProgressBar bar;
    ProgressStepper p(&bar);
    // A range too long to finish, so the loop ends through the timer or the two-second limit.
    p.setRange(0, 1 << 30);
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    QElapsedTimer t;
    t.start();
    int steps = 0;
    while (!timerRan && t.elapsed() < 2000) {
        p.step();
        ++steps;
    }
    EXPECT_TRUE(timerRan);
    EXPECT_GE(steps, ProgressStepper::kCheckEvery);  // never looked at the clock before the 256th step
    EXPECT_GT(bar.value(), 0);
    EXPECT_LT(bar.value(), 1 << 30);
}

TEST(ProgressStepper, FinishShowsTheValueReachedAndStepsStopAtTheMaximum) {
    QProgressBar bar;
    ProgressStepper p(&bar);
    p.setRange(0, 1000);
    for (int i = 0; i < 10; ++i) p.step();
    EXPECT_EQ(bar.value(), 0);  // ten quick steps do not redraw the bar
    p.finish();
    EXPECT_EQ(bar.value(), 10);
    // 10 steps plus 2000 would pass 1000; the value stops at the maximum.
    for (int i = 0; i < 2000; ++i) p.step();
    EXPECT_EQ(bar.value(), 1000);
    EXPECT_EQ(p.value(), 1000);
    p.reset();
    EXPECT_EQ(bar.value(), 0);
}
