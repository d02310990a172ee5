#pragma once

#include "process/ranges.h"

#include <QSet>
#include <QString>

/// Longest file name, in bytes of UTF-8, that the file systems the app writes to accept.
inline constexpr int maxFileNameBytes = 255;

/// The path of the output PDF of one range: output folder "/" base name "/" number " " text " " base
/// name, then " " and the range except for GroupedTextChanges, then ".pdf". "/out", "invoices", 2,
/// "Bolt/Nut", "3", TextChanges gives "/out/invoices/2 Bolt-Nut invoices 3.pdf".
/// "/" and control characters in the text become "-". A name longer than maxFileNameBytes gets its
/// text shortened at a character boundary (then the base name, should that not be enough). A path in
/// `taken` is never returned: " (2)", " (3)", ... goes before ".pdf" until the path is free.
QString outputFilePath(const QString &outputFolder, const QString &baseName, int number, const QString &text,
    const QString &range, SplitMethod method, const QSet<QString> &taken = {});
