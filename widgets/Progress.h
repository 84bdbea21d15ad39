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

}  // namespace vt
