#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// Where the two PDF tools and their files live, and their argument lists; ToolRun starts them.
// The app never parses PDF itself: pagescope writes page layouts and images, docsmith counts pages
// and writes page ranges.
namespace pdftools {

/// Folder of the running executable.
QString applicationFolder();
/// The folder pagescope and docsmith are in, for an app in `appFolder`: that folder when the tools
/// stand in it (a build, an unpacked package), else `appFolder`/../lib/scindex when they stand there
/// (an installed package), else `appFolder`, where a missing tool is then reported.
QString toolFolderFor(const QString &appFolder);
QString toolFolder();
QString pagescopePath();
QString docsmithPath();

/// A folder of this run's own (owner-only, under the desktop's temporary location, removed at exit)
/// that receives every file the tools write for the app. Created on first use.
QString temporaryFolder();

/// The page-count info file, in the run's temporary folder.
QString infoFilePath();
/// Output name of the rule editor's render, and the image and layout of the rendered page.
QString renderName();
QString renderImage();
QString renderLayout();

/// The file pagescope writes for the k-th converted page of `outputName`: "/t/split.xml", 7, "htm"
/// gives "/t/split_pg_0007.htm". Numbers past 9999 get more digits.
QString pageFile(const QString &outputName, int k, const QString &suffix);

/// Argument lists, each argument passed on its own.
QStringList pageCountArguments(const QString &pdf, const QString &infoFile);
QStringList layoutArguments(const QString &pdf, const QString &outputName);
/// `arguments` of pagescope with OCR asked for: "-ocr", `mode` ("auto", "always"), "-ocr-lang",
/// `languages`, and "-ocr-area X,Y,W,H" unless `area` is empty, put in after "-htmlformat".
QStringList withOcr(QStringList arguments, const QString &mode, const QString &languages, const QRect &area);
/// Page 0 converts the whole document.
QStringList renderArguments(const QString &pdf, int page, const QString &outputName);

} // namespace pdftools
