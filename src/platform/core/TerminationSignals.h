#pragma once

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread of the
// event loop. The handler only writes the signal's number into a socket
// (async-signal-safe); the loop reads it and emits received(). One instance
// at a time; the previous handlers come back when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    static void handle(int signalNumber);
    void readPending();

    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> m_previous{};
};

} // namespace platform
