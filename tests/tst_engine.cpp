/*
 * Runs SplitJob from request to outcome on small PDFs made for each test, and compares what the
 * job says with what lies on disk. A test builds a request, attaches signal spies, lets the job
 * run in the event loop, then reads signals, outcomes and the output folder together, so a report
 * and a file that disagree show up. Failures, hangs and exact timing come from shell scripts put
 * in place of pagescope or docsmith, which often pass part of the work on to the real tool. Tests
 * share only a temporary folder and an output folder inside it, both made anew before each one.
 * Spies have to be attached before a job starts, or early signals are missed.
 */
#include "engine/splitjob.h"
#include "fixtures.h"
#include "outputcheck.h"
#include "pdftools/pdftools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>

#include <cstdio>

#include <sys/stat.h>

namespace {

const int jobTimeout = 120000;

// A shell script that stands in for a tool: it does what `body` says with the tool's arguments.
QString standIn(const QString &folder, const QString &name, const QByteArray &body)
{
    // An empty path is returned when the script cannot be created; otherwise the result goes
    // straight into a request's tool paths.
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body + "\n");
    // Closing writes out what QFile still buffers, so the script is whole on disk before a job
    // runs it.
    file.close();
    // The owner's execute bit is what lets the job start the script like a program; a file newly
    // written by QFile does not have it.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `job` to its end (finished or halted) and returns false when it did not end in time.
bool runToEnd(SplitJob &job)
{
    // Both spies exist before start(), so an end that is signalled from within start() is counted
    // too.
    QSignalSpy finished(&job, &SplitJob::finished);
    QSignalSpy halted(&job, &SplitJob::halted);
    job.start();
    QElapsedTimer clock;
    clock.start();
    // The job needs a running event loop, which wait() provides. It returns early on finished; a
    // halted job is noticed when the current 100 ms slice is over, hence the short slices instead
    // of one long wait.
    while (finished.isEmpty() && halted.isEmpty() && clock.elapsed() < jobTimeout)
        finished.wait(100);
    // True says only that the job ended, not that it went well: callers look at the outcomes for
    // that, or at the two signals where the difference matters.
    return !finished.isEmpty() || !halted.isEmpty();
}

} // namespace

// Qt Test calls the private slots by name: init() and cleanup() surround each test function and
// each row of its _data() table, so no row sees files of another.
class TstEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void splitsByEachMethod_data();
    void splitsByEachMethod();
    void dryRunNamesWhatARunWritesAndWritesNothing();
    void failuresCarryTheirReason_data();
    void failuresCarryTheirReason();
    void inputsThatCannotBeSplitSafely();
    void stopKeepsWhatWasWritten();
    void pagesAreReadWhileTheToolStillWorks();
    void stopEndsAHangingTool();
    void haltsWhenTheOutputFolderGoes();
    void keepsOrReplacesEarlierOutputs();
    void twoJobsIntoOneFolderLoseNothing();
    void aSplitAfterAPreviewReusesItsLayouts();
    void asksOnceAboutEarlierOutputs_data();
    void asksOnceAboutEarlierOutputs();
    void writerThreadsFitTheMemory_data();
    void writerThreadsFitTheMemory();
    void anEncryptedInputsKeyIsDerivedOnce_data();
    void anEncryptedInputsKeyIsDerivedOnce();

private:
    // Gives a request for a real run into `out` with the real tools; tests then change single
    // fields before they hand it to a job.
    SplitRequest requestFor(const QStringList &inputs, QPoint position, SplitMethod method = SplitMethod::TextChanges);

    // Held by pointer because a QTemporaryDir makes its folder when constructed: a new object is
    // needed for a new folder.
    std::unique_ptr<QTemporaryDir> work;
    // Lies inside `work`, so it goes when that folder is removed.
    QString out;
    // North and South both come back after a gap, which makes the three methods differ: five runs
    // of equal text, seven pages, three distinct texts.
    const QStringList invoiceTexts = { "North", "North", "South", "South", "North", "West", "South" };
};

void TstEngine::initTestCase()
{
    // Points QStandardPaths at test locations, so that code asking it for a folder does not touch
    // the user's own settings or caches.
    QStandardPaths::setTestModeEnabled(true);
    // A failed check here keeps the test functions from running, so a tool that was not built
    // shows as one clear failure instead of many odd ones.
    QVERIFY(QFileInfo(fixtures::toolPath(QStringLiteral("pagescope"))).isExecutable());
    QVERIFY(QFileInfo(fixtures::toolPath(QStringLiteral("docsmith"))).isExecutable());
}

void TstEngine::init()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    // The space in the name is deliberate work for the jobs: output paths that are split at blanks
    // anywhere on the way to a tool would fail in nearly all tests.
    out = work->filePath(QStringLiteral("out put"));
    QVERIFY(QDir().mkpath(out));
}

void TstEngine::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder with all that the test left in it.
    work.reset();
}

// `position` is the place on the page whose text decides the split; tests mostly measure it with
// positionOf on a page that holds a known text.
SplitRequest TstEngine::requestFor(const QStringList &inputs, QPoint position, SplitMethod method)
{
    SplitRequest request;
    for (const QString &input : inputs)
        request.inputs.append({ input, -1 });
    request.rule.position = position;
    request.method = method;
    request.outputFolder = out;
    // The tools beside the test binaries, as the app finds them beside itself.
    request.tools.pagescope = fixtures::toolPath(QStringLiteral("pagescope"));
    request.tools.docsmith = fixtures::toolPath(QStringLiteral("docsmith"));
    return request;
}

