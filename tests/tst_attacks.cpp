/*
 * Runs the command-line program in a temporary tree and compares its exit code, error text, output
 * files and manifest with what a row expects. A test builds a Scene, which holds the inputs, the
 * output folder, TMPDIR and the tools, and may replace one tool by a shell script before the run.
 * Where files outside the outputs must stay untouched, a map of their hashes is taken before and
 * after and the two are compared. initTestCase() finds the position to split by, which splitAt()
 * then hands to the other tests, so it has to run first.
 */
#include "fixtures.h"
#include "outputcheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What a hostile or unlucky user does to the command line, its tools and its files, run against the
// real scindex: each row says what must be on disk afterwards and how scindex must exit.
namespace {

using Run = fixtures::CommandRun;

// The user nobody: a run as root passes every permission check, so those rows run as nobody.
constexpr uid_t nobody = 65534;

// One attack's folders: the working folder, the inputs, the output folder, TMPDIR, and a copy of scindex
// with its tools, real or stand-ins, beside it.
class Scene
{
public:
    // The output folder is not made here: tests of refused runs check that it does not exist
    // afterwards, which tells something only if nothing but scindex creates it.
    Scene()
    {
        for (const char *folder : { "cwd", "in", "tmp", "bin" })
            QDir().mkpath(path(QLatin1String(folder)));
        // Hard links are cheap; a copy where they cannot be made.
        const QString scindex = bin(QStringLiteral("scindex"));
        if (::link(QFile::encodeName(fixtures::toolPath(QStringLiteral("scindex"))).constData(),
                QFile::encodeName(scindex).constData())
            != 0)
            QFile::copy(fixtures::toolPath(QStringLiteral("scindex")), scindex);
        for (const QString &tool : { QStringLiteral("pagescope"), QStringLiteral("docsmith") })
            QFile::link(fixtures::toolPath(tool), bin(tool));
    }

    // The constructor reports nothing, so tests check this first. It covers a temporary folder
    // that could not be made as well as a scindex that could be neither linked nor copied.
    bool isValid() const { return root.isValid() && QFileInfo(bin(QStringLiteral("scindex"))).isExecutable(); }

    QString path(const QString &relative) const { return root.filePath(relative); }
    QString rootPath() const { return root.path(); }
    QString bin(const QString &name) const { return path(QStringLiteral("bin/") + name); }
    QString input(const QString &name) const { return path(QStringLiteral("in/") + name); }
    QString out() const { return path(QStringLiteral("out")); }

    /// Replaces the tool `name` by a shell script; $REAL in it is the real tool.
    void standIn(const QString &name, const QByteArray &body) const
    {
        // The link has to go first: opening it for writing would follow it and overwrite the real
        // tool.
        QFile::remove(bin(name));
        QFile file(bin(name));
        file.open(QIODevice::WriteOnly);
        // The path stands in single quotes, so spaces and dollar signs in it reach the shell
        // unchanged. The body is added as it is and decides itself whether to hand over with exec
        // "$REAL" "$@".
        file.write("#!/bin/sh\nREAL='" + QFile::encodeName(fixtures::toolPath(name)) + "'\n" + body + "\n");
        file.close();
        // A newly written file has no execute bits, and without them scindex could not start the
        // script.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }

    /// Lets nobody into every folder and file of the scene. The tools are copied in: the build folder
    /// they link to may be closed to other users.
    void openToEveryone() const
    {
        // Call this after the scene's files are made and before a test takes permissions away,
        // since it sets every folder it reaches to 0777. A tool already replaced by standIn() is
        // no symbolic link and keeps its script.
        for (const QString &tool : { QStringLiteral("pagescope"), QStringLiteral("docsmith") }) {
            if (QFileInfo(bin(tool)).isSymLink() && QFile::remove(bin(tool)))
                QFile::copy(fixtures::toolPath(tool), bin(tool));
        }
        ::chmod(QFile::encodeName(root.path()).constData(), 0777);
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            // chmod() follows links, so a link that stayed in the loop would change the mode of
            // its target, which may lie outside the scene.
            if (it.fileInfo().isSymLink())
                continue;
            ::chmod(QFile::encodeName(entry).constData(), it.fileInfo().isDir() ? 0777 : 0755);
        }
    }

    QProcessEnvironment environment() const
    {
        // No platform plugin has this name, so a run that tried to start a graphical application
        // would fail at once instead of opening a window. TMPDIR, HOME and XDG_DATA_HOME point
        // into the scene, where stray files show up: the tests that expect an empty tmp folder
        // would also notice something written to HOME.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("cwd/data")));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    /// Starts scindex in the working folder; as the user nobody when `asNobody` and this runs as root.
    void start(QProcess &process, const QStringList &arguments, bool asNobody = false) const
    {
        process.setProcessEnvironment(environment());
        // Relative arguments such as "out" or "setting.ini" are resolved against this folder.
        process.setWorkingDirectory(path(QStringLiteral("cwd")));
        if (asNobody && ::geteuid() == 0) {
            // User, group and supplementary groups are all changed, since a group kept from root
            // could still grant access. The "--" keeps setpriv from taking scindex's options as
            // its own. When the tests do not run as root the other branch is enough, because
            // permission checks already apply to that user.
            process.start(QStringLiteral("setpriv"),
                QStringList { QStringLiteral("--reuid=%1").arg(nobody), QStringLiteral("--regid=%1").arg(nobody),
                    QStringLiteral("--clear-groups"), QStringLiteral("--"), bin(QStringLiteral("scindex")) }
                    + arguments);
        } else {
            process.start(bin(QStringLiteral("scindex")), arguments);
        }
    }

    static Run finish(QProcess &process) { return fixtures::finishCommand(process, 120000); }

    Run scindex(const QStringList &arguments, bool asNobody = false) const
    {
        // Tests that signal the process or redirect its standard output need it while it runs, so
        // they call start() and finish() themselves.
        QProcess process;
        start(process, arguments, asNobody);
        return finish(process);
    }

    /// Every file below the scene but the output folder, the tools and the inputs given, with a hash of
    /// its bytes: what a run must leave as it found it.
    QMap<QString, QByteArray> outsideOutputs() const
    {
        // Keys are paths relative to the root, so comparing two maps finds files added, removed or
        // changed. The inputs are among them, and a run that touched one fails the comparison.
        QMap<QString, QByteArray> files;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString relative = QDir(root.path()).relativeFilePath(file);
            if (relative.startsWith(QLatin1String("out/")) || relative.startsWith(QLatin1String("bin/")))
                continue;
            QFile bytes(file);
            // isFile() is asked before open(), because opening a FIFO for reading would block
            // until somebody writes to it. The fixed text still records that the entry is there. A
            // symbolic link to a file is hashed by the bytes of its target.
            files.insert(relative,
                it.fileInfo().isFile() && bytes.open(QIODevice::ReadOnly)
                    ? QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256)
                    : QByteArray("not a regular file"));
        }
        return files;
    }

private:
    // Removes the whole tree when the Scene goes out of scope. A Scene is local to a test
    // function, so each row starts from a fresh one.
    QTemporaryDir root;
};

