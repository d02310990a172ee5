/*
 * Drives real scindex watch processes on a temporary inbox and judges them by the files they
 * leave, their log and their exit code. Each test gets a fresh work folder from init(), drops
 * inputs into the inbox directly or by renaming them from staging, and polls until they turn up in
 * done or failed. The split position is measured once and shared by the tests. Watchers are
 * stopped before the final checks, so that nothing changes while folders are compared. One table
 * test calls the check for a complete PDF end directly, without a process.
 */
#include "engine/watchfolder.h"
#include "fixtures.h"
#include "outputcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// The watch folder as a back office runs it: scindex watch processes on one inbox, files dropped into
// it as a copy or a scanner would, watchers killed and started again.
class TstWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void completePdfEnd_data();
    void completePdfEnd();
    void fileWrittenInPartsWaitsForItsEnd();
    void severalWatchersSplitEachFileOnce();
    void killedWatcherLosesNothing();
    void unfinishedClaimIsSplitAgainWithoutDuplicates();
    void sigtermStopsCleanly();
    void damagedPdfGoesToFailedWithItsReason();
    void refusedStarts_data();
    void refusedStarts();

private:
    /// A watcher on `inbox` with the rule's position and a short settle time, logging to its own stderr.
    std::unique_ptr<QProcess> startWatcher(const QStringList &extra = {});
    /// Writes input `n` to `folder`: three pages, texts A<n> A<n> B<n>, so two outputs.
    QString writeInput(const QString &folder, int n);
    QStringList pdfsIn(const QString &folder) const;
    /// Every input 0..count-1 split exactly once: its subfolder holds its two outputs and nothing else.
    void checkEachSplitOnce(int count);
    /// Stops a watcher with SIGTERM and checks that it ends cleanly.
    void stopWatcher(QProcess &watcher);
    /// Everything the watcher has logged so far.
    QString logOf(QProcess &watcher);

    // Replaced in init() and deleted in cleanup(), so no test sees the files of another.
    std::unique_ptr<QTemporaryDir> work;
    QString inbox;
    QString output;
    QString staging;
    // The "x,y" given to --at, kept between tests because measuring it needs a sample PDF.
    QString position;
    // Reading a process's stderr empties it, so the text read so far is kept here by the process's
    // address. cleanup() clears the map, since a later QProcess may get the same address.
    std::map<QProcess *, QByteArray> logs;
};

void TstWatch::initTestCase()
{
    // Points the standard paths of this test process at test locations instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(QFileInfo(fixtures::toolPath(QStringLiteral("scindex"))).isExecutable());
}

void TstWatch::init()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    inbox = work->filePath(QStringLiteral("inbox"));
    output = work->filePath(QStringLiteral("out"));
    staging = work->filePath(QStringLiteral("staging"));
    QVERIFY(QDir().mkpath(inbox));
    QVERIFY(QDir().mkpath(staging));
    // Only the first test measures the position. The sample's text A0 sits where writeInput() puts
    // its texts, so the result also fits the inputs numbered otherwise.
    if (position.isEmpty()) {
        const QString sample = writeInput(staging, 0);
        const QPoint at = fixtures::positionOf(sample, QStringLiteral("A0"));
        QVERIFY(at.x() > 0);
        position = QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
        // Leaves staging empty, as it is for the tests that do not measure.
        QVERIFY(QFile::remove(sample));
    }
}

void TstWatch::cleanup()
{
    work.reset();
    logs.clear();
}

// Can be called while the watcher runs and again after it has ended; each call adds the new text
// and returns the whole log.
QString TstWatch::logOf(QProcess &watcher)
{
    QByteArray &log = logs[&watcher];
    log += watcher.readAllStandardError();
    return QString::fromLocal8Bit(log);
}