// The rows number the methods from 1 in their names but pass indexes from 0, which methodOfIndex
// turns into a SplitMethod.
void TstEngine::splitsByEachMethod_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("staleCount");
    // One entry per output, in range order: "file name|labels of its pages".
    QTest::addColumn<QStringList>("outputs");

    // A new output starts where the text differs from the page before: North North | South South |
    // North | West | South gives pages 1-2, 3-4, 5, 6 and 7. The second North run is an output of
    // its own.
    const QStringList byChange = { "1 North invoices 1-2.pdf|1 2", "2 South invoices 3-4.pdf|3 4",
        "3 North invoices 5.pdf|5", "4 West invoices 6.pdf|6", "5 South invoices 7.pdf|7" };
    QTest::newRow("method 1") << 0 << false << byChange;
    // Expects the same outputs as the row above: a wrong count in the request must change nothing.
    QTest::newRow("method 1, the caller's page count out of date") << 0 << true << byChange;
    // One output for each page, even where neighbours carry the same text, as on pages 1 and 2.
    QTest::newRow("method 2") << 1 << false
                              << QStringList { "1 North invoices 1.pdf|1", "2 North invoices 2.pdf|2",
                                     "3 South invoices 3.pdf|3", "4 South invoices 4.pdf|4", "5 North invoices 5.pdf|5",
                                     "6 West invoices 6.pdf|6", "7 South invoices 7.pdf|7" };
    // Pages with one text are gathered from the whole file: North takes 1, 2 and 5. The outputs
    // come in the order in which their texts first appear, and their names carry no page numbers.
    QTest::newRow("method 3") << 2 << false
                              << QStringList { "1 North invoices.pdf|1 2 5", "2 South invoices.pdf|3 4 7",
                                     "3 West invoices.pdf|6" };
}

// Follows one split through its signals, its files and its outcome, and requires the three to
// agree on names, order and pages.
void TstEngine::splitsByEachMethod()
{
    QFETCH(int, method);
    QFETCH(bool, staleCount);
    QFETCH(QStringList, outputs);

    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, invoiceTexts));
    SplitRequest request
        = requestFor({ pdf }, fixtures::positionOf(pdf, QStringLiteral("North")), methodOfIndex(method));
    // The file was listed with fewer pages than it has now: the job counts them itself.
    if (staleCount)
        request.inputs.first().pageCount = 2;
    // The request is complete before the job is built from it; the spies below then record the run
    // from its first signal.
    SplitJob job(request);
    QSignalSpy started(&job, &SplitJob::fileStarted);
    QSignalSpy pages(&job, &SplitJob::pageAnalyzed);
    QSignalSpy ranges(&job, &SplitJob::rangeStarted);
    QSignalSpy written(&job, &SplitJob::rangeWritten);
    QSignalSpy finishedFiles(&job, &SplitJob::fileFinished);
    QSignalSpy finished(&job, &SplitJob::finished);
    QVERIFY(runToEnd(job));

    QCOMPARE(finished.size(), 1);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.at(0).at(1).toString(), pdf);
    // One signal for each page, in page order. With the stale count of 2 there must still be
    // seven, or pages 3 to 7 were lost.
    QCOMPARE(pages.size(), invoiceTexts.size());
    for (int page = 1; page <= invoiceTexts.size(); ++page) {
        QCOMPARE(pages.at(page - 1).at(1).toInt(), page);
        QCOMPARE(pages.at(page - 1).at(2).toString(), invoiceTexts.at(page - 1));
    }
    QCOMPARE(ranges.size(), outputs.size());
    QCOMPARE(written.size(), outputs.size());
    QStringList expectedFiles;
    for (int i = 0; i < outputs.size(); ++i) {
        // Takes an entry apart at the bar: "1 North invoices 1-2.pdf|1 2" gives the file name and,
        // further down, the labels "1 2".
        const QString name = outputs.at(i).section(QLatin1Char('|'), 0, 0);
        const QString path = out + QStringLiteral("/invoices/") + name;
        // Both signals have to come in range order and carry the full path, which has a subfolder
        // named after the input.
        QCOMPARE(ranges.at(i).at(1).toString(), path);
        QCOMPARE(written.at(i).at(1).toString(), path);
        // Arguments 2 and 3 of rangeWritten are the success flag and the reason, printed here when
        // the flag is false.
        QVERIFY2(written.at(i).at(2).toBool(), qPrintable(written.at(i).at(3).toString()));
        // The labels are read back from the output itself, so the check covers which pages went in
        // and in what order, not just how many.
        QCOMPARE(fixtures::labelsOf(path), outputs.at(i).section(QLatin1Char('|'), 1));
        expectedFiles.append(QStringLiteral("invoices/") + name);
    }
    expectedFiles.sort();
    // An exact match of the lists also rules out extra files, such as leftovers of a tool.
    QCOMPARE(fixtures::filesBelow(out), expectedFiles);

    QCOMPARE(finishedFiles.size(), 1);
    // The outcome travels as the signal's second argument, inside a QVariant, after the index of
    // the input.
    const FileOutcome outcome = finishedFiles.at(0).at(1).value<FileOutcome>();
    QVERIFY(outcome.ok);
    QCOMPARE(outcome.reason, QString());
    QCOMPARE(outcome.pageCount, invoiceTexts.size());
    QCOMPARE(outcome.pageTexts, invoiceTexts);
    QCOMPARE(outcome.outputs.size(), outputs.size());
    int pagesInOutputs = 0;
    for (const OutputOutcome &output : outcome.outputs) {
        QVERIFY(output.written);
        QCOMPARE(fixtures::pageCountOf(output.path), output.pages);
        pagesInOutputs += output.pages;
    }
    // No page may be lost or written twice: for method 1 the sum is 2 + 2 + 1 + 1 + 1 = 7.
    QCOMPARE(pagesInOutputs, invoiceTexts.size());
}

