#pragma once

#include "engine/fields.h"
#include "engine/layoutcache.h"
#include "engine/outputname.h"
#include "engine/ranges.h"
#include "layout/match.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPoint>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

/// A saved rule: the left and top of one text item of a sample page, in layout pixels at zoom 1.0,
/// with that item's size and text. By default the split matches the position exactly and names the
/// outputs as it always has; the optional fields change that.
struct Rule
{
    QString name;
    QPoint position;
    QSize box;
    QString text;
    /// How the item is found (settings: match=exact|area|near|anywhere): at its exact left and top (the
    /// default), anywhere in its box grown by `tolerance`, near its anchored edge and top, or as the
    /// first line of the page that `pattern` matches.
    layout::MatchMode match = layout::MatchMode::Exact;
    /// For near matching, the edge of the item that stays put (settings: align=left|right|center).
    layout::Align align = layout::Align::Left;
    int tolerance = 6;
    /// For anywhere matching, the region of the page searched (settings: within=X,Y,W,H); empty for all.
    QRect within;
    /// A regular expression the item's text must match; its first group (or the match) is the text.
    QString pattern;
    /// An output name template (see expandNameTemplate()); empty for the default names.
    QString nameTemplate;
    /// Output names without the characters Windows refuses.
    bool safeNames = false;
    /// Text from OCR for pages without a text layer: "never" (the default), "auto" (only where a page
    /// has no text in the rule's box), "always" (OCR instead of the text layer).
    QString ocr = QStringLiteral("never");
    /// Tesseract's languages, joined by "+": "eng+deu".
    QString ocrLanguages = QStringLiteral("eng");
    /// What the rule reads: "text" (the default, the page's text) or "barcode" (only the codes
    /// pagescope decodes on the page, their values as text).
    QString source = QStringLiteral("text");
    /// More text read from each document, for the name template by name ({customer}).
    QList<RuleField> fields;
};

/// True when `rule` reads barcodes.
inline bool readsBarcodes(const Rule &rule)
{
    return rule.source == QLatin1String("barcode");
}

/// What makes a page a separator sheet (SplitMethod::Separators).
enum class SeparatorKind {
    /// No content once scanner noise is set aside (pagescope -blank).
    Blank,
    /// A barcode anywhere on the page, whose value matches the pattern when there is one.
    Barcode,
    /// A text item of the page that the pattern matches.
    Text,
};

/// How the methods that need no rule find their documents.
struct DocumentBreaks
{
    SeparatorKind separators = SeparatorKind::Blank;
    /// A regular expression: for Barcode the code's value must match it (any code when empty), for
    /// Text a text item must.
    QString separatorPattern;
    /// Each separator page stays, as the first page of the document after it.
    bool keepSeparators = false;
    /// pagescope's -blank-threshold, the percentage of the page that content may cover on a blank
    /// page; negative for the tool's default.
    double blankThreshold = -1;
    /// SplitMethod::Bookmarks: the outline level whose entries start documents, from 1.
    int bookmarkLevel = 1;
    /// SplitMethod::Every: pages per document, from 1.
    int every = 1;
};

/// The rule as the matching runs it on a page's items (layout::pageText()).
inline layout::TextRule textRuleOf(const Rule &rule)
{
    layout::TextRule textRule;
    textRule.position = rule.position;
    textRule.box = rule.box;
    textRule.match = rule.match;
    textRule.align = rule.align;
    textRule.tolerance = rule.tolerance;
    textRule.within = rule.within;
    textRule.pattern = QRegularExpression(rule.pattern, QRegularExpression::UseUnicodePropertiesOption);
    return textRule;
}

/// How far beyond the rule's box, grown by its tolerance, a page is read by OCR: scans move.
inline constexpr int ocrMargin = 24;

/// One input of a job.
struct SplitInput
{
    QString path;
    /// The page count the caller showed, -1 when it has none. The job counts the pages itself when the
    /// input starts: the file may have been replaced since.
    int pageCount = -1;
};

