/*
 * Builds a Debian package with cpack and checks the result from outside, through dpkg-deb, lintian
 * and a run of the unpacked program. initTestCase has to come first: it creates the temporary
 * folder and stores the package's path in deb, which the other tests read. Each command goes
 * through run(), which hands back exit code and output, and the tests judge by these. The last
 * test unpacks the package, splits a small PDF with it and compares the names of the files
 * written.
 */
#include "fixtures.h"
#include "outputcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The Debian package built from this build folder: what it holds, what lintian says of it, and an
// unpacked copy that splits a file with the tools of its own place.
class TstPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlFields();
    void contents_data();
    void contents();
    void lintianFindsNoError();
    void unpackedCopyRuns();

private:
    using Run = fixtures::CommandRun;
    // An empty folder means the temporary one, so work must be set before such a call.
    Run run(const QString &program, const QStringList &arguments, const QString &folder = QString());

    // The folder is deleted together with this object, and the package and the unpacked copy lie
    // inside it.
    std::unique_ptr<QTemporaryDir> work;
    QString deb;
};

TstPackage::Run TstPackage::run(const QString &program, const QStringList &arguments, const QString &folder)
{
    return fixtures::runHeadless(program, arguments, folder.isEmpty() ? work->path() : folder, 600000);
}

// Qt Test calls this slot before the others and skips them if it fails, so a missing tool or a
// failed build is reported once.
void TstPackage::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    // cpack and dpkg-deb are looked up first, so a missing tool gives a clear message instead of a
    // failed command.
    const QString cpack = QStandardPaths::findExecutable(QStringLiteral("cpack"));
    QVERIFY2(!cpack.isEmpty(), "cpack is not installed");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty(), "dpkg-deb is not installed");
    // Packaged into a folder of the test's own, so parallel tests never see a half-written package.
    const Run built = run(cpack,
        { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
            QStringLiteral(SCINDEX_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), work->path() });
    QVERIFY2(built.exitCode == 0, built.out.constData());
    const QStringList debs = QDir(work->path()).entryList({ QStringLiteral("scindex_*_amd64.deb") }, QDir::Files);
    // The folder is new, so a match can only come from this run. More than one would leave open
    // which package to test.
    QCOMPARE(debs.size(), 1);
    deb = work->filePath(debs.first());
}

void TstPackage::controlFields()
{
    const Run info = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-I"), deb });
    QCOMPARE(info.exitCode, 0);
    const QString text = QString::fromUtf8(info.out);
    // The line break closes the value, so a longer name such as "scindex-extra" would not match.
    QVERIFY2(text.contains(QStringLiteral("Package: scindex\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Architecture: amd64\n")), qPrintable(text));
    // Depends come from the shared libraries the programs link.
    for (const char *library : { "libqt6core6", "libqt6widgets6", "libqpdf", "libpoppler-qt6" })
        QVERIFY2(text.contains(QLatin1String(library)), library);
}

void TstPackage::contents_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("the app in the path") << QStringLiteral("./usr/bin/scindex");
    QTest::newRow("pagescope among the helper programs") << QStringLiteral("./usr/lib/scindex/pagescope");
    QTest::newRow("docsmith among the helper programs") << QStringLiteral("./usr/lib/scindex/docsmith");
    QTest::newRow("the OCR module beside pagescope") << QStringLiteral("./usr/lib/scindex/pagescope-ocr.so");
    QTest::newRow("the desktop entry") << QStringLiteral("./usr/share/applications/scindex.desktop");
    QTest::newRow("the icon") << QStringLiteral("./usr/share/icons/hicolor/scalable/apps/scindex.svg");
    QTest::newRow("scindex's man page") << QStringLiteral("./usr/share/man/man1/scindex.1.gz");
    QTest::newRow("pagescope's man page") << QStringLiteral("./usr/share/man/man1/pagescope.1.gz");
    QTest::newRow("docsmith's man page") << QStringLiteral("./usr/share/man/man1/docsmith.1.gz");
    QTest::newRow("the copyright file") << QStringLiteral("./usr/share/doc/scindex/copyright");
    QTest::newRow("the watch folder's systemd unit") << QStringLiteral("./lib/systemd/system/scindex-watch@.service");
}

void TstPackage::contents()
{
    QFETCH(QString, path);
    const Run listing = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-c"), deb });
    QCOMPARE(listing.exitCode, 0);
    QStringList paths;
    // The path is the last word of each line, so a path containing a blank would be cut. For the
    // empty line at the end lastIndexOf gives -1, and mid(0) yields an empty entry that matches no
    // row.
    for (const QByteArray &line : listing.out.split('\n'))
        paths << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
    // Whole entries are compared, so a row needs the leading "./" that dpkg-deb prints.
    QVERIFY2(paths.contains(path), qPrintable(QString::fromUtf8(listing.out)));
}

void TstPackage::lintianFindsNoError()
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    QVERIFY2(!lintian.isEmpty(), "lintian is not installed");
    // Warnings do not fail this test: lintian is told to fail on errors.
    const Run checked = run(lintian, { QStringLiteral("--fail-on"), QStringLiteral("error"), deb });
    QVERIFY2(checked.exitCode == 0, (checked.out + checked.err).constData());
    // Looks for an error tag at the start of a line; the first line has no line break before it
    // and needs its own check.
    QVERIFY2(!checked.out.contains("\nE: ") && !checked.out.startsWith("E: "), checked.out.constData());
}

void TstPackage::unpackedCopyRuns()
{
    const QString root = work->filePath(QStringLiteral("root"));
    // The option -x just unpacks the files, so nothing is installed on the system.
    QCOMPARE(run(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), deb, root }).exitCode, 0);
    const QString scindex = root + QStringLiteral("/usr/bin/scindex");
    // Nothing of the build folder beside the unpacked app: the tools can only come from its own place.
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/usr/bin/pagescope")));

    const Run version = run(scindex, { QStringLiteral("--version") });
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(version.out.contains("scindex"), version.out.constData());

    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    QVERIFY(
        fixtures::writeTextPerPage(pdf, { QStringLiteral("North"), QStringLiteral("North"), QStringLiteral("South") }));
    // The position is measured in the PDF just written, so --at does not depend on fixed
    // coordinates.
    const QPoint north = fixtures::positionOf(pdf, QStringLiteral("North"));
    QVERIFY(north.x() > 0);
    const QString out = work->filePath(QStringLiteral("out"));
    const Run split = run(scindex,
        { QStringLiteral("split"), QStringLiteral("--at"), QStringLiteral("%1,%2").arg(north.x()).arg(north.y()),
            QStringLiteral("--output"), out, QStringLiteral("--quiet"), pdf },
        work->path());
    QVERIFY2(split.exitCode == 0, split.err.constData());
    QStringList written = QDir(out + QStringLiteral("/invoices")).entryList({ QStringLiteral("*.pdf") }, QDir::Files);
    written.sort();
    // The text at that point changes after page 2, so pages 1-2 form the first file and page 3 the
    // second. The folder "invoices" comes from the input's name.
    QCOMPARE(written,
        (QStringList { QStringLiteral("1 North invoices 1-2.pdf"), QStringLiteral("2 South invoices 3.pdf") }));
}

// Runs with a QCoreApplication and without a GUI, so the test program itself needs no display.
QTEST_GUILESS_MAIN(TstPackage)
#include "tst_package.moc"
