/*
 * Runs the program when it is started with a command: run() checks the arguments, parses them into
 * a CommandLine, and returns the exit status of the command it picks. For a split, splitRequest()
 * merges a saved rule with the options of the line and refuses what cannot work; SplitRun then
 * drives a SplitJob in Qt's event loop, turns its signals into progress and its outcomes into a
 * plan, a manifest, an index and a status. A split gives 2 when refused before the job starts, 3
 * when an input or a report failed, and a status of its own after a stop signal.
 */
#include "cli/cli.h"

#include "cli/commandline.h"
#include "cli/index.h"
#include "cli/manifest.h"
#include "cli/output.h"
#include "cli/suggest.h"
#include "cli/watch.h"
#include "engine/fileidentity.h"
#include "engine/rulestore.h"
#include "engine/separators.h"
#include "engine/settingsfile.h"
#include "engine/splitjob.h"
#include "engine/stopsignals.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace cli {

// Gives back the exit status for a refused command line, so a caller can return the call itself.
// splitRequest() drops the number and returns nothing instead, which split() turns into the same
// 2.
int usageError(const QString &message)
{
    complain(message);
    printTo(stderr, usageLine() + QLatin1Char('\n'));
    return 2;
}

namespace {

// 'a.pdf', as the tools quote paths in their messages.
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The tools and the engine log their steps for the window's message log; on the command line the
// progress and the failures say what matters.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Qt itself ends the program after a fatal message once this handler returns, so the text has
    // to be printed here.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        complain(message);
}

// setting.ini in the working folder, or the file --settings names, which must exist.
std::optional<RuleStore> openRuleStore(const QString &file)
{
    // Only a file named on the line is refused for being absent; a missing setting.ini passes this
    // test.
    if (!file.isEmpty() && !QFileInfo(file).isFile()) {
        complain(QStringLiteral("cannot read settings file %1").arg(quoted(file)));
        return std::nullopt;
    }
    // A FIFO would block the reader for good, a device never end.
    const QString problem = settingsFileProblem(file.isEmpty() ? QStringLiteral("setting.ini") : file);
    if (!problem.isEmpty()) {
        complain(QStringLiteral("cannot read settings file: %1").arg(problem));
        return std::nullopt;
    }
    // The check above spells out setting.ini while the plain RuleStore() picks its file itself.
    // Both must mean the same file, or the check says nothing about the one that is read.
    return file.isEmpty() ? RuleStore() : RuleStore(file);
}

// Fails with 2 only when the settings file cannot be used; a file without rules is an empty list
// and still gives 0.
int listRules(const CommandLine &line)
{
    const std::optional<RuleStore> store = openRuleStore(line.settingsFile);
    if (!store)
        return 2;
    // Said on standard error, so the list on standard output stays empty.
    if (store->names().isEmpty())
        complain(QStringLiteral("no rules in %1").arg(quoted(store->fileName())));
    for (const QString &name : store->names()) {
        const Rule rule = store->read(name);
        // The optional fields only where they differ from the defaults, as they are saved.
        QStringList options;
        // Comparing with a fresh Rule() keeps the defaults in one place: when a default changes
        // there, this list follows.
        if (rule.match != Rule().match)
            options << QStringLiteral("match=%1").arg(layout::matchModeName(rule.match));
        if (rule.align != Rule().align)
            options << QStringLiteral("align=%1").arg(layout::alignName(rule.align));
        if (!rule.within.isEmpty())
            options << QStringLiteral("within=%1").arg(layout::regionText(rule.within));
        if (rule.tolerance != Rule().tolerance)
            options << QStringLiteral("tolerance=%1").arg(rule.tolerance);
        if (!rule.pattern.isEmpty())
            options << QStringLiteral("pattern=%1").arg(rule.pattern);
        if (!rule.nameTemplate.isEmpty())
            options << QStringLiteral("name=%1").arg(rule.nameTemplate);
        if (rule.safeNames)
            options << QStringLiteral("safe=1");
        if (rule.ocr != Rule().ocr)
            options << QStringLiteral("ocr=%1").arg(rule.ocr);
        if (rule.ocrLanguages != Rule().ocrLanguages)
            options << QStringLiteral("ocrlang=%1").arg(rule.ocrLanguages);
        if (rule.source != Rule().source)
            options << QStringLiteral("source=%1").arg(rule.source);
        for (const RuleField &field : rule.fields) {
            // A field "total" at 100,200 with a box of 80 by 20 starts as
            // field=total@100,200,80,20. Optional parts follow with commas, and the pattern comes
            // last after a colon, so a comma inside it is not taken for another part.
            QString text = QStringLiteral("field=%1@%2,%3,%4,%5")
                               .arg(field.name)
                               .arg(field.position.x())
                               .arg(field.position.y())
                               .arg(field.box.width())
                               .arg(field.box.height());
            if (field.match != RuleField().match)
                text += QStringLiteral(",%1").arg(layout::matchModeName(field.match));
            if (field.align != RuleField().align)
                text += QStringLiteral(",align=%1").arg(layout::alignName(field.align));
            if (field.page != RuleField().page)
                text += QStringLiteral(",page=%1").arg(fieldPageName(field.page));
            if (field.dateOrder != RuleField().dateOrder)
                text += QStringLiteral(",dateorder=%1").arg(dateOrderName(field.dateOrder));
            if (!field.pattern.isEmpty())
                text += QStringLiteral(":%1").arg(field.pattern);
            options << text;
        }
        // One line per rule: a name or a text with a line break or a tab must not make two, or a column.
        printTo(stdout,
            QStringLiteral("%1\tat %2,%3\tbox %4,%5\t%6%7\n")
                .arg(escaped(name))
                .arg(rule.position.x())
                .arg(rule.position.y())
                .arg(rule.box.width())
                .arg(rule.box.height())
                .arg(escaped(rule.text),
                    options.isEmpty() ? QString() : QLatin1Char('\t') + escaped(options.join(QLatin1Char(' ')))));
    }
    return 0;
}

