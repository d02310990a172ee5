#include "engine/inputpreparation.h"

#include "engine/infofile.h"
#include "engine/ranges.h"
#include "layout/layoutstore.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>

InputPreparation::InputPreparation(QObject *parent)
    : QObject(parent)
{ }

InputPreparation::~InputPreparation() = default;

void InputPreparation::start(const PreparationRequest &request)
{
    counter.reset();
    extractor.reset();
    extraction.reset();
    job = request;
    prepared = PreparedInput();
    running = true;
    stopRequested = false;
    isCounted = false;
    extractsCopy = false;

    prepared.identity = identityOf(job.path);
    if (!prepared.identity.exists) {
        // A name that is not UTF-8 reaches the app with U+FFFD in place of its bytes, and the file
        // under the name so decoded is not there.
        if (prepared.identity.error == ENOENT && job.path.contains(QChar::ReplacementCharacter))
            finish(tr("the file name is not valid UTF-8 (its bytes show as %1); rename the file")
                       .arg(QChar(QChar::ReplacementCharacter)));
        else
            finish(errorText(prepared.identity.error));
        return;
    }
    if (QFileInfo(job.path).isDir()) {
        finish(tr("it is a folder, not a PDF file"));
        return;
    }
    // A FIFO or a device would block the tools that open it.
    if (!prepared.identity.regular) {
        finish(tr("it is not a regular file"));
        return;
    }
    if (job.layouts) {
        const std::optional<LayoutCache::Entry> earlier = job.layouts->find(job.path);
        if (earlier && sameFile(earlier->identity, prepared.identity) && earlier->options == extractionOptions()) {
            prepared.folder = earlier->folder;
            prepared.layouts = earlier->layouts;
            prepared.pageCount = earlier->pageCount;
            prepared.pages = earlier->pageCount;
            prepared.reused = true;
            finish(QString());
            return;
        }
    }
    // Each input gets a fresh folder for its layouts: a page the extraction does not write can never
    // be read from an earlier input's files.
    prepared.folder
        = std::make_shared<QTemporaryDir>(pdftools::temporaryFolder() + QLatin1Char('/') + job.folderTemplate);
    if (!prepared.folder->isValid()) {
        finish(tr("no temporary folder for the page layouts: %1").arg(prepared.folder->errorString()));
        return;
    }
    prepared.pages = job.maxPages > 0 ? job.maxPages : 0;
    startCount();
    // The count takes a while on a large file: the layouts are begun meanwhile, of the first pages
    // to read; a file that turns out shorter is extracted to its end anyway.
    if (job.layoutsBesideCount && job.extractLayouts)
        startExtraction(0);
}

QStringList InputPreparation::extractionOptions() const
{
    QStringList options { QStringLiteral("-htmlformat") };
    if (job.ocr != QLatin1String("never"))
        options = pdftools::withOcr(options, job.ocr, job.ocrLanguages, job.ocrArea);
    return options + job.scanOptions;
}

void InputPreparation::stop()
{
    if (!running || stopRequested)
        return;
    stopRequested = true;
    if (counter)
        counter->stop();
    if (extractor)
        extractor->stop();
}

int InputPreparation::pagesExtracted() const
{
    return extractor && store ? store->pageCount() : 0;
}

QString InputPreparation::plainCopyPath() const
{
    return prepared.folder->filePath(QStringLiteral("plain.pdf"));
}

void InputPreparation::startCount()
{
    QStringList arguments
        = pdftools::pageCountArguments(job.path, prepared.folder->filePath(QStringLiteral("fileinfo.txt")));
    arguments << QStringLiteral("-key-out") << QString::number(pdftools::ToolRun::secretDescriptor);
    // Only an extraction that waits for the count can read the copy.
    if (job.extractLayouts && !job.layoutsBesideCount)
        arguments << QStringLiteral("-plain-copy") << plainCopyPath();
    counter = std::make_unique<pdftools::ToolRun>(
        job.tools.docsmith.isEmpty() ? pdftools::docsmithPath() : job.tools.docsmith, arguments);
    counter->receiveSecret();
    counter->setTimeLimit(job.tools.countTimeoutMs);
    counter->discardOutput();
    connect(counter.get(), &pdftools::ToolRun::finished, this, &InputPreparation::countDone);
    counter->start();
}

void InputPreparation::countDone(const pdftools::ToolResult &run)
{
    if (stopRequested) {
        finish(QString());
        return;
    }
    QString count;
    QFile info(prepared.folder->filePath(QStringLiteral("fileinfo.txt")));
    if (run.succeeded() && info.open(QIODevice::ReadOnly))
        count = pageCountText(info.readAll());
    if (run.succeeded())
        prepared.fileKey = counter->receivedSecret().trimmed();
    bool ok = false;
    const int pages = count.toInt(&ok);
    if (!ok) {
        if (run.timedOut)
            finish(run.timeoutText());
        else if (!run.started)
            finish(run.startFailureText());
        else
            finish(run.errorLine.isEmpty() ? tr("the pages could not be counted") : run.errorLine);
        return;
    }
    prepared.pageCount = pages;
    if (pages == 0) {
        finish(tr("the file has no pages"));
        return;
    }
    const int asked = prepared.pages;
    prepared.pages = asked > 0 ? qMin(pages, asked) : pages;
    isCounted = true;
    emit counted(prepared.pageCount, prepared.pages);
    if (stopRequested) {
        finish(QString());
        return;
    }
    if (!job.extractLayouts) {
        finish(QString());
        return;
    }
    if (!job.layoutsBesideCount) {
        // Pages of a replaced file must not be read under the count of the old one.
        const FileIdentity now = identityOf(job.path);
        if (!now.exists || !sameFile(now, prepared.identity)) {
            finish(tr("the file changed while it was being split"));
            return;
        }
        startExtraction(0);
        return;
    }
    // An extraction begun before the count was given the limit of every page asked for; a file of 10
    // pages must not wait on a hanging tool as long as one of 2000.
    if (extractor && extractor->isRunning())
        extractor->setTimeLimit(extractionLimit(prepared.pages));
    if (asked > 0 && pages > asked) {
        // The pages past those to read are not worth their time.
        extractor.reset();
        extraction.reset();
        startExtraction(prepared.pages);
        return;
    }
    if (extraction)
        judgeExtraction();
}