// A process that has ended but is not yet reaped (a zombie of whoever inherited it) counts as gone.
bool isRunning(pid_t pid)
{
    // Signal 0 sends nothing and only asks whether the process can be signalled. A refusal for
    // lack of permission also reads as not running, so this is meant for processes of the same
    // user.
    if (::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The line reads like "4711 (sleep) Z 1 ...", and the name in parentheses may itself hold
    // spaces or a closing parenthesis, so the last one is searched for. Here it stands at index
    // 11, and the state letter follows two places on, at index 13. A line without a parenthesis
    // counts as running.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    // A missing or unreadable manifest gives an empty object, and looking up values in it yields
    // empty arrays and false. The caller's comparison then fails with a message, where a crash
    // would say nothing.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that is missing and one that is empty look the same to the caller. Tests that read a
    // pid from it therefore check that the number is above zero.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TstAttacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manifestTargets_data();
    void manifestTargets();
    void hostileNames_data();
    void hostileNames();
    void trueReasons_data();
    void trueReasons();
    void signalsEndARunCleanly_data();
    void signalsEndARunCleanly();
    void toolsDieWithAKilledRun_data();
    void toolsDieWithAKilledRun();
    void linkedSubfolders_data();
    void linkedSubfolders();
    void racesAndKilledTools_data();
    void racesAndKilledTools();
    void positionsBeyondAnyPage_data();
    void positionsBeyondAnyPage();
    void damagedRulesAreRefused_data();
    void damagedRulesAreRefused();
    void rulesListOneLineEach();
    void settingsThatAreNoFiles_data();
    void settingsThatAreNoFiles();

private:
    QStringList splitAt() const
    {
        // The common start of a split command, to which tests append their options and inputs.
        // trueReasons() passes these entries on one by one by index, so an added entry has to be
        // added there too.
        return { QStringLiteral("split"), QStringLiteral("--at"),
            QStringLiteral("%1,%2").arg(north.x()).arg(north.y()) };
    }
    // Where "North" stands on a page made by writeTextPerPage(). The test inputs come from the
    // same function, so the text at this point decides the split: pages reading North, North,
    // South give one output for pages 1-2 and one for page 3.
    QPoint north;
};

void TstAttacks::initTestCase()
{
    // This switch acts inside the test process alone. The scindex it starts gets its folders from
    // Scene::environment().
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("probe.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North", "North", "South" }));
    north = fixtures::positionOf(pdf, QStringLiteral("North"));
    // A failure here keeps the test functions from running, which is wanted: without a usable
    // position their splits would mean nothing.
    QVERIFY(north.x() > 0);
}

void TstAttacks::manifestTargets_data()
{
    // A target is relative to the scene unless it is "-" or starts with a slash. Exit code 2
    // stands for a run refused before any work, 3 for one that split its inputs but could not
    // write the manifest.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("the first input, as --manifest in/*.pdf gives it")
        << "in/a.pdf" << false << 2 << "it is an input of the run";
    QTest::newRow("the first input in a dry run") << "in/a.pdf" << true << 2 << "it is an input of the run";
    // The link's path differs from the input's, so comparing the two as text would not find the
    // clash; the target has to be resolved.
    QTest::newRow("a link to an input") << "cwd/link.json" << false << 2 << "it is an input of the run";
    QTest::newRow("an output of an earlier run") << "out/a/1 North a 1-2.pdf" << false << 2 << "where the outputs go";
    QTest::newRow("a new file among the outputs") << "out/a/m.json" << true << 2 << "where the outputs go";
    QTest::newRow("the output subfolder itself") << "out/a" << false << 2 << "where the outputs go";
    QTest::newRow("a file that is no manifest")
        << "cwd/notes.json" << false << 2 << "it exists and is not a manifest written by scindex";
    QTest::newRow("a folder") << "cwd/folder" << false << 2 << "it is a folder";
    QTest::newRow("an earlier manifest is replaced") << "cwd/m.json" << false << 0 << "";
    QTest::newRow("a new file") << "cwd/new.json" << false << 0 << "";
    // /dev/full opens without trouble and fails on writing. The error therefore comes after the
    // splitting, which is why this row expects 3 and not 2.
    QTest::newRow("a full device") << "/dev/full" << false << 3
                                   << "cannot write manifest '/dev/full': No space left on device";
    QTest::newRow("a full standard output")
        << "-" << false << 3 << "cannot write manifest '-': No space left on device";
}