// Drives one SplitJob and tells the user how it goes.
class SplitRun : public QObject
{
public:
    // Progress takes one of three forms: none when quiet, a redrawn bar when standard error is a
    // terminal, and otherwise one message per step, so a log file gets no control sequences.
    SplitRun(const CommandLine &line, SplitRequest request)
        : options(line)
        , job(std::move(request))
        , bar(!line.quiet && isatty(STDERR_FILENO))
    {
        // Resets the page counters for the new input. split() hands inputs over with a page count
        // of -1, and with that value showBar() leaves the total out.
        connect(&job, &SplitJob::fileStarted, this, [this](int input, const QString &path) {
            pagesDone = 0;
            pageTotal = job.request().inputs.at(input).pageCount;
            if (!options.quiet && !bar)
                complain(QStringLiteral("splitting %1 (%2 of %3)").arg(quoted(path)).arg(input + 1).arg(inputCount()));
            showBar(input);
        });
        // The page is stored on every signal, even when nothing is drawn, so a redraw caused by a
        // written range shows the latest page. Pages 1, 25, 50, 75 and so on redraw by themselves.
        connect(&job, &SplitJob::pageAnalyzed, this, [this](int input, int page, const QString &) {
            pagesDone = page;
            // The bar is redrawn a few times a second at most.
            if (bar && (page == 1 || page % 25 == 0))
                showBar(input);
        });
        // Only ranges that were written are counted; a failed one adds nothing to the number in
        // the bar and prints nothing here.
        connect(&job, &SplitJob::rangeWritten, this, [this](int input, const QString &path, bool ok, const QString &) {
            if (ok)
                ++written;
            if (!options.quiet && !bar && ok)
                complain(QStringLiteral("wrote %1").arg(quoted(path)));
            showBar(input);
        });
        // Failures are told even when quiet. The bar is cleared first, or the message would run on
        // behind it on the same line, and is then drawn again.
        connect(&job, &SplitJob::fileFinished, this, [this](int input, const FileOutcome &outcome) {
            pageTotal = outcome.pageCount;
            if (!outcome.ok) {
                clearBar();
                complain(QStringLiteral("%1: %2").arg(outcome.path, outcome.reason));
            }
            showBar(input);
        });
        // exit(0) here ends only the event loop. The status of the process is worked out in
        // exec(), which uses haltedAt to report the inputs that had no turn.
        connect(&job, &SplitJob::halted, this, [this](int nextInput) {
            clearBar();
            complain(QStringLiteral("output folder %1 is gone").arg(quoted(job.request().outputFolder)));
            haltedAt = nextInput;
            QCoreApplication::exit(0);
        });
        connect(&job, &SplitJob::finished, this, [] { QCoreApplication::exit(0); });
        // Told to end: the job stops its tool, keeps what was written and reported, and ends; the
        // manifest then tells what happened.
        connect(&stopSignals, &StopSignals::arrived, this, [this] {
            // Stopping does not leave the event loop; that happens when the job emits finished or
            // halted. A signal that comes after the job has ended still counts, since exec() asks
            // stopSignals for it.
            if (job.isRunning())
                job.stop();
        });
    }

