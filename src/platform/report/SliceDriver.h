#pragma once

// Calls a step function again and again from the event loop, so that
// events are handled between steps, until the step says it is done or the
// driver is stopped. A failure thrown by a step stops the driver and is kept
// for the owner to rethrow outside the event loop.

#include <QObject>
#include <QTimer>

#include <exception>
#include <functional>

namespace platform {

class SliceDriver : public QObject {
    Q_OBJECT

public:
    using Step = std::function<bool()>; // true when done

    explicit SliceDriver(Step step, QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    std::exception_ptr failure() const { return m_failure; }

signals:
    void finished();
    void failed();

private:
    void runStep();

    Step m_step;
    QTimer m_timer;
    std::exception_ptr m_failure;
};

} // namespace platform