int InputPreparation::extractionLimit(int pages) const
{
    if (job.tools.layoutTimeoutMs <= 0)
        return 0;
    return int(qMin<qint64>(
        INT_MAX, qint64(job.tools.layoutTimeoutMs) + qint64(job.tools.layoutTimeoutPerPageMs) * qMax(1, pages)));
}

void InputPreparation::startExtraction(int lastPage)
{
    ++extractionRun;
    extraction.reset();
    // The tool streams the layouts to its standard output, and they go into one file as they come: a
    // file per page cost the kernel a fifth of the job.
    store = std::make_shared<layout::LayoutStore>(
        prepared.folder->filePath(QStringLiteral("layouts%1").arg(extractionRun)));
    QString error;
    if (!store->open(&error)) {
        finish(tr("no temporary file for the page layouts: %1").arg(error));
        return;
    }
    QStringList arguments { QStringLiteral("-htmlformat"), QStringLiteral("-stream") };
    if (lastPage > 0)
        arguments << QStringLiteral("-f") << QStringLiteral("1") << QStringLiteral("-l") << QString::number(lastPage);
    // The copy without encryption that the count left, when it did, is the same file as the input.
    extractsCopy = isCounted && QFileInfo::exists(plainCopyPath());
    arguments << job.scanOptions << (extractsCopy ? plainCopyPath() : job.path) << QStringLiteral("-");
    if (job.ocr != QLatin1String("never"))
        arguments = pdftools::withOcr(arguments, job.ocr, job.ocrLanguages, job.ocrArea);
    // The limit grows with the pages: before the count, with the pages asked for, until the count is known.
    const int limit = extractionLimit(isCounted ? prepared.pages : qMax(1, job.maxPages));
    extractor = std::make_unique<pdftools::ToolRun>(
        job.tools.pagescope.isEmpty() ? pdftools::pagescopePath() : job.tools.pagescope, arguments);
    extractor->setLayoutsOnly();
    extractor->setTimeLimit(limit);
    connect(extractor.get(), &pdftools::ToolRun::outputReady, this, &InputPreparation::readLayouts);
    connect(extractor.get(), &pdftools::ToolRun::finished, this, &InputPreparation::extractionDone);
    extractor->start();
}

void InputPreparation::readLayouts()
{
    if (!extractor || !store)
        return;
    const int before = store->pageCount();
    store->append(extractor->readOutput());
    if (store->pageCount() > before)
        emit layoutsRead(store->pageCount());
}

void InputPreparation::extractionDone(const pdftools::ToolResult &run)
{
    readLayouts();
    // The decrypted copy stays no longer than it is read.
    if (extractsCopy)
        QFile::remove(plainCopyPath());
    extraction = std::make_unique<pdftools::ToolResult>(run);
    // Without the count, what the tool did cannot be judged yet; the count's end goes on from here.
    if (isCounted || stopRequested)
        judgeExtraction();
}

void InputPreparation::judgeExtraction()
{
    const pdftools::ToolResult run = *extraction;
    if (stopRequested) {
        finish(QString());
        return;
    }
    if (!run.started) {
        finish(run.startFailureText());
        return;
    }
    if (run.timedOut) {
        finish(run.timeoutText());
        return;
    }
    if (run.crashed) {
        finish(tr("%1 stopped unexpectedly while reading the pages").arg(run.programName()));
        return;
    }
    // ExitPartly: done, but some pages could not be read; which ones, the files tell.
    if (!run.completed()) {
        finish(run.errorLine.isEmpty()
                ? tr("%1 could not read the file (exit code %2)").arg(run.programName()).arg(run.exitCode)
                : run.errorLine);
        return;
    }
    // A page without a layout is not a page without text: taken as one, it would join the document
    // before it, and a whole document would be lost inside another.
    QList<int> missing;
    for (int k = 1; k <= prepared.pages; ++k) {
        if (!store->hasLayout(k))
            missing.append(k);
    }
    if (!missing.isEmpty()) {
        QString reason = (missing.size() == 1 ? tr("page %1 could not be read") : tr("pages %1 could not be read"))
                             .arg(pageListText(missing));
        // The tool says why of the first one ("reading its text took too long").
        if (job.missingPagesSayWhy && !run.errorLine.isEmpty())
            reason += QStringLiteral(" (%1)").arg(run.errorLine);
        finish(reason);
        return;
    }
    prepared.layouts = store;
    if (job.layouts)
        job.layouts->store(job.path,
            { prepared.identity, prepared.pageCount, prepared.folder, prepared.layouts, extractionOptions() });
    finish(QString());
}

void InputPreparation::finish(const QString &reason)
{
    // The count failed while the layouts were still extracted, say: the other tool goes too. Neither
    // is destroyed here, as this may run inside one's own report.
    if (counter)
        counter->kill();
    if (extractor)
        extractor->kill();
    prepared.stopped = stopRequested;
    prepared.reason = stopRequested ? QString() : reason;
    prepared.ok = !stopRequested && reason.isEmpty();
    running = false;
    emit finished();
}