    // Runs the job to its end and returns the exit status. The list of outcomes is completed
    // before the plan, the manifest and the index are made from it, so all three tell of the same
    // inputs.
    int exec()
    {
        // QCoreApplication::exit() has no effect while no event loop runs. The job must therefore
        // report its end from within the loop started on the next line, not from inside start(),
        // or exec() would wait on.
        job.start();
        QCoreApplication::exec();
        clearBar();
        QList<FileOutcome> outcomes = job.outcomes();
        // Inputs the job never reached after it halted.
        const int firstMissed = stopSignals.received() != 0 ? int(outcomes.size()) : haltedAt;
        // With 5 inputs, a halt at input 3 and 3 outcomes, i runs over 3 and 4 and each gets a
        // "missed" entry. The test on the size, which grows with each entry, skips an input that
        // already has an outcome. A run that neither halted nor was stopped has -1 here and skips
        // the loop.
        for (int i = firstMissed; i >= 0 && i < inputCount(); ++i) {
            if (i < outcomes.size())
                continue;
            FileOutcome missed;
            missed.path = job.request().inputs.at(i).path;
            // When the output folder vanished and a signal came as well, the signal is given as
            // the reason.
            missed.reason = stopSignals.received() != 0 ? QStringLiteral("not started: the run was stopped")
                                                        : QStringLiteral("output folder is gone");
            outcomes.append(missed);
        }
        if (stopSignals.received() != 0)
            complain(QStringLiteral("stopped by signal %1").arg(stopSignals.received()));
        int status = 0;
        // The missed inputs added above count as failures too, so a halted run that left inputs
        // undone ends with 3 even if each input it reached went well.
        for (const FileOutcome &outcome : std::as_const(outcomes)) {
            if (!outcome.ok)
                status = 3;
        }
        // The plan goes to standard output. It is left out when the manifest is named "-", so that
        // the two do not mix there.
        if (options.dryRun && options.manifest != QLatin1String("-"))
            printPlan(outcomes);
        // The manifest and the index are tried independently: when one cannot be written, the
        // other is still attempted. Both are also written after a stop signal.
        if (!options.manifest.isEmpty() && !writeManifest(outcomes))
            status = 3;
        if (!options.index.isEmpty() && !writeIndex(outcomes))
            status = 3;
        // A stop signal outranks the 3 for failures, so the caller learns that the run was cut
        // short.
        return stopSignals.received() != 0 ? StopSignals::exitStatus(stopSignals.received()) : status;
    }

private:
    int inputCount() const { return int(job.request().inputs.size()); }

    void showBar(int input)
    {
        if (!bar)
            return;
        // Any total of 0 or less counts as unknown: "page 25 of 40" becomes plain "page 25".
        const QString pages = pageTotal > 0 ? QStringLiteral("page %1 of %2").arg(pagesDone).arg(pageTotal)
                                            : QStringLiteral("page %1").arg(pagesDone);
        QString line
            = QStringLiteral("input %1 of %2, %3, %4 written").arg(input + 1).arg(inputCount()).arg(pages).arg(written);
        // Carriage return and erase to the end of the line: the bar stays one line.
        printTo(stderr, QStringLiteral("\r") + line + QStringLiteral("\x1b[K"));
        barShown = true;
    }

    // Without a drawn bar this prints nothing, which keeps the escape sequence out of standard
    // error when it is not a terminal. Call it before each message that could land on the bar's
    // line.
    void clearBar()
    {
        if (barShown)
            printTo(stderr, QStringLiteral("\r\x1b[K"));
        barShown = false;
    }

    // An input's line starts with its path and an output's line with a tab, so a reader can tell
    // the two apart by the first character.
    void printPlan(const QList<FileOutcome> &outcomes) const
    {
        for (const FileOutcome &outcome : outcomes) {
            if (!outcome.ok) {
                printTo(stdout, QStringLiteral("%1\tfailed: %2\n").arg(outcome.path, outcome.reason));
                continue;
            }
            printTo(stdout, QStringLiteral("%1\t%2 pages\n").arg(outcome.path).arg(outcome.pageCount));
            for (const OutputOutcome &output : outcome.outputs) {
                // The marker for an output without text becomes an empty column, so the path stays
                // in the same place on each line.
                const QString text = output.text == noTextMarker ? QString() : output.text;
                printTo(stdout, QStringLiteral("\t%1\t%2\t%3\n").arg(output.range, text, output.path));
            }
        }
    }

