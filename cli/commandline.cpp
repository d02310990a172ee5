/*
 * Turns the arguments after the program's name into one CommandLine value: a command with its
 * settings, a help topic, or an Error that carries its message. parseCommandLine looks at the
 * first argument and hands the rest to one parser per command; split and watch share
 * parseSplitOptions. A request for help is looked for before anything else is parsed, and a parser
 * stops at the first fault it meets. Rules that concern several options are checked after the
 * option loop, so the order in which the options stand does not matter. Nothing is printed here:
 * the usage and help functions at the end build text for the caller.
 */
#include "cli/commandline.h"

#include "engine/outputname.h"
#include "layout/match.h"

#include "engine/splitrequest.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace cli {

namespace {

// Every parser reports a fault by returning this fresh line, so whatever was collected before the
// fault is dropped. A caller that goes on checking a parsed line must test `command` first, as
// parseSplit and parseWatch do.
CommandLine failure(const QString &error)
{
    CommandLine line;
    line.command = CommandLine::Command::Error;
    line.error = error;
    return line;
}

// "3,4" gives (3, 4); anything but two non-negative decimal integers gives nothing.
std::optional<QPoint> parsePosition(const QString &text)
{
    // An empty part is kept by split, so "3,,4" has three parts and "3," has an empty second one;
    // both are refused. Blanks around a number are trimmed, so " 3 , 4" is accepted as (3, 4).
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    int values[2] = { 0, 0 };
    for (int i = 0; i < 2; ++i) {
        const QString part = parts.at(i).trimmed();
        bool ok = false;
        // A number too large for an int leaves `ok` false, so 99999999999 is refused and not
        // wrapped round. The test on the first character also catches "-0", which would pass as 0
        // by its value alone.
        values[i] = part.toInt(&ok);
        // toInt takes a sign; a position has none.
        if (!ok || part.startsWith(QLatin1Char('+')) || part.startsWith(QLatin1Char('-')) || values[i] < 0)
            return std::nullopt;
    }
    // The pair is not always a place: --box and the W,H of --field use this function for a width
    // and a height too. There is no upper limit here, so a caller that wants one has to check it.
    return QPoint(values[0], values[1]);
}

// Splits "--name=value" into its two halves; `value` stays null without '='.
void splitOption(const QString &argument, QString &name, QString &value)
{
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // The search finds the first '=', so "--pattern=a=b" gives "--pattern" and "a=b". An '=' at
    // index 2 would leave a bare "--" as the name, so "--=x" stays whole and is later refused as
    // unknown. Arguments with one dash are not split.
    if (argument.startsWith(QLatin1String("--")) && equals > 2) {
        name = argument.left(equals);
        // After "--name=" the value is empty but not null, while without '=' it is null. The
        // parsers rely on that difference through isNull() to decide whether the next argument has
        // to be taken as the value.
        value = argument.mid(equals + 1);
    } else {
        name = argument;
        value = QString();
    }
}

// The options of split that take a value.
const QStringList &splitValueOptions()
{
    // Both the help scan and parseSplitOptions use this list, so an option that takes a value has
    // to be added here as well as to the branches of the parser. Left out, its value would be read
    // as a file or as another option. --bookmarks is absent because its level is optional.
    static const QStringList withValue = { QStringLiteral("--rule"), QStringLiteral("--at"), QStringLiteral("--method"),
        QStringLiteral("--output"), QStringLiteral("--settings"), QStringLiteral("--manifest"), QStringLiteral("--box"),
        QStringLiteral("--match"), QStringLiteral("--tolerance"), QStringLiteral("--pattern"), QStringLiteral("--name"),
        QStringLiteral("--ocr"), QStringLiteral("--ocr-lang"), QStringLiteral("--align"), QStringLiteral("--within"),
        QStringLiteral("--unmatched"), QStringLiteral("--source"), QStringLiteral("--separators"),
        QStringLiteral("--blank-threshold"), QStringLiteral("--every"), QStringLiteral("--field"),
        QStringLiteral("--folder"), QStringLiteral("--index") };
    return withValue;
}

// Whether --help or -h stands among a command's options: before "--", and not as the value of one
// of `withValue` ("--pattern -h" is a pattern). It wins over any fault in the other arguments.
bool asksForHelp(const QStringList &arguments, const QStringList &withValue)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            return false;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return true;
        // The value is skipped without being looked at, just as the parser takes it. The form
        // "--pattern=-h" is one argument and is not in the list, so nothing is skipped after it,
        // and it does not equal "-h" either.
        if (withValue.contains(argument))
            ++i;
    }
    return false;
}

// The topic is the command whose help is wanted; helpText gives the general help for Window. Files
// and options that stood beside --help are not kept.
CommandLine help(CommandLine::Command topic)
{
    CommandLine line;
    line.command = CommandLine::Command::Help;
    line.helpTopic = topic;
    return line;
}

