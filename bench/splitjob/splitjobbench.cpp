// The split job end to end, as a user runs it: the window under the offscreen platform, files
// dropped on it, Split pressed, until "Conversion Finished.". run.sh times the tools alone and the
// public tools on the same files beside it.
//   splitjob_bench generate DIR              the inputs and, per input, its ranges by methods 1 and 3
//   splitjob_bench job OUT METHOD PDF...     one job; prints its time and the app's peak memory
//   splitjob_bench position PDF              the rule's position on page 1, "X,Y", for scindex split --at
//   splitjob_bench engine PDF                the engine's own work per page: a dry run whose pagescope
//                                            only copies layouts made beforehand
// SPLITJOB_BENCH_ROWS=1 also lists every row's result and parts (used for the corpus).
// SPLITJOB_BENCH_HIDDEN=1 leaves the window hidden, which shows what painting the progress pane costs.
#include "engine/ranges.h"
#include "engine/settings.h"
#include "engine/splitjob.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>

#include <sys/resource.h>

namespace {

const QByteArray customerPrefix = "Customer ";

QByteArray showText(const QByteArray &text, int x, int y, int size)
{
    return "BT /F1 " + QByteArray::number(size) + " Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td ("
        + text + ") Tj ET\n";
}

// Invoices of 40 customers, one to six pages each, one customer after another; the customer's name
// stands on an invoice's first page only, so later pages join the range before them.
QStringList invoicePageTexts(int pages, quint32 seed)
{
    QStringList texts;
    int customer = 0;
    while (texts.size() < pages) {
        seed = seed * 1103515245u + 12345u;
        customer = (customer + 1 + int((seed >> 16) % 39)) % 40;
        const int length = 1 + int((seed >> 8) % 6);
        texts.append(QString::fromLatin1(customerPrefix) + QString::number(100 + customer));
        for (int i = 1; i < length && texts.size() < pages; ++i)
            texts.append(noTextMarker);
    }
    return texts;
}

bool writeInvoices(const QString &path, const QStringList &texts)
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
        for (int i = 0; i < texts.size(); ++i) {
            QByteArray content = showText("Page " + QByteArray::number(i + 1), 480, 780, 9);
            if (texts.at(i) != noTextMarker)
                content += showText(texts.at(i).toLatin1(), 72, 700, 14);
            // A page of table lines, so that every tool has text to lay out.
            for (int line = 0; line < 30; ++line)
                content += showText("Item " + QByteArray::number(line + 1) + "  Widget type "
                        + QByteArray::number((i * 31 + line) % 97) + "  qty " + QByteArray::number(line % 7 + 1)
                        + "  price 12.50  total " + QByteArray::number((line % 7 + 1) * 12.5),
                    72, 640 - line * 18, 10);
            QPDFObjectHandle page
                = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
            helper.addPage(page, false);
        }
        // The writer keeps the name until it writes.
        const QByteArray target = QFile::encodeName(path);
        QPDFWriter writer(pdf, target.constData());
        writer.write();
        return true;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "splitjob_bench: %s\n", error.what());
        return false;
    }
}

bool writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString &line : lines)
        file.write(line.toUtf8() + '\n');
    return true;
}

bool generate(const QString &dir, const QString &name, int pages, quint32 seed)
{
    const QStringList texts = invoicePageTexts(pages, seed);
    const QString pdf = dir + QLatin1Char('/') + name + QStringLiteral(".pdf");
    const RangeSet byChange = buildRanges(texts, SplitMethod::TextChanges);
    const RangeSet grouped = buildRanges(texts, SplitMethod::GroupedTextChanges);
    std::printf("%s: %d pages, %lld ranges by method 1, %lld by method 3\n", qPrintable(pdf), pages,
        qlonglong(byChange.ranges.size()), qlonglong(grouped.ranges.size()));
    return writeInvoices(pdf, texts) && writeLines(pdf + QStringLiteral(".m1.ranges"), byChange.ranges)
        && writeLines(pdf + QStringLiteral(".m3.ranges"), grouped.ranges);
}

// Runs the event loop until `done` holds, checking whenever the pane changes and every 20 ms.
bool waitFor(const std::function<bool()> &done, int timeoutMs, QTextDocument *pane)
{
    QEventLoop loop;
    QTimer tick;
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, check);
    QObject::connect(pane, &QTextDocument::contentsChanged, &loop, check);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    tick.start(20);
    if (!done())
        loop.exec();
    return done();
}

