#pragma once

#include "engine/ranges.h"

#include "engine/fields.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

/// Longest file name, in bytes of UTF-8, that the file systems the app writes to accept.
inline constexpr int maxFileNameBytes = 255;

/// The name of an input's output subfolder and the base name in its output names: the file name up to
/// its first "." ("minutes.final.pdf" gives "minutes"). A name that starts with a dot would give nothing,
/// so it gives its name without the leading dots and the ".pdf" (".hidden.pdf" gives "hidden"), or
/// "unnamed" when nothing is left (".pdf"). Control characters become "-", as in the text of names.
QString outputBaseName(const QString &inputPath);

/// The path of the output PDF of one range: output folder "/" base name "/" number " " text " " base
/// name, then " " and the range except for GroupedTextChanges, then ".pdf". "/out", "invoices", 2,
/// "Bolt/Nut", "3", TextChanges gives "/out/invoices/2 Bolt-Nut invoices 3.pdf"; `copy` 2 and up
/// puts " (2)", ... before ".pdf". "/" and control characters in the text become "-". A name longer
/// than maxFileNameBytes gets its text shortened at a character boundary (then the base name, should
/// that not be enough).
QString outputFilePath(const QString &outputFolder, const QString &baseName, int number, const QString &text,
    const QString &range, SplitMethod method, int copy = 1);

/// A name template's placeholders: {n} (the output's number; {n:3} pads it to 3 digits), {text},
/// {base}, {range}, {first}, {last} and {pages}, and the rule's fields by name: {customer}, a date
/// in a field formatted by isDateFormat(): {date:yyyy-MM}. {text} and fields take a default for when
/// they have no text: {customer|unknown}. "{text}" alone names an output after its text; a "/" outside
/// the braces makes folders: "{customer}/{date:yyyy}/{text}". Returns why a template cannot be used
/// ("unknown placeholder {x}", "not a date format: ... in {date:hh}"), or an empty string.
QString nameTemplateProblem(const QString &nameTemplate, const QStringList &fieldNames = {});

/// The placeholders a template has without fields: "n", "text", "base", ...
const QStringList &namePlaceholders();

/// A template cut at each "/" outside braces: "{a}/x{b|c/d}" gives "{a}" and "x{b|c/d}".
QStringList templateParts(const QString &nameTemplate);

/// One folder of an output's path made from a filled-in template part: "/" and control characters
/// become "-", blanks around it go, and with `safeNames` the characters Windows refuses too; a name
/// that is empty or only dots ("..") is "unnamed", so that no folder is the one above or none.
QString folderName(const QString &text, bool safeNames);

/// The template of the names a method gives by default: "{n} {text} {base} {range}", and for
/// GroupedTextChanges "{n} {text} {base}".
QString defaultNameTemplate(SplitMethod method);

/// What a name template is filled with for one output.
struct NameFields
{
    int number = 1;
    QString text;
    QString baseName;
    /// "1-2", or for a group "1-2 5".
    QString range;
    /// Each field of the rule by name: its text, empty when it has none, and how a date in it is read
    /// (findDate()) where a template formats it.
    QMap<QString, QString> fieldTexts;
    QMap<QString, DateOrder> dateOrders;
};

/// `nameTemplate` filled in: "{n:3} {text}" for output 7 with the text "INV-1" gives "007 INV-1". A text
/// without a match (noTextMarker) fills in as one blank, as in the default names.
QString expandNameTemplate(const QString &nameTemplate, const NameFields &fields);

/// The path of an output below the output folder: the folders of `folderTemplate` (empty: the base name
/// as it stands, today's subfolder of an input), those of the name template's parts before its last
/// "/" (each folderName()), then the file name as templatedFilePath() makes it. "{customer}" and
/// "{date:yyyy-MM}/{text}" give "ACME/2026-03/INV-7.pdf"; a customer "../x" gives "..-x/...".
QString templatedRelativePath(
    const QString &folderTemplate, const QString &nameTemplate, const NameFields &fields, bool safeNames, int copy = 1);

/// The path of an output named by a template: output folder "/" base name "/" the filled-in template,
/// " (copy)" from 2 on, ".pdf". "/" and control characters become "-"; with `safeNames` also the
/// characters Windows refuses (\ : * ? " < > |) and trailing dots and blanks, and format characters
/// (Unicode category Cf: bidirectional controls, zero-width joiners) are removed. A template that gives
/// nothing but blanks gives the number alone; a name too long is cut at a character boundary.
QString templatedFilePath(
    const QString &outputFolder, const QString &nameTemplate, const NameFields &fields, bool safeNames, int copy = 1);

/// The output paths handed out in one split job, so that no output overwrites another of the same job.
class JobOutputPaths
{
public:
    /// outputFilePath() with the first copy number that gives a path not handed out yet, and records it.
    /// Paths that differ in case only count as one, as on the file systems of memory sticks. A path for
    /// which `taken` returns true (a file kept from an earlier job) is passed over as well.
    QString claim(const QString &outputFolder, const QString &baseName, int number, const QString &text,
        const QString &range, SplitMethod method, const std::function<bool(const QString &)> &taken = {});
    /// The same for any way of naming: `pathOfCopy(copy)` gives the path of copy 1, 2, ...
    QString claim(
        const std::function<QString(int copy)> &pathOfCopy, const std::function<bool(const QString &)> &taken = {});
    /// The spelling of a folder path ("ACME/2026") under which the job first had it, folder by folder
    /// and case-folded: after "ACME/2026", "acme/2027" gives "ACME/2027". Records the new ones.
    QString folderSpelling(const QString &folderPath);
    /// Hands `path` back, so that it can be claimed again.
    void release(const QString &path);
    /// Forgets every path: a new job may replace the files of an earlier one.
    void clear();

private:
    QSet<QString> claimed;
    QMap<QString, QString> folders;
};