// "blank", "barcode", "barcode:PATTERN" or "text:PATTERN"; false for anything else.
bool parseSeparators(const QString &value, DocumentBreaks &breaks)
{
    // The first ':' ends the kind, so a pattern may hold more of them: "text:No: [0-9]+" gives the
    // kind "text" and the pattern "No: [0-9]+". "blank:x" is refused because blank has no pattern,
    // and "text" alone because it cannot do without one.
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    const QString kind = colon < 0 ? value : value.left(colon);
    // The pattern is stored before the kind is known to be good, so `breaks` is already changed
    // when this returns false. The caller drops the whole line in that case.
    breaks.separatorPattern = colon < 0 ? QString() : value.mid(colon + 1);
    if (kind == QLatin1String("blank") && colon < 0)
        breaks.separators = SeparatorKind::Blank;
    else if (kind == QLatin1String("barcode"))
        breaks.separators = SeparatorKind::Barcode;
    else if (kind == QLatin1String("text") && !breaks.separatorPattern.isEmpty())
        breaks.separators = SeparatorKind::Text;
    else
        return false;
    return true;
}

// A signed decimal integer, as --bookmarks takes its optional level.
bool isInteger(const QString &text)
{
    // This checks the form and not the range: a number of thirty digits matches. Callers therefore
    // also need toInt's `ok`, which is false on overflow. The expression is static so that it is
    // built once.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    return integer.match(text).hasMatch();
}

// The options of watch beyond the split's, which take a value each.
const QStringList &watchValueOptions()
{
    // --manifest and --index come along from split although watch refuses them. Kept in the list,
    // their value is consumed with them, and the user gets the message that explains the refusal
    // instead of one about a stray argument.
    static const QStringList withValue = splitValueOptions()
        + QStringList { QStringLiteral("--done"), QStringLiteral("--failed"), QStringLiteral("--manifests"),
              QStringLiteral("--settle") };
    return withValue;
}

// A watch's own option `name`; false with `error` empty when it is none of them.
bool watchOption(CommandLine &line, const QString &name, const QString &value, QString &error)
{
    // The result has three cases: false means the option is left to the shared branches, true with
    // `error` empty means it was stored, and true with a text in `error` means it was recognised
    // but refused. The caller must pass `error` in empty, since it is not cleared here.
    if (name == QLatin1String("--done") || name == QLatin1String("--failed") || name == QLatin1String("--manifests")) {
        if (value.isEmpty())
            error = QStringLiteral("%1 needs a folder").arg(name);
        else if (name == QLatin1String("--done"))
            line.doneFolder = value;
        else if (name == QLatin1String("--failed"))
            line.failedFolder = value;
        else
            line.manifestFolder = value;
        return true;
    }
    if (name == QLatin1String("--settle")) {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || seconds < 0 || seconds > 3600 || value.startsWith(QLatin1Char('+')))
            error = QStringLiteral("--settle takes 0 to 3600 seconds: '%1'").arg(value);
        else
            line.settleMs = int(seconds * 1000);
        return true;
    }
    // These two are valid for split, so they must be caught here before the shared branches store
    // them. The messages say what to use instead.
    if (name == QLatin1String("--manifest") || name == QLatin1String("--dry-run")) {
        error = name == QLatin1String("--manifest")
            ? QStringLiteral("watch writes one manifest per input: give --manifests DIR, not --manifest")
            : QStringLiteral("watch files every input it takes: --dry-run is for split");
        return true;
    }
    return false;
}

