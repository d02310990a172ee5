/*
 * Checks the path rules of the pdftools helpers: which folder the external tools are taken from,
 * how the file for a page is named, and where the render files lie. The folder test builds small
 * trees of empty files with and without the execute bit, so no tool is started. The naming test
 * works on strings alone. The last test looks at the real temporary folder and expects the render
 * paths to be fixed names inside it.
 */
#include "fixtures.h"
#include "pdftools/pdftools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TstPdfTools : public QObject
{
    Q_OBJECT

private slots:
    void toolFolder_data();
    void toolFolder();
    void pageFileNames_data();
    void pageFileNames();
    void temporaryFolderIsPrivate();
};

void TstPdfTools::toolFolder_data()
{
    QTest::addColumn<QStringList>("executables");
    QTest::addColumn<QString>("folder");
    QTest::newRow("a build folder: the tools beside the app")
        << QStringList { "bin/scindex", "bin/pagescope", "lib/scindex/pagescope" } << "bin";
    QTest::newRow("an installed package: the tools in ../lib/scindex")
        << QStringList { "bin/scindex", "lib/scindex/pagescope" } << "lib/scindex";
    QTest::newRow("no tools anywhere: beside the app, where they are said to be missing")
        << QStringList { "bin/scindex" } << "bin";
    // The leading "-" is this table's own mark for a file without the execute bit; toolFolder
    // strips it before creating the file.
    QTest::newRow("a pagescope that cannot be run does not count")
        << QStringList { "bin/scindex", "-lib/scindex/pagescope" } << "bin";
}

void TstPdfTools::toolFolder()
{
    QFETCH(QStringList, executables);
    QFETCH(QString, folder);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Taken by value, since the mark is cut from the path in place.
    for (QString path : executables) {
        const bool runnable = !path.startsWith(QLatin1Char('-'));
        if (!runnable)
            path.remove(0, 1);
        const QString file = root.filePath(path);
        // Opening a file for writing does not create its parent folders.
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::WriteOnly));
        touched.close();
        // The mode is set outright in both cases, so the result does not depend on the umask of
        // the run.
        QVERIFY(
            touched.setPermissions(runnable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            : QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // The function gets the application's folder and must answer with a full path, here below the
    // temporary root.
    QCOMPARE(pdftools::toolFolderFor(root.filePath(QStringLiteral("bin"))), root.filePath(folder));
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
    // Four digits are a minimum width, not a limit: page 7 becomes 0007, while 12001 keeps its
    // five digits.
    QTest::newRow("past 9999 the number grows") << 12001 << "htm"
                                                << "/t/split_pg_12001.htm";
}

void TstPdfTools::pageFileNames()
{
    QFETCH(int, page);
    QFETCH(QString, suffix);
    QFETCH(QString, name);
    // The .xml ending of the layout path is dropped before _pg_, the number and the suffix are
    // added.
    QCOMPARE(pdftools::pageFile(QStringLiteral("/t/split.xml"), page, suffix), name);
}

void TstPdfTools::temporaryFolderIsPrivate()
{
    const QFileInfo folder(pdftools::temporaryFolder());
    QVERIFY(folder.isDir());
    // Masks out the read and write bits of group and others and expects none set. Their execute
    // bits are not looked at.
    QCOMPARE(folder.permissions()
            & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
        QFileDevice::Permissions());
    QCOMPARE(pdftools::renderImage(), folder.filePath() + QStringLiteral("/text_pg_0001.png"));
    QCOMPARE(pdftools::renderLayout(), folder.filePath() + QStringLiteral("/text_pg_0001.htm"));
    QCOMPARE(pdftools::infoFilePath(), folder.filePath() + QStringLiteral("/fileinfo.txt"));
    // The test binary is the application here, so this holds when the tools lie in the same folder
    // as the test.
    QCOMPARE(QFileInfo(pdftools::pagescopePath()).path(), QCoreApplication::applicationDirPath());
}

QTEST_GUILESS_MAIN(TstPdfTools)
#include "tst_pdftools.moc"