void TstAttacks::manifestTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, dryRun);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(fixtures::writeTextPerPage(scene.input(QStringLiteral("a.pdf")), { "North", "North", "South" }));
    QVERIFY(fixtures::writeTextPerPage(scene.input(QStringLiteral("b.pdf")), { "North" }));
    const QStringList inputs { scene.input(QStringLiteral("a.pdf")), scene.input(QStringLiteral("b.pdf")) };
    const QString manifest
        = target.startsWith(QLatin1Char('/')) || target == QLatin1String("-") ? target : scene.path(target);
    QVERIFY(QFile::link(inputs.first(), scene.path(QStringLiteral("cwd/link.json"))));
    QVERIFY(writeFile(scene.path(QStringLiteral("cwd/notes.json")), "{\"inputs\": []}\n"));
    QVERIFY(QDir().mkpath(scene.path(QStringLiteral("cwd/folder"))));
    // Both JSON files are well-formed and have an "inputs" list, but only this one carries the
    // "manifest" key. Together they show that an existing file is recognised by its content and
    // not by its extension.
    QVERIFY(writeFile(scene.path(QStringLiteral("cwd/m.json")), "{\"manifest\": 1, \"inputs\": [], \"rule\": {}}\n"));
    // An earlier run's outputs.
    QCOMPARE(scene.scindex(splitAt() + QStringList { "--output", scene.out(), inputs.first() }).exitCode, 0);
    const QStringList outputsBefore = fixtures::filesBelow(scene.out());
    QCOMPARE(outputsBefore, QStringList({ "a/1 North a 1-2.pdf", "a/2 South a 3.pdf" }));
    // Taken after the earlier run, so that differences found later belong to the run under test.
    QMap<QString, QByteArray> before = scene.outsideOutputs();
    const QByteArray earlierOutput = readAll(scene.path(QStringLiteral("out/a/1 North a 1-2.pdf")));

    QStringList arguments = splitAt() + QStringList { "--output", scene.out(), "--overwrite", "--manifest", manifest };
    if (dryRun)
        arguments << QStringLiteral("--dry-run");
    QProcess process;
    // Has to be set before the process starts. With "-" the manifest goes to standard output, and
    // this device makes that write fail.
    if (target == QLatin1String("-"))
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    scene.start(process, arguments + inputs);
    const Run run = Scene::finish(process);
    const QString err = QString::fromLocal8Bit(run.err);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(err.contains(message), qPrintable(err));

    QMap<QString, QByteArray> after = scene.outsideOutputs();
    if (exitCode == 2) {
        // Refused before any work: nothing anywhere has changed.
        QCOMPARE(after, before);
        QCOMPARE(fixtures::filesBelow(scene.out()), outputsBefore);
        // The run was given --overwrite, so an unchanged list of names proves little: an output
        // could have been written again under its old name. Comparing the bytes rules that out.
        QCOMPARE(readAll(scene.path(QStringLiteral("out/a/1 North a 1-2.pdf"))), earlierOutput);
        return;
    }
    // The run went on: the inputs are as they were, both split, and the manifest is the only new file.
    QCOMPARE(fixtures::filesBelow(scene.out()),
        QStringList({ "a/1 North a 1-2.pdf", "a/2 South a 3.pdf", "b/1 North b 1.pdf" }));
    // The device and standard output leave no file to read back, so only the rows with a manifest
    // inside the scene come in here. For the others the comparison at the end expects no new file
    // at all.
    if (manifest.startsWith(scene.rootPath())) {
        const QJsonArray written = readJson(manifest).value(QStringLiteral("inputs")).toArray();
        QCOMPARE(written.size(), 2);
        QCOMPARE(written.at(1).toObject().value(QStringLiteral("path")).toString(), inputs.at(1));
        // Removed from both maps, because the row that replaces an earlier manifest has the file
        // in both with different bytes. For a new manifest the second removal finds nothing and
        // does no harm.
        after.remove(QDir(scene.rootPath()).relativeFilePath(manifest));
        before.remove(QDir(scene.rootPath()).relativeFilePath(manifest));
    }
    QCOMPARE(after, before);
}

void TstAttacks::hostileNames_data()
{
    QTest::addColumn<QByteArray>("inputName");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("message");

    // A name that once split docsmith's plan: its second line wrote a relative path, into the working folder.
    QTest::newRow("a line break and a tab in the input's name")
        << QByteArray("x\n1\tevil.pdf") << "out" << QStringList() << 0
        << QStringList { "x-1-evil/1 North x-1-evil 1-2.pdf", "x-1-evil/2 South x-1-evil 3.pdf" } << "";
    // The template's {base} gets the same cleaned name as the subfolder: the line break and the
    // tab each turn into a dash, so "y\n1\tz" becomes "y-1-z". {n} counts the outputs from 1,
    // which gives "y-1-z-1.pdf" and "y-1-z-2.pdf".
    QTest::newRow("a line break in the name and {base} in the template")
        << QByteArray("y\n1\tz.pdf") << "out" << QStringList { "--name", "{base}-{n}" } << 0
        << QStringList { "y-1-z/y-1-z-1.pdf", "y-1-z/y-1-z-2.pdf" } << "";
    // The input is passed by its full path, so the dash cannot be taken for an option on the
    // command line. It comes first again in the subfolder's name, which has to be kept as it is.
    QTest::newRow("a name that starts with a dash")
        << QByteArray("-batch.pdf") << "out" << QStringList() << 0
        << QStringList { "-batch/1 North -batch 1-2.pdf", "-batch/2 South -batch 3.pdf" } << "";
    // U+202E makes the text after it display from right to left, so "fdp.exe" would be shown as
    // "exe.pdf". With --safe-names the character is dropped and the rest stays: "North" and
    // "fdp.exe" give "Northfdp.exe.pdf".
    QTest::newRow("a right-to-left override in the text, with safe names")
        << QByteArray("r.pdf") << "out" << QStringList { "--safe-names", "--name", "{text}\u202Efdp.exe" } << 0
        << QStringList { "r/Northfdp.exe.pdf", "r/Southfdp.exe.pdf" } << "";
    // Unlike an input's name, the folder is the user's own choice and is not rewritten. The input
    // fails with exit code 3 and nothing is written.
    QTest::newRow("a line break in the output folder's path")
        << QByteArray("a.pdf") << "o\n1\tp" << QStringList() << 3 << QStringList()
        << "the output folder's path holds a line break";
}

void TstAttacks::hostileNames()
{
    QFETCH(QByteArray, inputName);
    QFETCH(QString, output);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outputs);
    QFETCH(QString, message);

    Scene scene;
    QVERIFY(scene.isValid());
    const QString input = scene.input(QString::fromUtf8(inputName));
    QVERIFY(fixtures::writeTextPerPage(input, { "North", "North", "South" }));
    // This map covers the working folder, so a name that broke the plan into extra lines and wrote
    // a relative path would show up as a new file there.
    const QMap<QString, QByteArray> before = scene.outsideOutputs();
    // The odd folder lies below "out", which outsideOutputs() leaves out; its content is compared
    // separately.
    const QString out = scene.path(QStringLiteral("out/") + output);
    const Run run
        = scene.scindex(splitAt() + QStringList { "--output", out, "--manifest", scene.path(QStringLiteral("m.json")) }
            + arguments + QStringList { input });
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(message), run.err.constData());
    QCOMPARE(fixtures::filesBelow(out), outputs);
    QMap<QString, QByteArray> after = scene.outsideOutputs();
    after.remove(QStringLiteral("m.json"));
    QCOMPARE(after, before);
    const QJsonArray reported = readJson(scene.path(QStringLiteral("m.json")))
                                    .value(QStringLiteral("inputs"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("outputs"))
                                    .toArray();
    QStringList written;
    for (const QJsonValue &value : reported) {
        // An output that was planned but not written may be listed too, so the flag decides. The
        // row whose folder is refused ends with an empty list.
        if (value.toObject().value(QStringLiteral("written")).toBool())
            written << QDir(out).relativeFilePath(value.toObject().value(QStringLiteral("path")).toString());
    }
    // The manifest has to claim exactly what is on disk. One expected list serves for both
    // comparisons, so a row must give its outputs in an order that suits both.
    QCOMPARE(written, outputs);
}