/// The tools a job runs and how long each run may take before it is stopped (0: no limit).
struct ToolPaths
{
    /// Empty paths mean the tools beside the running executable.
    QString pagescope;
    QString docsmith;
    /// docsmith gives up by itself after 600 s; these limits catch a tool that does not.
    int countTimeoutMs = 620000;
    int mergeTimeoutMs = 620000;
    /// The layout extraction may take this long, plus layoutTimeoutPerPageMs for every page.
    int layoutTimeoutMs = 60000;
    int layoutTimeoutPerPageMs = 1000;
    /// Threads docsmith writes an input's outputs with; 0 picks them by cores and memory.
    int writerThreads = 0;
};

/// What a job does with an output file that exists from before the job.
enum class ExistingOutputs {
    /// docsmith replaces it.
    Replace,
    /// It stays, and the new output takes the next free " (n)" name.
    Keep,
    /// The job asks (SplitJob::outputsExist) the first time it finds one, and waits for the answer.
    Ask,
};

/// What a job does with an input on which the rule finds text on no page.
enum class UnmatchedInputs {
    /// The input is not split: it fails with "no page has text at the rule's position".
    Fail,
    /// The whole input is written as one output.
    Copy,
};

/// Everything a split job needs, taken once when the job starts.
struct SplitRequest
{
    QList<SplitInput> inputs;
    Rule rule;
    SplitMethod method = SplitMethod::TextChanges;
    DocumentBreaks breaks;
    /// False when separators, bookmarks or every N pages split without a rule: then nothing is read at
    /// a position, and the outputs are named "{n} {base} {range}" (bookmarks: by their titles).
    bool hasRule = true;
    QString outputFolder;
    /// Analyse and name the outputs, but write nothing: no subfolder, no PDF.
    bool dryRun = false;
    ExistingOutputs existing = ExistingOutputs::Replace;
    UnmatchedInputs unmatched = UnmatchedInputs::Fail;
    ToolPaths tools;
    /// Layouts of earlier jobs to reuse, and to keep this job's in; none when null.
    std::shared_ptr<LayoutCache> layouts;
    /// The folders of each output below the output folder, a template as the name's (templateParts);
    /// empty for today's: one subfolder per input, named after it.
    QString folderTemplate;
    /// Outputs of an encrypted input are written without its encryption.
    bool decrypt = false;
    /// Output paths handed out earlier in the same job (a job resumed after it halted), so that no
    /// output of the resumed part replaces one of the earlier part.
    JobOutputPaths claimed;
};

/// One output of an input: planned, and after the write, written or not.
struct OutputOutcome
{
    /// "1-2", or for grouped ranges "1-2 5".
    QString range;
    int pages = 0;
    /// The text found at the rule's position, or noTextMarker.
    QString text;
    /// The text of each of the rule's fields on this document by name, null where it has none.
    QMap<QString, QString> fields;
    /// What started it.
    Trigger trigger = Trigger::Text;
    QString path;
    /// The path below the output folder: "invoices/1 North invoices 1-2.pdf", "ACME/2026-03/INV-7.pdf".
    QString relativePath;
    bool written = false;
    /// Why it was not written; empty when it was, and in a dry run.
    QString reason;
};

/// How one input of a job ended.
struct FileOutcome
{
    QString path;
    /// The page count the job used, counted when the input started; -1 when it could not be had.
    int pageCount = -1;
    /// Entry k - 1 holds the text of page k, or noTextMarker.
    QStringList pageTexts;
    /// Entry k - 1 holds the whole text of the item found on page k, before the rule's pattern, or
    /// noTextMarker when no item was found.
    QStringList pageItems;
    /// The pages taken for separator sheets (SplitMethod::Separators), ascending.
    QList<int> separatorPages;
    QList<OutputOutcome> outputs;
    /// Every output written (a dry run: every page analysed and every output named).
    bool ok = false;
    /// Why not, in words a user can act on; empty when ok.
    QString reason;
    /// The job was stopped while this input was in work.
    bool stopped = false;
    /// The layouts came from an earlier job (a preview) instead of a new extraction.
    bool layoutsReused = false;
    /// The input as the job found it when the input started.
    FileIdentity identity;
};

Q_DECLARE_METATYPE(FileOutcome)
