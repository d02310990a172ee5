/*
 * Runs small shell scripts, and at the end the real layout tool, through ToolRun and compares what
 * comes back with what each process did. A table of endings supplies a script, a limit and the
 * expected ToolResult; one function turns a row into an executable, starts it and waits for the
 * finished signal. Output travels through outputReady to a lambda that calls readOutput(), and the
 * same path tells a test when a script is ready to be stopped. All scripts and PDFs share one
 * temporary folder, so their names must differ.
 */
#include "fixtures.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using pdftools::ToolResult;
using pdftools::ToolRun;

class TstToolRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endings_data();
    void endings();
    void argumentsEnvironmentAndOutputReachTheCaller();
    void layoutsOnlyWritesNoImages();

private:
    /// An executable shell script `name` in the test's folder.
    QString script(const QString &name, const QByteArray &body);
    QTemporaryDir folder;
};

void TstToolRun::initTestCase()
{
    QVERIFY(folder.isValid());
}

// Gives an empty string if the file cannot be opened or written, which endings() checks before it
// starts anything.
QString TstToolRun::script(const QString &name, const QByteArray &body)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body + "\n") < 0)
        return QString();
    // Closing writes out the buffered text, so the script is complete on disk before anything runs
    // it.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// An exitCode of -1 stands in the rows where the process never started or was ended by a signal,
// as there is no exit status then.
void TstToolRun::endings_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("stopWhenReady");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorLine");
    QTest::addColumn<QString>("lastErrorLine");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("completed");

    // An empty body: the program does not exist.
    QTest::newRow("a missing program cannot start")
        << QByteArray() << 0 << false << false << false << -1 << QString() << QString() << false << false << false;
    QTest::newRow("a tool that ends well within its limit")
        << QByteArray("exit 0") << 10000 << false << true << false << int(toolcommon::ExitDone) << QString()
        << QString() << false << false << true;
    // The blank first line is passed over and the blanks around "second" are trimmed. In the shell
    // text, '\'' closes the quoting, adds one literal quote and opens it again.
    QTest::newRow("exit status 2 with the first and the last line of stderr")
        << QByteArray("echo >&2; echo 'tool: cannot open '\\''x.pdf'\\''' >&2; echo '  second  ' >&2; exit 2") << 0
        << false << true << false << int(toolcommon::ExitFailed) << "tool: cannot open 'x.pdf'"
        << "second" << false << false << false;
    // With one line on stderr, that line is both the first and the last. Unlike status 2, status 3
    // counts as completed.
    QTest::newRow("exit status 3 is done with gaps")
        << QByteArray("echo 'tool: page 2 skipped' >&2; exit 3") << 0 << false << true << false
        << int(toolcommon::ExitPartly) << "tool: page 2 skipped"
        << "tool: page 2 skipped" << false << false << true;
    QTest::newRow("killed by a signal") << QByteArray("echo dying >&2; kill -9 $$") << 0 << false << true << true << -1
                                        << "dying"
                                        << "dying" << false << false << false;
    // SIGTERM is ignored by the sleep the shell becomes, so only the SIGKILL after the grace ends it.
    QTest::newRow("hangs past its limit and ignores SIGTERM")
        << QByteArray("trap '' TERM; echo ready; exec sleep 60") << 300 << false << true << true << -1 << QString()
        << QString() << true << false << false;
    // Through exec the sleep takes over the shell's process, so the signal reaches it directly and
    // no child is left holding the output pipe. Death by SIGTERM is reported as crashed as well as
    // stopped.
    QTest::newRow("stopped by the caller, ends on SIGTERM")
        << QByteArray("echo ready; exec sleep 60") << 0 << true << true << true << -1 << QString() << QString() << false
        << true << false;
    QTest::newRow("stopped by the caller, ignores SIGTERM")
        << QByteArray("trap '' TERM; echo ready; exec sleep 60") << 0 << true << true << true << -1 << QString()
        << QString() << false << true << false;
}