void TstAttacks::trueReasons_data()
{
    // "%1" in a message stands for the scene's root, which is known only once the test has made
    // it. Exit code 2 belongs to trouble found before the inputs are worked on, 3 to an input that
    // failed.
    QTest::addColumn<QString>("attack");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("a read-only folder for the output")
        << "read-only" << 2 << "cannot create output folder '%1/ro/new': permission denied";
    QTest::newRow("an existing output folder that is read-only")
        << "read-only subfolder" << 3 << "%1/in/a.pdf: cannot make the output subfolder: permission denied";
    QTest::newRow("an input in a folder that cannot be read")
        << "unreadable" << 3 << "%1/in/closed/a.pdf: permission denied";
    // The byte E9 opens a three-byte sequence in UTF-8, but a full stop follows it here, so the
    // name cannot be decoded. The message must show the byte as the text \xE9 and not a
    // replacement character.
    QTest::newRow("an input name that is not UTF-8")
        << "not UTF-8" << 2 << "'%1/in/caf\\xE9.pdf': the name is not valid UTF-8";
}

void TstAttacks::trueReasons()
{
    QFETCH(QString, attack);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    Scene scene;
    QVERIFY(scene.isValid());
    QString input = scene.input(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(input, { "North", "North", "South" }));
    QString out = scene.out();
    QVERIFY(QDir().mkpath(scene.path(QStringLiteral("ro"))));
    QVERIFY(QDir().mkpath(scene.path(QStringLiteral("in/closed"))));
    QVERIFY(QFile::copy(input, scene.input(QStringLiteral("closed/a.pdf"))));
    QVERIFY(QDir().mkpath(out));
    // Comes after the folders are made and before the modes below are set, because it would undo
    // them. It also lets the user nobody pass through the temporary folder, which is private to
    // its owner; without that, rows would fail for the wrong reason.
    scene.openToEveryone();
    if (attack == QLatin1String("read-only")) {
        out = scene.path(QStringLiteral("ro/new"));
        // Mode 0555 allows listing and entering but not creating, so making "new" inside fails for
        // lack of permission.
        QCOMPARE(::chmod(QFile::encodeName(scene.path(QStringLiteral("ro"))).constData(), 0555), 0);
    } else if (attack == QLatin1String("read-only subfolder")) {
        // The output folder itself exists, so the run gets past that check and fails only when it
        // makes the subfolder for a.pdf. That is why the row expects 3, where a missing output
        // folder gives 2.
        QCOMPARE(::chmod(QFile::encodeName(out).constData(), 0555), 0);
    } else if (attack == QLatin1String("unreadable")) {
        input = scene.input(QStringLiteral("closed/a.pdf"));
        // With no permission on the folder even asking whether the file exists fails. A program
        // that takes that answer for "no" would report a missing file, which the check on the
        // error text below rules out.
        QCOMPARE(::chmod(QFile::encodeName(scene.path(QStringLiteral("in/closed"))).constData(), 0), 0);
    }
    const QMap<QString, QByteArray> before = scene.outsideOutputs();
    Run run;
    if (attack == QLatin1String("not UTF-8")) {
        // Qt's own arguments are text, so the name goes as bytes through a shell.
        const QByteArray name = QFile::encodeName(scene.path(QStringLiteral("in"))) + "/caf\xe9.pdf";
        // Created with plain open(), so the byte reaches the file system without going through
        // Qt's text encoding. The file has to exist, or a report that it is missing would be
        // justified.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QProcess process;
        process.setProcessEnvironment(scene.environment());
        // "sh -c" gives the first argument after the script to $0, so $0 is scindex, $1 to $3 are
        // the entries of splitAt(), $4 is the output folder and $5 the input folder. printf turns
        // the octal \351 into the byte E9 (3*64 + 5*8 + 1 = 233). exec makes the shell become
        // scindex, so the exit code is its own.
        process.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral(
                    "exec \"$0\" \"$1\" \"$2\" \"$3\" --output \"$4\" \"$(printf '%s/caf\\351.pdf' \"$5\")\""),
                scene.bin(QStringLiteral("scindex")), splitAt().at(0), splitAt().at(1), splitAt().at(2), out,
                scene.path(QStringLiteral("in")) });
        run = Scene::finish(process);
    } else {
        run = scene.scindex(splitAt() + QStringList { "--output", out, input }, true);
    }
    const QString err = QString::fromLocal8Bit(run.err);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(err.contains(QStringLiteral("scindex: ") + message.arg(scene.rootPath())), qPrintable(err));
    // The files and folders in question do exist or could be made but for their permissions, so
    // wording that blames a missing file would send the user the wrong way.
    QVERIFY2(!err.contains(QStringLiteral("No such file")) && !err.contains(QStringLiteral("does not exist")),
        qPrintable(err));
    QCOMPARE(fixtures::filesBelow(out), QStringList());
    ::chmod(QFile::encodeName(scene.path(QStringLiteral("in/closed"))).constData(), 0755);
    QCOMPARE(scene.outsideOutputs(), before);
}