// The options split takes and the arguments that are no options, for split and for watch, which takes
// every option of split but the manifest and the dry run, and its own.
CommandLine parseSplitOptions(const QStringList &arguments, CommandLine::Command command)
{
    const bool watching = command == CommandLine::Command::Watch;
    CommandLine line;
    line.command = command;
    bool optionsEnded = false;
    // Kept apart from the name because the name may be empty: `--rule ""` still counts as a rule
    // given, so it can clash with --at and gets its own message further down.
    bool ruleGiven = false;
    // Holds the names of the options that chose a way to split, each name once. Repeating one
    // option is allowed and its last value wins, so "--every 2 --every 5" splits every 5 pages.
    // Two different names, such as --every and --bookmarks, are refused after the loop.
    QStringList methods;
    const auto chooseMethod = [&](const QString &option, SplitMethod method) {
        if (!methods.contains(option))
            methods.append(option);
        line.method = method;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A lone "-" counts as a file argument, and so does an empty argument. After "--"
        // everything does, which is how a file whose name starts with a dash can be given.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            line.files.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name;
        QString value;
        splitOption(argument, name, value);
        const bool hasValue = !value.isNull();
        if (name == QLatin1String("--bookmarks")) {
            // The level is optional: the next argument is it only when it is a number.
            if (!hasValue && i + 1 < arguments.size() && isInteger(arguments.at(i + 1)))
                value = arguments.at(++i);
            int level = 1;
            // The value is null when no level was given, and level 1 is then used. "--bookmarks="
            // has an empty value that is not null, so it reaches the check and is refused.
            if (!value.isNull()) {
                bool ok = false;
                level = value.toInt(&ok);
                if (!ok || !isInteger(value) || level < 1)
                    return failure(QStringLiteral("--bookmarks takes an outline level, 1 or more: '%1'").arg(value));
            }
            line.breaks.bookmarkLevel = level;
            chooseMethod(name, SplitMethod::Bookmarks);
            continue;
        }
        // The value is settled here, before the branches below, so each of them can use `value`
        // however it was written. The next argument is taken even when it starts with a dash, so a
        // pattern such as "-[0-9]+" needs no '='.
        if ((watching ? watchValueOptions() : splitValueOptions()).contains(name)) {
            if (!hasValue) {
                if (i + 1 >= arguments.size())
                    return failure(QStringLiteral("option %1 needs a value").arg(name));
                value = arguments.at(++i);
            }
        } else if (hasValue) {
            return failure(QStringLiteral("option %1 takes no value").arg(name));
        }

        QString error;
        // Watch's own options go first because --manifest and --dry-run also have a branch below,
        // meant for split. When the call returns false, `error` is still empty and free for
        // parseFieldOption.
        if (watching && watchOption(line, name, value, error)) {
            if (!error.isEmpty())
                return failure(error);
        } else if (name == QLatin1String("--rule")) {
            line.ruleName = value;
            ruleGiven = true;
        } else if (name == QLatin1String("--at")) {
            line.position = parsePosition(value);
            if (!line.position)
                return failure(QStringLiteral("--at takes two non-negative integers, X,Y: '%1'").arg(value));
            // The number is filled in before the text the user typed. Chained arg() calls search
            // the result of the call before, so with the typed text first, a place marker inside
            // it could be replaced by the next call.
            if (line.position->x() > maxLayoutPixels || line.position->y() > maxLayoutPixels)
                return failure(QStringLiteral("--at takes at most %1 layout pixels, more than any page has: '%2'")
                                   .arg(maxLayoutPixels)
                                   .arg(value));
        } else if (name == QLatin1String("--method")) {
            // The three text methods share the option name --method in `methods`, so "--method 1
            // --method 3" is no conflict and the last one holds, while --method beside
            // --separators is refused.
            if (value == QLatin1String("1"))
                line.method = SplitMethod::TextChanges;
            else if (value == QLatin1String("2"))
                line.method = SplitMethod::TextStarts;
            else if (value == QLatin1String("3"))
                line.method = SplitMethod::GroupedTextChanges;
            else
                return failure(QStringLiteral("--method takes 1, 2 or 3: '%1'").arg(value));
            if (!methods.contains(name))
                methods.append(name);
        } else if (name == QLatin1String("--separators")) {
            if (!parseSeparators(value, line.breaks))
                return failure(
                    QStringLiteral("--separators takes blank, barcode, barcode:PATTERN or text:PATTERN: '%1'")
                        .arg(value));
            chooseMethod(name, SplitMethod::Separators);
        } else if (name == QLatin1String("--every")) {
            bool ok = false;
            const int every = value.toInt(&ok);
            // toInt's `ok` covers overflow, the limit covers zero and negative numbers, and
            // isInteger holds the text to an optional sign and digits. "--every 3" stores 3;
            // "--every 0" would never move on to a new document and is refused.
            if (!ok || every < 1 || !isInteger(value))
                return failure(QStringLiteral("--every takes a number of pages, 1 or more: '%1'").arg(value));
            line.breaks.every = every;
            chooseMethod(name, SplitMethod::Every);
        } else if (name == QLatin1String("--blank-threshold")) {
            bool ok = false;
            const double threshold = value.toDouble(&ok);
            if (!ok || threshold < 0 || threshold > 100 || value.startsWith(QLatin1Char('+')))
                return failure(QStringLiteral("--blank-threshold takes a percentage, 0 to 100: '%1'").arg(value));
            line.breaks.blankThreshold = threshold;
        } else if (name == QLatin1String("--keep-separators")) {
            line.breaks.keepSeparators = true;
        } else if (name == QLatin1String("--source")) {
            if (value != QLatin1String("text") && value != QLatin1String("barcode"))
                return failure(QStringLiteral("--source takes text or barcode: '%1'").arg(value));
            line.source = value;
        } else if (name == QLatin1String("--output")) {
            if (value.isEmpty())
                return failure(QStringLiteral("--output needs a folder"));
            line.outputFolder = value;
        } else if (name == QLatin1String("--settings")) {
            line.settingsFile = value;
        } else if (name == QLatin1String("--manifest")) {
            if (value.isEmpty())
                return failure(QStringLiteral("--manifest needs a file, or - for standard output"));
            line.manifest = value;
        } else if (name == QLatin1String("--box")) {
            // parsePosition is reused for the size, so width and height follow the rules of a
            // position: two plain numbers, zero included. The limit is the same as for --at.
            const std::optional<QPoint> size = parsePosition(value);
            if (!size)
                return failure(QStringLiteral("--box takes two non-negative integers, W,H: '%1'").arg(value));
            if (size->x() > maxLayoutPixels || size->y() > maxLayoutPixels)
                return failure(QStringLiteral("--box takes at most %1 layout pixels, more than any page has: '%2'")
                                   .arg(maxLayoutPixels)
                                   .arg(value));
            line.box = QSize(size->x(), size->y());
        } else if (name == QLatin1String("--match")) {
            layout::MatchMode mode = layout::MatchMode::Exact;
            if (!layout::parseMatchMode(value, &mode))
                return failure(QStringLiteral("--match takes exact, area, near or anywhere: '%1'").arg(value));
            line.match = mode;
        } else if (name == QLatin1String("--align")) {
            layout::Align align = layout::Align::Left;
            if (!layout::parseAlign(value, &align))
                return failure(QStringLiteral("--align takes left, right or center: '%1'").arg(value));
            line.align = align;
        } else if (name == QLatin1String("--within")) {
            QRect region;
            if (!layout::parseRegion(value, &region))
                return failure(
                    QStringLiteral("--within takes X,Y,W,H in layout pixels, W and H 1 or more: '%1'").arg(value));
            line.within = region;
        } else if (name == QLatin1String("--unmatched")) {
            if (value != QLatin1String("fail") && value != QLatin1String("copy"))
                return failure(QStringLiteral("--unmatched takes fail or copy: '%1'").arg(value));
            line.copyUnmatched = value == QLatin1String("copy");
        } else if (name == QLatin1String("--tolerance")) {
            bool ok = false;
            const int tolerance = value.toInt(&ok);
            if (!ok || tolerance < 0 || tolerance > maxTolerance)
                return failure(QStringLiteral("--tolerance takes 0 to %1: '%2'").arg(maxTolerance).arg(value));
            line.tolerance = tolerance;
        } else if (name == QLatin1String("--pattern")) {
            line.pattern = value;
        } else if (name == QLatin1String("--name")) {
            line.nameTemplate = value;
        } else if (name == QLatin1String("--ocr")) {
            if (value != QLatin1String("never") && value != QLatin1String("auto") && value != QLatin1String("always"))
                return failure(QStringLiteral("--ocr takes never, auto or always: '%1'").arg(value));
            line.ocr = value;
        } else if (name == QLatin1String("--ocr-lang")) {
            line.ocrLanguages = value;
        } else if (name == QLatin1String("--field")) {
            // The field comes back complete or not at all, and on failure `error` already holds
            // the message to show.
            const std::optional<RuleField> field = parseFieldOption(value, &error);
            if (!field)
                return failure(error);
            // Names are compared with case, so "Date" and "date" are two fields. A second field of
            // the same name is refused because a name could then not tell which of the two it
            // stands for. The fields stay in the order given.
            for (const RuleField &earlier : std::as_const(line.fields)) {
                if (earlier.name == field->name)
                    return failure(QStringLiteral("--field: two fields are named '%1'").arg(field->name));
            }
            line.fields.append(*field);
        } else if (name == QLatin1String("--folder")) {
            if (value.trimmed().isEmpty())
                return failure(QStringLiteral("--folder needs a template, such as {base} or {customer}/{date:yyyy}"));
            line.folderTemplate = value;
        } else if (name == QLatin1String("--index")) {
            // --index is in the value list that watch inherits from split, so it arrives here with
            // its value already consumed and has to be turned down in this branch.
            if (watching)
                return failure(QStringLiteral("watch writes no index: run scindex index on its manifests"));
            if (value.isEmpty())
                return failure(QStringLiteral("--index needs a file"));
            line.index = value;
        } else if (name == QLatin1String("--decrypt")) {
            line.decrypt = true;
        } else if (name == QLatin1String("--safe-names")) {
            line.safeNames = true;
        } else if (name == QLatin1String("--dry-run")) {
            line.dryRun = true;
        } else if (name == QLatin1String("--overwrite")) {
            line.overwrite = true;
        } else if (name == QLatin1String("--quiet")) {
            line.quiet = true;
        } else {
            return failure(QStringLiteral("unknown option %1").arg(name));
        }
    }
    // From here on the options are checked against one another. This has to wait for the end of
    // the loop: in "--keep-separators --separators blank" the first option looks wrong until the
    // second has been read.
    if (line.position && ruleGiven)
        return failure(QStringLiteral("give either --rule or --at, not both"));
    if (methods.size() > 1)
        return failure(QStringLiteral("give one way to split, not %1").arg(methods.join(QStringLiteral(" and "))));
    // These three methods compare or look for the text at the rule's place, so they cannot work
    // without one. Separators, bookmarks and a page count find the breaks by themselves, and a
    // rule then serves for naming.
    const bool needsRule = line.method == SplitMethod::TextChanges || line.method == SplitMethod::TextStarts
        || line.method == SplitMethod::GroupedTextChanges;
    // Anywhere matching needs no position: the pattern finds the text.
    if (!line.position && !ruleGiven && needsRule && line.match != layout::MatchMode::Anywhere)
        return failure(QStringLiteral("no rule: give --rule NAME or --at X,Y"));
    // A threshold of 0 or more is taken as given, so this test relies on the unset value being
    // negative. The first check covers a split that uses no separators; the next one covers
    // separators of another kind, as in "--separators barcode --blank-threshold 1".
    if (line.method != SplitMethod::Separators && (line.breaks.keepSeparators || line.breaks.blankThreshold >= 0))
        return failure(line.breaks.keepSeparators ? QStringLiteral("--keep-separators needs --separators")
                                                  : QStringLiteral("--blank-threshold needs --separators blank"));
    if (line.breaks.blankThreshold >= 0 && line.breaks.separators != SeparatorKind::Blank)
        return failure(QStringLiteral("--blank-threshold needs --separators blank"));
    if (ruleGiven && line.ruleName.isEmpty())
        return failure(QStringLiteral("--rule needs a name"));
    // The folder is required for a dry run as well; no option lifts this check.
    if (line.outputFolder.isEmpty())
        return failure(QStringLiteral("no output folder: give --output DIR"));
    return line;
}

