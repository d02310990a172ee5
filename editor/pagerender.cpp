#include "editor/pagerender.h"

#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"

#include <QFile>

PageRender::PageRender(const QString &pdf, int page, int timeoutMs, QObject *parent)
    : QObject(parent)
    , pdfPath(pdf)
    , pageNumber(page)
    , timeout(timeoutMs)
{ }

PageRender::~PageRender() = default;

void PageRender::start()
{
    QFile::remove(pdftools::renderImage());
    QFile::remove(pdftools::renderLayout());

    QStringList arguments = pdftools::renderArguments(pdfPath, pageNumber, pdftools::renderName());
    // The page's barcodes get frames too, so that a rule can read one: a page's codes take a tenth of
    // a second, once per page shown.
    arguments.insert(1, QStringLiteral("-barcodes"));
    // A page without text (a scan) is read by OCR, so its lines get frames like any text.
    if (withOcr)
        arguments = pdftools::withOcr(arguments, QStringLiteral("auto"), QStringLiteral("eng"), QRect());
    if (!run) {
        run = std::make_unique<pdftools::ToolRun>();
        run->setProgram(pdftools::pagescopePath());
        run->setTimeLimit(timeout);
        run->discardOutput();
        connect(run.get(), &pdftools::ToolRun::finished, this, &PageRender::toolEnded);
    }
    run->setArguments(arguments);
    if (imageScale > 1) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PAGESCOPE_IMAGE_SCALE"), QString::number(imageScale));
        run->setEnvironment(environment);
    }
    run->start();
}

void PageRender::toolEnded(const pdftools::ToolResult &result)
{
    if (!result.started) {
        report(tr("pagescope could not be started: %1").arg(result.startError));
        return;
    }
    if (QFile::exists(pdftools::renderImage())) {
        report(QString());
        return;
    }
    if (result.timedOut) {
        report(result.timeoutText() + QLatin1Char('.'));
        return;
    }
    // Without OCR installed the page is still shown, with the text it has.
    if (withOcr && result.lastErrorLine.contains(QLatin1String("OCR"))) {
        withOcr = false;
        start();
        return;
    }
    if (!result.lastErrorLine.isEmpty())
        report(result.lastErrorLine);
    else if (result.crashed)
        report(tr("pagescope stopped unexpectedly."));
    else
        report(tr("pagescope wrote no page image (exit code %1).").arg(result.exitCode));
}

void PageRender::report(const QString &failure)
{
    if (reported)
        return;
    reported = true;
    emit finished(failure.isEmpty(), failure);
}
