#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>

namespace vt {

// Moves a progress bar through a long loop without slowing it: a step only counts, and only every 256th
// step looks at the clock; when ~30 ms have passed since the last look the bar is redrawn and the event
// loop runs once. The last step of the range (or finish()) puts the exact value on the bar.
class ProgressStepper {
public:
    explicit ProgressStepper(QProgressBar* bar);

    void setRange(int minimum, int maximum);  // also starts again from the minimum
    void reset();                             // back to the minimum
    void step();
    void finish();  // shows the value reached and lets the window repaint
    int value() const { return value_; }

    static constexpr int kCheckEvery = 256;
    static constexpr int kIntervalMs = 30;

private:
    void show();

    QPointer<QProgressBar> bar_;
    int minimum_ = 0;
    int maximum_ = 100;
    int value_ = 0;
    unsigned counter_ = 0;
    QElapsedTimer clock_;
};

// While alive, the long reads and writes below the window (datasets, the engine) let the event loop turn
// at their pulses whenever ~30 ms have passed, so the window repaints and its timers run; the window's
// own commands stay disabled meanwhile (its BusyScope). Nested scopes are allowed: the outermost one
// keeps the hook until it ends.
class LiveLoop {
public:
    LiveLoop();
    ~LiveLoop();
    LiveLoop(const LiveLoop&) = delete;
    LiveLoop& operator=(const LiveLoop&) = delete;

    // Lets the event loop turn when the interval has passed since it last did.
    static void turn();

    static constexpr int kIntervalMs = 30;

private:
    bool installed_ = false;
};

}  // namespace vt