void TstAttacks::signalsEndARunCleanly_data()
{
    // The expected code follows the shell's convention of 128 plus the signal number: SIGTERM is
    // 15 and gives 143, SIGINT is 2 and gives 130, SIGHUP is 1 and gives 129.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("SIGTERM to a split, as kill and service managers send it") << "split" << SIGTERM << 143;
    QTest::newRow("SIGINT to a split, as Ctrl+C sends it") << "split" << SIGINT << 130;
    QTest::newRow("SIGHUP to a split, as a closed terminal sends it") << "split" << SIGHUP << 129;
    QTest::newRow("SIGTERM to a suggestion") << "suggest" << SIGTERM << 143;
    QTest::newRow("SIGINT to a suggestion") << "suggest" << SIGINT << 130;
}

void TstAttacks::signalsEndARunCleanly()
{
    QFETCH(QString, command);
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);

    Scene scene;
    QVERIFY(scene.isValid());
    const QString a = scene.input(QStringLiteral("a.pdf"));
    const QString b = scene.input(QStringLiteral("b.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "North", "South", "West" }));
    QVERIFY(fixtures::writeTextPerPage(b, { "North" }));
    // The tool in work writes its pid, says it is ready, and would go on for a minute.
    const QByteArray hang = "echo $$ > \"$(dirname \"$0\")/tool.pid\"; : > \"$(dirname \"$0\")/ready\"; exec sleep 60";
    QStringList arguments;
    // For a split, a call with -getinfo goes to the real tool, so scindex gets the information it
    // needs before the batch. For the batch the script reads the plan named by $3, one line per
    // output with pages, title and path between tabs. Four pages North, North, South, West make
    // three outputs: pages 1-2 are written and reported with an "ok" line, 3 and 4 are written
    // without one.
    if (command == QLatin1String("split")) {
        // The first output is written and reported, the second lands under its name unreported.
        scene.standIn(QStringLiteral("docsmith"),
            "if [ \"$2\" = -getinfo ]; then exec \"$REAL\" \"$@\"; fi\n"
            "tab=$(printf '\\t'); n=0\n"
            "while IFS=\"$tab\" read -r pages title path; do\n"
            "  n=$((n + 1))\n"
            "  if [ $n = 1 ]; then \"$REAL\" \"$1\" -merge $pages -outfile \"$path\" && printf 'ok\\t%s\\n' "
            "\"$path\";\n"
            "  else \"$REAL\" \"$1\" -merge $pages -outfile \"$path\"; fi\n"
            "done < \"$3\"\n"
                + hang);
        arguments = splitAt()
            + QStringList { "--output", scene.out(), "--manifest", scene.path(QStringLiteral("cwd/m.json")), a, b };
    } else {
        // A suggestion has no outputs to half-finish, so this tool hangs from its first call.
        scene.standIn(QStringLiteral("pagescope"), hang);
        arguments = QStringList { "suggest", a };
    }
    const QMap<QString, QByteArray> before = scene.outsideOutputs();
    QProcess process;
    scene.start(process, arguments);
    QVERIFY(process.waitForStarted());
    // Waits for the marker and not for a fixed time: a signal sent too early would reach scindex
    // before the tool was at work and test something else.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(scene.bin(QStringLiteral("ready"))), 60000);
    const pid_t tool = readAll(scene.bin(QStringLiteral("tool.pid"))).trimmed().toInt();
    // kill() with pid 0 addresses the caller's own process group, so a pid file that could not be
    // read must end the test here.
    QVERIFY(tool > 0);
    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    const Run run = Scene::finish(process);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains("stopped by signal"), run.err.constData());
    // The tool was stopped with the run, and the run's private folders are gone.
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(tool), 10000);
    // Checked after the tool is gone, since a tool still at work could write into TMPDIR again.
    QCOMPARE(fixtures::filesBelow(scene.path(QStringLiteral("tmp"))), QStringList());
    QMap<QString, QByteArray> after = scene.outsideOutputs();
    if (command == QLatin1String("suggest")) {
        QCOMPARE(after, before);
        return;
    }
    // What was written and reported stays; what docsmith wrote unreported goes.
    QCOMPARE(fixtures::filesBelow(scene.out()), QStringList({ "a/1 North a 1-2.pdf" }));
    // The labels tell which pages the file holds, so this shows that the kept output is complete
    // and not just present under its name.
    QCOMPARE(fixtures::labelsOf(scene.out() + QStringLiteral("/a/1 North a 1-2.pdf")), QStringLiteral("1 2"));
    const QJsonObject manifest = readJson(scene.path(QStringLiteral("cwd/m.json")));
    const QJsonArray inputs = manifest.value(QStringLiteral("inputs")).toArray();
    // The second input was not reached, yet it must be listed with a reason. A reader of the
    // manifest can then tell what still has to be done.
    QCOMPARE(inputs.size(), 2);
    const QJsonObject stopped = inputs.at(0).toObject();
    QVERIFY(stopped.value(QStringLiteral("stopped")).toBool());
    QVERIFY(!stopped.value(QStringLiteral("ok")).toBool());
    const QJsonArray outputs = stopped.value(QStringLiteral("outputs")).toArray();
    // One entry for each planned output, pages 1-2, 3 and 4. Only the reported one may be marked
    // as written, although the other two were on disk for a moment.
    QCOMPARE(outputs.size(), 3);
    QVERIFY(outputs.at(0).toObject().value(QStringLiteral("written")).toBool());
    QVERIFY(!outputs.at(1).toObject().value(QStringLiteral("written")).toBool());
    QVERIFY(!outputs.at(2).toObject().value(QStringLiteral("written")).toBool());
    const QJsonObject notStarted = inputs.at(1).toObject();
    QCOMPARE(notStarted.value(QStringLiteral("path")).toString(), b);
    QVERIFY(!notStarted.value(QStringLiteral("ok")).toBool());
    QCOMPARE(notStarted.value(QStringLiteral("reason")).toString(), QStringLiteral("not started: the run was stopped"));
    // The manifest is the one file the stopped run may add outside the output folder.
    after.remove(QStringLiteral("cwd/m.json"));
    QCOMPARE(after, before);
}

void TstAttacks::toolsDieWithAKilledRun_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("docsmith of a split") << "docsmith" << QStringList { "split", "--output", "out" };
    QTest::newRow("pagescope of a split") << "pagescope" << QStringList { "split", "--output", "out" };
    QTest::newRow("pagescope of a suggestion") << "pagescope" << QStringList { "suggest" };
}

