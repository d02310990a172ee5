#include "fixtures.h"
#include "pdftools/pdftools.h"

#include <QFile>
#include <QFileInfo>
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
    QCOMPARE(pdftools::infoFilePath(), folder.filePath() + QStringLiteral("/fileinfo.txt"));
    QCOMPARE(QFileInfo(pdftools::pagescopePath()).path(), QCoreApplication::applicationDirPath());
}

QTEST_GUILESS_MAIN(TstPdfTools)
#include "tst_pdftools.moc"
