/*
 * Builds 200 three-page PDFs in a temporary folder, has GNU parallel run one scindex split per
 * file, then feeds the manifests to scindex index and checks the CSV it prints. The data goes
 * through files: inputs.txt lists the PDFs, nodes.txt gives the job slots, out receives the split
 * files and manifests receives one JSON file per input. The index may run only after parallel has
 * ended, since it reads the manifests the splits leave behind. The last step compares the indexed
 * paths with the files on disk in both directions, so a lost output and an unlisted one both fail.
 */
#include "fixtures.h"
#include "outputcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The README's recipe for many machines, run here with this machine's slots only: GNU parallel over
// an ssh login file, one split per input file, each with its manifest, then scindex index.
class TstParallel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recipeIndexesEveryOutput();
};

void TstParallel::initTestCase()
{
    // Moves the writable standard locations to test folders, so a run stays out of the user's own
    // settings. The search for executables below still uses PATH.
    QStandardPaths::setTestModeEnabled(true);
    // A failure here keeps Qt Test from running the test function, so a missing tool is reported
    // once and with its remedy.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("parallel")).isEmpty(),
        "GNU parallel is not installed (scripts/install-deps.sh installs it)");
}

void TstParallel::recipeIndexesEveryOutput()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QDir folder(work.path());
    QVERIFY(folder.mkpath(QStringLiteral("inbox")) && folder.mkpath(QStringLiteral("out"))
        && folder.mkpath(QStringLiteral("manifests")));
    const int count = 200;
    QByteArray inputs;
    for (int n = 0; n < count; ++n) {
        // Padded to three digits: n = 7 gives inbox/in007.pdf. The digits are turned back into a
        // number when the index rows are checked.
        const QString name = QStringLiteral("inbox/in%1.pdf").arg(n, 3, 10, QLatin1Char('0'));
        const QString a = QStringLiteral("A%1").arg(n);
        // Two pages with the same label and one with another, so each input must split into pages
        // 1-2 and page 3.
        QVERIFY(fixtures::writeTextPerPage(folder.filePath(name), { a, a, QStringLiteral("B%1").arg(n) }));
        inputs += name.toUtf8() + '\n';
    }
    // Measured once, in the first file, and used as the --at position for all 200, which works
    // because the files differ only in their labels.
    const QPoint at = fixtures::positionOf(folder.filePath(QStringLiteral("inbox/in000.pdf")), QStringLiteral("A0"));
    QVERIFY(at.x() > 0);
    QFile list(folder.filePath(QStringLiteral("inputs.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly) && list.write(inputs) == inputs.size());
    list.close();
    // ":" is this machine; a real run lists "8/user@host" lines.
    QFile nodes(folder.filePath(QStringLiteral("nodes.txt")));
    // Four bytes: 4 job slots, the local machine and a newline.
    QVERIFY(nodes.open(QIODevice::WriteOnly) && nodes.write("4/:\n") == 4);
    nodes.close();

    const QString scindex = fixtures::toolPath(QStringLiteral("scindex"));
    QProcess parallel;
    parallel.setWorkingDirectory(work.path());
    // The names are relative to the working directory set above. Parallel replaces {} with the
    // input line and {/.} with its base name without extension, so inbox/in007.pdf writes
    // manifests/in007.json; "::::" reads the inputs from a file.
    parallel.start(QStringLiteral("parallel"),
        { QStringLiteral("--will-cite"), QStringLiteral("--sshloginfile"), QStringLiteral("nodes.txt"),
            QStringLiteral("--joblog"), QStringLiteral("jobs.log"), scindex, QStringLiteral("split"),
            QStringLiteral("--quiet"), QStringLiteral("--at"), QStringLiteral("%1,%2").arg(at.x()).arg(at.y()),
            QStringLiteral("--output"), QStringLiteral("out"), QStringLiteral("--manifest"),
            QStringLiteral("manifests/{/.}.json"), QStringLiteral("{}"), QStringLiteral("::::"),
            QStringLiteral("inputs.txt") });
    QVERIFY(parallel.waitForFinished(500000));
    // GNU parallel's exit code counts failed jobs, so zero means that every split succeeded.
    QVERIFY2(parallel.exitCode() == 0, parallel.readAllStandardError().constData());

    QStringList manifests;
    for (const QString &name : QDir(folder.filePath(QStringLiteral("manifests"))).entryList({ "*.json" }, QDir::Files))
        manifests << folder.filePath(QStringLiteral("manifests/") + name);
    QCOMPARE(manifests.size(), count);
    QProcess index;
    index.setWorkingDirectory(work.path());
    index.start(scindex, QStringList { QStringLiteral("index") } + manifests);
    QVERIFY(index.waitForFinished(60000));
    QCOMPARE(index.exitCode(), 0);
    QList<QByteArray> lines = index.readAllStandardOutput().split('\n');
    // The output ends with a line feed, so the split leaves one empty piece at the end. Taking it
    // and the header off leaves data rows only.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.takeFirst(), QByteArray("input,range,pages,text,path\r"));

    // Every row names an output that is there, holding the pages the row says, with the input's
    // text; every file written is in the index once.
    QSet<QString> indexed;
    for (const QByteArray &line : std::as_const(lines)) {
        // Rows end in CR LF and the split removed the LF; chopped(1) removes the CR, which would
        // otherwise stick to the path.
        const QStringList cells = QString::fromUtf8(line.chopped(1)).split(QLatin1Char(','));
        QCOMPARE(cells.size(), 5);
        const QString input = QFileInfo(cells.at(0)).completeBaseName();
        // From "in007" the text after "in" is "007", which becomes 7 and so matches the labels A7
        // and B7.
        const QString number = QString::number(input.mid(2).toInt());
        const bool first = cells.at(1) == QLatin1String("1-2");
        // A range that is not 1-2 must be exactly 3; any other value fails here.
        QCOMPARE(cells.at(1), first ? QStringLiteral("1-2") : QStringLiteral("3"));
        QCOMPARE(cells.at(2), first ? QStringLiteral("2") : QStringLiteral("1"));
        QCOMPARE(cells.at(3), (first ? QStringLiteral("A") : QStringLiteral("B")) + number);
        const QString path = cells.at(4);
        QCOMPARE(QFileInfo(path).absolutePath(), folder.filePath(QStringLiteral("out/") + input));
        QCOMPARE(fixtures::labelsOf(path), first ? QStringLiteral("1 2") : QStringLiteral("3"));
        QVERIFY2(!indexed.contains(path), qPrintable(path));
        indexed.insert(path);
    }
    // Two outputs for each of the 200 inputs, 400 in all.
    QCOMPARE(indexed.size(), 2 * count);
    QSet<QString> written;
    for (const QString &file : fixtures::filesBelow(folder.filePath(QStringLiteral("out"))))
        written.insert(folder.filePath(QStringLiteral("out/") + file));
    QCOMPARE(written, indexed);
}

QTEST_GUILESS_MAIN(TstParallel)
#include "tst_parallel.moc"