// Runs one request twice, first dry and then for real, and holds the real run to the paths and
// ranges that the dry one promised.
void TstEngine::dryRunNamesWhatARunWritesAndWritesNothing()
{
    const QString a = work->filePath(QStringLiteral("a.pdf"));
    const QString b = work->filePath(QStringLiteral("b.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, invoiceTexts));
    // The page without text between two with text checks that an empty result is reported as
    // noTextMarker and not dropped, which would shift the pages after it.
    QVERIFY(fixtures::writeTextPerPage(b, { "North", "", "South" }));
    const QString letter = work->filePath(QStringLiteral("letter.pdf"));
    {
        // Its place between two good inputs shows that a failing input does not end the job. The
        // inner scope closes the file, and so writes it out, before the job reads it.
        QFile file(letter);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Dear reader,\nthis is no PDF.\n");
    }
    SplitRequest request = requestFor({ a, letter, b }, fixtures::positionOf(a, QStringLiteral("North")));
    request.dryRun = true;
    SplitJob dry(request);
    QSignalSpy ranges(&dry, &SplitJob::rangeStarted);
    QVERIFY(runToEnd(dry));
    QCOMPARE(ranges.size(), 0);
    QCOMPARE(fixtures::filesBelow(out), QStringList());
    // filesBelow would not show an empty subfolder; listing the folder's entries does.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    const QList<FileOutcome> planned = dry.outcomes();
    QCOMPARE(planned.size(), 3);
    QVERIFY(planned.at(0).ok && planned.at(2).ok);
    QVERIFY(!planned.at(1).ok);
    // The prefix shows where the refusal comes from: docsmith is the one that turns the letter
    // down, in a dry run as well.
    QVERIFY2(planned.at(1).reason.startsWith(QStringLiteral("docsmith: ")), qPrintable(planned.at(1).reason));
    QCOMPARE(planned.at(2).pageTexts, QStringList({ "North", noTextMarker, "South" }));

    // Nothing but this flag changes between the two runs, so a difference in the outcomes can come
    // only from the dry run itself.
    request.dryRun = false;
    SplitJob real(request);
    QVERIFY(runToEnd(real));
    const QList<FileOutcome> done = real.outcomes();
    QCOMPARE(done.size(), 3);
    // Input 1 is the letter, which has no outputs to compare.
    for (int input : { 0, 2 }) {
        QCOMPARE(done.at(input).outputs.size(), planned.at(input).outputs.size());
        for (qsizetype i = 0; i < done.at(input).outputs.size(); ++i) {
            const OutputOutcome &was = planned.at(input).outputs.at(i);
            const OutputOutcome &is = done.at(input).outputs.at(i);
            QCOMPARE(is.path, was.path);
            QCOMPARE(is.range, was.range);
            QVERIFY(is.written);
            QCOMPARE(fixtures::pageCountOf(is.path), was.pages);
        }
    }
}

// Each row breaks one thing and names how the reason starts and how many ranges were begun.
// Failures before the writing begin none; those of docsmith's batch run come after all three
// ranges of the three-page input were announced.
void TstEngine::failuresCarryTheirReason_data()
{
    QTest::addColumn<QByteArray>("pagescope");
    QTest::addColumn<QByteArray>("docsmith");
    QTest::addColumn<bool>("pdfInput");
    QTest::addColumn<QString>("reasonStart");
    QTest::addColumn<int>("rangesStarted");

    // Stand-ins get the tool's arguments, $REAL being the real tool; an empty body keeps the real tool,
    // "missing" names none. docsmith stand-ins count pages with the real one.
    QTest::newRow("pagescope cannot be started")
        << QByteArray("missing") << QByteArray() << true << "Cannot start " << 0;
    QTest::newRow("docsmith cannot be started")
        << QByteArray() << QByteArray("missing") << true << "Cannot start " << 0;
    QTest::newRow("the input is no PDF") << QByteArray() << QByteArray() << false << "docsmith: " << 0;
    QTest::newRow("pagescope cannot open the input")
        << QByteArray("echo \"pagescope: cannot open 'in.pdf': damaged\" >&2; exit 2") << QByteArray() << true
        << "pagescope: cannot open 'in.pdf': damaged" << 0;
    // The script kills its own shell, so the process ends by a signal and has no exit code to
    // report.
    QTest::newRow("pagescope killed by a signal")
        << QByteArray("kill -9 $$") << QByteArray() << true << "pagescope stopped unexpectedly" << 0;
    // A status without a meaning of its own is passed on as a number in the reason.
    QTest::newRow("pagescope ends with an unknown status")
        << QByteArray("exit 7") << QByteArray() << true << "pagescope could not read the file (exit code 7)" << 0;
    // Exit code 0 is not taken as proof of success: no page arrived, so the whole range 1–3 is
    // named.
    QTest::newRow("pagescope exits 0 having written nothing")
        << QByteArray("exit 0") << QByteArray() << true << "pages 1\u20133 could not be read" << 0;
    // In a page line the fourth field is the length in bytes of the layout that follows: 2 for "A"
    // and its line end. Pages 1 and 3 arrive whole here, so the reason has to name page 2 alone.
    QTest::newRow("pagescope skips a page and exits 3")
        << QByteArray("printf 'pagescope-layouts 1\\npage 1 1 2\\nA\\nskipped 2 2\\npage 3 3 2\\nC\\nend 3\\n'; exit 3")
        << QByteArray() << true << "page 2 could not be read" << 0;
    // The stream breaks off after page 1 without an end line, yet with exit code 0; the reason
    // names the pages still owed, 2–3.
    QTest::newRow("pagescope stops after a page")
        << QByteArray("printf 'pagescope-layouts 1\\npage 1 1 2\\nA\\n'; exit 0") << QByteArray() << true
        << "pages 2\u20133 could not be read" << 0;
    // The line that the tool prints on standard error becomes the reason as it stands.
    QTest::newRow("docsmith fails with its own line")
        << QByteArray() << QByteArray("echo 'docsmith: the disk is full' >&2; exit 2") << true
        << "docsmith: the disk is full" << 3;
    // The script reads the plan in "$3", one output per line as pages, title and path parted by
    // tabs, and leaves a bad file at each path. The job has to remove these, as the test demands
    // an empty output folder.
    QTest::newRow("docsmith writes garbage and exits 2")
        << QByteArray()
        << QByteArray(
               "tab=$(printf '\\t'); while IFS=\"$tab\" read -r pages title path; do echo garbage > \"$path\"; done < "
               "\"$3\"\n"
               "echo 'docsmith: broke' >&2; exit 2")
        << true << "docsmith: broke" << 3;
    // Here too exit code 0 is not enough: an output counts as written only when its file is there.
    QTest::newRow("docsmith exits 0 without writing")
        << QByteArray() << QByteArray("exit 0") << true << "no new file was written" << 3;
}

// Checks one failure in four places: the input's outcome, the signals of its ranges, the outcomes
// of its outputs and the output folder.
void TstEngine::failuresCarryTheirReason()
{
    QFETCH(QByteArray, pagescope);
    QFETCH(QByteArray, docsmith);
    QFETCH(bool, pdfInput);
    QFETCH(QString, reasonStart);
    QFETCH(int, rangesStarted);

    const QString pdf = work->filePath(QStringLiteral("in.pdf"));
    if (pdfInput) {
        QVERIFY(fixtures::writeTextPerPage(pdf, { "North", "South", "West" }));
    } else {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a PDF at all\n");
    }
    // A file that is no PDF has no text to measure, so any point serves; for real PDFs it is
    // replaced just below.
    SplitRequest request = requestFor({ pdf }, QPoint(400, 224));
    if (pdfInput)
        request.rule.position = fixtures::positionOf(pdf, QStringLiteral("North"));
    const QString tools = work->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    // Gives a script its first line, which sets REAL to the path of the real tool for the body to
    // call.
    const auto real = [](const char *tool) {
        return "REAL='" + QFile::encodeName(fixtures::toolPath(QLatin1String(tool))) + "'\n";
    };
    // The folder exists but the file does not, so the start of the process itself fails.
    if (pagescope == "missing")
        request.tools.pagescope = tools + QStringLiteral("/no-pagescope");
    else if (!pagescope.isEmpty())
        request.tools.pagescope = standIn(tools, QStringLiteral("pagescope"), real("pagescope") + pagescope);
    if (docsmith == "missing")
        request.tools.docsmith = tools + QStringLiteral("/no-docsmith");
    else if (!docsmith.isEmpty())
        request.tools.docsmith = standIn(tools, QStringLiteral("docsmith"),
            real("docsmith") + "if [ \"$2\" = -getinfo ]; then exec \"$REAL\" \"$@\"; fi\n" + docsmith);

    SplitJob job(request);
    QSignalSpy ranges(&job, &SplitJob::rangeStarted);
    QSignalSpy written(&job, &SplitJob::rangeWritten);
    QVERIFY(runToEnd(job));
    QCOMPARE(job.outcomes().size(), 1);
    const FileOutcome outcome = job.outcomes().first();
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.reason.startsWith(reasonStart), qPrintable(outcome.reason));
    // Tells a failure before the writing from one during it, even where the reasons look alike.
    QCOMPARE(ranges.size(), rangesStarted);
    for (const QList<QVariant> &range : std::as_const(written)) {
        QVERIFY(!range.at(2).toBool());
        QVERIFY2(range.at(3).toString().startsWith(reasonStart), qPrintable(range.at(3).toString()));
    }
    for (const OutputOutcome &output : outcome.outputs)
        QVERIFY(!output.written && !output.reason.isEmpty());
    // Nothing is left under an output's name that the job did not report as written, and no empty
    // subfolder either.
    QCOMPARE(fixtures::filesBelow(out), QStringList());
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Each page is read as its layout comes: here pagescope's stand-in writes page 1's layout and goes on
// only once the job has read it, giving up after half a minute.
void TstEngine::pagesAreReadWhileTheToolStillWorks()
{
    const QString pdf = work->filePath(QStringLiteral("in.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North", "South", "West" }));
    const QString tools = work->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    // Not created here: its appearance is the message from the job's side to the waiting script.
    const QString gate = work->filePath(QStringLiteral("page-1-read"));
    SplitRequest request = requestFor({ pdf }, fixtures::positionOf(pdf, QStringLiteral("North")));
    // The script stores the real output, then sends the two head lines plus as many bytes as field
    // 4 of the page line says. For "pagescope-layouts 1" and "page 1 1 2" that is 20 + 11 + 2 = 33
    // bytes, and the rest starts at byte 34. In between it polls up to 600 times at 0.05 s, which
    // is 30 s.
    request.tools.pagescope = standIn(tools, QStringLiteral("pagescope"),
        "stream=" + QFile::encodeName(work->filePath(QStringLiteral("stream"))) + "\n\""
            + QFile::encodeName(fixtures::toolPath(QStringLiteral("pagescope"))) + "\" \"$@\" >\"$stream\" || exit $?\n"
            + "first=$(( $(head -n 2 \"$stream\" | wc -c) + $(head -n 2 \"$stream\" | tail -n 1 | cut -d' ' -f4) ))\n"
              "head -c \"$first\" \"$stream\"\n"
              "i=0; while [ ! -f '"
            + QFile::encodeName(gate) + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done\n[ -f '"
            + QFile::encodeName(gate) + "' ] || exit 1\ntail -c +$((first + 1)) \"$stream\"\n");
    SplitJob job(request);
    // Opening the file for writing creates it, which lets the script go on. Later pages leave it
    // alone.
    connect(&job, &SplitJob::pageAnalyzed, this, [&gate](int, int page, const QString &) {
        QFile mark(gate);
        if (page == 1)
            QVERIFY(mark.open(QIODevice::WriteOnly));
    });
    QVERIFY(runToEnd(job));
    const FileOutcome outcome = job.outcomes().value(0);
    QVERIFY2(outcome.ok, qPrintable(outcome.reason));
    QCOMPARE(outcome.pageTexts, (QStringList { "North", "South", "West" }));
}

void TstEngine::inputsThatCannotBeSplitSafely()
{
    // A replaced input: the pages of the new file must not go out under the old file's names.
    const QString pdf = work->filePath(QStringLiteral("a.pdf"));
    // The two files differ in page count, texts and label word, so pages of the wrong one could
    // not pass for the right ones.
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North", "South", "West" }));
    const QString other = work->filePath(QStringLiteral("other.pdf"));
    QVERIFY(fixtures::writeTextPerPage(other, { "North", "North", "North", "North" }, "Other"));
    SplitJob job(requestFor({ pdf }, fixtures::positionOf(pdf, QStringLiteral("North"))));
    // rangeWritten is the moment when the input is read and at least one output is reported. The
    // rename takes `other` away, so the exists() check makes the swap happen once, however many
    // ranges follow.
    connect(&job, &SplitJob::rangeWritten, &job, [pdf, other](int, const QString &, bool) {
        // As a program saving a new version does: a new file renamed over the old one.
        if (QFileInfo::exists(other))
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(pdf).constData()), 0);
    });
    QVERIFY(runToEnd(job));
    FileOutcome outcome = job.outcomes().value(0);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.reason, QStringLiteral("the file changed while it was being split"));
    // Outputs written before the swap was noticed are taken back as well, since the job cannot
    // vouch for the set as a whole.
    QCOMPARE(fixtures::filesBelow(out), QStringList());
    for (const OutputOutcome &output : outcome.outputs)
        QVERIFY(!output.written);

    // A FIFO would block both tools.
    const QString fifo = work->filePath(QStringLiteral("x.pdf"));
    // Opening a FIFO for reading waits until someone writes to it, so the job has to look at the
    // kind of file before it starts a tool on it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A name that is all dot and extension still gets a subfolder of its own.
    const QString hidden = work->filePath(QStringLiteral(".hidden.pdf"));
    QVERIFY(fixtures::writeTextPerPage(hidden, { "North" }));
    // The FIFO comes first, to show that refusing it does not keep the next input from being
    // split.
    SplitJob second(requestFor({ fifo, hidden }, fixtures::positionOf(hidden, QStringLiteral("North"))));
    QVERIFY(runToEnd(second));
    QCOMPARE(second.outcomes().size(), 2);
    QCOMPARE(second.outcomes().at(0).reason, QStringLiteral("it is not a regular file"));
    QVERIFY(second.outcomes().at(1).ok);
    // The leading dot is dropped: ".hidden.pdf" gives the subfolder "hidden" and the same word in
    // the file name.
    QCOMPARE(fixtures::filesBelow(out), QStringList { QStringLiteral("hidden/1 North hidden 1.pdf") });

    // A name that is not UTF-8, as a file manager's drop hands it over: decoded, it names no file.
    const QByteArray raw = QFile::encodeName(work->path()) + "/caf\xe9.pdf";
    // The name is put together as bytes and given to rename() directly, because a QString could
    // not carry the lone byte through.
    QCOMPARE(::rename(QFile::encodeName(hidden).constData(), raw.constData()), 0);
    // The position plays no part, as the reason expected below concerns the name and not the
    // pages.
    SplitJob third(requestFor({ QFile::decodeName(raw) }, QPoint(10, 10)));
    QVERIFY(runToEnd(third));
    QVERIFY2(third.outcomes().value(0).reason.startsWith(QStringLiteral("the file name is not valid UTF-8")),
        qPrintable(third.outcomes().value(0).reason));
}