void TstAttacks::toolsDieWithAKilledRun()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);

    Scene scene;
    QVERIFY(scene.isValid());
    const QString a = scene.input(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "North", "South" }));
    // Past the page count, the tool hangs where SIGKILL to scindex leaves it no one to stop it.
    scene.standIn(tool,
        "if [ \"$2\" = -getinfo ]; then exec \"$REAL\" \"$@\"; fi\n"
        "echo $$ > \"$(dirname \"$0\")/tool.pid\"; : > \"$(dirname \"$0\")/ready\"; exec sleep 60");
    // Puts the position in: "split --output out" becomes "split --at x,y --output out", with
    // mid(1) dropping the "split" that splitAt() already supplies. It cannot stand in the row
    // itself, which knows nothing of the position.
    if (arguments.first() == QLatin1String("split"))
        arguments = splitAt() + arguments.mid(1);
    QProcess process;
    scene.start(process, arguments + QStringList { a });
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(scene.bin(QStringLiteral("ready"))), 60000);
    const pid_t pid = readAll(scene.bin(QStringLiteral("tool.pid"))).trimmed().toInt();
    QVERIFY(pid > 0);
    // SIGKILL cannot be caught, so scindex gets no chance to stop its tool or tidy up. Whatever
    // ends the tool has to be arranged before this moment.
    QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
    QVERIFY(process.waitForFinished());
    // The limit of 10 seconds is well below the 60 the tool would sleep, so a tool that merely ran
    // out of time does not pass for one that was stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(pid), 10000);
}

void TstAttacks::linkedSubfolders_data()
{
    QTest::addColumn<QByteArray>("docsmith");
    QTest::addColumn<QString>("message");

    // The link is there before scindex starts, so scindex can find it with its own check and
    // docsmith is left as it is.
    QTest::newRow("a link planted where the subfolder will be made")
        << QByteArray() << "a.pdf: the output subfolder is a symbolic link";
    // Between the check and the write: docsmith opens the folder without following the link.
    QTest::newRow("the subfolder swapped for a link after the check") << QByteArray(
        "if [ \"$2\" != -getinfo ]; then\n"
        "  out=$(dirname \"$0\")/../out; mv \"$out/a\" \"$out/a.real\"; ln -s ../elsewhere \"$out/a\"\n"
        "fi\nexec \"$REAL\" \"$@\"") << "the folder is a symbolic link";
}

void TstAttacks::linkedSubfolders()
{
    QFETCH(QByteArray, docsmith);
    QFETCH(QString, message);

    Scene scene;
    QVERIFY(scene.isValid());
    const QString a = scene.input(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "North", "South" }));
    // A link in the output folder that points to "../elsewhere" leads here. A file found in this
    // folder was therefore written through the link.
    QVERIFY(QDir().mkpath(scene.path(QStringLiteral("elsewhere"))));
    QVERIFY(QDir().mkpath(scene.out()));
    if (docsmith.isEmpty())
        QVERIFY(QFile::link(QStringLiteral("../elsewhere"), scene.out() + QStringLiteral("/a")));
    else
        scene.standIn(QStringLiteral("docsmith"), docsmith);
    const Run run = scene.scindex(
        splitAt() + QStringList { "--output", scene.out(), "--manifest", scene.path(QStringLiteral("m.json")), a });
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(message), run.err.constData());
    QCOMPARE(fixtures::filesBelow(scene.path(QStringLiteral("elsewhere"))), QStringList());
    // In the swapped case this also covers "a.real", the folder that was moved aside: the pages
    // must not have gone there either.
    QCOMPARE(fixtures::filesBelow(scene.out()), QStringList());
    const QJsonObject input
        = readJson(scene.path(QStringLiteral("m.json"))).value(QStringLiteral("inputs")).toArray().at(0).toObject();
    QVERIFY(!input.value(QStringLiteral("ok")).toBool());
    for (const QJsonValue &output : input.value(QStringLiteral("outputs")).toArray())
        QVERIFY(!output.toObject().value(QStringLiteral("written")).toBool());

    // docsmith run by hand follows a linked folder as it always has.
    const fixtures::ToolRun alone = fixtures::runTool(QStringLiteral("docsmith"),
        { a, QStringLiteral("-merge"), QStringLiteral("1"), QStringLiteral("-outfile"),
            scene.out() + QStringLiteral("/a/by-hand.pdf") });
    QCOMPARE(alone.exitCode, 0);
    // Serves as a cross-check: the link does lead here and the folder can be written to. The empty
    // folder found after the run was thus the result of a refusal and not of a broken link.
    QCOMPARE(fixtures::filesBelow(scene.path(QStringLiteral("elsewhere"))), QStringList({ "by-hand.pdf" }));
}

void TstAttacks::racesAndKilledTools_data()
{
    // The test runs with --overwrite over the outputs of an earlier run. A script in place of
    // pagescope acts while the pages are read, one in place of docsmith at the time of writing. In
    // the scripts $(dirname "$0") is the scene's bin, from which they reach the other folders.
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("message");

    // Passes the -getinfo calls on to the real tool, so that the trouble begins at the batch and
    // not before it.
    const QByteArray getinfo = "if [ \"$2\" = -getinfo ]; then exec \"$REAL\" \"$@\"; fi\n";
    const QByteArray firstOutputFolder = "tab=$(printf '\\t'); IFS=\"$tab\" read -r pages title path < \"$3\"; "
                                         "dir=$(dirname \"$path\")\n";
    // Another run with --overwrite writes its fresh first output while this run reads the pages.
    QTest::newRow("a file that appeared while --overwrite ran is kept")
        << "pagescope"
        << QByteArray("out=$(dirname \"$0\")/../out/a; cp \"$(dirname \"$0\")/../fresh.pdf\" \"$out/new\" && "
                      "mv \"$out/new\" \"$out/1 North a 1-2.pdf\"\n"
                      "exec \"$REAL\" \"$@\"")
        << 0 << QStringList { "a/1 North a 1-2 (2).pdf", "a/1 North a 1-2.pdf", "a/2 South a 3.pdf" } << "";
    // The shell kills itself with SIGKILL and so leaves its half-written temporary behind;
    // removing it falls to scindex. The outputs of the earlier run must survive, since nothing was
    // finished that could replace them.
    QTest::newRow("docsmith killed in the middle of a batch leaves no temporary")
        << "docsmith" << getinfo + firstOutputFolder + "echo half > \"$dir/.docsmith-Ab12Cd\"; kill -9 $$" << 3
        << QStringList { "a/1 North a 1-2.pdf", "a/2 South a 3.pdf" } << "docsmith stopped unexpectedly";
    // The temporary of another run's docsmith, held open while it writes, must stay.
    QTest::newRow("another run's temporary stays when docsmith is killed")
        << "docsmith"
        << getinfo + firstOutputFolder
            + "( exec sleep 60 ) 3> \"$dir/.docsmith-Other1\" > /dev/null 2>&1 &\n"
              "echo $! > \"$(dirname \"$0\")/other.pid\"; echo half > \"$dir/.docsmith-Ab12Cd\"; kill -9 $$"
        << 3 << QStringList { "a/.docsmith-Other1", "a/1 North a 1-2.pdf", "a/2 South a 3.pdf" }
        << "docsmith stopped unexpectedly";
    // The outputs are written, then the input is rewritten in place: the same size, its time set back.
    // The outputs of its changed pages go, the earlier ones they replaced with them.
    QTest::newRow("an input rewritten in place with its size and time kept")
        << "docsmith"
        << getinfo
            + "\"$REAL\" \"$@\"; status=$?\n"
              "cp -p \"$1\" \"$(dirname \"$0\")/ref\"\n"
              "printf 'X' | dd of=\"$1\" bs=1 seek=20 conv=notrunc 2>/dev/null\n"
              "touch -r \"$(dirname \"$0\")/ref\" \"$1\"; exit $status"
        << 3 << QStringList() << "the file changed while it was being split";
}

