/*
 * Turns PDFs and output folders into plain values that a test can compare. Positions and labels
 * both come from layoutOf, which has pagescope write one layout file per page into a temporary
 * folder and parses them in page order. The page count comes from qpdf and the file list from the
 * folder itself, so neither depends on pagescope.
 */
#include "outputcheck.h"

#include "fixtures.h"
#include "layout/layoutparser.h"
#include "pdftools/toolrun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <exception>

namespace fixtures {

QList<QList<Subtext>> layoutOf(const QString &pdf, bool firstPageOnly)
{
    QTemporaryDir dir;
    QStringList arguments { QStringLiteral("-htmlformat") };
    if (firstPageOnly)
        arguments << QStringLiteral("-f") << QStringLiteral("1") << QStringLiteral("-l") << QStringLiteral("1");
    pdftools::ToolRun tool(
        toolPath(QStringLiteral("pagescope")), arguments << pdf << dir.filePath(QStringLiteral("l.xml")));
    tool.setLayoutsOnly();
    tool.setTimeLimit(60000);
    tool.runToEnd();
    QList<QList<Subtext>> pages;
    // Pages are numbered from 1 with four digits, so page 12 is l_pg_0012.htm. The first file that
    // does not open ends the list; if pagescope wrote none, the list is empty.
    for (int k = 1;; ++k) {
        QFile file(dir.filePath(QStringLiteral("l_pg_%1.htm").arg(k, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::ReadOnly))
            return pages;
        pages.append(layout::parseLayout(file.readAll()));
    }
}

QPoint positionOf(const QString &pdf, const QString &text)
{
    const QList<QList<Subtext>> pages = layoutOf(pdf, true);
    // value(0) gives an empty list when there is no page, so the search falls through to (-1, -1).
    for (const Subtext &item : pages.value(0)) {
        if (item.text == text)
            return QPoint(item.left, item.top);
    }
    return QPoint(-1, -1);
}

QString labelsOf(const QString &pdf, const QString &prefix)
{
    QStringList numbers;
    for (const QList<Subtext> &page : layoutOf(pdf)) {
        QString number = QStringLiteral("?");
        for (const Subtext &item : page) {
            // The space after the prefix is part of the match, and mid() skips both: "Page 12"
            // gives "12". If several items match, the last one counts.
            if (item.text.startsWith(prefix + QLatin1Char(' ')))
                number = item.text.mid(prefix.size() + 1);
        }
        numbers.append(number);
    }
    return numbers.join(QLatin1Char(' '));
}

int pageCountOf(const QString &pdf)
{
    try {
        QPDF document;
        document.processFile(QFile::encodeName(pdf).constData());
        return int(QPDFPageDocumentHelper(document).getAllPages().size());
    } catch (const std::exception &) {
        return -1;
    }
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Folders are walked but not listed, so an empty one leaves no trace in the result.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order; sorting makes lists comparable.
    files.sort();
    return files;
}

} // namespace fixtures
