/*
 * Calls m_step on each tick of a zero-interval timer. A thrown exception is kept in m_failure; the
 * timer then stops and failed() is emitted. finished() is emitted only when the step reports done
 * while the timer is still active, so a stop() made during the step emits neither signal.
 */
#include "platform/report/SliceDriver.h"

namespace platform {

SliceDriver::SliceDriver(Step step, QObject *parent) : QObject(parent), m_step(std::move(step))
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SliceDriver::runStep);
}

void SliceDriver::start()
{
    m_timer.start();
}

void SliceDriver::stop()
{
    m_timer.stop();
}

void SliceDriver::runStep()
{
    bool done = false;
    try {
        done = m_step();
    } catch (...) {
        m_failure = std::current_exception();
        m_timer.stop();
        emit failed();
        return;
    }
    if (done && m_timer.isActive()) {
        m_timer.stop();
        emit finished();
    }
}

} // namespace platform