void TstEngine::stopKeepsWhatWasWritten()
{
    const QString pdf = work->filePath(QStringLiteral("many.pdf"));
    QStringList texts;
    // Thirty different texts make thirty outputs of one page each, far more than the three that
    // get written.
    for (int i = 1; i <= 30; ++i)
        texts.append(QStringLiteral("Doc%1").arg(i));
    QVERIFY(fixtures::writeTextPerPage(pdf, texts));
    SplitRequest request = requestFor({ pdf }, fixtures::positionOf(pdf, QStringLiteral("Doc1")));
    const QString tools = work->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    // The real docsmith writes the first three outputs of the plan, then the run hangs as if busy with
    // the rest: the job is stopped while its tool runs, with exactly three outputs reported.
    const QByteArray real = QFile::encodeName(pdftools::docsmithPath());
    // Calls other than -batch go to the real tool. For the batch, the first three lines of the
    // plan are copied to a second plan and carried out, then `exec` turns the shell itself into
    // the sleep, so the process that the job stops is the one that hangs.
    request.tools.docsmith = standIn(tools, QStringLiteral("docsmith"),
        "[ \"$2\" = -batch ] || exec '" + real
            + "' \"$@\"\n"
              "head -n 3 \"$3\" > \"$3.first\"\n"
              "'"
            + real
            + "' \"$1\" -batch \"$3.first\" -titles\n"
              "exec sleep 60");
    SplitJob job(request);
    QSignalSpy written(&job, &SplitJob::rangeWritten);
    QSignalSpy finishedFiles(&job, &SplitJob::fileFinished);
    // `written` was connected to the signal first, and slots run in the order of connection, so
    // its size already includes the output being reported. Connected the other way round, the stop
    // would wait for a fourth output that never comes.
    connect(&job, &SplitJob::rangeWritten, &job, [&job, &written] {
        if (written.size() == 3)
            job.stop();
    });
    QVERIFY(runToEnd(job));
    QVERIFY(!job.isRunning());

    // A stopped input still gets its fileFinished, with an outcome that tells the kept outputs
    // from the rest.
    QCOMPARE(finishedFiles.size(), 1);
    const FileOutcome outcome = finishedFiles.at(0).at(1).value<FileOutcome>();
    QVERIFY(outcome.stopped);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.reason, QStringLiteral("stopped"));
    QStringList kept;
    for (const OutputOutcome &output : outcome.outputs) {
        if (output.written) {
            kept.append(QStringLiteral("many/") + QFileInfo(output.path).fileName());
            QCOMPARE(fixtures::pageCountOf(output.path), 1);
        } else {
            // The outputs that were not reached carry a reason as well, so none of the thirty is
            // left without a verdict.
            QCOMPARE(output.reason, QStringLiteral("stopped"));
        }
    }
    QCOMPARE(kept.size(), 3);
    // Nothing but whole outputs the job reported: no partial file, no temporary of the tool.
    kept.sort();
    // The files on disk have to be exactly those reported, in both directions.
    QCOMPARE(fixtures::filesBelow(out), kept);
}