void TstAttacks::racesAndKilledTools()
{
    QFETCH(QString, tool);
    QFETCH(QByteArray, body);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outputs);
    QFETCH(QString, message);

    Scene scene;
    QVERIFY(scene.isValid());
    const QString a = scene.input(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "North", "South" }));
    // Made with "Other" as its label text, so that labelsOf() can later tell this file from one
    // written by the run under test.
    QVERIFY(fixtures::writeTextPerPage(scene.path(QStringLiteral("fresh.pdf")), { "Fresh" }, "Other"));
    // An earlier run's outputs, which --overwrite may replace.
    QCOMPARE(scene.scindex(splitAt() + QStringList { "--output", scene.out(), a }).exitCode, 0);
    QMap<QString, QByteArray> before = scene.outsideOutputs();
    const QByteArray inputBefore = readAll(a);
    // Installed after the earlier run, which needs the real tools to make its outputs.
    scene.standIn(tool, body);
    const Run run = scene.scindex(splitAt()
        + QStringList {
            "--output", scene.out(), "--overwrite", "--manifest", scene.path(QStringLiteral("m.json")), a });
    const QString otherPid = scene.bin(QStringLiteral("other.pid"));
    if (QFileInfo::exists(otherPid))
        ::kill(pid_t(readAll(otherPid).trimmed().toInt()), SIGKILL);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(message), run.err.constData());
    QCOMPARE(fixtures::filesBelow(scene.out()), outputs);
    const QJsonArray reported = readJson(scene.path(QStringLiteral("m.json")))
                                    .value(QStringLiteral("inputs"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("outputs"))
                                    .toArray();
    QStringList claimed;
    for (const QJsonValue &value : reported) {
        if (value.toObject().value(QStringLiteral("written")).toBool())
            claimed << QDir(scene.out()).relativeFilePath(value.toObject().value(QStringLiteral("path")).toString());
    }
    if (exitCode == 0) {
        // The other run's file is as it wrote it; this run's output took the next name, and claims only its own.
        QCOMPARE(fixtures::labelsOf(scene.out() + QStringLiteral("/a/1 North a 1-2.pdf"), QStringLiteral("Other")),
            QStringLiteral("1"));
        QCOMPARE(claimed, QStringList({ "a/1 North a 1-2 (2).pdf", "a/2 South a 3.pdf" }));
        QCOMPARE(fixtures::labelsOf(scene.out() + QStringLiteral("/a/1 North a 1-2 (2).pdf")), QStringLiteral("1 2"));
    } else {
        // Files of the earlier run may still be in the folder, but this run wrote none of them, so
        // its manifest must not claim them.
        QCOMPARE(claimed, QStringList());
    }
    QMap<QString, QByteArray> after = scene.outsideOutputs();
    after.remove(QStringLiteral("m.json"));
    if (tool == QLatin1String("docsmith") && readAll(a) != inputBefore) {
        after.remove(QStringLiteral("in/a.pdf"));
        before.remove(QStringLiteral("in/a.pdf"));
    }
    QCOMPARE(after, before);
}

void TstAttacks::positionsBeyondAnyPage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Adding the box to the position gives 2147483600 + 100 = 2147483700, above the largest 32-bit
    // int, 2147483647. The sum would overflow and make the area meaningless, so the position is
    // refused by its limit.
    QTest::newRow("a position near INT_MAX, matched by area") << QStringList { "split", "--at", "2147483600,2147483600",
        "--box", "100,100", "--match", "area" } << "--at takes at most 100000 layout pixels";
    // Here the position is ordinary and the width does it: 10 + 2147483647 no longer fits an int.
    QTest::newRow("a box near INT_MAX, matched by area") << QStringList { "split", "--at", "10,10", "--box",
        "2147483647,2147483647", "--match", "area" } << "--box takes at most 100000 layout pixels";
    // 4294967306 is 2^32 + 10, so cutting it to 32 bits would turn it into a plausible 10. It has
    // to be rejected while it is read, hence the message about integers and not about the limit.
    QTest::newRow("a position past INT_MAX")
        << QStringList { "split", "--at", "4294967306,1" } << "--at takes two non-negative integers";
}

void TstAttacks::positionsBeyondAnyPage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(fixtures::writeTextPerPage(scene.input(QStringLiteral("a.pdf")), { "North", "North", "South" }));
    const QMap<QString, QByteArray> before = scene.outsideOutputs();
    const Run run
        = scene.scindex(arguments + QStringList { "--output", scene.out(), scene.input(QStringLiteral("a.pdf")) });
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(message), run.err.constData());
    // The output folder must not even have been created, which shows that the arguments are
    // checked before the disk is touched.
    QVERIFY(!QFileInfo::exists(scene.out()));
    QCOMPARE(scene.outsideOutputs(), before);
}