CommandLine parseSplit(const QStringList &arguments)
{
    if (asksForHelp(arguments, splitValueOptions()))
        return help(CommandLine::Command::Split);
    const CommandLine line = parseSplitOptions(arguments, CommandLine::Command::Split);
    // A failed parse also comes back without files. Without the test on `command`, its own message
    // would be replaced by "no input files".
    if (line.command == CommandLine::Command::Split && line.files.isEmpty())
        return failure(QStringLiteral("no input files"));
    return line;
}

CommandLine parseWatch(const QStringList &arguments)
{
    if (asksForHelp(arguments, watchValueOptions()))
        return help(CommandLine::Command::Watch);
    const CommandLine line = parseSplitOptions(arguments, CommandLine::Command::Watch);
    if (line.command != CommandLine::Command::Watch)
        return line;
    // An empty argument counts as a file in parseSplitOptions, so `scindex watch "" ...`, as an
    // unset shell variable may produce, has one entry and must be caught by its content.
    if (line.files.isEmpty() || line.files.first().isEmpty())
        return failure(QStringLiteral("no inbox: give the folder to watch"));
    if (line.files.size() > 1)
        return failure(QStringLiteral("watch takes one inbox: '%1'").arg(line.files.at(1)));
    return line;
}

CommandLine parseIndex(const QStringList &arguments)
{
    // None of this command's options takes a value, so the list is empty and the scan skips
    // nothing.
    if (asksForHelp(arguments, {}))
        return help(CommandLine::Command::Index);
    CommandLine line;
    line.command = CommandLine::Command::Index;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            line.files.append(argument);
        else if (argument == QLatin1String("--"))
            optionsEnded = true;
        else if (argument == QLatin1String("--json"))
            line.json = true;
        else
            return failure(argument.startsWith(QLatin1String("--json="))
                    ? QStringLiteral("option --json takes no value")
                    : QStringLiteral("unknown option %1").arg(argument.section(QLatin1Char('='), 0, 0)));
    }
    if (line.files.isEmpty())
        return failure(QStringLiteral("no manifests: give the manifest files to merge"));
    return line;
}

