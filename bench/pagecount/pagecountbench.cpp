// Adding files as a user does: the window under the offscreen platform, N generated PDFs dropped
// on it, until "Finished.". The same files are then counted by `qpdf --show-npages` and by
// docsmith alone, one process per file, for the per-file ratio. A 10 ms timer runs throughout the
// queue: its ticks and its longest gap show whether the window stayed responsive.
//   pagecount_bench [files (500)] [rounds (3)]
#include "engine/messagelog.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

bool writePdf(const QString &path, int pages)
{
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        QPDFPageDocumentHelper helper(pdf);
        for (int i = 0; i < pages; ++i) {
            const std::string content = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj ET\n";
            QPDFObjectHandle page
                = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
            helper.addPage(page, false);
        }
        // The writer keeps the name until it writes.
        const QByteArray target = QFile::encodeName(path);
        QPDFWriter writer(pdf, target.constData());
        writer.write();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

int pagesOf(int i)
{
    return 1 + i % 12;
}

struct QueueRun
{
    qint64 ms = 0;
    int ticks = 0;
    qint64 longestGapMs = 0;
    int wrongCounts = 0;
};

QueueRun runQueue(const QStringList &files)
{
    MainWindow window;
    window.show();
    auto *pane = window.findChild<QTextEdit *>(QStringLiteral("textEdit_process"));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("inputfiletableWidget"));
    QueueRun run;

    QEventLoop loop;
    QObject::connect(pane, &QTextEdit::textChanged, &loop, [&] {
        if (pane->document()->lastBlock().text() == QLatin1String("Finished."))
            loop.quit();
    });
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer sinceTick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++run.ticks;
        run.longestGapMs = std::max(run.longestGapMs, sinceTick.restart());
    });

    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(file));
    QMimeData data;
    data.setUrls(urls);
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    tick.start();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    loop.exec();
    run.ms = clock.elapsed();
    tick.stop();

    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *page = table->item(row, 1);
        if (!page || page->text() != QString::number(pagesOf(row)))
            ++run.wrongCounts;
    }
    run.wrongCounts += int(files.size()) - table->rowCount();
    return run;
}

/// Runs `program` once per file, one after another, as the queue does; returns the milliseconds.
qint64 runEach(const QString &program, const QStringList &argumentsBefore, const QStringList &files,
    const QStringList &argumentsAfter)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString &file : files) {
        pdftools::ToolRun(program, argumentsBefore + QStringList { file } + argumentsAfter).runToEnd();
    }
    return clock.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The queue writes its debug lines to the message log as in the app; test mode keeps that log
    // away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    messagelog::startNewLog();
    qInstallMessageHandler(messagelog::customMessageHandler);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return 2;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files.append(work.filePath(QString::asprintf("input %04d.pdf", i)));
        if (!writePdf(files.last(), pagesOf(i))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(files.last()));
            return 2;
        }
    }
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty()) {
        std::fprintf(stderr, "qpdf not found\n");
        return 2;
    }
    const QString info = work.filePath(QStringLiteral("info.txt"));
    // One untimed pass puts the files and the tools into the page cache for every contender alike.
    runEach(qpdf, { QStringLiteral("--show-npages") }, files, {});

    std::printf("%d files, %d rounds\n", count, rounds);
    std::printf("%-6s %12s %12s %12s %10s %8s %10s %8s\n", "round", "app ms/file", "qpdf ms/file", "tool ms/file",
        "app/qpdf", "ticks", "max gap ms", "wrong");
    for (int round = 1; round <= rounds; ++round) {
        const QueueRun run = runQueue(files);
        const qint64 qpdfMs = runEach(qpdf, { QStringLiteral("--show-npages") }, files, {});
        const qint64 toolMs = runEach(
            pdftools::docsmithPath(), {}, files, { QStringLiteral("-getinfo"), QStringLiteral("-outfile"), info });
        std::printf("%-6d %12.3f %12.3f %12.3f %10.2f %8d %10lld %8d\n", round, double(run.ms) / count,
            double(qpdfMs) / count, double(toolMs) / count, double(run.ms) / double(qpdfMs), run.ticks,
            static_cast<long long>(run.longestGapMs), run.wrongCounts);
    }
    return 0;
}
