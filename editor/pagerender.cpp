#include "editor/pagerender.h"

#include "pdftools/pdftools.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QTimer>

PageRender::PageRender(const QString &pdf, int page, int timeoutMs, QObject *parent)
    : QObject(parent)
    , pdfPath(pdf)
    , pageNumber(page)
    , timeout(timeoutMs)
{ }

PageRender::~PageRender()
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    // The next render writes the same files: this tool must be gone before it starts.
    process->disconnect(this);
    process->kill();
    process->waitForFinished(2000);
}

void PageRender::start()
{
    QFile::remove(pdftools::renderImage());
    QFile::remove(pdftools::renderLayout());

    const QString program = pdftools::pagescopePath();
    QStringList arguments = pdftools::renderArguments(pdfPath, pageNumber, pdftools::renderName());
    // A page without text (a scan) is read by OCR, so its lines get frames like any text.
    if (withOcr)
        arguments = pdftools::withOcr(arguments, QStringLiteral("auto"), QStringLiteral("eng"), QRect());
    qDebug().noquote() << (QStringList { program } + arguments).join(QLatin1Char(' '));

    process = new QProcess(this);
    process->setStandardOutputFile(QProcess::nullDevice());
    if (imageScale > 1) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PAGESCOPE_IMAGE_SCALE"), QString::number(imageScale));
        process->setProcessEnvironment(environment);
    }
    limit = new QTimer(this);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [this] {
        timedOut = true;
        qWarning().noquote() << process->program() << "did not finish within" << timeout << "ms and was stopped";
        process->kill();
    });
    connect(process, &QProcess::finished, this, &PageRender::toolEnded);
    // Queued, so that a start failure is never reported from inside start().
    connect(
        process, &QProcess::errorOccurred, this,
        [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            qWarning().noquote() << "Cannot start" << process->program() + QLatin1Char(':') << process->errorString();
            report(tr("pagescope could not be started: %1").arg(process->errorString()));
        },
        Qt::QueuedConnection);
    process->start(program, arguments, QIODevice::ReadOnly);
    limit->start(timeout);
}

void PageRender::toolEnded()
{
    limit->stop();
    if (QFile::exists(pdftools::renderImage())) {
        report(QString());
        return;
    }
    if (timedOut) {
        report(tr("pagescope did not finish within %1 s and was stopped.").arg(timeout / 1000));
        return;
    }
    const QStringList lines
        = QString::fromLocal8Bit(process->readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Without OCR installed the page is still shown, with the text it has.
    if (withOcr && !lines.isEmpty() && lines.constLast().contains(QLatin1String("OCR"))) {
        withOcr = false;
        process->deleteLater();
        limit->deleteLater();
        start();
        return;
    }
    if (!lines.isEmpty())
        report(lines.constLast().trimmed());
    else if (process->exitStatus() == QProcess::CrashExit)
        report(tr("pagescope stopped unexpectedly."));
    else
        report(tr("pagescope wrote no page image (exit code %1).").arg(process->exitCode()));
}

void PageRender::report(const QString &failure)
{
    if (reported)
        return;
    reported = true;
    limit->stop();
    emit finished(failure.isEmpty(), failure);
}