std::unique_ptr<QProcess> TstWatch::startWatcher(const QStringList &extra)
{
    auto process = std::make_unique<QProcess>();
    // Relative paths given in the arguments resolve inside the work folder, not where the test was
    // started.
    process->setWorkingDirectory(work->path());
    process->start(fixtures::toolPath(QStringLiteral("scindex")),
        QStringList { QStringLiteral("watch"), inbox, QStringLiteral("--at"), position, QStringLiteral("--output"),
            output, QStringLiteral("--settle"), QStringLiteral("0.3") }
            + extra);
    // Until the process has started it has no process id, and the tests send signals to that id.
    process->waitForStarted();
    return process;
}

// For n = 7 this writes in007.pdf with the pages A7, A7 and B7. An empty return means that writing
// failed.
QString TstWatch::writeInput(const QString &folder, int n)
{
    const QString path = QStringLiteral("%1/in%2.pdf").arg(folder).arg(n, 3, 10, QLatin1Char('0'));
    const QString a = QStringLiteral("A%1").arg(n);
    const QString b = QStringLiteral("B%1").arg(n);
    return fixtures::writeTextPerPage(path, { a, a, b }) ? path : QString();
}

QStringList TstWatch::pdfsIn(const QString &folder) const
{
    return QDir(folder).entryList({ QStringLiteral("*.pdf") }, QDir::Files, QDir::Name);
}

// Call it after the watchers have stopped. A failed check returns from this helper only, so the
// calling test goes on to its next line although it is already marked as failed.
void TstWatch::checkEachSplitOnce(int count)
{
    QStringList expected;
    for (int n = 0; n < count; ++n) {
        // Three digits make name order equal number order, which the comparison of manifests
        // relies on: in009 sorts before in010.
        const QString base = QStringLiteral("in%1").arg(n, 3, 10, QLatin1Char('0'));
        QDir subfolder(output + QLatin1Char('/') + base);
        // Hidden files count too, so a temporary file left beside the outputs makes the size
        // differ from 2.
        const QStringList files = subfolder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(files.size(), 2);
        QStringList labels;
        for (const QString &file : files)
            labels << fixtures::labelsOf(subfolder.filePath(file));
        // Sorted because only the pages matter here, not which file name comes first: one output
        // holds pages 1 and 2, the other page 3.
        labels.sort();
        QCOMPARE(labels, (QStringList { QStringLiteral("1 2"), QStringLiteral("3") }));
        expected << base + QStringLiteral(".manifest.json");
    }
    // Compares the whole list, so a missing manifest fails as much as one too many.
    QStringList manifests = QDir(output).entryList({ QStringLiteral("*.manifest.json") }, QDir::Files, QDir::Name);
    QCOMPARE(manifests, expected);
    QCOMPARE(pdfsIn(inbox), QStringList());
    QCOMPARE(pdfsIn(inbox + QStringLiteral("/done")).size(), count);
}

void TstWatch::stopWatcher(QProcess &watcher)
{
    ::kill(pid_t(watcher.processId()), SIGTERM);
    QVERIFY(watcher.waitForFinished(30000));
    // A normal exit with code 0 means that the watcher handled SIGTERM itself; a process ended by
    // the signal would be reported as crashed.
    QCOMPARE(watcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(watcher.exitCode(), 0);
}

// The rows are bare file ends, as the check looks at the tail alone and needs no valid PDF before
// it.
void TstWatch::completePdfEnd_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("complete");
    QTest::newRow("a whole file") << QByteArray("endobj\nxref\n0 1\ntrailer\n<<>>\nstartxref\n1234\n%%EOF\n") << true;
    QTest::newRow("line ends of CR LF and no last one") << QByteArray(">>\r\nstartxref\r\n99\r\n%%EOF") << true;
    QTest::newRow("blanks after the end") << QByteArray("startxref\n7\n%%EOF\n\n  \n") << true;
    QTest::newRow("cut in a stream") << QByteArray("stream\nx\x9c\x01\x02") << false;
    QTest::newRow("cut in the trailer") << QByteArray("trailer\n<<>>\nstartxref\n12") << false;
    // The tail does contain a full end, but more than blanks follows it, so the file is still
    // being written.
    QTest::newRow("an update being appended after an earlier end")
        << QByteArray("startxref\n7\n%%EOF\n1 0 obj\n<< /Type") << false;
    // The end marker alone is not enough: startxref has to come before it.
    QTest::newRow("an end without startxref") << QByteArray("endobj\n%%EOF\n") << false;
}

