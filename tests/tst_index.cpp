/*
 * Checks the index feature at two levels: direct calls of the cli functions that recognise a
 * manifest, turn it into rows and write rows as CSV or JSON, and runs of the scindex tool as a
 * child process. The direct tests follow the order the functions need: indexRows fills the field
 * names, which then go with the rows to indexCsv or indexJson. The process tests write manifests
 * into a temporary directory and compare exit code, standard output and standard error, so the
 * tool must exist at the path fixtures::toolPath gives.
 */
#include "cli/index.h"
#include "fixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TstIndex : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs a slot named like a test plus "_data" first and then the test once per row, so
    // both names of a pair must change together.
    void csvQuoting_data();
    void csvQuoting();
    void rowsOfAManifest();
    void manifestsAreRecognised_data();
    void manifestsAreRecognised();
    void commandMergesManifests();
    void commandRefusesWhatIsNoManifest_data();
    void commandRefusesWhatIsNoManifest();
};

namespace {

// The two manifests name different inputs, so the order of the merged rows shows the order in
// which the files were taken. Neither has fields, which leaves the CSV with its five fixed
// columns.
const QByteArray firstManifest = R"({"manifest": 1, "rule": {"name": null}, "inputs": [{"path": "/in/a.pdf",
    "outputs": [{"range": "1-2", "pages": 2, "text": "INV-7", "path": "/o/a/INV-7.pdf", "written": true}]}]})";
const QByteArray secondManifest = R"({"manifest": 1, "rule": {"name": null}, "inputs": [{"path": "/in/b.pdf",
    "outputs": [{"range": "1", "pages": 1, "text": "INV-9", "path": "/o/b/INV-9.pdf", "written": true}]}]})";

struct IndexRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A process that cannot start takes the same early return as one still running after 60 seconds:
// waitForFinished gives false, and the caller sees exit code -1 with both outputs empty.
IndexRun runIndex(const QStringList &arguments)
{
    QProcess process;
    process.start(fixtures::toolPath(QStringLiteral("scindex")), QStringList { QStringLiteral("index") } + arguments);
    IndexRun run;
    if (!process.waitForFinished(60000))
        return run;
    // exitCode() means something only after a normal exit; a crash is turned into -1 so that it
    // cannot pass for 0 or 2.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A short write counts as failure. The file is closed, and so flushed, when it goes out of scope,
// before the tool is started to read it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void TstIndex::csvQuoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("cell");
    QTest::newRow("a plain text stays as it is") << QStringLiteral("INV-7") << QByteArray("INV-7");
    QTest::newRow("a comma quotes the field") << QStringLiteral("ACME, Inc.") << QByteArray("\"ACME, Inc.\"");
    QTest::newRow("a quote is doubled") << QStringLiteral("the \"best\"") << QByteArray("\"the \"\"best\"\"\"");
    QTest::newRow("a line break stays inside the quotes") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("a leading blank is kept by quoting") << QStringLiteral(" x") << QByteArray("\" x\"");
    QTest::newRow("UTF-8 as it is") << QStringLiteral("M\u00fcller \u6771\u4eac")
                                    << QStringLiteral("M\u00fcller \u6771\u4eac").toUtf8();
    // Empty means no quotes either: the row then reads "3,,/o/x.pdf".
    QTest::newRow("an empty text is an empty field") << QString() << QByteArray();
}

// Only the text varies, and the other values need no quotes, not even the range with its inner
// blank. Comparing the whole output also fixes the header line and the CRLF line ends.
void TstIndex::csvQuoting()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, cell);
    cli::IndexRow row;
    row.input = QStringLiteral("in.pdf");
    row.range = QStringLiteral("1-2 5");
    row.pages = 3;
    row.text = text;
    row.path = QStringLiteral("/o/x.pdf");
    const QByteArray csv = cli::indexCsv({}, { row });
    QCOMPARE(csv, "input,range,pages,text,path\r\nin.pdf,1-2 5,3," + cell + ",/o/x.pdf\r\n");
}