void TstToolRun::endings()
{
    QFETCH(QByteArray, body);
    QFETCH(int, limitMs);
    QFETCH(bool, stopWhenReady);
    // The row's name becomes the script's file name, which the timeout text is later expected to
    // quote.
    const QString program = body.isEmpty() ? folder.filePath(QStringLiteral("no such tool"))
                                           : script(QString::fromLatin1(QTest::currentDataTag()), body);
    QVERIFY(!program.isEmpty());

    ToolRun run(program, {});
    run.setTimeLimit(limitMs);
    // 300 ms keeps the rows that ignore SIGTERM short, since they last until the grace has run
    // out.
    run.setGracePeriod(300);
    QSignalSpy finished(&run, &ToolRun::finished);
    // Stopping waits for the script's "ready", which it prints after its trap is set. An earlier
    // SIGTERM could end the shell before it ignores the signal, and the row would not test the
    // grace period.
    if (stopWhenReady)
        connect(&run, &ToolRun::outputReady, &run, [&run] {
            if (run.readOutput().contains("ready"))
                run.stop();
        });
    run.start();
    // Never from inside start(), not even a start failure: the caller has to have returned first.
    QCOMPARE(finished.count(), 0);
    QVERIFY(run.isRunning());
    QVERIFY(finished.wait(30000));
    QVERIFY(!run.isRunning());
    const ToolResult result = finished.first().first().value<ToolResult>();

    QTEST(result.started, "started");
    QTEST(result.crashed, "crashed");
    QTEST(result.exitCode, "exitCode");
    QTEST(result.errorLine, "errorLine");
    QTEST(result.lastErrorLine, "lastErrorLine");
    QTEST(result.timedOut, "timedOut");
    QTEST(result.stopped, "stopped");
    QTEST(result.completed(), "completed");
    QCOMPARE(result.program, program);
    // A start error is present exactly when the program did not start.
    QCOMPARE(result.startError.isEmpty(), result.started);
    if (!result.started)
        QCOMPARE(result.startFailureText(), QStringLiteral("Cannot start %1: %2").arg(program, result.startError));
    // The 300 ms limit appears as "0.3 s", and the program is named without its folder.
    if (result.timedOut)
        QCOMPARE(result.timeoutText(),
            QStringLiteral("%1 did not finish within 0.3 s and was stopped").arg(QTest::currentDataTag()));
    // Exactly once: whatever else the process sends has no run to end any more.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
}

// The script prints one argument per line and then the variable, so the expected text is the list
// joined by line ends. The empty last argument leaves an empty line before "images:1".
void TstToolRun::argumentsEnvironmentAndOutputReachTheCaller()
{
    const QString program = script(
        QStringLiteral("echo arguments"), "printf '%s\\n' \"$@\"; printf 'images:%s\\n' \"$PAGESCOPE_NO_IMAGES\"");
    // Blanks, quotes, a leading dash, non-ASCII letters and shell characters must arrive
    // unchanged: $HOME and `id` would be replaced if a shell parsed the arguments on the way.
    const QStringList tricky { "a b.pdf", "\"quoted\"", "-leading dash", "Grüße, =x", "$HOME `id`", "" };
    ToolRun run(program, tricky);
    run.setLayoutsOnly();
    QByteArray output;
    connect(&run, &ToolRun::outputReady, &run, [&] { output += run.readOutput(); });
    QSignalSpy finished(&run, &ToolRun::finished);
    run.start();
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.first().first().value<ToolResult>().succeeded());
    QCOMPARE(QString::fromUtf8(output), tricky.join(QLatin1Char('\n')) + QStringLiteral("\nimages:1\n"));

    // The same run again, with its output thrown away.
    output.clear();
    // The lambda is still connected, so output would fill again if anything were delivered.
    run.discardOutput();
    run.start();
    QVERIFY(finished.wait(30000));
    // The spy keeps counting over both runs, which shows that one ToolRun can be started again
    // after it has finished.
    QCOMPARE(finished.count(), 2);
    QVERIFY(output.isEmpty());
}

// Uses the real tool on a two-page PDF: a layout file must exist for both pages, while the first
// page has no image.
void TstToolRun::layoutsOnlyWritesNoImages()
{
    const QString pdf = folder.filePath(QStringLiteral("two pages.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North", "South" }));
    const QString name = folder.filePath(QStringLiteral("split.xml"));
    ToolRun run(pdftools::pagescopePath(), pdftools::layoutArguments(pdf, name));
    run.setLayoutsOnly();
    QSignalSpy finished(&run, &ToolRun::finished);
    run.start();
    QVERIFY(finished.wait(60000));
    QVERIFY(finished.first().first().value<ToolResult>().succeeded());
    QVERIFY(QFile::exists(pdftools::pageFile(name, 1, QStringLiteral("htm"))));
    QVERIFY(QFile::exists(pdftools::pageFile(name, 2, QStringLiteral("htm"))));
    QVERIFY(!QFile::exists(pdftools::pageFile(name, 1, QStringLiteral("png"))));
}

QTEST_GUILESS_MAIN(TstToolRun)
#include "tst_toolrun.moc"