void TstWatch::completePdfEnd()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, complete);
    QCOMPARE(isCompletePdfTail(tail), complete);
}

void TstWatch::fileWrittenInPartsWaitsForItsEnd()
{
    const QString source = writeInput(staging, 7);
    QFile whole(source);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    auto watcher = startWatcher();

    // The first part, closed as a scanner that writes in several goes closes it: no trailer yet.
    const QString target = inbox + QStringLiteral("/in007.pdf");
    QFile part(target);
    QVERIFY(part.open(QIODevice::WriteOnly));
    QCOMPARE(part.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
    part.close();
    // Retrying also runs the event loop and collects new stderr text, so the message is found even
    // if it arrives in pieces.
    QTRY_VERIFY_WITH_TIMEOUT(logOf(*watcher).contains(QLatin1String("waiting for 'in007.pdf'")), 30000);
    QVERIFY(QFileInfo::exists(target));
    // While the file is incomplete, not even its output subfolder may be made.
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/in007")));

    // Append keeps the first half, where WriteOnly would empty the file. For 1001 bytes the halves
    // are 500 and 501, so an odd size loses nothing.
    QVERIFY(part.open(QIODevice::Append));
    QCOMPARE(part.write(bytes.mid(bytes.size() / 2)), bytes.size() - bytes.size() / 2);
    part.close();
    // The outputs are checked without retrying as soon as the input is in done, so the watcher has
    // to file an input after its outputs are written.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(inbox + QStringLiteral("/done/in007.pdf")), 60000);
    QDir subfolder(output + QStringLiteral("/in007"));
    QCOMPARE(subfolder.entryList(QDir::Files).size(), 2);
    stopWatcher(*watcher);
    const QString log = logOf(*watcher);
    // The time is in UTC with milliseconds. The multiline option lets ^ match at the start of any
    // log line, not just the first.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z scindex: done 'in007.pdf'"),
                 QRegularExpression::MultilineOption)
                 .match(log)
                 .hasMatch(),
        qPrintable(log));
}