void TstIndex::rowsOfAManifest()
{
    // Two inputs; an output that was not written is left out; fields of later outputs add columns.
    const QByteArray manifest = R"({"manifest": 1, "dryRun": false, "rule": {"name": null},
        "inputs": [
          {"path": "/in/a.pdf", "outputs": [
            {"range": "1-2", "pages": 2, "text": "INV-7", "path": "/o/a/INV-7.pdf", "written": true,
             "fields": {"customer": "ACME"}},
            {"range": "3", "pages": 1, "text": "INV-8", "path": "/o/a/INV-8.pdf", "written": false}]},
          {"path": "/in/b.pdf", "outputs": [
            {"range": "1", "pages": 1, "text": null, "path": "/o/b/1.pdf", "written": true,
             "fields": {"date": "2026-03-01", "customer": "Beta, Ltd"}}]}]})";
    // Filled by indexRows: customer comes from the first output, date is added by the one of the
    // second input. The first row has no date, so its cell stays empty.
    QStringList fieldNames;
    const QList<cli::IndexRow> rows = cli::indexRows(QJsonDocument::fromJson(manifest).object(), fieldNames);
    QCOMPARE(fieldNames, (QStringList { QStringLiteral("customer"), QStringLiteral("date") }));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(cli::indexCsv(fieldNames, rows),
        QByteArray("input,range,pages,text,customer,date,path\r\n"
                   "/in/a.pdf,1-2,2,INV-7,ACME,,/o/a/INV-7.pdf\r\n"
                   "/in/b.pdf,1,1,,\"Beta, Ltd\",2026-03-01,/o/b/1.pdf\r\n"));
    // A null text is an empty cell in the CSV above, but must stay null in the JSON.
    const QJsonObject json = QJsonDocument::fromJson(cli::indexJson(fieldNames, rows)).object();
    QCOMPARE(json.value(QLatin1String("outputs")).toArray().size(), 2);
    QVERIFY(json.value(QLatin1String("outputs")).toArray().at(1).toObject().value(QLatin1String("text")).isNull());
}

void TstIndex::manifestsAreRecognised_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("manifest");
    // Inputs and rule are enough; the "manifest" number is not needed to be recognised.
    QTest::newRow("a manifest") << QByteArray(R"({"inputs": [], "rule": {}})") << true;
    QTest::newRow("an object without a rule") << QByteArray(R"({"inputs": []})") << false;
    QTest::newRow("another JSON document") << QByteArray(R"({"candidates": []})") << false;
}

void TstIndex::manifestsAreRecognised()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, manifest);
    QCOMPARE(cli::isManifest(QJsonDocument::fromJson(json).object()), manifest);
}

void TstIndex::commandMergesManifests()
{
    QTemporaryDir work;
    QVERIFY(writeFile(work.filePath(QStringLiteral("a.json")), firstManifest));
    QVERIFY(writeFile(work.filePath(QStringLiteral("b.json")), secondManifest));
    // Rows follow the order of the arguments, under a single header.
    const IndexRun csv = runIndex({ work.filePath(QStringLiteral("a.json")), work.filePath(QStringLiteral("b.json")) });
    QCOMPARE(csv.exitCode, 0);
    QCOMPARE(csv.out,
        QByteArray("input,range,pages,text,path\r\n/in/a.pdf,1-2,2,INV-7,/o/a/INV-7.pdf\r\n"
                   "/in/b.pdf,1,1,INV-9,/o/b/INV-9.pdf\r\n"));
    const IndexRun json = runIndex({ QStringLiteral("--json"), work.filePath(QStringLiteral("b.json")) });
    QCOMPARE(json.exitCode, 0);
    const QJsonArray outputs = QJsonDocument::fromJson(json.out).object().value(QLatin1String("outputs")).toArray();
    QCOMPARE(outputs.size(), 1);
    QCOMPARE(outputs.at(0).toObject().value(QLatin1String("path")).toString(), QStringLiteral("/o/b/INV-9.pdf"));
}

// The message is the part of the error text next to the quoted path. Empty content tells the test
// to leave the file out altogether.
void TstIndex::commandRefusesWhatIsNoManifest_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("a file that is not there") << QByteArray() << "cannot read manifest '";
    QTest::newRow("a JSON document that is no manifest")
        << QByteArray(R"({"candidates": []})") << "' is not a scindex manifest";
    QTest::newRow("a file that is no JSON") << QByteArray("%PDF-1.4") << "' is not a scindex manifest: ";
}

void TstIndex::commandRefusesWhatIsNoManifest()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir work;
    const QString good = work.filePath(QStringLiteral("good.json"));
    const QString bad = work.filePath(QStringLiteral("bad.json"));
    QVERIFY(writeFile(good, firstManifest));
    if (!content.isEmpty())
        QVERIFY(writeFile(bad, content));
    // A good manifest first: nothing of it is printed once a later one fails.
    const IndexRun run = runIndex({ good, bad });
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    const QString error = QString::fromLocal8Bit(run.err);
    QVERIFY2(error.contains(message) && error.contains(bad), qPrintable(error));
}

QTEST_GUILESS_MAIN(TstIndex)
#include "tst_index.moc"
