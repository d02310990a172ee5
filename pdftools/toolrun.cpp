/*
 * Runs one external program through QProcess and turns its end into one ToolResult. start()
 * creates the process, ended() or startFailed() fills in the result, and both finish in report(),
 * which lets go of the process before it emits finished(). A non-null process marks a run in
 * progress. The time limit and stop() share terminate(), which sends SIGTERM and arms the timer
 * for SIGKILL, while kill() skips both the grace period and the report.
 */
#include "pdftools/toolrun.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace pdftools {

QString ToolResult::programName() const
{
    return QFileInfo(program).fileName();
}

QString ToolResult::startFailureText() const
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the program's path
    // stays as it is.
    return QStringLiteral("Cannot start %1: %2").arg(program, startError);
}

QString ToolResult::timeoutText() const
{
    // Dividing by 1000.0 keeps the fraction: 300 ms reads as 0.3, where integer division would
    // give 0.
    return QObject::tr("%1 did not finish within %2 s and was stopped").arg(programName()).arg(timeLimitMs / 1000.0);
}

ToolRun::ToolRun(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ToolResult>();
}

ToolRun::ToolRun(const QString &program, const QStringList &arguments, QObject *parent)
    : ToolRun(parent)
{
    runProgram = program;
    runArguments = arguments;
}

ToolRun::~ToolRun()
{
    kill();
}

void ToolRun::kill()
{
    // start() creates both timers along with the first process, so they exist whenever process is
    // set.
    if (!process)
        return;
    // The next run may write the same files: this tool must be gone first.
    limitTimer->stop();
    killTimer->stop();
    // With the connections cut first, the death of the tool cannot reach ended(), so no finished()
    // is emitted.
    process->disconnect(this);
    process->kill();
    process->waitForFinished(5000);
    delete process;
    process = nullptr;
}

void ToolRun::setLayoutsOnly()
{
    // An empty runEnvironment stands for the inherited one. Inserting into it directly would leave
    // the tool with this single variable, without PATH or HOME.
    if (runEnvironment.isEmpty())
        runEnvironment = QProcessEnvironment::systemEnvironment();
    runEnvironment.insert(QStringLiteral("PAGESCOPE_NO_IMAGES"), QStringLiteral("1"));
}

void ToolRun::start()
{
    if (process)
        return;
    // Flags of an earlier run must not carry over: stop() does nothing once stopped or timedOut is
    // set.
    result = ToolResult();
    result.program = runProgram;
    result.timeLimitMs = limitMs;
    qDebug().noquote() << (QStringList { runProgram } + runArguments).join(QLatin1Char(' '));
    process = new QProcess(this);
    if (!runEnvironment.isEmpty())
        process->setProcessEnvironment(runEnvironment);
    // A tool must not outlive the app, even one killed by SIGKILL: the tools remove their temporaries
    // on SIGTERM. An app that died before the call is no longer the parent.
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(127);
    });
    if (!keepOutput)
        process->setStandardOutputFile(QProcess::nullDevice());
    else
        connect(process, &QProcess::readyReadStandardOutput, this, &ToolRun::outputReady);
    // A crash sends errorOccurred(Crashed) and finished: only finished ends the run.
    connect(process, &QProcess::finished, this, &ToolRun::ended);
    // Queued because QProcess may report the failure from inside its start(): report() would then
    // run before the limit timer is armed below, and the timer would go on without a process.
    connect(
        process, &QProcess::errorOccurred, this,
        [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                startFailed();
        },
        Qt::QueuedConnection);
    // The timers are made once and serve every later run of this object.
    if (!limitTimer) {
        limitTimer = new QTimer(this);
        limitTimer->setSingleShot(true);
        connect(limitTimer, &QTimer::timeout, this, [this] {
            result.timedOut = true;
            qWarning().noquote() << runProgram << "did not finish within" << limitMs << "ms and was stopped";
            terminate();
        });
        killTimer = new QTimer(this);
        killTimer->setSingleShot(true);
        connect(killTimer, &QTimer::timeout, this, [this] {
            if (process)
                process->kill();
        });
    }
    process->start(runProgram, runArguments, keepOutput ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    sinceStart.start();
    if (limitMs > 0)
        limitTimer->start(limitMs);
}

void ToolRun::setTimeLimit(int ms)
{
    limitMs = ms;
    if (!process)
        return;
    result.timeLimitMs = ms;
    // Raising the limit to 5000 after 3000 ms leaves 2000 ms; lowering it to 2000 gives 0, which
    // fires on the next pass of the event loop.
    if (ms <= 0)
        limitTimer->stop();
    else
        limitTimer->start(int(qMax<qint64>(0, ms - sinceStart.elapsed())));
}

ToolResult ToolRun::runToEnd()
{
    QEventLoop loop;
    ToolResult ended;
    // Connected before start(); both ways a run ends arrive through the event loop, so quit()
    // finds exec() running.
    const QMetaObject::Connection connection = connect(this, &ToolRun::finished, &loop, [&](const ToolResult &run) {
        ended = run;
        loop.quit();
    });
    start();
    loop.exec();
    disconnect(connection);
    return ended;
}

void ToolRun::stop()
{
    // The first cause wins: a run already past its limit is not marked stopped as well, and its
    // grace period does not begin again.
    if (!process || result.stopped || result.timedOut)
        return;
    result.stopped = true;
    terminate();
}

void ToolRun::terminate()
{
    // After a failed start the process stays set until the queued startFailed() runs, with nothing
    // to signal.
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    killTimer->start(graceMs);
}

QByteArray ToolRun::readOutput()
{
    // Empty once report() has dropped the process, so receivers read in outputReady(), not in
    // finished().
    return process ? process->readAllStandardOutput() : QByteArray();
}

void ToolRun::ended()
{
    result.started = true;
    result.crashed = process->exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : process->exitCode();
    result.standardError = process->readAllStandardError();
    result.errorLine = firstLine(result.standardError);
    result.lastErrorLine = lastLine(result.standardError);
    // The last lines a tool wrote may still wait to be read.
    if (keepOutput && process->bytesAvailable() > 0)
        emit outputReady();
    report();
}

void ToolRun::startFailed()
{
    // An error already queued can still arrive after kill() has cleared the process.
    if (!process)
        return;
    result.startError = process->errorString();
    qWarning().noquote() << "Cannot start" << runProgram + QLatin1Char(':') << result.startError;
    report();
}

void ToolRun::report()
{
    limitTimer->stop();
    killTimer->stop();
    // A receiver may start this run again, or delete it: the process goes first, the signal last.
    // The process may be in its own signal: it goes from the event loop, whatever happens to this run.
    process->disconnect(this);
    process->setParent(nullptr);
    process->deleteLater();
    process = nullptr;
    emit finished(result);
}

QString firstLine(const QByteArray &bytes)
{
    for (const QByteArray &line : bytes.split('\n')) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString lastLine(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    // Output ending in a newline splits into a last empty piece; going backwards skips it, so
    // "a\nb\n" gives "b".
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = QString::fromLocal8Bit(*line).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

} // namespace pdftools
