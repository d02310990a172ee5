#include "pdftools/pdftools.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace pdftools {

namespace {

// Fixed file names in the shared temporary folder could be planted or redirected by another user,
// and two running instances would read each other's pages: every run gets a folder of its own.
QTemporaryDir &runFolder()
{
    static QTemporaryDir dir(
        QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/scindex-XXXXXX"));
    return dir;
}

void logCommand(const QString &program, const QStringList &arguments)
{
    qDebug().noquote() << (QStringList { program } + arguments).join(QLatin1Char(' '));
}

} // namespace

QString applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString toolFolderFor(const QString &appFolder)
{
    // A build folder and an unpacked package hold the tools beside the app; an installed one keeps
    // them in ../lib/scindex, relative to the app so an unpacked package works anywhere.
    if (QFileInfo(appFolder + QStringLiteral("/pagescope")).isExecutable())
        return appFolder;
    const QString installed = QDir::cleanPath(appFolder + QStringLiteral("/../lib/scindex"));
    if (QFileInfo(installed + QStringLiteral("/pagescope")).isExecutable())
        return installed;
    return appFolder;
}

QString toolFolder()
{
    return toolFolderFor(applicationFolder());
}

QString pagescopePath()
{
    return toolFolder() + QStringLiteral("/pagescope");
}

QString docsmithPath()
{
    return toolFolder() + QStringLiteral("/docsmith");
}

QString temporaryFolder()
{
    QTemporaryDir &dir = runFolder();
    if (dir.isValid())
        return dir.path();
    // Without a private folder the tools still get a place to write; the failure is logged once.
    static const bool logged = [] {
        qWarning().noquote() << "Cannot create a private temporary folder:" << runFolder().errorString();
        return true;
    }();
    Q_UNUSED(logged);
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString infoFilePath()
{
    return temporaryFolder() + QStringLiteral("/fileinfo.txt");
}

QString splitLayoutName()
{
    return temporaryFolder() + QStringLiteral("/split.xml");
}

QString splitLayoutPage(int k)
{
    return pageFile(splitLayoutName(), k, QStringLiteral("htm"));
}

QString renderName()
{
    return temporaryFolder() + QStringLiteral("/text.xml");
}

QString renderImage()
{
    return pageFile(renderName(), 1, QStringLiteral("png"));
}

QString renderLayout()
{
    return pageFile(renderName(), 1, QStringLiteral("htm"));
}

QString pageFile(const QString &outputName, int k, const QString &suffix)
{
    QString base = outputName;
    if (base.endsWith(QStringLiteral(".xml")))
        base.chop(4);
    return base + QStringLiteral("_pg_") + QString::asprintf("%04d", k) + QLatin1Char('.') + suffix;
}

QStringList pageCountArguments(const QString &pdf, const QString &infoFile)
{
    return { pdf, QStringLiteral("-getinfo"), QStringLiteral("-outfile"), infoFile };
}

QStringList layoutArguments(const QString &pdf, const QString &outputName)
{
    return { QStringLiteral("-htmlformat"), pdf, outputName };
}

QStringList renderArguments(const QString &pdf, int page, const QString &outputName)
{
    QStringList arguments { QStringLiteral("-htmlformat") };
    if (page != 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << pdf << outputName;
    return arguments;
}

QStringList withOcr(QStringList arguments, const QString &mode, const QString &languages, const QRect &area)
{
    QStringList ocr { QStringLiteral("-ocr"), mode, QStringLiteral("-ocr-lang"), languages };
    if (!area.isEmpty())
        ocr << QStringLiteral("-ocr-area")
            << QStringLiteral("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    const qsizetype at = arguments.indexOf(QStringLiteral("-htmlformat"));
    for (qsizetype i = 0; i < ocr.size(); ++i)
        arguments.insert(at + 1 + i, ocr.at(i));
    return arguments;
}

QStringList mergeArguments(const QString &pdf, const QString &ranges, const QString &outputPdf)
{
    return QStringList { pdf, QStringLiteral("-merge") } + ranges.split(QLatin1Char(' '), Qt::SkipEmptyParts)
        + QStringList { QStringLiteral("-outfile"), outputPdf };
}

QProcess *startTool(const QString &program, const QStringList &arguments, QObject *context, Finished finished,
    const QProcessEnvironment &environment)
{
    auto *process = new QProcess;
    if (!environment.isEmpty())
        process->setProcessEnvironment(environment);
    // Both paths below end the run exactly once: a crash sends errorOccurred(Crashed) and finished,
    // and only finished counts for it.
    auto done = [process, finished]() {
        finished(process);
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, context, done);
    QObject::connect(
        process, &QProcess::errorOccurred, context,
        [process, program, done](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            qWarning().noquote() << "Cannot start" << program + QLatin1Char(':') << process->errorString();
            done();
        },
        Qt::QueuedConnection);
    process->start(program, arguments, QIODevice::ReadWrite);
    return process;
}

QProcess *startPageCount(const QString &pdf, QObject *context, Finished finished)
{
    const QStringList arguments = pageCountArguments(pdf, infoFilePath());
    logCommand(docsmithPath(), arguments);
    return startTool(docsmithPath(), arguments, context, std::move(finished));
}

QProcess *startLayout(const QString &pdf, QObject *context, Finished finished)
{
    // A 1000-page document would otherwise leave 1000 page images in the temporary folder, and
    // writing them is most of the tool's time.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PAGESCOPE_NO_IMAGES"), QStringLiteral("1"));
    return startTool(
        pagescopePath(), layoutArguments(pdf, splitLayoutName()), context, std::move(finished), environment);
}

QProcess *startMerge(
    const QString &pdf, const QString &ranges, const QString &outputPdf, QObject *context, Finished finished)
{
    return startTool(docsmithPath(), mergeArguments(pdf, ranges, outputPdf), context, std::move(finished));
}

bool render(const QString &pdf, int page, const QString &outputName, int timeoutMs)
{
    const QString program = pagescopePath();
    const QStringList arguments = renderArguments(pdf, page, outputName);
    logCommand(program, arguments);
    return runAndWait(program, arguments, timeoutMs);
}

bool runAndWait(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(timeoutMs)) {
        qWarning().noquote() << "Cannot start" << program + QLatin1Char(':') << process.errorString();
        return false;
    }
    const bool ended = process.waitForFinished(int(qMax<qint64>(0, timeoutMs - clock.elapsed())));
    if (!ended)
        qWarning().noquote() << program << "did not finish within" << timeoutMs << "ms and was stopped";
    // close() kills a program that is still running.
    process.close();
    return ended;
}

bool failedToStart(const QProcess *process)
{
    return process && process->error() == QProcess::FailedToStart;
}

QString firstLine(const QByteArray &bytes)
{
    for (const QByteArray &line : bytes.split('\n')) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

ToolResult resultOf(QProcess *process)
{
    ToolResult result;
    if (!process)
        return result;
    if (failedToStart(process)) {
        result.errorLine = QStringLiteral("Cannot start %1: %2").arg(process->program(), process->errorString());
        return result;
    }
    result.started = true;
    result.crashed = process->exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : process->exitCode();
    result.errorLine = firstLine(process->readAllStandardError());
    return result;
}

} // namespace pdftools