    bool writeManifest(const QList<FileOutcome> &outcomes) const
    {
        // An empty string means success; any other text is the reason, and the false returned for
        // it turns the run's status into 3.
        const QString error = writeManifestTo(options.manifest, manifestJson(job.request(), outcomes));
        if (!error.isEmpty()) {
            complain(QStringLiteral("cannot write manifest %1: %2").arg(quoted(options.manifest), error));
            return false;
        }
        return true;
    }

    // Builds the manifest in memory and reads it back, because indexRows() takes its rows from
    // that JSON. This works whether or not a manifest was asked for.
    bool writeIndex(const QList<FileOutcome> &outcomes) const
    {
        const QJsonObject manifest = QJsonDocument::fromJson(manifestJson(job.request(), outcomes)).object();
        QStringList fieldNames;
        for (const RuleField &field : job.request().rule.fields)
            fieldNames.append(field.name);
        const QByteArray csv = indexCsv(fieldNames, indexRows(manifest, fieldNames));
        QSaveFile file(options.index);
        // QSaveFile writes beside the target and replaces it only in commit(). If opening or
        // writing fails, commit() is not reached and an older index stays as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
            complain(QStringLiteral("cannot write index %1: %2").arg(quoted(options.index), file.errorString()));
            return false;
        }
        return true;
    }

    // A reference, not a copy: the CommandLine must outlive this object, as it does in split(),
    // where exec() returns before the line goes away.
    const CommandLine &options;
    StopSignals stopSignals;
    SplitJob job;
    const bool bar;
    bool barShown = false;
    int pagesDone = 0;
    int pageTotal = -1;
    int written = 0;
    // Stays -1 unless the job halts, and that value keeps the loop over missed inputs in exec()
    // from running.
    int haltedAt = -1;
};

// Why `region` cannot be searched on `pdf`: it lies wholly outside its first page. Empty when it
// can, and when the page cannot be read (the job then says why the input fails).
QString regionProblem(const QRect &region, const QString &pdf)
{
    // Holds the tool's files for the length of this check; the destructor removes the folder on
    // every way out.
    QTemporaryDir folder(pdftools::temporaryFolder() + QStringLiteral("/region-XXXXXX"));
    if (!folder.isValid())
        return QString();
    const QString name = folder.filePath(QStringLiteral("page.xml"));
    pdftools::ToolRun run(pdftools::pagescopePath(), pdftools::renderArguments(pdf, 1, name));
    run.setLayoutsOnly();
    // Without a limit, a tool that hangs on the first page would hold up the command before the
    // job has even started.
    run.setTimeLimit(ToolPaths().layoutTimeoutMs);
    run.discardOutput();
    if (!run.runToEnd().completed())
        return QString();
    QFile page(pdftools::pageFile(name, 1, QStringLiteral("htm")));
    const QSize size = page.open(QIODevice::ReadOnly) ? layout::pageSizeOf(page.readAll()) : QSize();
    // A partial overlap is enough. On a page of 900 x 1200, a region of 100 x 50 at 850,100
    // passes, while the same region at 1000,100 is refused.
    if (!size.isValid() || QRect(QPoint(0, 0), size).intersects(region))
        return QString();
    return QStringLiteral("--within %1 lies outside the page of %2 (%3 x %4 layout pixels)")
        .arg(layout::regionText(region), quoted(pdf))
        .arg(size.width())
        .arg(size.height());
}

} // namespace