CommandLine parseRules(const QStringList &arguments)
{
    if (asksForHelp(arguments, { QStringLiteral("--settings") }))
        return help(CommandLine::Command::Rules);
    CommandLine line;
    line.command = CommandLine::Command::Rules;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name;
        QString value;
        // This command takes no files, so there is no file list and no handling of "--": that
        // argument is refused like any other unknown one. When --settings is repeated, the last
        // file is used.
        splitOption(arguments.at(i), name, value);
        if (name != QLatin1String("--settings"))
            return failure(arguments.at(i).startsWith(QLatin1Char('-'))
                    ? QStringLiteral("unknown option %1").arg(name)
                    : QStringLiteral("rules takes no files: '%1'").arg(arguments.at(i)));
        if (value.isNull()) {
            if (i + 1 >= arguments.size())
                return failure(QStringLiteral("option --settings needs a value"));
            value = arguments.at(++i);
        }
        line.settingsFile = value;
    }
    return line;
}

CommandLine parseSuggest(const QStringList &arguments)
{
    if (asksForHelp(arguments, { QStringLiteral("--pages") }))
        return help(CommandLine::Command::Suggest);
    CommandLine line;
    line.command = CommandLine::Command::Suggest;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            line.files.append(argument);
            continue;
        }
        QString name;
        QString value;
        splitOption(argument, name, value);
        // splitOption returns "--" unchanged as the name, so the end of the options can be tested
        // here with the others. The argument itself is not added to the files.
        if (name == QLatin1String("--")) {
            // From here on the test at the top of the loop sends everything to the files, even
            // what looks like an option.
            optionsEnded = true;
        } else if (name == QLatin1String("--json") && value.isNull()) {
            line.json = true;
        } else if (name == QLatin1String("--barcodes") && value.isNull()) {
            line.barcodes = true;
        } else if (name == QLatin1String("--explain") && value.isNull()) {
            line.explain = true;
        } else if (name == QLatin1String("--pages")) {
            // The missing value is reported before the index moves, so at(++i) cannot run past the
            // end. "--pages=" is not null and therefore takes nothing from the next argument; it
            // fails the number check instead.
            if (value.isNull() && i + 1 >= arguments.size())
                return failure(QStringLiteral("option --pages needs a value"));
            if (value.isNull())
                value = arguments.at(++i);
            bool ok = false;
            line.pages = value.toInt(&ok);
            // toInt accepts a sign: '+' is refused by its character and a negative number by the
            // limit of 1. So "10" is accepted, while "+10", "-1" and "0" are not.
            if (!ok || line.pages < 1 || value.startsWith(QLatin1Char('+')))
                return failure(QStringLiteral("--pages takes a number of pages, 1 or more: '%1'").arg(value));
        } else {
            if (name == QLatin1String("--json") || name == QLatin1String("--explain"))
                return failure(QStringLiteral("option %1 takes no value").arg(name));
            return failure(QStringLiteral("unknown option %1").arg(name));
        }
    }
    if (line.files.isEmpty())
        return failure(QStringLiteral("no input file"));
    // The files are counted after the loop, so a wrong option is reported before a second file.
    // The message names the second file, the first one too many.
    if (line.files.size() > 1)
        return failure(QStringLiteral("suggest takes one file: '%1'").arg(line.files.at(1)));
    return line;
}

} // namespace