// Covers the two ways in which a hanging tool is ended, by stop() and by the time limit. They
// differ in what follows: a stop ends the job, a time limit ends just the one input.
void TstEngine::stopEndsAHangingTool()
{
    const QString pdf = work->filePath(QStringLiteral("in.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North" }));
    SplitRequest request = requestFor({ pdf, pdf }, QPoint(1, 1));
    const QString tools = work->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    // A pagescope that ignores SIGTERM: the job must still end, by SIGKILL.
    request.tools.pagescope = standIn(tools, QStringLiteral("pagescope"), "trap '' TERM; sleep 60 & wait; sleep 60");
    // In the script an ignored SIGTERM is inherited by the sleeps, so neither the shell nor its
    // children give way to it.
    SplitJob job(request);
    QSignalSpy started(&job, &SplitJob::fileStarted);
    QSignalSpy finished(&job, &SplitJob::finished);
    // runToEnd is no use here, because the test has to act while the job is running.
    job.start();
    QVERIFY(started.wait(10000));
    // Gives the script time to reach its trap; a SIGTERM before that would end it at once and
    // prove nothing.
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    job.stop();
    QVERIFY(finished.wait(10000));
    // Far below the 60 s that the script would sleep, so the end can only come from the kill.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The second input must be neither begun nor given an outcome after a stop.
    QCOMPARE(started.size(), 1);
    QCOMPARE(job.outcomes().size(), 1);
    QVERIFY(job.outcomes().first().stopped);

    // A time limit ends it the same way, and the job goes on with the next input.
    request.tools.layoutTimeoutMs = 300;
    // With nothing added per page the limit is 300 ms whatever the page count, which the reason
    // shows as 0.3 s.
    request.tools.layoutTimeoutPerPageMs = 0;
    SplitJob limited(request);
    QVERIFY(runToEnd(limited));
    QCOMPARE(limited.outcomes().size(), 2);
    for (const FileOutcome &outcome : limited.outcomes())
        QCOMPARE(outcome.reason, QStringLiteral("pagescope did not finish within 0.3 s and was stopped"));
}