// Turns the options into a request without inputs, which the caller adds. An empty result means
// the reason has already been printed. The order matters: saved rule first, then the options over
// it, then the checks on the merged rule, and the output folder last, so a refused line leaves no
// new folder behind.
std::optional<SplitRequest> splitRequest(const CommandLine &line)
{
    // Adds the usage line, for mistakes in the options themselves. Where the line is well formed
    // but a settings file, a saved rule or a path does not fit, complain() is used alone.
    const auto refuse = [](const QString &message) {
        usageError(message);
        return std::nullopt;
    };
    SplitRequest request;
    request.method = line.method;
    request.dryRun = line.dryRun;
    request.existing = line.overwrite ? ExistingOutputs::Replace : ExistingOutputs::Keep;
    request.breaks = line.breaks;
    request.unmatched = line.copyUnmatched ? UnmatchedInputs::Copy : UnmatchedInputs::Fail;
    // Separators, bookmarks and page counts need no rule; anywhere matching reads by its pattern alone.
    request.hasRule = line.position || !line.ruleName.isEmpty() || line.match == layout::MatchMode::Anywhere;
    // A position on the line starts from a default Rule; a rule name beside it is not looked up.
    if (line.position) {
        request.rule.position = *line.position;
    } else if (line.ruleName.isEmpty()) {
        // Anywhere matching by the pattern alone, or no rule at all.
    } else {
        if (RuleStore::checkName(line.ruleName) != NameCheck::Usable)
            return refuse(QStringLiteral("%1 cannot be a rule name: rule names hold no \"/\" or \"\\\" and are "
                                         "not \"tamsel\"")
                              .arg(quoted(line.ruleName)));
        const std::optional<RuleStore> store = openRuleStore(line.settingsFile);
        if (!store)
            return std::nullopt;
        const QStringList names = store->names();
        if (!names.contains(line.ruleName)) {
            complain(names.isEmpty() ? QStringLiteral("no rule named %1: %2 holds no rules")
                                           .arg(quoted(line.ruleName), quoted(store->fileName()))
                                     : QStringLiteral("no rule named %1; saved rules: %2")
                                           .arg(quoted(line.ruleName), names.join(QStringLiteral(", "))));
            return std::nullopt;
        }
        QString problem;
        // read() returns a Rule even when the saved one is damaged, so only the problem text shows
        // whether it may be used.
        request.rule = store->read(line.ruleName, &problem);
        if (!problem.isEmpty()) {
            complain(QStringLiteral("the rule %1 cannot be used: %2").arg(quoted(line.ruleName), problem));
            return std::nullopt;
        }
    }

    // Each option given on the line replaces the saved value, and one left out keeps it.
    if (line.box)
        request.rule.box = *line.box;
    if (line.match)
        request.rule.match = *line.match;
    if (line.align)
        request.rule.align = *line.align;
    if (line.within)
        request.rule.within = *line.within;
    if (line.tolerance)
        request.rule.tolerance = *line.tolerance;
    if (line.pattern)
        request.rule.pattern = *line.pattern;
    if (line.nameTemplate)
        request.rule.nameTemplate = *line.nameTemplate;
    // The line can only switch this on; a saved rule that has it keeps it.
    if (line.safeNames)
        request.rule.safeNames = true;
    if (line.ocr)
        request.rule.ocr = *line.ocr;
    if (line.ocrLanguages)
        request.rule.ocrLanguages = *line.ocrLanguages;
    if (line.source)
        request.rule.source = *line.source;
    // Fields from the line inherit match, align and tolerance from the rule, so this must come
    // after the options above have been applied to it.
    for (RuleField field : line.fields) {
        field.match = request.rule.match;
        field.align = request.rule.align;
        field.tolerance = request.rule.tolerance;
        bool replaced = false;
        for (RuleField &saved : request.rule.fields) {
            // A field of the same name is replaced in its place, which keeps the order of the
            // fields. Since new fields join this list, a second field of the same name on the line
            // replaces the first.
            if (saved.name == field.name) {
                // The command line has no words for these; the saved field's stay.
                field.page = saved.page;
                field.dateOrder = saved.dateOrder;
                saved = field;
                replaced = true;
            }
        }
        if (!replaced)
            request.rule.fields.append(field);
    }
    // Checks the merged rule, because a sound saved rule and a sound option may still not go
    // together.
    QString problem = RuleStore::check(request.rule);
    // Only the first file is measured, since this runs a tool, and only when the rule has passed
    // its own check.
    if (problem.isEmpty() && request.rule.match == layout::MatchMode::Anywhere && !request.rule.within.isEmpty()
        && !line.files.isEmpty())
        problem = regionProblem(request.rule.within, line.files.first());
    if (!problem.isEmpty())
        return refuse(problem);
    QStringList fieldNames;
    for (const RuleField &field : std::as_const(request.rule.fields))
        fieldNames.append(field.name);
    if (!line.folderTemplate.isEmpty()) {
        // The template is checked against the field names, so they have to be collected after the
        // line's fields were merged in.
        const QString folderProblem = nameTemplateProblem(line.folderTemplate, fieldNames);
        if (!folderProblem.isEmpty())
            return refuse(QStringLiteral("--folder: %1").arg(folderProblem));
        // The default names today's subfolder exactly.
        if (line.folderTemplate != QLatin1String("{base}"))
            request.folderTemplate = line.folderTemplate;
    }
    request.decrypt = line.decrypt;
    const QString breaksProblem = documentBreaksProblem(request.method, request.breaks);
    if (!breaksProblem.isEmpty())
        return refuse(breaksProblem);

    const QFileInfo folder(line.outputFolder);
    request.outputFolder = QDir::cleanPath(folder.absoluteFilePath());
    if (folder.exists() && !folder.isDir()) {
        complain(QStringLiteral("output path %1 is not a folder").arg(quoted(line.outputFolder)));
        return std::nullopt;
    }
    // The inputs go into a copy. The returned request must stay without them, because split()
    // appends the same paths itself and they would otherwise be there twice.
    if (!line.manifest.isEmpty()) {
        // Refused before anything is made: the inputs the line names are those the manifest must not replace.
        SplitRequest named = request;
        for (const QString &file : line.files)
            named.inputs.append({ QDir::cleanPath(QFileInfo(file).absoluteFilePath()), -1 });
        const QString manifestProblem = manifestPathProblem(line.manifest, named);
        if (!manifestProblem.isEmpty()) {
            complain(
                QStringLiteral("will not write the manifest to %1: %2").arg(quoted(line.manifest), manifestProblem));
            return std::nullopt;
        }
    }
    // Comes last, once nothing else can refuse the request. A dry run makes no folder and does not
    // complain that it is missing.
    if (!line.dryRun && !folder.exists()) {
        QString reason;
        if (!makeFolders(request.outputFolder, &reason)) {
            complain(QStringLiteral("cannot create output folder %1: %2").arg(quoted(line.outputFolder), reason));
            return std::nullopt;
        }
    }
    return request;
}

