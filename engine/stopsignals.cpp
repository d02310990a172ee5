/*
 * Carries process signals into the Qt event loop through a pipe kept in file-level state. The
 * constructor opens the pipe before it installs the handlers; a caught signal goes in as one byte,
 * SIGTERM as 15, and readPipe() emits it. The destructor undoes these steps in reverse.
 */
#include "engine/stopsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may only write(): the event loop reads the signal's number from the other end.
int pipeEnds[2] = { -1, -1 };
constexpr int handled[] = { SIGTERM, SIGINT, SIGHUP };
struct sigaction former[3];

void onSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to check.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    // Non-blocking, so that a full pipe cannot hang the handler and readPipe() stops once it is
    // empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &StopSignals::readPipe);
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(handled[i], &action, &former[i]);
}

StopSignals::~StopSignals()
{
    if (!notifier)
        return;
    // Handlers go back first: a later signal must not write to a closed descriptor.
    for (int i = 0; i < 3; ++i)
        ::sigaction(handled[i], &former[i], nullptr);
    delete notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void StopSignals::readPipe()
{
    unsigned char number = 0;
    while (::read(pipeEnds[0], &number, 1) == 1) {
        if (first == 0)
            first = number;
        emit arrived(number);
    }
}
