#pragma once

#include "tools/common/exitstatus.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

namespace pdftools {

/// How one tool run ended.
struct ToolResult
{
    /// The program as it was started, and its file name for messages ("pagescope").
    QString program;
    QString programName() const;
    /// False when the program could not be started at all; `startError` says why.
    bool started = false;
    QString startError;
    /// Ended by a signal: killed by the limit or by stop(), or crashed.
    bool crashed = false;
    /// The exit code of a run that ended by itself; -1 after a signal or without a start.
    int exitCode = -1;
    /// The first and the last non-empty line the tool wrote to standard error, trimmed.
    QString errorLine;
    QString lastErrorLine;
    /// All the tool wrote to standard error.
    QByteArray standardError;
    /// The run was ended because it went past its time limit (`timeLimitMs`).
    bool timedOut = false;
    int timeLimitMs = 0;
    /// The run was ended by ToolRun::stop().
    bool stopped = false;

    bool succeeded() const { return started && !crashed && !timedOut && !stopped && exitCode == toolcommon::ExitDone; }
    /// Done, perhaps without some pages or outputs (ExitPartly), which the tool's files then tell.
    bool completed() const
    {
        return started && !crashed && !timedOut && !stopped
            && (exitCode == toolcommon::ExitDone || exitCode == toolcommon::ExitPartly);
    }
    /// "Cannot start /usr/lib/scindex/docsmith: No such file or directory".
    QString startFailureText() const;
    /// "pagescope did not finish within 0.3 s and was stopped".
    QString timeoutText() const;
};

/// One run of one tool, from the event loop. finished() comes exactly once per start(): when the tool
/// has ended, also when it could not be started (then from the event loop, never from inside start()).
/// A run past its time limit, or stop()ped, gets SIGTERM, and SIGKILL after the grace period: the tools
/// remove their temporary files on SIGTERM. The tool gets SIGTERM too when the thread that started it
/// ends, the app killed included (PR_SET_PDEATHSIG). Destroying a ToolRun kills its tool and waits for it, and
/// reports nothing.
///
///     ToolRun run(docsmithPath(), pageCountArguments(pdf, info));
///     run.setTimeLimit(620000);
///     connect(&run, &ToolRun::finished, this, [](const ToolResult &result) { ... });
///     run.start();
class ToolRun : public QObject
{
    Q_OBJECT

public:
    explicit ToolRun(QObject *parent = nullptr);
    ToolRun(const QString &program, const QStringList &arguments, QObject *parent = nullptr);
    ~ToolRun() override;

    void setProgram(const QString &program) { runProgram = program; }
    void setArguments(const QStringList &arguments) { runArguments = arguments; }
    /// Replaces the inherited environment; an empty one keeps the inherited.
    void setEnvironment(const QProcessEnvironment &environment) { runEnvironment = environment; }
    /// pagescope writes the layouts only, no page images (PAGESCOPE_NO_IMAGES): the images are most of its time.
    void setLayoutsOnly();
    /// Milliseconds from start() until the run is stopped; 0 (the default) for no limit.
    /// On a running tool, the new limit counts from its start, and one already passed stops it now.
    void setTimeLimit(int ms);
    int timeLimit() const { return limitMs; }
    /// Milliseconds between SIGTERM and SIGKILL; 2000 by default.
    void setGracePeriod(int ms) { graceMs = ms; }
    /// The tool's standard output is thrown away instead of kept for readOutput().
    void discardOutput() { keepOutput = false; }
    /// A secret (a file key) for the tool to read from its descriptor secretDescriptor, a pipe that
    /// holds just these bytes: never an argument, an environment variable or a file.
    void handSecret(const QByteArray &secret) { secretIn = secret; }
    /// The tool may write a secret to its descriptor secretDescriptor, a pipe, which receivedSecret()
    /// gives once the run has ended (empty when the tool wrote none).
    void receiveSecret() { wantsSecret = true; }
    QByteArray receivedSecret() const { return secretOut; }
    /// The tool's descriptor of handSecret() and receiveSecret().
    static constexpr int secretDescriptor = 3;

    /// Starts the tool; a ToolRun still running is not started again.
    void start();
    /// Starts the tool and runs a local event loop until it has ended; for tests and benchmarks,
    /// never for a thread that shows a window.
    ToolResult runToEnd();
    /// SIGTERM, then SIGKILL after the grace period; finished() follows with `stopped`.
    void stop();
    bool isRunning() const { return process != nullptr; }
    /// Kills the tool at once and waits for it; nothing is reported.
    void kill();

    /// What the tool wrote to standard output since the last call.
    QByteArray readOutput();

signals:
    /// The tool wrote to standard output; readOutput() has it.
    void outputReady();
    void finished(const pdftools::ToolResult &result);

private:
    void terminate();
    void ended();
    void startFailed();
    void report();
    /// The pipe of the secret: the tool's end comes back, -1 when none is needed or on failure.
    int openSecretPipe();
    void closeSecretPipe();

    QString runProgram;
    QStringList runArguments;
    QProcessEnvironment runEnvironment;
    int limitMs = 0;
    QElapsedTimer sinceStart;
    int graceMs = 2000;
    bool keepOutput = true;
    QByteArray secretIn;
    bool wantsSecret = false;
    QByteArray secretOut;
    /// The app's end of the secret's pipe while the tool runs.
    int secretEnd = -1;
    QProcess *process = nullptr;
    QTimer *limitTimer = nullptr;
    QTimer *killTimer = nullptr;
    ToolResult result;
};

/// The first and the last non-empty line of `bytes`, decoded from the local encoding and trimmed.
QString firstLine(const QByteArray &bytes);
QString lastLine(const QByteArray &bytes);

} // namespace pdftools

Q_DECLARE_METATYPE(pdftools::ToolResult)
