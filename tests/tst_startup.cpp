#include "engine/messagelog.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The app is started for real in a child process: its message log, its first entry and its fatal
// path are what a support request relies on.
class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    void lineFormat_data();
    void lineFormat();
    void eachRunStartsAFreshLog();
    void fatalMessageIsTheLastLineAndAborts();
    void filesGivenToTheAppAreListedAndCounted_data();
    void filesGivenToTheAppAreListedAndCounted();
    void aMistypedCommandOpensNoWindow();

private:
    QProcessEnvironment childEnvironment(const QString &dataHome, const QString &platform) const;
    QString logOf(const QString &dataHome) const
    {
        return dataHome + QStringLiteral("/Scindex/Scindex/scindexlog.txt");
    }
};

void TstStartup::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    QTest::newRow("debug") << int(QtDebugMsg) << "Debug: x";
    QTest::newRow("info") << int(QtInfoMsg) << "Info: x";
    QTest::newRow("warning") << int(QtWarningMsg) << "Warning: x";
    QTest::newRow("critical") << int(QtCriticalMsg) << "Critical: x";
    QTest::newRow("fatal") << int(QtFatalMsg) << "Fatal: x";
}

void TstStartup::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, line);
    QCOMPARE(messagelog::formatLine(QtMsgType(type), QStringLiteral("x")), line);
}

QProcessEnvironment TstStartup::childEnvironment(const QString &dataHome, const QString &platform) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // As on a desktop session; without it Qt warns before the app's first entry.
    const QString runtime = dataHome + QStringLiteral("-runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    return environment;
}

void TstStartup::eachRunStartsAFreshLog()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The data folder does not exist yet, as on a fresh machine: start-up must make it.
    const QString dataHome = work.path() + QStringLiteral("/data");
    const QString log = logOf(dataHome);
    const QString expectedFirst = QStringLiteral("Debug: Current path: ") + work.path();

    for (int run = 0; run < 2; ++run) {
        QProcess app;
        app.setWorkingDirectory(work.path());
        app.setProcessEnvironment(childEnvironment(dataHome, QStringLiteral("offscreen")));
        app.start(fixtures::toolPath(QStringLiteral("scindex")), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 20000);
        QByteArray contents;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile file(log);
                contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                return contents.contains("Current path:");
            }(),
            20000);
        app.kill();
        app.waitForFinished();
        const QList<QByteArray> lines = contents.split('\n');
        QCOMPARE(QString::fromUtf8(lines.first()), expectedFirst);
        QCOMPARE(contents.count("Current path:"), 1);
    }
}

void TstStartup::fatalMessageIsTheLastLineAndAborts()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString dataHome = work.path() + QStringLiteral("/data");
    QProcess app;
    app.setWorkingDirectory(work.path());
    // No such platform plug-in: Qt ends the start with a fatal message.
    app.setProcessEnvironment(childEnvironment(dataHome, QStringLiteral("no-such-platform")));
    app.start(fixtures::toolPath(QStringLiteral("scindex")), {});
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitStatus(), QProcess::CrashExit);

    QFile file(logOf(dataHome));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QVERIFY(!lines.isEmpty());
    // The fatal text may span lines; its first line carries the prefix and nothing follows it.
    qsizetype fatal = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).startsWith("Fatal: "))
            fatal = i;
    QVERIFY(fatal >= 0);
    static const QRegularExpression prefix(QStringLiteral("^(Debug|Info|Warning|Critical|Fatal): "));
    for (qsizetype i = fatal + 1; i < lines.size(); ++i)
        QVERIFY2(!prefix.match(QString::fromUtf8(lines.at(i))).hasMatch(), lines.at(i).constData());
    // The terminal gets it too, instead of a bare crash.
    QVERIFY(app.readAllStandardError().contains("Fatal: "));
}

void TstStartup::filesGivenToTheAppAreListedAndCounted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");
    // As a file manager's "Open with" starts it, with a toolkit option in front that is not a file.
    QTest::newRow("after a toolkit option")
        << QStringList { "-platform", "offscreen", "a.pdf", "folder.pdf", "notes.txt" } << "xcb";
    QTest::newRow("a file first") << QStringList { "a.pdf", "folder.pdf", "notes.txt" } << "offscreen";
    QTest::newRow("a folder first") << QStringList { "folder.pdf", "a.pdf", "notes.txt" } << "offscreen";
}

void TstStartup::filesGivenToTheAppAreListedAndCounted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(fixtures::writeTextPerPage(work.filePath(QStringLiteral("a.pdf")), { "x", "y", "z" }));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("folder.pdf"))));
    const QString dataHome = work.path() + QStringLiteral("/data");
    QProcess app;
    app.setWorkingDirectory(work.path());
    app.setProcessEnvironment(childEnvironment(dataHome, platform));
    app.start(fixtures::toolPath(QStringLiteral("scindex")), arguments);
    QVERIFY(app.waitForStarted());
    QByteArray contents;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile file(logOf(dataHome));
            contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return contents.contains("Page number is:");
        }(),
        20000);
    app.kill();
    app.waitForFinished();
    // The relative name is listed as the full path, counted once, and nothing else is.
    QCOMPARE(contents.count(" -getinfo "), 1);
    QVERIFY2(contents.contains(QFile::encodeName(work.filePath(QStringLiteral("a.pdf"))) + " -getinfo "),
        contents.constData());
    QVERIFY(contents.contains("Page number is:3."));
}

void TstStartup::aMistypedCommandOpensNoWindow()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(fixtures::writeTextPerPage(work.filePath(QStringLiteral("a.pdf")), { "x", "y" }));
    const QString dataHome = work.path() + QStringLiteral("/data");
    QProcess app;
    app.setWorkingDirectory(work.path());
    // A display it could open a window on.
    app.setProcessEnvironment(childEnvironment(dataHome, QStringLiteral("offscreen")));
    app.start(fixtures::toolPath(QStringLiteral("scindex")),
        { QStringLiteral("spilt"), QStringLiteral("--at"), QStringLiteral("1,2"), QStringLiteral("a.pdf") });
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 2);
    QVERIFY(app.readAllStandardError().startsWith("scindex: unknown command 'spilt'\nusage: "));
    QCOMPARE(app.readAllStandardOutput(), QByteArray());
    // The window's message log is not started.
    QVERIFY(!QFile::exists(logOf(dataHome)));
}

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
