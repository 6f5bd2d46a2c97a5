/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that write the signal's number as one byte into
 * a socket pair. A socket notifier on the read end calls readPending() on the event loop's thread,
 * and it emits received() once per byte. The write end is kept in a global so the static handler
 * can reach it. The destructor puts the saved handlers back before closing the sockets.
 */
#include "platform/core/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
volatile std::sig_atomic_t g_writeFd = -1;
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    int fds[2];
    // On failure both descriptors stay -1, no handler is installed and the destructor returns at
    // once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        qWarning("Termination signals are not handled: socketpair failed (errno %d)", errno);
        return;
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    // The handler must never block, whatever fills the socket.
    const int flags = ::fcntl(m_writeFd, F_GETFL);
    ::fcntl(m_writeFd, F_SETFL, flags | O_NONBLOCK);
    g_writeFd = m_writeFd;

    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &m_previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (m_writeFd < 0)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &m_previous[i], nullptr);
    if (g_writeFd == m_writeFd)
        g_writeFd = -1;
    ::close(m_writeFd);
    ::close(m_readFd);
}

void TerminationSignals::handle(int signalNumber)
{
    // errno is saved and restored so the interrupted code never sees an error left by write().
    const int savedErrno = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void TerminationSignals::readPending()
{
    unsigned char bytes[16];
    const ssize_t n = ::read(m_readFd, bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i)
        emit received(bytes[i]);
}

} // namespace platform