// `error` must point to a string; it is written on failure and left alone on success. For example,
// "total=10,20,100,15:([0-9]+)" gives the name "total", the position (10, 20), the box 100 by 15
// and the pattern "([0-9]+)".
std::optional<RuleField> parseFieldOption(const QString &value, QString *error)
{
    const qsizetype equals = value.indexOf(QLatin1Char('='));
    RuleField field;
    // Without '=' the index is -1, and left(-1) would return the whole text. The lower limit of 0
    // makes the name empty in that case.
    field.name = value.left(qMax(qsizetype(0), equals));
    if (equals < 0 || !isFieldName(field.name)) {
        *error = QStringLiteral("--field takes NAME=X,Y[,W,H][:PATTERN], NAME a letter or _ then letters, digits "
                                "and _, and no placeholder of the name: '%1'")
                     .arg(value);
        return std::nullopt;
    }
    QString place = value.mid(equals + 1);
    // The pattern is cut off at the first ':' before the commas are counted, so it may itself hold
    // commas, colons and '=' signs: in "id=5,6:a{1,3}" the numbers are still just "5,6".
    const qsizetype colon = place.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        field.pattern = place.mid(colon + 1);
        place = place.left(colon);
    }
    const QStringList numbers = place.split(QLatin1Char(','));
    // Two numbers are a position and four are a position and a size. Other counts, such as the
    // three in "5,6,7", give no position and fail below. The numbers go back to parsePosition in
    // pairs, so they obey the same rules as --at.
    const std::optional<QPoint> position = numbers.size() == 2 || numbers.size() == 4
        ? parsePosition(numbers.mid(0, 2).join(QLatin1Char(',')))
        : std::nullopt;
    const std::optional<QPoint> size
        = numbers.size() == 4 ? parsePosition(numbers.mid(2, 2).join(QLatin1Char(','))) : std::optional<QPoint>();
    // A missing size is a fault with four numbers only: "5,6" leaves the field's box as it was
    // constructed, while "5,6,x,9" is refused.
    if (!position || (numbers.size() == 4 && !size)) {
        *error = QStringLiteral("--field %1 takes two or four non-negative integers, X,Y or X,Y,W,H: '%2'")
                     .arg(field.name, place);
        return std::nullopt;
    }
    field.position = *position;
    if (size)
        field.box = QSize(size->x(), size->y());
    return field;
}

bool isToolkitOption(const QString &argument)
{
    static const QStringList options = { QStringLiteral("-platform"), QStringLiteral("-platformpluginpath"),
        QStringLiteral("-platformtheme"), QStringLiteral("-plugin"), QStringLiteral("-qmljsdebugger"),
        QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"), QStringLiteral("-qwindowtitle"),
        QStringLiteral("-reverse"), QStringLiteral("-session"), QStringLiteral("-display"), QStringLiteral("-geometry"),
        QStringLiteral("-style"), QStringLiteral("-stylesheet"), QStringLiteral("-widgetcount"),
        QStringLiteral("-nograb"), QStringLiteral("-dograb"), QStringLiteral("-sync") };
    QString name = argument;
    // The list is written with one dash, so one is removed from the form with two. Together with
    // the cut at '=', "--platform=offscreen" is looked up as "-platform". A value that stands as
    // an argument of its own is not recognised here.
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 1);
    return options.contains(name.section(QLatin1Char('='), 0, 0));
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    // No arguments give the default line. The first entry must be the first real argument and not
    // the program's name, since the command is looked for there.
    if (arguments.isEmpty())
        return {};
    // A command counts in first place only, and there it wins over a file of the same name:
    // "scindex split" is the command even where a file "split" exists, while "./split" is taken as
    // a file.
    const QString &first = arguments.first();
    if (first == QLatin1String("split"))
        return parseSplit(arguments.mid(1));
    if (first == QLatin1String("rules"))
        return parseRules(arguments.mid(1));
    if (first == QLatin1String("suggest"))
        return parseSuggest(arguments.mid(1));
    if (first == QLatin1String("watch"))
        return parseWatch(arguments.mid(1));
    if (first == QLatin1String("index"))
        return parseIndex(arguments.mid(1));
    // What follows is not read, so "scindex help split" shows the general help; the help of one
    // command comes from "split --help".
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help"))
        return help(CommandLine::Command::Window);
    if (first == QLatin1String("--version")) {
        CommandLine line;
        line.command = CommandLine::Command::Version;
        return line;
    }
    // Toolkit options are let through, so that a window can still be opened with, say, -style. A
    // leading "--" passes too and marks what follows as files.
    if (first.startsWith(QLatin1Char('-')) && first != QLatin1String("--") && !isToolkitOption(first))
        return failure(QStringLiteral("unknown option %1").arg(first));
    CommandLine line;
    for (const QString &argument : arguments) {
        if (argument != QLatin1String("--"))
            line.files.append(argument);
    }
    return line;
}

// Catches a mistyped command, such as "splt", that would otherwise be taken as a file to open in
// the window. A path that does not exist gives true as well, since the two cannot be told apart.
bool isUnknownCommand(const QStringList &arguments)
{
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1Char('-')))
        return false;
    // The first word is parsed alone, so faults in later arguments play no part. A real command
    // gives its own kind or an Error, as "split" does for its missing rule, and so never Window;
    // the disk is asked only for the words that remain.
    return parseCommandLine(arguments.mid(0, 1)).command == CommandLine::Command::Window
        && !QFileInfo::exists(arguments.first());
}

