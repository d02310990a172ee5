#include "cli/index.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TstIndex : public QObject
{
    Q_OBJECT

private slots:
    void csvQuoting_data();
    void csvQuoting();
    void rowsOfAManifest();
    void manifestsAreRecognised_data();
    void manifestsAreRecognised();
};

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
    QTest::newRow("an empty text is an empty field") << QString() << QByteArray();
}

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
    QStringList fieldNames;
    const QList<cli::IndexRow> rows = cli::indexRows(QJsonDocument::fromJson(manifest).object(), fieldNames);
    QCOMPARE(fieldNames, (QStringList { QStringLiteral("customer"), QStringLiteral("date") }));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(cli::indexCsv(fieldNames, rows),
        QByteArray("input,range,pages,text,customer,date,path\r\n"
                   "/in/a.pdf,1-2,2,INV-7,ACME,,/o/a/INV-7.pdf\r\n"
                   "/in/b.pdf,1,1,,\"Beta, Ltd\",2026-03-01,/o/b/1.pdf\r\n"));
    const QJsonObject json = QJsonDocument::fromJson(cli::indexJson(fieldNames, rows)).object();
    QCOMPARE(json.value(QLatin1String("outputs")).toArray().size(), 2);
    QVERIFY(json.value(QLatin1String("outputs")).toArray().at(1).toObject().value(QLatin1String("text")).isNull());
}

void TstIndex::manifestsAreRecognised_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("manifest");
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

QTEST_GUILESS_MAIN(TstIndex)
#include "tst_index.moc"