void TstEngine::haltsWhenTheOutputFolderGoes()
{
    const QString a = work->filePath(QStringLiteral("a.pdf"));
    const QString b = work->filePath(QStringLiteral("b.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North" }));
    QVERIFY(fixtures::writeTextPerPage(b, { "North" }));
    SplitJob job(requestFor({ a, b }, fixtures::positionOf(a, QStringLiteral("North"))));
    const QString folder = out;
    // fileFinished for a.pdf falls between the two inputs, so the folder is gone before b.pdf is
    // begun. The lambda holds its own copy of the path.
    connect(&job, &SplitJob::fileFinished, &job, [folder] { QDir(folder).removeRecursively(); });
    QSignalSpy halted(&job, &SplitJob::halted);
    QSignalSpy finished(&job, &SplitJob::finished);
    QSignalSpy started(&job, &SplitJob::fileStarted);
    QVERIFY(runToEnd(job));
    QCOMPARE(halted.size(), 1);
    // The argument is the index of the input that the job halted at, counted from 0: b.pdf, which
    // was not started.
    QCOMPARE(halted.at(0).at(0).toInt(), 1);
    // A job ends with either halted or finished; code that waits for its end has to listen to
    // both.
    QCOMPARE(finished.size(), 0);
    QCOMPARE(started.size(), 1);
    QVERIFY(!job.isRunning());
    // The paths handed out so far go with a job that resumes.
    JobOutputPaths claimed = job.claimedOutputs();
    // The file "1 North a 1.pdf" went with the folder, yet its name stays taken and the next claim
    // gets " (2)". A resumed job therefore cannot give one path to two outputs.
    QCOMPARE(claimed.claim(
                 out, QStringLiteral("a"), 1, QStringLiteral("North"), QStringLiteral("1"), SplitMethod::TextChanges),
        out + QStringLiteral("/a/1 North a 1 (2).pdf"));
}

void TstEngine::keepsOrReplacesEarlierOutputs()
{
    const QString pdf = work->filePath(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North", "South" }));
    const QPoint north = fixtures::positionOf(pdf, QStringLiteral("North"));
    // Exactly the name that the split plans for page 1, so the clash is certain; page 2 has none.
    const QString earlier = out + QStringLiteral("/a/1 North a 1.pdf");
    QVERIFY(QDir().mkpath(out + QStringLiteral("/a")));
    {
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an earlier run's output");
    }

    SplitRequest request = requestFor({ pdf }, north);
    request.existing = ExistingOutputs::Keep;
    SplitJob keep(request);
    QVERIFY(runToEnd(keep));
    QVERIFY(keep.outcomes().first().ok);
    // The new file for page 1 steps aside to " (2)", while page 2 keeps its plain name because
    // nothing was in the way.
    QCOMPARE(
        fixtures::filesBelow(out), QStringList({ "a/1 North a 1 (2).pdf", "a/1 North a 1.pdf", "a/2 South a 2.pdf" }));
    QFile kept(earlier);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("an earlier run's output"));
    kept.close();

    request.existing = ExistingOutputs::Replace;
    SplitJob replace(request);
    QVERIFY(runToEnd(replace));
    QVERIFY(replace.outcomes().first().ok);
    // Label 1 shows that a real page now stands where the plain text was.
    QCOMPARE(fixtures::labelsOf(earlier), QStringLiteral("1"));
    // Replace writes over the two plain names and leaves the " (2)" file of the Keep run, so the
    // count stays at 3.
    QCOMPARE(fixtures::filesBelow(out).size(), 3);
}

void TstEngine::twoJobsIntoOneFolderLoseNothing()
{
    // Two inputs of one base name from two folders, split at once into one output folder: both
    // plan the same names, and neither may replace what the other wrote.
    QVERIFY(QDir().mkpath(work->filePath(QStringLiteral("one"))));
    QVERIFY(QDir().mkpath(work->filePath(QStringLiteral("two"))));
    const QString a = work->filePath(QStringLiteral("one/x.pdf"));
    const QString b = work->filePath(QStringLiteral("two/x.pdf"));
    QStringList texts;
    for (int i = 1; i <= 12; ++i)
        texts.append(QStringLiteral("Doc%1").arg(i));
    // The label words One and Two mark the source of each page, which the texts, being the same in
    // both files, cannot do.
    QVERIFY(fixtures::writeTextPerPage(a, texts, "One"));
    QVERIFY(fixtures::writeTextPerPage(b, texts, "Two"));
    const QPoint position = fixtures::positionOf(a, QStringLiteral("Doc1"));
    // All twelve texts differ, so each job makes twelve outputs of one page, and each name is
    // wanted twice.
    SplitJob first(requestFor({ a }, position, SplitMethod::TextStarts));
    SplitJob second(requestFor({ b }, position, SplitMethod::TextStarts));
    QSignalSpy firstDone(&first, &SplitJob::finished);
    QSignalSpy secondDone(&second, &SplitJob::finished);
    // Both jobs are started before the event loop runs again, so their work overlaps; running one
    // to its end first would never test the race.
    first.start();
    second.start();
    QTRY_VERIFY_WITH_TIMEOUT(firstDone.size() == 1 && secondDone.size() == 1, jobTimeout);
    QVERIFY(first.outcomes().value(0).ok);
    QVERIFY(second.outcomes().value(0).ok);

    const QStringList files = fixtures::filesBelow(out);
    QCOMPARE(files.size(), 2 * texts.size());
    QStringList pages;
    for (const QString &file : files) {
        const QString path = out + QLatin1Char('/') + file;
        QCOMPARE(fixtures::pageCountOf(path), 1);
        // Asks each file for both label words, with "?" for the word that is absent: page 3 of the
        // first input gives "3/?", page 3 of the second "?/3". A replaced file would leave one of
        // the 24 pairs missing.
        pages.append(fixtures::labelsOf(path, QStringLiteral("One")) + QLatin1Char('/')
            + fixtures::labelsOf(path, QStringLiteral("Two")));
    }
    // Every page of both inputs is in exactly one file.
    pages.sort();
    QStringList expected;
    for (int i = 1; i <= texts.size(); ++i)
        expected << QStringLiteral("%1/?").arg(i) << QStringLiteral("?/%1").arg(i);
    expected.sort();
    QCOMPARE(pages, expected);
}