namespace {

// The continuation lines start with seven blanks, the width of "usage: ", so they line up when the
// text follows that word.
const char splitUsage[] = "scindex split (--rule NAME | --at X,Y) [--method 1|2|3] --output DIR [options] FILE...\n"
                          "       scindex split (--separators KIND | --bookmarks [LEVEL] | --every N) --output DIR\n"
                          "                     [--rule NAME | --at X,Y] [options] FILE...";
const char rulesUsage[] = "scindex rules [--settings FILE]";
const char suggestUsage[] = "scindex suggest FILE [--pages N] [--json] [--explain] [--barcodes]";
// Unlike the usage of split, the second line is indented relative to this text's own start. The
// functions that show it therefore add the indent of the place where it goes.
const char watchUsage[] = "scindex watch INBOX (--rule NAME | --at X,Y) --output DIR [--done DIR] [--failed DIR]\n"
                          "              [--manifests DIR] [--settle SECONDS] [split options]";
const char indexUsage[] = "scindex index MANIFEST... [--json]";

const char watchText[]
    = "Splits every PDF that arrives in INBOX, one at a time, once it is complete: its size and time\n"
      "unchanged for the settle time and its end a PDF's trailer. Each input is claimed by a rename into\n"
      "INBOX/.scindex/claimed/ first, so several watchers, on one machine or many sharing the folder,\n"
      "never take the same file; the claims of a watcher that is gone are taken over, its unfinished\n"
      "outputs removed first. One line per input on standard error. SIGTERM or SIGINT ends the watch\n"
      "once the input in work is done or stopped (a stopped input goes back to INBOX).\n"
      "\n"
      "options:\n"
      "  --done DIR         where split inputs go (default INBOX/done)\n"
      "  --failed DIR       where inputs that failed go, each with NAME.reason.txt (default INBOX/failed)\n"
      "  --manifests DIR    where each input's manifest goes as BASE.manifest.json (default the output folder)\n"
      "  --settle SECONDS   how long a file must stay unchanged before it is taken (default 2)\n"
      "and every split option but --manifest and --dry-run.\n"
      "\n"
      "exit status: 0 stopped by a signal after the input in work, 2 the watch could not start.\n";

const char indexText[]
    = "Merges the manifests of split and watch runs into one index on standard output: CSV with a\n"
      "header row (input, range, pages, text, the rule's fields, path) and one row per output written;\n"
      "--json prints it as JSON. Exit 2, naming the file, when a MANIFEST is unreadable or no manifest.\n";

// Shown by the help of split and by the general help. It is written by hand beside
// parseSplitOptions, so a new option, default or limit there needs its line here too.
const char splitOptions[]
    = "  --rule NAME        the saved rule NAME (from setting.ini in the working folder)\n"
      "  --at X,Y           the text item whose left and top are X and Y, in layout pixels\n"
      "  --method 1|2|3     1: a new document where the text changes (default);\n"
      "                     2: wherever a page has text there; 3: as 1, equal texts in one file\n"
      "  --output DIR       the output folder, created when missing; each input gets a subfolder\n"
      "  --settings FILE    read rules from FILE instead of ./setting.ini\n"
      "  --dry-run          analyse and print the plan; write no PDF\n"
      "  --manifest FILE    write what was found and written as JSON to FILE (- for standard output)\n"
      "  --overwrite        replace outputs left by an earlier run instead of adding \" (2)\"\n"
      "  --quiet            no progress on standard error\n"
      "  --box W,H          the size of the rule's item (what --match area grows)\n"
      "  --match MODE       exact: the item must start at the position; area: any item overlapping\n"
      "                     the rule's box grown by the tolerance (default 6 pixels); near: the item\n"
      "                     whose anchored edge and top are within the tolerance, nearest first;\n"
      "                     anywhere: the first line of the page the pattern matches (no --at needed)\n"
      "  --align EDGE       for near: left (default), right or center, the edge that stays put;\n"
      "                     right and center need --box\n"
      "  --within X,Y,W,H   for anywhere: search only this region of the page\n"
      "  --tolerance N      0 to 200 layout pixels\n"
      "  --pattern RE       a regular expression the text must match; its first group names the output\n"
      "  --name TEMPLATE    output names from {n} {n:3} {text} {base} {range} {first} {last} {pages}\n"
      "  --safe-names       no characters in names that Windows refuses (\\ / : * ? \" < > |)\n"
      "  --ocr MODE         never, auto (OCR where a page has no text in the rule's box) or always\n"
      "  --ocr-lang LANGS   OCR languages, e.g. eng+deu (default eng)\n"
      "  --source SOURCE    text (default) or barcode: read the barcodes at the position, nothing else\n"
      "  --unmatched fail|copy  an input on which the rule finds no text: fail it (default), or copy\n"
      "                     it whole as one output\n"
      "  --field NAME=X,Y[,W,H][:PATTERN]\n"
      "                     one more text of each document's first page, read as the key is, named\n"
      "                     {NAME} in the name; a date in it takes a format: {NAME:yyyy-MM}, a field\n"
      "                     without text a default: {NAME|unknown}; may be given more than once\n"
      "--box to --field override the saved rule's fields.\n"
      "  --separators KIND  a new document after each separator sheet, which is left out: blank (a page\n"
      "                     without content once scanner noise is set aside), barcode (a page with a\n"
      "                     barcode), barcode:PATTERN (one whose value PATTERN matches), text:PATTERN (a\n"
      "                     page with a text item PATTERN matches)\n"
      "  --keep-separators  keep each separator sheet as the first page of the document after it\n"
      "  --blank-threshold P  a blank sheet's content covers at most P percent of it (default 0.004)\n"
      "  --bookmarks [LEVEL]  a new document at each bookmark of LEVEL (default 1), named by its title;\n"
      "                     each output keeps the bookmarks that point into it\n"
      "  --every N          a new document every N pages\n"
      "with these three a rule is optional: it names each document by the text on its first page;\n"
      "without one, outputs are named \"{n} {base} {range}\" (bookmarks: \"{n} {text} {base} {range}\").\n"
      "  --folder TEMPLATE  the folders of each output inside DIR (default {base}, one per input); a \"/\"\n"
      "                     in it or in --name makes folders: --folder {customer} --name {date:yyyy-MM}/{text}\n"
      "  --index FILE.csv   a CSV list of the outputs: input, range, pages, text, each field, path\n"
      "  --decrypt          outputs of an encrypted input without its encryption (default: as the input)\n";

const char splitStatus[] = "exit status: 0 every input split, 3 some input failed, 2 nothing was started.\n";

// Starts in lower case because it continues a sentence: "Prints " comes before it in the command's
// own help, and "suggest: " in the general one.
const char suggestText[]
    = "the rules that would split FILE into its documents, best first, each with the split\n"
      "options that take it. --pages N reads the first N pages only (default 2000), --json prints\n"
      "them as JSON, --explain adds why each one scored as it did, --barcodes proposes the pages'\n"
      "barcodes too (slower). Exit 0 with suggestions, 3 without (the reason on standard error).\n";

const char rulesText[] = "The rules saved in setting.ini in the working folder, or in FILE, one a line: the name, the\n"
                         "position, the box and the text, then the fields that differ from the defaults.\n";

} // namespace

