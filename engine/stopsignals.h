#pragma once

#include <QObject>

class QSocketNotifier;

/// SIGTERM, SIGINT and SIGHUP as a signal from the event loop, so that a run told to end (kill, a
/// terminal closed, Ctrl+C, a service manager, timeout) can stop its tools, tidy up and write what
/// happened instead of dying with its tools still writing. Only one may exist at a time; the
/// signals' former handlers come back when it goes.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    /// The first signal that arrived, 0 for none.
    int received() const { return first; }
    /// The exit status a shell expects after `signalNumber`: 128 + the number (130 for SIGINT, 143
    /// for SIGTERM).
    static int exitStatus(int signalNumber) { return 128 + signalNumber; }

signals:
    /// Once per signal that arrives.
    void arrived(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *notifier = nullptr;
    int first = 0;
};
