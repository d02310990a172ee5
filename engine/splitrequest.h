#pragma once

#include "engine/outputname.h"
#include "engine/ranges.h"

#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

/// A saved rule: the left and top of one text item of a sample page, in layout pixels at zoom 1.0,
/// with that item's size and text. The split matches the position only.
struct Rule
{
    QString name;
    QPoint position;
    QSize box;
    QString text;
};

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
};

/// What a job does with an output file that exists from before the job.
enum class ExistingOutputs {
    /// docsmith replaces it.
    Replace,
    /// It stays, and the new output takes the next free " (n)" name.
    Keep,
};

/// Everything a split job needs, taken once when the job starts.
struct SplitRequest
{
    QList<SplitInput> inputs;
    Rule rule;
    SplitMethod method = SplitMethod::TextChanges;
    QString outputFolder;
    /// Analyse and name the outputs, but write nothing: no subfolder, no PDF.
    bool dryRun = false;
    ExistingOutputs existing = ExistingOutputs::Replace;
    ToolPaths tools;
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
    QString path;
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
    QList<OutputOutcome> outputs;
    /// Every output written (a dry run: every page analysed and every output named).
    bool ok = false;
    /// Why not, in words a user can act on; empty when ok.
    QString reason;
    /// The job was stopped while this input was in work.
    bool stopped = false;
};

Q_DECLARE_METATYPE(FileOutcome)