void TstAttacks::damagedRulesAreRefused_data()
{
    // The field is a key in the rule's group of the settings file, and its value replaces or
    // completes an otherwise usable rule.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem");

    // Each once merged five documents into one output, with exit 0.
    QTest::newRow("a negative width") << "wid"
                                      << "-100000"
                                      << "wid is negative";
    QTest::newRow("a height of INT_MAX") << "hei"
                                         << "2147483647"
                                         << "hei is larger than any page (at most 100000)";
    QTest::newRow("a left edge of INT_MAX") << "xpos"
                                            << "2147483647"
                                            << "xpos is larger than any page (at most 100000)";
}

void TstAttacks::damagedRulesAreRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, problem);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(fixtures::writeTextPerPage(scene.input(QStringLiteral("a.pdf")), { "North", "North", "South" }));
    {
        // The inner block matters: QSettings writes its file at the latest when it is destroyed,
        // and scindex has to find it complete. It lies in the working folder, where scindex looks
        // for "setting.ini" by itself.
        QSettings settings(scene.path(QStringLiteral("cwd/setting.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("tamsel/R"), QStringLiteral("1"));
        for (const char *key : { "xpos", "ypos" })
            settings.setValue(QStringLiteral("R/") + QLatin1String(key), north.x());
        settings.setValue(QStringLiteral("R/match"), QStringLiteral("area"));
        // Written last, so that in the row for xpos it replaces the usable value set by the loop.
        settings.setValue(QStringLiteral("R/") + field, value);
    }
    const Run run
        = scene.scindex({ "split", "--rule", "R", "--output", scene.out(), scene.input(QStringLiteral("a.pdf")) });
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(QStringLiteral("the rule 'R' cannot be used: ") + problem),
        run.err.constData());
    QVERIFY(!QFileInfo::exists(scene.out()));
}

void TstAttacks::rulesListOneLineEach()
{
    Scene scene;
    QVERIFY(scene.isValid());
    {
        QSettings settings(scene.path(QStringLiteral("cwd/setting.ini")), QSettings::IniFormat);
        const QString names[] = { QStringLiteral("Two\nlines"), QStringLiteral("Plain") };
        // The texts hold what could break a listing of one rule per line: line breaks, a tab,
        // which separates the fields, and an escape sequence that clears a terminal. U+2028 and
        // U+0085 are line breaks to some programs although they are not "\n".
        const QString texts[] = { QStringLiteral("Invoice\nNo:\t7\r\x1b[2J"), QStringLiteral("a\u2028b\u0085c") };
        for (int i = 0; i < 2; ++i) {
            settings.setValue(QStringLiteral("tamsel/") + names[i], QStringLiteral("1"));
            settings.setValue(names[i] + QStringLiteral("/xpos"), QStringLiteral("10"));
            settings.setValue(names[i] + QStringLiteral("/ypos"), QStringLiteral("20"));
            settings.setValue(names[i] + QStringLiteral("/text"), texts[i]);
        }
        // The pattern has backslashes of its own and ends in a real line break. The first are
        // printed as they stand and only the break is escaped, so the listing is for reading and
        // cannot be turned back without doubt.
        settings.setValue(names[1] + QStringLiteral("/pattern"), QStringLiteral("No:\\s(\\d+)\n"));
        // "Plain" sorts before "Two", so the expected output also shows that the stored order
        // counts and not the alphabet.
        settings.setValue(QStringLiteral("ruleorder/names"), QStringList { names[0], names[1] });
        // Writes the file now, so that the status can report a failure; left to the destructor, it
        // would go unseen.
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    const Run run = scene.scindex({ QStringLiteral("rules") });
    QCOMPARE(run.exitCode, 0);
    // Real tabs and line breaks separate fields and rules, while the doubled backslashes stand for
    // the escapes as printed. No width or height is stored, so the box reads 0,0.
    QCOMPARE(QString::fromUtf8(run.out),
        QStringLiteral("Two\\nlines\tat 10,20\tbox 0,0\tInvoice\\nNo:\\t7\\r\\x1B[2J\n"
                       "Plain\tat 10,20\tbox 0,0\ta\\u2028b\\u0085c\tpattern=No:\\s(\\d+)\\n\n"));
}

void TstAttacks::settingsThatAreNoFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QStringList rules { QStringLiteral("rules") };
    // The names are relative, so the PDF has to lie in the working folder and the output folder
    // would appear there.
    const QStringList split { "split", "--rule", "Invoice", "--output", "out", "a.pdf" };
    QTest::newRow("a FIFO, listing the rules") << "fifo" << rules << "setting.ini is a FIFO, not a regular file";
    QTest::newRow("a FIFO, splitting by a rule") << "fifo" << split << "setting.ini is a FIFO, not a regular file";
    QTest::newRow("a folder, listing the rules") << "folder" << rules << "setting.ini is a folder, not a regular file";
    QTest::newRow("a link to a device, splitting by a rule")
        << "device" << split << "setting.ini is a device, not a regular file";
    // The same FIFO, but named by the user, is reported as a settings file that cannot be read.
    QTest::newRow("a FIFO given by --settings")
        << "fifo" << QStringList { "rules", "--settings", "setting.ini" } << "cannot read settings file";
}

void TstAttacks::settingsThatAreNoFiles()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(fixtures::writeTextPerPage(scene.path(QStringLiteral("cwd/a.pdf")), { "North" }));
    const QByteArray settings = QFile::encodeName(scene.path(QStringLiteral("cwd/setting.ini")));
    // Each kind does its own damage if it is simply opened and read: a FIFO blocks, a folder
    // yields no settings, and /dev/zero has no end. The type has to be looked at first, through
    // the link in the last case.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(settings.constData(), 0644), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(QFile::decodeName(settings)));
    else
        QCOMPARE(::symlink("/dev/zero", settings.constData()), 0);
    // Nobody writes to the FIFO: a run that opened it would hang until the limit kills it.
    const Run run = scene.scindex(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(message), run.err.constData());
    QVERIFY(!QFileInfo::exists(scene.path(QStringLiteral("cwd/out"))));
    // A refused run must not leave a private folder behind either.
    QCOMPARE(fixtures::filesBelow(scene.path(QStringLiteral("tmp"))), QStringList());
}

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TstAttacks)
#include "tst_attacks.moc"
