#pragma once

#include "engine/ranges.h"

#include <QSet>
#include <QString>

#include <functional>

/// Longest file name, in bytes of UTF-8, that the file systems the app writes to accept.
inline constexpr int maxFileNameBytes = 255;

/// The name of an input's output subfolder and the base name in its output names: the file name up to
/// its first "." ("minutes.final.pdf" gives "minutes"). A name that starts with a dot would give nothing,
/// so it gives its name without the leading dots and the ".pdf" (".hidden.pdf" gives "hidden"), or
/// "unnamed" when nothing is left (".pdf").
QString outputBaseName(const QString &inputPath);

/// The path of the output PDF of one range: output folder "/" base name "/" number " " text " " base
/// name, then " " and the range except for GroupedTextChanges, then ".pdf". "/out", "invoices", 2,
/// "Bolt/Nut", "3", TextChanges gives "/out/invoices/2 Bolt-Nut invoices 3.pdf"; `copy` 2 and up
/// puts " (2)", ... before ".pdf". "/" and control characters in the text become "-". A name longer
/// than maxFileNameBytes gets its text shortened at a character boundary (then the base name, should
/// that not be enough).
QString outputFilePath(const QString &outputFolder, const QString &baseName, int number, const QString &text,
    const QString &range, SplitMethod method, int copy = 1);

/// The output paths handed out in one split job, so that no output overwrites another of the same job.
class JobOutputPaths
{
public:
    /// outputFilePath() with the first copy number that gives a path not handed out yet, and records it.
    /// Paths that differ in case only count as one, as on the file systems of memory sticks. A path for
    /// which `taken` returns true (a file kept from an earlier job) is passed over as well.
    QString claim(const QString &outputFolder, const QString &baseName, int number, const QString &text,
        const QString &range, SplitMethod method, const std::function<bool(const QString &)> &taken = {});
    /// Forgets every path: a new job may replace the files of an earlier one.
    void clear();

private:
    QSet<QString> claimed;
};
