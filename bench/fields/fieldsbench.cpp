// What named fields add to the split's analysis: a dry run of the engine on a generated file of
// invoices (one to six pages each; a number, a customer and a date on each first page). pagescope
// streams the layouts as a process of its own, so the job's own CPU time (and callgrind's count of
// this process alone) is the engine's reading, matching and naming. Each configuration runs `rounds` times,
// alternating; the median CPU time of each is printed with what it adds per field over the key alone, every output
// named by a template: "{text}", "{customer}/{text}", "{customer}/{date:yyyy-MM}/{text}"; that, too, as a share of the
// whole analysis: pagescope's layouts of the file (its CPU time, measured once) and the engine's work.
//   fields_bench PAGES [ROUNDS [ONLY]]    ONLY: run the configuration of that index alone (for callgrind)
#include "engine/splitjob.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <map>

#include <sys/resource.h>

namespace {

// Every piece opens and closes its own text object, so x and y count from the page's lower left
// corner in points, whatever was drawn before. The text goes between the parentheses unescaped: it
// must hold no backslash or unpaired parenthesis.
QByteArray showText(const QByteArray &text, int x, int y, int size)
{
    return "BT /F1 " + QByteArray::number(size) + " Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td ("
        + text + ") Tj ET\n";
}

// The seed is fixed, so the same page count gives the same invoices on every run and figures stay
// comparable. Errors in qpdf leave as exceptions; a return means the file was written.
bool writeInvoices(const QString &path, int pages)
{
    QPDF pdf;
    pdf.emptyPDF();
    // An indirect object, so the pages refer to one font instead of each carrying a copy.
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    QPDFPageDocumentHelper helper(pdf);
    quint32 seed = 7;
    int left = 0;
    int invoice = 0;
    for (int i = 0; i < pages; ++i) {
        QByteArray content = showText("Page " + QByteArray::number(i + 1), 480, 780, 9);
        // No pages left of the previous invoice, so this page starts a new one and carries its
        // three items. The last invoice may be cut short by the end of the file.
        if (left == 0) {
            // Unsigned arithmetic wraps at 32 bits by design. The low bits of such a generator
            // repeat quickly, hence the shifts below. From 7 the first step gives 3429651764, so
            // the first invoice has 1 + 13397077 % 6 = 2 pages and reads "INV-10001", "Customer
            // 112" and "2.2.2026".
            seed = seed * 1103515245u + 12345u;
            left = 1 + int((seed >> 8) % 6);
            ++invoice;
            content += showText("INV-" + QByteArray::number(10000 + invoice), 400, 740, 12);
            content += showText("Customer " + QByteArray::number(100 + (seed >> 16) % 40), 72, 700, 14);
            content
                += showText(QByteArray::number(1 + invoice % 28) + "." + QByteArray::number(1 + invoice % 12) + ".2026",
                    400, 720, 10);
        }
        --left;
        // Thirty lines from y = 640 down to 118, on every page: text the engine has to read past.
        // None of them begins or ends like the items firstPageItems() looks for.
        for (int line = 0; line < 30; ++line)
            content += showText("Item " + QByteArray::number(line + 1) + "  Widget type "
                    + QByteArray::number((i * 31 + line) % 97) + "  qty " + QByteArray::number(line % 7 + 1)
                    + "  price 12.50",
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
}

// Where page 1's number, customer and date are.
std::map<QString, Subtext> firstPageItems(const QString &layoutFolder)
{
    // The name goes with the layouts1.xml that main() hands to pagescope. A file that cannot be
    // opened gives an empty map, which main() catches by its size.
    QFile file(layoutFolder + QStringLiteral("/layouts1_pg_0001.htm"));
    std::map<QString, Subtext> found;
    if (!file.open(QIODevice::ReadOnly))
        return found;
    // The items are told apart by their text alone, so the prefixes and the year must stay in step
    // with what writeInvoices() draws.
    for (const Subtext &item : layout::parseLayout(file.readAll())) {
        if (item.text.startsWith(QLatin1String("INV-")))
            found[QStringLiteral("number")] = item;
        else if (item.text.startsWith(QLatin1String("Customer ")))
            found[QStringLiteral("customer")] = item;
        else if (item.text.endsWith(QLatin1String(".2026")))
            found[QStringLiteral("date")] = item;
    }
    return found;
}

// Runs one job to its end and returns the user plus system time this process spent on it, over all
// its threads. RUSAGE_SELF leaves child processes out, which keeps pagescope's own work out of the
// figure. A failed job is reported on stderr but its time is still returned.
double jobCpuSeconds(const SplitRequest &request, qsizetype *outputs)
{
    SplitJob job(request);
    QEventLoop loop;
    QObject::connect(&job, &SplitJob::finished, &loop, &QEventLoop::quit);
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    job.start();
    loop.exec();
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    const FileOutcome outcome = job.outcomes().value(0);
    if (!outcome.ok)
        std::fprintf(stderr, "fields_bench: %s\n", qPrintable(outcome.reason));
    *outputs = outcome.outputs.size();
    return seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
}

// Drops debug and info messages, so that printing them does not weigh on the measured time;
// warnings and worse still reach stderr.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietDebug);
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 12000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int only = argc > 3 ? std::atoi(argv[3]) : -1;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("invoices.pdf"));
    // The page count is tested first, so a zero or a word that is not a number ends here before
    // anything is written.
    if (pages < 1 || !writeInvoices(pdf, pages)) {
        std::fprintf(stderr, "usage: fields_bench PAGES [ROUNDS]\n");
        return 2;
    }
    const QString prepared = dir.filePath(QStringLiteral("prepared"));
    QDir().mkpath(prepared);
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, so the second
    // reading must come after runToEnd().
    rusage childrenBefore {};
    getrusage(RUSAGE_CHILDREN, &childrenBefore);
    pdftools::ToolRun(
        pdftools::pagescopePath(), pdftools::layoutArguments(pdf, prepared + QStringLiteral("/layouts1.xml")))
        .runToEnd();
    rusage childrenAfter {};
    getrusage(RUSAGE_CHILDREN, &childrenAfter);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    const double layoutCpu = seconds(childrenAfter.ru_utime) + seconds(childrenAfter.ru_stime)
        - seconds(childrenBefore.ru_utime) - seconds(childrenBefore.ru_stime);
    const std::map<QString, Subtext> items = firstPageItems(prepared);
    if (items.size() != 3) {
        std::fprintf(stderr, "fields_bench: page 1 lacks a number, customer or date\n");
        return 1;
    }
    SplitRequest base;
    base.inputs.append({ pdf, pages });
    const Subtext &number = items.at(QStringLiteral("number"));
    // Position and box come from pagescope's layout of the same file, so the rule is in the
    // layout's own units and not in the PDF points used for drawing.
    base.rule.position = QPoint(number.left, number.top);
    base.rule.box = QSize(number.width, number.height);
    base.outputFolder = dir.filePath(QStringLiteral("out"));
    base.dryRun = true;
    // The name serves twice: as the key into the items and as the field name that the templates
    // below put in braces.
    const auto field = [&items](const char *name, bool area) {
        const Subtext &item = items.at(QLatin1String(name));
        RuleField made;
        made.name = QLatin1String(name);
        made.position = QPoint(item.left, item.top);
        made.box = QSize(item.width, item.height);
        made.match = area ? layout::MatchMode::Area : layout::MatchMode::Exact;
        return made;
    };
    struct Configuration
    {
        const char *name;
        QList<RuleField> fields;
        QString nameTemplate;
        // Must equal the length of fields: it divides the added time, and 0 marks a row as a
        // baseline.
        int fieldCount;
        /// The key matched near, as the editor makes rules; the fields' figures are then over the
        /// last configuration before them with a near key and no field.
        bool nearKey = false;
    };
    RuleField nearCustomer = field("customer", false);
    nearCustomer.match = layout::MatchMode::Near;
    // The order matters: each row with fields is compared with the nearest row above it that has
    // none.
    const QList<Configuration> configurations {
        { "key alone", {}, QStringLiteral("{text}"), 0 },
        { "1 field", { field("customer", false) }, QStringLiteral("{customer}/{text}"), 1 },
        { "2 fields", { field("customer", false), field("date", false) },
            QStringLiteral("{customer}/{date:yyyy-MM}/{text}"), 2 },
        { "1 field, area", { field("customer", true) }, QStringLiteral("{customer}/{text}"), 1 },
        { "2 fields, area", { field("customer", true), field("date", true) },
            QStringLiteral("{customer}/{date:yyyy-MM}/{text}"), 2 },
        { "near key alone", {}, QStringLiteral("{text}"), 0, true },
        { "near key, 1 near field", { nearCustomer }, QStringLiteral("{customer}/{text}"), 1, true },
    };
    QList<QList<double>> times(configurations.size());
    qsizetype outputs = 0;
    // Rounds are the outer loop, so a slow spell of the machine falls on all configurations rather
    // than on one.
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype c = 0; c < configurations.size(); ++c) {
            if (only >= 0 && c != only) {
                // The zero keeps one entry per round in every list, which the median below relies
                // on. Comparing configurations takes a run without ONLY.
                times[c].append(0);
                continue;
            }
            // A fresh copy each time, so a near key or fields set for one configuration do not
            // carry over to the next.
            SplitRequest request = base;
            request.rule.fields = configurations.at(c).fields;
            if (configurations.at(c).nearKey) {
                request.rule.match = layout::MatchMode::Near;
                request.rule.tolerance = 4;
            }
            request.rule.nameTemplate = configurations.at(c).nameTemplate;
            times[c].append(jobCpuSeconds(request, &outputs));
        }
    }
    std::printf("%d pages, %lld outputs, median of %d rounds; pagescope's layouts took %.3f s CPU\n", pages,
        qlonglong(outputs), rounds, layoutCpu);
    QList<double> medians;
    for (QList<double> &list : times) {
        std::sort(list.begin(), list.end());
        // With an even number of rounds this is the upper of the two middle values: of four, the
        // third smallest.
        medians.append(list.at(list.size() / 2));
    }
    qsizetype baseline = 0;
    for (qsizetype c = 0; c < configurations.size(); ++c) {
        const Configuration &configuration = configurations.at(c);
        if (configuration.fieldCount == 0)
            baseline = c;
        std::printf("%-24s cpu %.3f s", configuration.name, medians.at(c));
        if (configuration.fieldCount > 0) {
            const double without = medians.at(baseline);
            // For example, 2.0 s without fields, 2.3 s with two and 8.0 s for the layouts: 0.15 s
            // per field, printed as +7.5 % of the engine's and +1.50 % of the analysis.
            const double added = (medians.at(c) - without) / configuration.fieldCount;
            std::printf("  per field: +%.1f %% of the engine's, +%.2f %% of the analysis (layouts and engine)",
                added / without * 100, added / (without + layoutCpu) * 100);
        }
        std::printf("\n");
    }
    return 0;
}