QPoint rulePosition(const QString &pdf)
{
    QTemporaryDir dir;
    pdftools::ToolRun(
        pdftools::pagescopePath(), pdftools::renderArguments(pdf, 1, dir.filePath(QStringLiteral("probe.xml"))))
        .runToEnd();
    QFile layoutFile(pdftools::pageFile(dir.filePath(QStringLiteral("probe.xml")), 1, QStringLiteral("htm")));
    if (!layoutFile.open(QIODevice::ReadOnly))
        return {};
    for (const Subtext &item : layout::parseLayout(layoutFile.readAll())) {
        // The invoices made here name a customer; docsmith's payroll runs (floor.sh) an employee.
        if (item.text.startsWith(QLatin1String(customerPrefix)) || item.text.startsWith(QLatin1String("Employee ")))
            return QPoint(item.left, item.top);
    }
    return {};
}

int job(const QString &out, int method, const QStringList &pdfs)
{
    QPoint rule = rulePosition(pdfs.first());
    if (rule.isNull()) {
        // Files of other sources (the corpus) are split by a rule that matches nothing: one part each.
        std::fprintf(
            stderr, "splitjob_bench: no customer on page 1 of %s, the rule is (1, 1)\n", qPrintable(pdfs.first()));
        rule = QPoint(1, 1);
    }
    // setting.ini is read from the working directory: a fresh one per job.
    QTemporaryDir settingsDir;
    QDir::setCurrent(settingsDir.path());
    {
        QSettings settings = openSettings();
        settings.setValue(QStringLiteral("tamsel/Customer"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("Customer/xpos"), QString::number(rule.x()));
        settings.setValue(QStringLiteral("Customer/ypos"), QString::number(rule.y()));
    }

    MainWindow window;
    if (qEnvironmentVariableIsEmpty("SPLITJOB_BENCH_HIDDEN"))
        window.show();
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("inputfiletableWidget"));
    auto *run = window.findChild<QPushButton *>(QStringLiteral("runButton"));
    auto *pane = window.findChild<QTextEdit *>(QStringLiteral("textEdit_process"))->document();

    QElapsedTimer clock;
    clock.start();
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &pdf : pdfs)
        urls.append(QUrl::fromLocalFile(pdf));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    if (!waitFor([run] { return run->isEnabled(); }, 600000, pane)) {
        std::fprintf(stderr, "splitjob_bench: the page count did not end\n");
        return 1;
    }
    const double countSeconds = clock.nsecsElapsed() / 1e9;

    window.findChild<QLineEdit *>(QStringLiteral("outputfolderEdit"))->setText(out);
    window.findChild<QComboBox *>(QStringLiteral("comboBox_method"))->setCurrentIndex(method - 1);
    // When each phase starts, from the pane's lines: extraction, page reads, writing.
    qint64 firstRead = -1;
    qint64 firstWrite = -1;
    QObject::connect(pane, &QTextDocument::contentsChanged, &window, [&] {
        const QString line = pane->lastBlock().text();
        if (firstRead < 0 && line.startsWith(QLatin1String("Analyzing page ")))
            firstRead = clock.nsecsElapsed();
        if (firstWrite < 0 && line.startsWith(QLatin1String("Generating ")))
            firstWrite = clock.nsecsElapsed();
    });
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    clock.restart();
    run->click();
    if (!waitFor([pane] { return pane->lastBlock().text() == QLatin1String("Conversion Finished."); }, 3600000, pane)) {
        std::fprintf(stderr, "splitjob_bench: the job did not end\n");
        return 1;
    }
    const double jobSeconds = clock.nsecsElapsed() / 1e9;

    // A row's result is honest when it says "Succeed" exactly when every part it generated is there.
    const auto cell = [table](int row, int column) {
        const QTableWidgetItem *item = table->item(row, column);
        return item ? item->text() : QString();
    };
    QList<QStringList> parts(table->rowCount());
    int row = -1;
    int generated = 0;
    for (QTextBlock block = pane->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        if (row + 1 < table->rowCount() && line == cell(row + 1, 0))
            ++row;
        else if (row >= 0 && line.startsWith(QLatin1String("Generating "))) {
            parts[row].append(line.mid(11));
            ++generated;
        }
    }
    int succeeded = 0;
    int dishonest = 0;
    const bool listRows = qEnvironmentVariableIsSet("SPLITJOB_BENCH_ROWS");
    if (listRows)
        std::printf("| file | pages | result | parts | parts written |\n|---|---:|---|---:|---:|\n");
    for (int r = 0; r < table->rowCount(); ++r) {
        const bool success = cell(r, 3) == QLatin1String("Succeed");
        int written = 0;
        for (const QString &part : parts.at(r))
            written += QFileInfo(part).isFile();
        succeeded += success;
        dishonest += success != (!parts.at(r).isEmpty() && written == parts.at(r).size());
        if (listRows)
            std::printf("| %s | %s | %s | %lld | %d |\n", qPrintable(QFileInfo(cell(r, 0)).fileName()),
                qPrintable(cell(r, 1)), qPrintable(cell(r, 3)), qlonglong(parts.at(r).size()), written);
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    const double cpuSeconds
        = seconds(usage.ru_utime) + seconds(usage.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
    std::printf("count_s=%.3f job_s=%.3f first_read_s=%.3f first_write_s=%.3f app_cpu_s=%.3f outputs=%d "
                "succeeded=%d/%d dishonest_results=%d app_max_rss_mb=%.1f\n",
        countSeconds, jobSeconds, firstRead / 1e9, firstWrite / 1e9, cpuSeconds, generated, succeeded,
        table->rowCount(), dishonest, usage.ru_maxrss / 1024.0);
    return succeeded == table->rowCount() && dishonest == 0 ? 0 : 1;
}

// The engine alone: the layouts are made once by the real pagescope, then a stand-in that copies
// them takes its place, so the dry run's own CPU time is the engine's reading, matching and naming.
int engineOwnWork(const QString &pdf)
{
    QTemporaryDir dir;
    const QString prepared = dir.filePath(QStringLiteral("prepared"));
    QDir().mkpath(prepared);
    pdftools::ToolRun(
        pdftools::pagescopePath(), pdftools::layoutArguments(pdf, prepared + QStringLiteral("/split.xml")))
        .runToEnd();
    const int pages = int(QDir(prepared).entryList({ QStringLiteral("split_pg_*.htm") }).size());
    const QString standIn = dir.filePath(QStringLiteral("pagescope"));
    {
        QFile script(standIn);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nfor last; do :; done\ncp \"" + QFile::encodeName(prepared)
            + "\"/split_pg_*.htm \"$(dirname \"$last\")/\"\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    SplitRequest request;
    request.inputs.append({ pdf, pages });
    request.rule.position = rulePosition(pdf);
    request.method = SplitMethod::GroupedTextChanges;
    request.outputFolder = dir.filePath(QStringLiteral("out"));
    request.dryRun = true;
    request.tools.pagescope = standIn;
    SplitJob job(request);
    QEventLoop loop;
    QObject::connect(&job, &SplitJob::finished, &loop, &QEventLoop::quit);
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer clock;
    clock.start();
    job.start();
    loop.exec();
    const double wall = clock.nsecsElapsed() / 1e9;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    const double cpu
        = seconds(usage.ru_utime) + seconds(usage.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
    const FileOutcome outcome = job.outcomes().value(0);
    std::printf("pages=%d outputs=%lld engine_cpu_ms_per_page=%.4f job_wall_s=%.3f (the copy included)\n", pages,
        qlonglong(outcome.outputs.size()), cpu * 1000 / qMax(1, pages), wall);
    return outcome.ok ? 0 : 1;
}

// The app's debug lines go to its log file; here they would only crowd the figures.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietDebug);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("generate")) {
        const QString dir = arguments.at(2);
        QDir().mkpath(dir + QStringLiteral("/batch"));
        bool ok = generate(dir, QStringLiteral("big"), 1000, 7);
        for (int i = 1; i <= 20 && ok; ++i)
            ok = generate(dir + QStringLiteral("/batch"), QStringLiteral("part%1").arg(i, 2, 10, QLatin1Char('0')), 50,
                quint32(100 + i));
        return ok ? 0 : 1;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("position")) {
        const QPoint position = rulePosition(arguments.at(2));
        std::printf("%d,%d\n", position.x(), position.y());
        return position.isNull() ? 1 : 0;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("engine"))
        return engineOwnWork(arguments.at(2));
    if (arguments.size() >= 5 && arguments.at(1) == QLatin1String("job"))
        return job(arguments.at(2), arguments.at(3).toInt(), arguments.mid(4));
    std::fprintf(stderr, "usage: splitjob_bench generate DIR\n       splitjob_bench job OUT METHOD PDF...\n");
    return 2;
}
