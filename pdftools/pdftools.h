#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QProcess;

// Where the two PDF tools and their files live, their argument lists, and how the app starts them.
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
/// Layout output name of a split job, and the layout file of its page k (from 1).
QString splitLayoutName();
QString splitLayoutPage(int k);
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
/// `ranges` lists one or more page ranges, "1-2 5": each range becomes an argument of its own.
QStringList mergeArguments(const QString &pdf, const QString &ranges, const QString &outputPdf);

/// Called once when a run has ended: after the tool finished, or when it could not be started at all
/// (then `process->error()` is QProcess::FailedToStart). The process is deleted after the call returns.
using Finished = std::function<void(QProcess *process)>;

/// Starts `program` with `arguments` in a fresh QProcess and calls `finished` in `context` when the run
/// has ended. A start failure is reported from the event loop, never from inside this call, and is
/// written to the message log with the tool and the reason. Returns the process.
/// `environment`, when not empty, replaces the inherited one.
QProcess *startTool(const QString &program, const QStringList &arguments, QObject *context, Finished finished,
    const QProcessEnvironment &environment = QProcessEnvironment());

/// The page count of `pdf` into infoFilePath(); logged.
QProcess *startPageCount(const QString &pdf, QObject *context, Finished finished);
/// The layouts of every page of `pdf` under splitLayoutName(); no page images, which the split never reads.
QProcess *startLayout(const QString &pdf, QObject *context, Finished finished);
/// The pages of `ranges` of `pdf` into `outputPdf`.
QProcess *startMerge(
    const QString &pdf, const QString &ranges, const QString &outputPdf, QObject *context, Finished finished);

/// Renders one page of `pdf` under `outputName` and waits at most `timeoutMs`; a tool still running
/// then is killed. Logged. Returns false when the tool could not be started or ran out of time.
bool render(const QString &pdf, int page, const QString &outputName, int timeoutMs = 30000);

/// Runs `program` and waits at most `timeoutMs` in all; a program still running then is killed.
/// Returns false when it could not be started or ran out of time.
bool runAndWait(const QString &program, const QStringList &arguments, int timeoutMs);

/// True when the run ended because the tool could not be started.
bool failedToStart(const QProcess *process);

/// How a finished run ended, as read off its process in the Finished callback.
struct ToolResult
{
    bool started = false;
    /// Ended by a signal (crashed or killed).
    bool crashed = false;
    int exitCode = -1;
    /// The first non-empty line the tool wrote to standard error, or why it could not be started.
    QString errorLine;
    bool succeeded() const { return started && !crashed && exitCode == 0; }
};

/// Reads exit status, exit code and the first line of standard error of a run that has ended.
ToolResult resultOf(QProcess *process);

/// The first non-empty line of `bytes`, decoded from the local encoding and trimmed.
QString firstLine(const QByteArray &bytes);

} // namespace pdftools
