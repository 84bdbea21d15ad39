/*
 * Keeps the window responsive during long work, either by stepping a bar or through a busy-pulse
 * hook that runs the event loop. Both limit themselves by elapsed time; the stepper has its own
 * clock, the hook one static clock.
 */
#include "Progress.h"

#include <QCoreApplication>

#include "Connection.h"

namespace vt {

ProgressStepper::ProgressStepper(QProgressBar* bar) : bar_(bar) {
    if (bar_) {
        minimum_ = bar_->minimum();
        maximum_ = bar_->maximum();
    }
    reset();
}

void ProgressStepper::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum < minimum ? minimum : maximum;
    if (bar_) bar_->setRange(minimum_, maximum_);
    reset();
}

void ProgressStepper::reset() {
    value_ = minimum_;
    counter_ = 0;
    if (bar_) bar_->setValue(value_);
    clock_.start();
}

void ProgressStepper::step() {
    if (value_ < maximum_) ++value_;
    if (value_ == maximum_) {
        // Extra steps at the maximum find the bar already there and skip the redraw.
        if (bar_ && bar_->value() != value_) show();
        return;
    }
    // Counting comes first, so the clock is read only at counts 256, 512, 768.
    if (++counter_ % kCheckEvery != 0 || clock_.elapsed() < kIntervalMs) return;
    show();
}

void ProgressStepper::finish() { show(); }

void ProgressStepper::show() {
    if (bar_) bar_->setValue(value_);
    QCoreApplication::processEvents();
    clock_.restart();
}

namespace {
QElapsedTimer& lastTurn() {
    static QElapsedTimer clock;
    return clock;
}
}  // namespace

LiveLoop::LiveLoop() {
    // With a hook already set, installed_ stays false and the destructor leaves that hook alone.
    if (busyPulseHook()) return;
    installed_ = true;
    lastTurn().start();
    setBusyPulse([] { turn(); });
}

LiveLoop::~LiveLoop() {
    if (installed_) setBusyPulse({});
}

void LiveLoop::turn() {
    QElapsedTimer& clock = lastTurn();
    if (clock.isValid() && clock.elapsed() < kIntervalMs) return;
    QCoreApplication::processEvents();
    // Restarted after the events, so their handling time doesn't use up the next interval.
    clock.start();
}

}  // namespace vt