QString usageLine()
{
    // All texts go into one arg() call, which fills every marker in a single pass, so nothing
    // inside an inserted text is taken for a marker. The line break in watch's usage gets seven
    // more blanks to line up under "usage: ".
    return QStringLiteral("usage: %1\n       %2\n       %3\n       %4\n       %5\n       scindex COMMAND --help")
        .arg(QLatin1String(splitUsage), QLatin1String(rulesUsage), QLatin1String(suggestUsage),
            QString::fromLatin1(watchUsage).replace(QLatin1String("\n"), QLatin1String("\n       ")),
            QLatin1String(indexUsage));
}

QString helpText(CommandLine::Command topic)
{
    switch (topic) {
    case CommandLine::Command::Split:
        return QStringLiteral("usage: %1\n\nSplits each FILE into one PDF per document, named after the text at the "
                              "rule's position.\n\noptions:\n%2\n%3")
            .arg(QLatin1String(splitUsage), QLatin1String(splitOptions), QLatin1String(splitStatus));
    case CommandLine::Command::Rules:
        return QStringLiteral("usage: %1\n\n%2").arg(QLatin1String(rulesUsage), QLatin1String(rulesText));
    case CommandLine::Command::Suggest:
        return QStringLiteral("usage: %1\n\nPrints %2").arg(QLatin1String(suggestUsage), QLatin1String(suggestText));
    case CommandLine::Command::Watch:
        return QStringLiteral("usage: %1\n\n%2")
            .arg(QString::fromLatin1(watchUsage).replace(QLatin1String("\n"), QLatin1String("\n       ")),
                QLatin1String(watchText));
    case CommandLine::Command::Index:
        return QStringLiteral("usage: %1\n\n%2").arg(QLatin1String(indexUsage), QLatin1String(indexText));
    // Window ends up here, and so does any other command without a help text of its own; the
    // general help follows the switch.
    default:
        break;
    }
    // The markers are numbered by the order of the arguments and not by their place in the text,
    // which is why %7 and %8 stand before %4. A new usage line needs a marker here and an argument
    // at the matching place in the list. Watch's second line gets two blanks here, the indent of
    // the list.
    return QStringLiteral(
        "Scindex splits PDF files that hold many documents into one PDF per document, named after the\n"
        "text found at one position of each page.\n"
        "\n"
        "usage:\n"
        "  scindex [FILE...]        open the window, with FILE... listed\n"
        "  %1\n"
        "  %2\n"
        "  %3\n"
        "  %7\n"
        "  %8\n"
        "  scindex COMMAND --help   one command's usage\n"
        "  scindex --help | --version\n"
        "\n"
        "split options:\n"
        "%4"
        "\n"
        "suggest: %5"
        "\n"
        "%6")
        .arg(QLatin1String(splitUsage), QLatin1String(rulesUsage), QLatin1String(suggestUsage),
            QLatin1String(splitOptions), QLatin1String(suggestText), QLatin1String(splitStatus),
            QString::fromLatin1(watchUsage).replace(QLatin1String("\n"), QLatin1String("\n  ")),
            QLatin1String(indexUsage));
}

} // namespace cli
