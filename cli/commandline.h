#pragma once

#include "engine/fields.h"
#include "engine/splitrequest.h"
#include "layout/match.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// The command line of the scindex executable, parsed without side effects:
//   scindex split (--rule NAME | --at X,Y) [--method 1|2|3] --output DIR [--settings FILE]
//   scindex split [--rule NAME | --at X,Y] (--separators KIND | --bookmarks [LEVEL] | --every N) ...
//                 [--dry-run] [--manifest FILE|-] [--overwrite] [--quiet]
//                 [--box W,H] [--match exact|area|near|anywhere] [--align left|right|center]
//                 [--within X,Y,W,H] [--tolerance N] [--pattern RE] [--name TEMPLATE] [--safe-names]
//                 [--ocr never|auto|always] [--ocr-lang LANGS] [--unmatched fail|copy]
//                 [--source text|barcode] [--keep-separators] [--blank-threshold P]
//                 [--field NAME=X,Y[,W,H][:PATTERN]]... [--folder TEMPLATE] [--index FILE.csv] [--decrypt] FILE...
//                 (--match anywhere needs neither --rule nor --at)
//   scindex rules [--settings FILE]
//   scindex suggest FILE [--pages N] [--json] [--explain] [--barcodes]
//   scindex watch INBOX (--rule NAME | --at X,Y) --output DIR [--done DIR] [--failed DIR]
//                 [--manifests DIR] [--settle SECONDS] [the split's options]
//   scindex index MANIFEST... [--json]
//   scindex --help | --version
//   scindex COMMAND --help | -h             (that command's usage)
//   scindex [FILE...]                       (the window, with those files listed)
namespace cli {

struct CommandLine
{
    enum class Command { Window, Help, Version, Split, Rules, Suggest, Watch, Index, Error };
    Command command = Command::Window;
    /// For Error: one line naming the problem.
    QString error;
    /// For Help: Split, Rules, Suggest, Watch or Index for that command's usage; Window for the whole help.
    Command helpTopic = Command::Window;

    QString ruleName;
    std::optional<QPoint> position;
    /// The rule's fields given on the command line; each overrides the saved rule's.
    std::optional<QSize> box;
    std::optional<layout::MatchMode> match;
    std::optional<layout::Align> align;
    std::optional<QRect> within;
    std::optional<int> tolerance;
    std::optional<QString> pattern;
    std::optional<QString> nameTemplate;
    bool safeNames = false;
    std::optional<QString> ocr;
    std::optional<QString> ocrLanguages;
    /// Fields given with --field, in their order; each replaces the saved field of its name (keeping
    /// its page and date order), and is read with the key's match mode and tolerance.
    QList<RuleField> fields;
    /// --folder: the folders of each output below the output folder; null for today's subfolder.
    QString folderTemplate;
    /// --index: a CSV file listing the outputs; empty for none.
    QString index;
    bool decrypt = false;
    std::optional<QString> source;
    SplitMethod method = SplitMethod::TextChanges;
    /// --separators, --keep-separators, --blank-threshold, --bookmarks and --every.
    DocumentBreaks breaks;
    QString outputFolder;
    QString settingsFile;
    bool dryRun = false;
    /// "-" for standard output; empty for none.
    QString manifest;
    bool overwrite = false;
    /// --unmatched copy: an input on which the rule finds no text is copied whole instead of failing.
    bool copyUnmatched = false;
    bool quiet = false;
    /// Suggest: read only the first `pages` pages (0: the default); the candidates as JSON; with the
    /// reasons of their scores.
    int pages = 0;
    bool json = false;
    /// Suggest: barcodes too.
    bool barcodes = false;
    bool explain = false;
    /// Watch: where inputs go once split or failed, and their manifests; empty for the defaults.
    QString doneFolder;
    QString failedFolder;
    QString manifestFolder;
    /// Watch: how long a file stays unchanged before it is taken.
    int settleMs = 2000;
    /// Split: the inputs. Suggest: the one file. Watch: the inbox. Index: the manifests.
    /// Window: the files to list.
    QStringList files;
};

/// Parses the arguments after the program name. An empty list, or one that starts with neither a
/// command nor an option, is the window; options may be given as "--method 2" or "--method=2",
/// and "--" ends them. ["split", "--at", "3,4", "--output", "o", "a.pdf"] is a split at (3, 4);
/// --help or -h among a command's options asks for its usage: ["split", "-h"] is Help on Split.
CommandLine parseCommandLine(const QStringList &arguments);

/// The field of "--field NAME=X,Y[,W,H][:PATTERN]": "customer=120,200,90,14:Customer: (.+)" is the
/// field "customer" at (120, 200), box 90 by 14, with that pattern. Nothing, and `error` set, for a
/// value that is not one.
std::optional<RuleField> parseFieldOption(const QString &value, QString *error);

/// True when the first of the arguments after the program name is what the window cannot take
/// either: no command, no option and no file or folder that exists ("spilt", "frobnicate").
bool isUnknownCommand(const QStringList &arguments);

/// True when `argument` is one of the toolkit's own start-up options (-platform, -style, ...), which
/// belong to the window.
bool isToolkitOption(const QString &argument);

/// The usage lines printed after a usage error.
QString usageLine();
/// The text of --help for `topic` (Split, Rules or Suggest); any other gives the whole help.
QString helpText(CommandLine::Command topic = CommandLine::Command::Window);

} // namespace cli