void TstEngine::aSplitAfterAPreviewReusesItsLayouts()
{
    const QString a = work->filePath(QStringLiteral("a.pdf"));
    const QString b = work->filePath(QStringLiteral("b.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, invoiceTexts));
    QVERIFY(fixtures::writeTextPerPage(b, { "North", "South" }));
    SplitRequest request = requestFor({ a, b }, fixtures::positionOf(a, QStringLiteral("North")));
    // The cache is held by a shared pointer in the request, so it outlives the preview and the
    // second job gets the same one.
    request.layouts = std::make_shared<LayoutCache>();
    request.dryRun = true;
    SplitJob preview(request);
    QVERIFY(runToEnd(preview));
    // The cache starts empty, so the preview has to extract the layouts itself.
    QVERIFY(!preview.outcomes().at(0).layoutsReused);

    // b.pdf changes after the preview: its layouts are extracted again, a.pdf's are reused.
    QVERIFY(fixtures::writeTextPerPage(b, { "South", "South", "West" }));
    request.dryRun = false;
    SplitJob split(request);
    QVERIFY(runToEnd(split));
    QCOMPARE(split.outcomes().size(), 2);
    // The reuse is decided for each input by itself: the change to b.pdf does not cost a.pdf its
    // layouts.
    QVERIFY(split.outcomes().at(0).layoutsReused);
    QVERIFY(!split.outcomes().at(1).layoutsReused);
    QVERIFY(split.outcomes().at(0).ok && split.outcomes().at(1).ok);
    QCOMPARE(split.outcomes().at(0).pageTexts, invoiceTexts);
    QCOMPARE(split.outcomes().at(1).pageCount, 3);
    // The names follow the new content, South South West. Stale layouts would have given a North
    // output.
    QCOMPARE(fixtures::filesBelow(out + QStringLiteral("/b")), QStringList({ "1 South b 1-2.pdf", "2 West b 3.pdf" }));
}

// The answer is an int because -1, for cancel, is no value of ExistingOutputs.
void TstEngine::asksOnceAboutEarlierOutputs_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("files");
    // Three names remain, two for a.pdf and one for b.pdf, as the earlier files were written over.
    QTest::newRow("replace") << int(ExistingOutputs::Replace)
                             << QStringList { "a/1 North a 1.pdf", "a/2 South a 2.pdf", "b/1 North b 1.pdf" };
    // Both earlier files stay and the two new ones get " (2)"; South had no clash. That makes
    // five.
    QTest::newRow("keep both") << int(ExistingOutputs::Keep)
                               << QStringList { "a/1 North a 1 (2).pdf", "a/1 North a 1.pdf", "a/2 South a 2.pdf",
                                      "b/1 North b 1 (2).pdf", "b/1 North b 1.pdf" };
    // Cancel: the job stops before it writes anything.
    QTest::newRow("cancel") << -1 << QStringList { "a/1 North a 1.pdf", "b/1 North b 1.pdf" };
}

void TstEngine::asksOnceAboutEarlierOutputs()
{
    QFETCH(int, answer);
    QFETCH(QStringList, files);
    const QString a = work->filePath(QStringLiteral("a.pdf"));
    const QString b = work->filePath(QStringLiteral("b.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "South" }));
    QVERIFY(fixtures::writeTextPerPage(b, { "North" }));
    SplitRequest request = requestFor({ a, b }, fixtures::positionOf(a, QStringLiteral("North")));
    // An earlier run left one output of each.
    for (const char *earlier : { "a/1 North a 1.pdf", "b/1 North b 1.pdf" }) {
        // The subfolder has to be made first, as QFile does not create missing folders.
        QVERIFY(QDir().mkpath(QFileInfo(out + QLatin1Char('/') + QLatin1String(earlier)).path()));
        QFile file(out + QLatin1Char('/') + QLatin1String(earlier));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    request.existing = ExistingOutputs::Ask;
    SplitJob job(request);
    QSignalSpy asked(&job, &SplitJob::outputsExist);
    // Answers from within the signal itself, so the job has to take a decision or a stop while it
    // is still emitting.
    connect(&job, &SplitJob::outputsExist, &job, [&job, answer](int, const QStringList &) {
        if (answer < 0)
            job.stop();
        else
            job.decideExisting(ExistingOutputs(answer));
    });
    QVERIFY(runToEnd(job));
    // b.pdf clashes too, but the answer given for a.pdf holds for it as well.
    QCOMPARE(asked.size(), 1);
    // The question lists just the outputs that exist already; "2 South a 2.pdf" is planned but not
    // in the way.
    QCOMPARE(asked.at(0).at(1).toStringList(), QStringList { out + QStringLiteral("/a/1 North a 1.pdf") });
    QCOMPARE(fixtures::filesBelow(out), files);
    // A cancel leaves each outcome not ok; either real answer lets both inputs succeed.
    for (const FileOutcome &outcome : job.outcomes())
        QCOMPARE(outcome.ok, answer >= 0);
}

void TstEngine::writerThreadsFitTheMemory_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<qint64>("memory");
    QTest::addColumn<qint64>("input");
    QTest::addColumn<int>("threads");
    const qint64 gib = qint64(1) << 30;
    // A quarter of 16 GiB has room for about 409 copies of a 10 MiB input, so the 8 cores set the
    // limit.
    QTest::newRow("a small input: one per core") << 8 << 16 * gib << qint64(10 << 20) << 8;
    // A quarter of 16 GiB is 4 GiB, which holds two copies of a 2 GiB input, fewer than the 8
    // cores.
    QTest::newRow("copies of a big input fill a quarter of the memory") << 8 << 16 * gib << 2 * gib << 2;
    // A quarter of 4 GiB is 1 GiB, too little for even one copy of 2 GiB. The result stays at 1,
    // as no threads would mean no output.
    QTest::newRow("an input larger than the quarter: one") << 8 << 4 * gib << 2 * gib << 1;
    // A memory of 0 means unknown and must not be read as no room at all, which would give 1.
    QTest::newRow("memory not known: one per core") << 4 << qint64(0) << gib << 4;
}

void TstEngine::writerThreadsFitTheMemory()
{
    QFETCH(int, cores);
    QFETCH(qint64, memory);
    QFETCH(qint64, input);
    QFETCH(int, threads);
    QCOMPARE(writerThreadCount(cores, memory, input), threads);
}

// Makes a main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TstEngine)
void TstEngine::anEncryptedInputsKeyIsDerivedOnce_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("copied");
    // The two rows lie on either side of the choice between copy and original; they do not fix the
    // page count at which it changes.
    QTest::newRow("a short input, laid out from a copy") << 3 << true;
    QTest::newRow("a longer one, laid out as it is") << 40 << false;
}

void TstEngine::anEncryptedInputsKeyIsDerivedOnce()
{
    QFETCH(int, pages);
    QFETCH(bool, copied);
    QStringList texts;
    // Integer division pairs the pages: 3 pages give Doc0 Doc0 Doc1 and so two outputs, 40 pages
    // give twenty.
    for (int i = 0; i < pages; ++i)
        texts.append(QStringLiteral("Doc%1").arg(i / 2));
    const QString plain = work->filePath(QStringLiteral("plain.pdf"));
    QVERIFY(fixtures::writeTextPerPage(plain, texts));
    const QString pdf = work->filePath(QStringLiteral("locked.pdf"));
    {
        // The inner scope ends the writer and its source, so the locked file is closed before it
        // is used.
        QPDF source;
        source.processFile(QFile::encodeName(plain).constData());
        // The writer keeps the name until it writes.
        const QByteArray target = QFile::encodeName(pdf);
        QPDFWriter writer(source, target.constData());
        // The fourth argument, false, forbids extraction. It is the permission that the outputs
        // are checked for below.
        writer.setR6EncryptionParameters("", "owner", true, false, true, true, true, false, qpdf_r3p_full, true);
        writer.write();
    }
    // The position is measured on the plain file, whose pages are the same.
    SplitRequest request = requestFor({ pdf }, fixtures::positionOf(plain, QStringLiteral("Doc0")));
    const QString tools = work->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    // The stand-ins note what the tools were given: pagescope the file it lays out, docsmith -batch
    // its arguments and the key on its descriptor, which it passes on.
    const QByteArray seen = QFile::encodeName(tools);
    // The loop leaves the last argument but one in `input`, which is the file to lay out: for
    // arguments x y z it ends with y. `exec` then runs the real tool with the arguments unchanged.
    request.tools.pagescope = standIn(tools, QStringLiteral("pagescope"),
        "for a; do input=$last; last=$a; done\necho \"$input\" > '" + seen + "/pagescope.seen'\nexec '"
            + QFile::encodeName(fixtures::toolPath(QStringLiteral("pagescope"))) + "' \"$@\"");
    // Reading descriptor 3 uses the key up, so the script keeps it in a variable and pipes it to
    // the real tool, where 3<&0 makes that pipe descriptor 3 again. Calls other than -batch skip
    // this, as they would have no key to read.
    request.tools.docsmith = standIn(tools, QStringLiteral("docsmith"),
        "REAL='" + QFile::encodeName(fixtures::toolPath(QStringLiteral("docsmith")))
            + "'\n"
              "[ \"$2\" = -batch ] || exec \"$REAL\" \"$@\"\n"
              "echo \"$@\" > '"
            + seen
            + "/batch.seen'\n"
              "key=$(cat <&3)\n"
              "echo \"$key\" > '"
            + seen
            + "/key.seen'\n"
              "echo \"$key\" | \"$REAL\" \"$@\" 3<&0");

    SplitJob job(request);
    QVERIFY(runToEnd(job));
    QCOMPARE(job.outcomes().size(), 1);
    const FileOutcome outcome = job.outcomes().first();
    QVERIFY2(outcome.ok, qPrintable(outcome.reason));
    // Rounds up, as an odd last page still makes an output: (3 + 1) / 2 = 2.
    QCOMPARE(outcome.outputs.size(), (pages + 1) / 2);
    QPDF first;
    first.processFile(QFile::encodeName(outcome.outputs.first().path).constData());
    // The split must not strip the protection: an output is encrypted like its input and keeps the
    // ban on extraction.
    QVERIFY(first.isEncrypted());
    QVERIFY(!first.allowExtractAll());

    // The command line names just the descriptor; the key itself is not among the arguments, which
    // other processes could list.
    QVERIFY(readAll(tools + QStringLiteral("/batch.seen")).trimmed().endsWith(" -key-in 3"));
    // Shows that the key really came through the descriptor and was not empty.
    QCOMPARE(readAll(tools + QStringLiteral("/key.seen")).trimmed().size(), 64);
    const QString laidOut = QString::fromLocal8Bit(readAll(tools + QStringLiteral("/pagescope.seen")).trimmed());
    if (copied) {
        // The copy lies in the tools' temporary folder and has to be gone once the job has ended,
        // so nothing of the input stays behind.
        QVERIFY2(laidOut.startsWith(pdftools::temporaryFolder() + QLatin1Char('/')), qPrintable(laidOut));
        QVERIFY(!QFileInfo::exists(laidOut));
    } else {
        // Laid out in place, with no copy made.
        QCOMPARE(laidOut, pdf);
    }
}

#include "tst_engine.moc"