// Four watchers compete for 200 inputs. A file split twice or skipped shows in the output,
// manifest or done counts afterwards.
void TstWatch::severalWatchersSplitEachFileOnce()
{
    const int count = 200;
    // Half are there before the watchers start; the rest arrive while they run, renamed in as a
    // mail gateway delivers them.
    for (int n = 0; n < count / 2; ++n)
        QVERIFY(!writeInput(inbox, n).isEmpty());
    std::vector<std::unique_ptr<QProcess>> watchers;
    for (int i = 0; i < 4; ++i)
        watchers.push_back(startWatcher({ QStringLiteral("--quiet") }));
    for (int n = count / 2; n < count; ++n) {
        const QString staged = writeInput(staging, n);
        // Staging and inbox lie in the same work folder, so the rename puts a finished file in
        // place in one step and no watcher can meet half of it.
        QVERIFY(QFile::rename(staged, inbox + QLatin1Char('/') + QFileInfo(staged).fileName()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(pdfsIn(inbox + QStringLiteral("/done")).size(), count, 400000);
    for (auto &watcher : watchers)
        stopWatcher(*watcher);
    checkEachSplitOnce(count);
    QCOMPARE(pdfsIn(inbox + QStringLiteral("/failed")), QStringList());
    // No claim, lock or journal may remain once the watchers have ended.
    QCOMPARE(fixtures::filesBelow(inbox + QStringLiteral("/.scindex/claimed")), QStringList());
}

void TstWatch::killedWatcherLosesNothing()
{
    const int count = 40;
    for (int n = 0; n < count; ++n)
        QVERIFY(!writeInput(inbox, n).isEmpty());
    auto first = startWatcher();
    const QString claimed = inbox + QStringLiteral("/.scindex/claimed");
    // Lists claimed inputs only. Lock files and journals lie below the same folder, but
    // in003.pdf.outputs, for example, does not end in .pdf.
    const auto inWork = [&claimed]() {
        QStringList files;
        for (const QString &file : fixtures::filesBelow(claimed)) {
            if (file.endsWith(QLatin1String(".pdf")))
                files << file;
        }
        return files;
    };
    // Waits for some finished work and at least one open claim, so the kill comes in the middle of
    // the job.
    QTRY_VERIFY_WITH_TIMEOUT(pdfsIn(inbox + QStringLiteral("/done")).size() >= 5 && !inWork().isEmpty(), 120000);
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(10000));
    // Read after the process is gone, when the list can no longer change. It may be empty if the
    // last claim was filed just before the kill.
    const QStringList left = inWork();

    auto second = startWatcher();
    // Done must reach the full 40, so the second watcher has to take over the abandoned claims as
    // well as the inputs still in the inbox.
    QTRY_COMPARE_WITH_TIMEOUT(pdfsIn(inbox + QStringLiteral("/done")).size(), count, 240000);
    stopWatcher(*second);
    checkEachSplitOnce(count);
    const QString log = logOf(*second);
    for (const QString &file : left)
        QVERIFY2(log.contains(QLatin1Char('\'') + QFileInfo(file).fileName()
                     + QStringLiteral("' was left by a watcher that is gone")),
            qPrintable(log));
    QCOMPARE(fixtures::filesBelow(claimed), QStringList());
}

void TstWatch::unfinishedClaimIsSplitAgainWithoutDuplicates()
{
    // What a watcher leaves when the power goes while docsmith writes: its claim, the journal of the
    // outputs it planned, one of them written, and its lock file, which no process holds any more.
    const QString folder = inbox + QStringLiteral("/.scindex/claimed/gone-1-1");
    QVERIFY(QDir().mkpath(folder));
    // The lock lies beside the claim folder and carries its name: gone-1-1.lock for gone-1-1.
    QFile lock(folder + QStringLiteral(".lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    QVERIFY(!writeInput(folder, 3).isEmpty());
    QVERIFY(QDir().mkpath(output + QStringLiteral("/in003")));
    const QString partial = output + QStringLiteral("/in003/1 A3 in003 1-2.pdf");
    // The copy has all three pages of the input where the real output has two, so the label check
    // below tells whether the split wrote this file anew.
    QVERIFY(QFile::copy(folder + QStringLiteral("/in003.pdf"), partial));
    QFile journal(folder + QStringLiteral("/in003.pdf.outputs"));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    // One absolute path per line. Only the first of the two files exists, which is why the log
    // must speak of 1 output removed.
    journal.write(partial.toUtf8() + '\n' + output.toUtf8() + "/in003/2 B3 in003 3.pdf\n");
    journal.close();
    // And an input of the same watcher that was filed, only its journal not yet removed.
    QFile filedJournal(folder + QStringLiteral("/in004.pdf.outputs"));
    QVERIFY(filedJournal.open(QIODevice::WriteOnly));
    filedJournal.close();

    auto watcher = startWatcher();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(inbox + QStringLiteral("/done/in003.pdf")), 60000);
    stopWatcher(*watcher);
    // The leftover journal of in004 must not lead to a manifest, as there is no such input to
    // split.
    QCOMPARE(QDir(output).entryList({ QStringLiteral("*.manifest.json") }, QDir::Files),
        QStringList { QStringLiteral("in003.manifest.json") });
    // The names are exactly the planned ones: the old partial output is replaced, not kept beside
    // a second version.
    QCOMPARE(fixtures::filesBelow(output + QStringLiteral("/in003")),
        (QStringList { QStringLiteral("1 A3 in003 1-2.pdf"), QStringLiteral("2 B3 in003 3.pdf") }));
    QCOMPARE(fixtures::labelsOf(partial), QStringLiteral("1 2"));
    QVERIFY(logOf(*watcher).contains(
        QLatin1String("'in003.pdf' was left by a watcher that is gone: 1 of its outputs removed")));
    QCOMPARE(fixtures::filesBelow(inbox + QStringLiteral("/.scindex/claimed")), QStringList());
}

void TstWatch::sigtermStopsCleanly()
{
    // Enough pages that the split is still in work when the signal comes.
    QStringList texts;
    // Two pages share each text: pages 0 and 1 give T0, pages 398 and 399 give T199. A full split
    // therefore makes 200 outputs.
    for (int page = 0; page < 400; ++page)
        texts << QStringLiteral("T%1").arg(page / 2);
    const QString staged = staging + QStringLiteral("/big.pdf");
    QVERIFY(fixtures::writeTextPerPage(staged, texts));
    // Measured on this file's own text, and before the rename takes it out of staging.
    const QPoint at = fixtures::positionOf(staged, QStringLiteral("T0"));
    QVERIFY(QFile::rename(staged, inbox + QStringLiteral("/big.pdf")));
    auto watcher = std::make_unique<QProcess>();
    watcher->start(fixtures::toolPath(QStringLiteral("scindex")),
        { QStringLiteral("watch"), inbox, QStringLiteral("--at"), QStringLiteral("%1,%2").arg(at.x()).arg(at.y()),
            QStringLiteral("--output"), output, QStringLiteral("--settle"), QStringLiteral("0.2") });
    const QString claimed = inbox + QStringLiteral("/.scindex/claimed");
    // The file's name below the claimed folder shows that the watcher has taken it, so the signal
    // does not come while it is still waiting in the inbox.
    QTRY_VERIFY_WITH_TIMEOUT(
        fixtures::filesBelow(claimed).join(QLatin1Char(' ')).contains(QLatin1String("big.pdf")), 60000);
    stopWatcher(*watcher);
    const QString log = logOf(*watcher);
    // Which of the two ends happens depends on timing. Both are accepted, but nothing between
    // them: either all outputs exist, or none do and the input is back in the inbox.
    if (QFileInfo::exists(inbox + QStringLiteral("/done/big.pdf"))) {
        // It finished before the signal was read: all of it.
        QCOMPARE(fixtures::filesBelow(output + QStringLiteral("/big")).size(), 200);
    } else {
        QVERIFY2(log.contains(QLatin1String("stopped 'big.pdf'")), qPrintable(log));
        QVERIFY(QFileInfo::exists(inbox + QStringLiteral("/big.pdf")));
        QCOMPARE(fixtures::filesBelow(output + QStringLiteral("/big")), QStringList());
    }
    // The claim has to be gone in both cases, or a later watcher would treat the file as left
    // behind.
    QCOMPARE(fixtures::filesBelow(claimed), QStringList());
}

void TstWatch::damagedPdfGoesToFailedWithItsReason()
{
    // Ends as a PDF does, so it is taken; its body is no PDF.
    QFile damaged(staging + QStringLiteral("/broken.pdf"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The last lines satisfy the same end check as the table above, so the damage is found only
    // when the file is split.
    damaged.write("%PDF-1.4\nthis is not an object\nstartxref\n9\n%%EOF\n");
    damaged.close();
    auto watcher = startWatcher();
    QVERIFY(QFile::rename(damaged.fileName(), inbox + QStringLiteral("/broken.pdf")));
    const QString failed = inbox + QStringLiteral("/failed/broken.pdf");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(failed), 60000);
    stopWatcher(*watcher);
    QFile reason(failed + QStringLiteral(".reason.txt"));
    QVERIFY(reason.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(reason.readAll()).trimmed();
    // A few characters would be no usable reason; the log must then give the same text as the
    // reason file.
    QVERIFY2(text.size() > 10, qPrintable(text));
    const QString log = logOf(*watcher);
    QVERIFY2(log.contains(QStringLiteral("failed 'broken.pdf': %1").arg(text)), qPrintable(log));
    // A failed input leaves no output subfolder, not even an empty one.
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/broken")));
    QCOMPARE(pdfsIn(inbox), QStringList());
}

// The expected messages stop or start at the quote around a path, because the temporary folder's
// name differs from run to run.
void TstWatch::refusedStarts_data()
{
    QTest::addColumn<QString>("inboxKind");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("message");
    QTest::newRow("an inbox that is not writable") << "read-only" << QStringList() << "cannot write in inbox '";
    QTest::newRow("an inbox that does not exist") << "missing" << QStringList() << "' does not exist";
    QTest::newRow("an inbox that is a file") << "file" << QStringList() << "' is not a folder";
    QTest::newRow("a manifest file instead of a folder")
        << "folder" << QStringList { "--manifest", "m.json" } << "give --manifests DIR, not --manifest";
    QTest::newRow("a settle time that is no number")
        << "folder" << QStringList { "--settle", "soon" } << "--settle takes 0 to 3600 seconds: 'soon'";
    QTest::newRow("two inboxes") << "folder" << QStringList { "other" } << "watch takes one inbox: 'other'";
    QTest::newRow("an empty inbox path, as an unset variable gives")
        << "empty" << QStringList() << "no inbox: give the folder to watch";
    // "target" is relative to the work folder in which the process runs, so it names the inbox
    // although the two arguments are spelled differently.
    QTest::newRow("a done folder that is the inbox")
        << "folder" << QStringList { "--done", "target" } << "cannot be the inbox '";
}

void TstWatch::refusedStarts()
{
    QFETCH(QString, inboxKind);
    QFETCH(QStringList, extra);
    QFETCH(QString, message);
    // For "missing" the path is set but nothing is created there.
    const QString target = inboxKind == QLatin1String("empty") ? QString() : work->filePath(QStringLiteral("target"));
    QStringList program { fixtures::toolPath(QStringLiteral("scindex")) };
    if (inboxKind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    } else if (inboxKind == QLatin1String("file")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (inboxKind == QLatin1String("read-only")) {
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(output));
        // A temporary folder is open to its owner alone. Another user must be able to pass through
        // it, and to write in the output folder, so that the inbox is the one thing that refuses.
        QVERIFY(::chmod(QFile::encodeName(work->path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(output).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0555) == 0);
        // Permissions do not hold root back: the watcher runs as nobody there.
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            QVERIFY2(!setpriv.isEmpty(), "setpriv (util-linux) is needed to run the watcher as another user");
            // setpriv goes in front and the tool becomes its argument, so the first entry of the
            // list is still the program to start.
            program = QStringList { setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                QStringLiteral("--clear-groups") }
                + program;
        }
    }
    QProcess process;
    process.setWorkingDirectory(work->path());
    process.start(program.first(),
        program.mid(1)
            + QStringList { QStringLiteral("watch"), target, QStringLiteral("--at"), position,
                QStringLiteral("--output"), output }
            + extra);
    // A refused start ends by itself. A watcher that accepted the arguments would keep running and
    // fail here after 30 s.
    QVERIFY(process.waitForFinished(30000));
    const QString log = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(log.contains(message), qPrintable(log));
    // The refusal has to come before the watcher writes anything, so the inbox holds no files
    // afterwards.
    if (inboxKind == QLatin1String("read-only") || inboxKind == QLatin1String("folder"))
        QCOMPARE(fixtures::filesBelow(target), QStringList());
}

QTEST_GUILESS_MAIN(TstWatch)
#include "tst_watch.moc"