namespace {

int split(const CommandLine &line)
{
    std::optional<SplitRequest> request = splitRequest(line);
    if (!request)
        return 2;
    // The order on the command line becomes the input number that the job's signals carry. A page
    // count of -1 means not yet known.
    for (const QString &file : line.files)
        request->inputs.append({ QDir::cleanPath(QFileInfo(file).absoluteFilePath()), -1 });

    SplitRun run(line, std::move(*request));
    return run.exec();
}

} // namespace

// Decides from the first argument alone, before any Qt application object exists. Whatever does
// not parse as the window's own use counts, errors included, so a mistyped command is reported by
// run() instead of opening the window.
bool wantsCommandLine(int argc, char **argv)
{
    if (argc < 2)
        return false;
    const QString first = QFile::decodeName(argv[1]);
    return parseCommandLine({ first }).command != CommandLine::Command::Window || isUnknownCommand({ first });
}

int run(int argc, char **argv)
{
    // Installed before the application object, so that messages from its construction are filtered
    // as well.
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);
    // Qt keeps arguments as text: a name that is not UTF-8 would reach the tools as another name.
    for (int i = 1; i < argc; ++i) {
        // Works on the raw bytes, since app.arguments() no longer shows that a byte was invalid. A
        // Latin-1 "é", the single byte E9, at the end of a name is an error here.
        const QByteArray raw(argv[i]);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(raw);
        if (decoder.hasError()) {
            complain(QStringLiteral("%1: the name is not valid UTF-8, and scindex opens only names that are; rename it")
                         .arg(quoted(escaped(raw))));
            return 2;
        }
    }
    const QStringList arguments = app.arguments().mid(1);
    const CommandLine line = parseCommandLine(arguments);
    switch (line.command) {
    case CommandLine::Command::Help:
        printTo(stdout, helpText(line.helpTopic));
        return 0;
    case CommandLine::Command::Version:
        printTo(stdout, QStringLiteral("scindex %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    case CommandLine::Command::Error:
        return usageError(line.error);
    case CommandLine::Command::Rules:
        return listRules(line);
    case CommandLine::Command::Split:
        return split(line);
    case CommandLine::Command::Suggest:
        return suggestFile(line);
    case CommandLine::Command::Watch:
        return watchInbox(line);
    case CommandLine::Command::Index:
        return printIndex(line.files, line.json);
    case CommandLine::Command::Window:
        break;
    }
    // An unknown word also parses as Window, hence the second question. first() relies on
    // isUnknownCommand() being false for an empty list, which then ends in "no command".
    if (isUnknownCommand(arguments))
        return usageError(QStringLiteral("unknown command %1").arg(quoted(arguments.first())));
    return usageError(QStringLiteral("no command"));
}

} // namespace cli
