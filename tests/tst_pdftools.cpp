#include "fixtures.h"
#include "pdftools/pdftools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TstPdfTools : public QObject
{
    Q_OBJECT

private slots:
    void argumentLists_data();
    void argumentLists();
    void pageFileNames_data();
    void pageFileNames();
    void temporaryFolderIsPrivate();
    void argumentsReachTheToolUnchanged();
    void toolThatCannotStartIsReportedOnce();
    void slowToolIsKilledAtTheTimeLimit();
    void splitExtractionWritesLayoutsOnly();
};

void TstPdfTools::argumentLists_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("page count") << pdftools::pageCountArguments("/in/a b.pdf", "/t/fileinfo.txt")
                                << QStringList { "/in/a b.pdf", "-getinfo", "-outfile", "/t/fileinfo.txt" };
    QTest::newRow("layout of a whole document") << pdftools::layoutArguments("-x \"q\".pdf", "/t/split.xml")
                                                << QStringList { "-htmlformat", "-x \"q\".pdf", "/t/split.xml" };
    QTest::newRow("render of page 7") << pdftools::renderArguments("/in/a.pdf", 7,
        "/t/text.xml") << QStringList { "-htmlformat", "-f", "7", "-l", "7", "/in/a.pdf", "/t/text.xml" };
    QTest::newRow("render of page 0 converts everything") << pdftools::renderArguments("/in/a.pdf", 0, "/t/text.xml")
                                                          << QStringList { "-htmlformat", "/in/a.pdf", "/t/text.xml" };
    QTest::newRow("three ranges are three arguments")
        << pdftools::mergeArguments("/in/a.pdf", "1-2 5 7-9", "/out/1 North a.pdf")
        << QStringList { "/in/a.pdf", "-merge", "1-2", "5", "7-9", "-outfile", "/out/1 North a.pdf" };
}

void TstPdfTools::argumentLists()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QCOMPARE(arguments, expected);
}

void TstPdfTools::pageFileNames_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("name");
    QTest::newRow("first page") << 1 << "htm"
                                << "/t/split_pg_0001.htm";
    QTest::newRow("image of page 7") << 7 << "png"
                                     << "/t/split_pg_0007.png";
    QTest::newRow("past 9999 the number grows") << 12001 << "htm"
                                                << "/t/split_pg_12001.htm";
}

void TstPdfTools::pageFileNames()
{
    QFETCH(int, page);
    QFETCH(QString, suffix);
    QFETCH(QString, name);
    QCOMPARE(pdftools::pageFile(QStringLiteral("/t/split.xml"), page, suffix), name);
}

void TstPdfTools::temporaryFolderIsPrivate()
{
    const QFileInfo folder(pdftools::temporaryFolder());
    QVERIFY(folder.isDir());
    QCOMPARE(folder.permissions()
            & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
        QFileDevice::Permissions());
    QCOMPARE(pdftools::renderImage(), folder.filePath() + QStringLiteral("/text_pg_0001.png"));
    QCOMPARE(pdftools::renderLayout(), folder.filePath() + QStringLiteral("/text_pg_0001.htm"));
    QCOMPARE(pdftools::splitLayoutPage(3), folder.filePath() + QStringLiteral("/split_pg_0003.htm"));
    QCOMPARE(pdftools::infoFilePath(), folder.filePath() + QStringLiteral("/fileinfo.txt"));
    QCOMPARE(QFileInfo(pdftools::pagescopePath()).path(), QCoreApplication::applicationDirPath());
}

void TstPdfTools::argumentsReachTheToolUnchanged()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    const QStringList tricky { "a b.pdf", "\"quoted\"", "-leading dash", "Grüße, =x", "$HOME `id`" };
    int calls = 0;
    QProcess *process = pdftools::startTool(QStringLiteral("/bin/sh"),
        QStringList { "-c", "printf '%s\\n' \"$@\" > \"$0\"", out } + tricky, this, [&](QProcess *p) {
            ++calls;
            QVERIFY(!pdftools::failedToStart(p));
        });
    QVERIFY(process);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), tricky.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TstPdfTools::toolThatCannotStartIsReportedOnce()
{
    int calls = 0;
    bool failed = false;
    QPointer<QProcess> process
        = pdftools::startTool(QStringLiteral("/nonexistent/docsmith"), { "x.pdf" }, this, [&](QProcess *p) {
              ++calls;
              failed = pdftools::failedToStart(p);
          });
    // Never from inside the start call: the caller has to have returned first.
    QCOMPARE(calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    QVERIFY(failed);
    QTRY_VERIFY(process.isNull());
    QTest::qWait(50);
    QCOMPARE(calls, 1);
}

void TstPdfTools::slowToolIsKilledAtTheTimeLimit()
{
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!pdftools::runAndWait(QStringLiteral("/bin/sleep"), { "30" }, 300));
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(pdftools::runAndWait(QStringLiteral("/bin/true"), {}, 10000));
    QVERIFY(!pdftools::runAndWait(QStringLiteral("/nonexistent/pagescope"), {}, 1000));
}

void TstPdfTools::splitExtractionWritesLayoutsOnly()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("two pages.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North", "South" }));
    bool done = false;
    pdftools::startLayout(pdf, this, [&](QProcess *) { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    QVERIFY(QFile::exists(pdftools::splitLayoutPage(1)));
    QVERIFY(QFile::exists(pdftools::splitLayoutPage(2)));
    QVERIFY(!QFile::exists(pdftools::pageFile(pdftools::splitLayoutName(), 1, QStringLiteral("png"))));
}

QTEST_GUILESS_MAIN(TstPdfTools)
#include "tst_pdftools.moc"
