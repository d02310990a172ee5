/*
 * Runs the folder watch in the foreground: it turns the command line into a WatchRequest, then
 * sits in the Qt event loop while WatchFolder reports back. Every signal of the watcher handled
 * here ends in a log line, a clock start or the end of the loop. A stop signal asks the watcher to
 * stop, and its finished signal is what lets the function return.
 */
#include "cli/watch.h"

#include "cli/cli.h"
#include "cli/commandline.h"
#include "cli/manifest.h"
#include "cli/output.h"
#include "engine/stopsignals.h"
#include "engine/watchfolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace cli {

namespace {

// For reading in a log line only: a quote inside the text is not escaped, so the result is not
// meant for a shell.
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Relative paths are resolved against the current directory, and "." and ".." are removed from the
// text alone, so the folder need not exist: /srv/in/../out gives /srv/out.
QString absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// One line with its time: journald keeps its own, a log file or a terminal does not.
void log(const QString &message)
{
    printTo(stderr,
        QStringLiteral("%1 scindex: %2\n").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), message));
}

} // namespace

int watchInbox(const CommandLine &line)
{
    std::optional<SplitRequest> split = splitRequest(line);
    if (!split)
        return 2;
    WatchRequest request;
    request.inbox = absolute(line.files.first());
    // Without options both folders lie inside the inbox: /srv/in gives /srv/in/done and
    // /srv/in/failed.
    request.doneFolder
        = line.doneFolder.isEmpty() ? request.inbox + QStringLiteral("/done") : absolute(line.doneFolder);
    request.failedFolder
        = line.failedFolder.isEmpty() ? request.inbox + QStringLiteral("/failed") : absolute(line.failedFolder);
    // Reads the output folder from split, so it has to come before split is moved into the request
    // below.
    request.manifestFolder = line.manifestFolder.isEmpty() ? split->outputFolder : absolute(line.manifestFolder);
    request.manifest = manifestJson;
    // The limit set next is 30 settle times but at least a minute: 2000 ms gives 60000, 5000 ms
    // gives 150000.
    request.settleMs = line.settleMs;
    // A scanner that pauses between the parts of one file is waited for; a damaged file not forever.
    request.incompleteMs = qMax(60000, 30 * line.settleMs);
    request.split = std::move(*split);

    StopSignals stopSignals;
    WatchFolder watcher(request);
    // One clock serves all inputs and restarts at each one taken, so the times logged are right as
    // long as one input finishes before the next is taken.
    QElapsedTimer inputClock;
    QObject::connect(&watcher, &WatchFolder::warning, &watcher, [](const QString &message) { log(message); });
    QObject::connect(
        &watcher, &WatchFolder::inputTaken, &watcher, [&inputClock](const QString &) { inputClock.start(); });
    QObject::connect(&watcher, &WatchFolder::inputWaiting, &watcher, [&watcher](const QString &name) {
        log(QStringLiteral("waiting for %1: it does not end as a whole PDF yet (taken as it is after %2 s unchanged)")
                .arg(quoted(name))
                .arg(watcher.request().incompleteMs / 1000));
    });
    QObject::connect(&watcher, &WatchFolder::inputResumed, &watcher, [](const QString &name, int removed) {
        log(QStringLiteral("%1 was left by a watcher that is gone: %2 of its outputs removed, split again")
                .arg(quoted(name))
                .arg(removed));
    });
    // Three endings are told apart, success first. --quiet drops only the success line; stopped
    // and failed inputs are logged regardless.
    QObject::connect(&watcher, &WatchFolder::inputFinished, &watcher,
        [&line, &inputClock](
            const QString &name, const QString &movedTo, const FileOutcome &outcome, const QString &manifest) {
            const QString seconds = QString::number(double(inputClock.elapsed()) / 1000, 'f', 1);
            if (outcome.ok) {
                if (!line.quiet)
                    log(QStringLiteral("done %1: %2 outputs from %3 pages in %4 s, input to %5%6")
                            .arg(quoted(name))
                            .arg(outcome.outputs.size())
                            .arg(outcome.pageCount)
                            .arg(seconds, quoted(movedTo),
                                manifest.isEmpty() ? QString()
                                                   : QStringLiteral(", manifest %1").arg(quoted(manifest))));
            } else if (outcome.stopped) {
                log(QStringLiteral("stopped %1 after %2 s, its outputs removed, input back to %3")
                        .arg(quoted(name), seconds, quoted(movedTo)));
            } else {
                log(QStringLiteral("failed %1: %2; input to %3").arg(quoted(name), outcome.reason, quoted(movedTo)));
            }
        });
    QObject::connect(&watcher, &WatchFolder::finished, &watcher, [] { QCoreApplication::exit(0); });
    // The loop goes on after stop(), so the input in work can still report its ending before the
    // watcher's finished signal leaves the loop.
    QObject::connect(&stopSignals, &StopSignals::arrived, &watcher, [&watcher](int signalNumber) {
        log(QStringLiteral("signal %1: stopping after the input in work").arg(signalNumber));
        watcher.stop();
    });

    QString problem;
    // Started only after the connections are made, so nothing the watcher emits from here on is
    // missed. A failure returns before the loop is entered.
    if (!watcher.start(&problem)) {
        complain(problem);
        return 2;
    }
    log(QStringLiteral("watching %1 as %2, outputs to %3")
            .arg(quoted(request.inbox), watcher.id(), quoted(request.split.outputFolder)));
    QCoreApplication::exec();
    log(QStringLiteral("stopped watching %1").arg(quoted(request.inbox)));
    // Being stopped by a signal is the normal end of a watch, so it gives 0, where suggestFile()
    // returns a status made from the signal number.
    return 0;
}

} // namespace cli
