// Grabs the main window, the About dialog, the Preview dialog and the rule editor to PNG files, in the desktop's
// palette, in a dark one and under a dark style sheet, so a developer can look at them (run it again with
// QT_SCALE_FACTOR=2 for a 200 % screen): screenshots <folder> [pdf files to list...]
#include "aboutdialog/aboutdialog.h"
#include "editor/rules.h"
#include "window/mainwindow.h"
#include "window/preview.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace {

QPalette darkPalette()
{
    // Roles that are not set here keep the colours of a default QPalette.
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xb4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    // setColor() without a group sets the role in every colour group, so the grey for disabled
    // text has to come after the calls above or they would overwrite it.
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

// A desktop theme that paints every widget dark by a style sheet, not by its palette.
const char darkStyleSheet[] = "QWidget { background-color: #202124; color: #e8eaed; }"
                              "QLineEdit, QTextEdit, QTableWidget, QListWidget { background-color: #2d2e31; }"
                              "QPushButton:disabled { color: #7a7c80; }";

// Keeps handling events for the given time, so that timers, layouts and repaints run, which a
// plain sleep would hold up. The 20 ms bound one round of event handling, so the clock is checked
// again even under a steady flow of events.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// An A4 invoice page: a heading at the left and the invoice number set flush right at the margin, where the
// editor's page view must show it whole at the opening size.
QString writeInvoice(const QString &folder)
{
    const QString path = folder + QStringLiteral("/invoice-a4.pdf");
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the painter's origin is the corner of the paper, and at 72 dpi its units are
    // points, so A4 is about 595 wide and 842 high.
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    // Declared after the writer, the painter is destroyed before it, which ends the painting and
    // completes the file before the caller goes on with the path.
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    // Three invoices of two pages each, so Suggest has documents to tell apart.
    for (int page = 0; page < 6; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(56, 90), QStringLiteral("ACME Supplies Ltd."));
        // page / 2 gives both pages of an invoice the same number: pages 0 and 1 show
        // INV-2026-0101, pages 4 and 5 show INV-2026-0103.
        const QString number = QStringLiteral("Invoice No: INV-2026-01%1").arg(page / 2 + 1, 2, 10, QLatin1Char('0'));
        // The rectangle ends at 555, so the number's right edge lies 40 points from the edge of
        // the paper, whatever its width.
        painter.drawText(QRectF(0, 70, 595 - 40, 30), Qt::AlignRight | Qt::AlignVCenter, number);
        // The amount differs from page to page, from 1234.00 on the first to 1319.00 on the sixth,
        // at the same place as the one before.
        painter.drawText(QRectF(0, 300, 595 - 40, 30), Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("%1.00").arg(1234 + 17 * page));
        painter.drawText(QPointF(56, 800), QStringLiteral("Page %1 of 2").arg(page % 2 + 1));
    }
    return path;
}

// Takes three pictures of one editor window: as opened, with the invoice number taken, and with
// suggestions. Each step works on the state the one before left, so their order matters. Widgets
// are found by object name, and a widget renamed in the editor must be renamed here too.
void grabEditor(const QString &folder, const QString &tag, const QString &pdf)
{
    Rules rules;
    rules.openFile(pdf, 6);
    rules.show();
    QElapsedTimer clock;
    clock.start();
    auto *page = rules.findChild<QLabel *>(QStringLiteral("label_page"));
    // Waits until rendering is over and the page label has at least three child widgets. After 20
    // seconds it goes on regardless, and the picture shows what is there by then.
    while (clock.elapsed() < 20000 && (rules.isRendering() || page->findChildren<QWidget *>().size() < 3))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle(300);
    auto *scroll = rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
    // A horizontal scroll maximum of 0 means that the page fits the width of the view.
    std::printf("editor %s: window %d x %d, zoom %.3f, page image %d x %d (pixel ratio %.1f) in a view %d wide, "
                "horizontal scroll %d\n",
        qPrintable(tag), rules.width(), rules.height(), double(rules.zoomFactor()), page->pixmap().width(),
        page->pixmap().height(), page->pixmap().devicePixelRatio(), scroll->viewport()->width(),
        scroll->horizontalScrollBar()->maximum());
    rules.grab().save(folder + QStringLiteral("/editor-") + tag + QStringLiteral(".png"));

    // The invoice number taken as the rule: "Rule Content" and the example output name filled in.
    for (QPushButton *frame : page->findChildren<QPushButton *>()) {
        // The frame is recognised by its tooltip, which must contain the number that
        // writeInvoice() puts on the first invoice.
        if (!frame->toolTip().contains(QLatin1String("INV-2026-0101")))
            continue;
        // The button that makes the rule is looked up only after this click. If there is none,
        // nothing is taken, and the next picture shows the editor in that state.
        frame->click();
        if (auto *take = page->findChild<QPushButton *>(QStringLiteral("pushButton_makerule")))
            take->click();
        // Leaving at once means that the other frame pointers, gathered before the clicks, are not
        // used after them.
        break;
    }
    settle(200);
    rules.grab().save(folder + QStringLiteral("/editor-taken-") + tag + QStringLiteral(".png"));

    // Suggest: the list opens beside the page, within the same window size.
    const QSize before = rules.size();
    auto *suggest = rules.findChild<QPushButton *>(QStringLiteral("pushButton_suggest"));
    auto *list = rules.findChild<QListWidget *>(QStringLiteral("listWidget_suggestions"));
    suggest->click();
    clock.restart();
    // The button's text is the sign that the search is over. This relies on click() having changed
    // the text before it returns; if it still read "Suggest", the loop would end at once.
    while (clock.elapsed() < 30000 && suggest->text() != QLatin1String("Suggest"))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle(300);
    std::printf(
        "editor %s with suggestions: window %d x %d (before %d x %d), %d entries, zoom %.3f, horizontal scroll %d\n",
        qPrintable(tag), rules.width(), rules.height(), before.width(), before.height(), int(list->count()),
        double(rules.zoomFactor()), scroll->horizontalScrollBar()->maximum());
    rules.grab().save(folder + QStringLiteral("/editor-suggest-") + tag + QStringLiteral(".png"));
    rules.reject();
}

// Takes the pictures for one look, using whatever style, palette, font and style sheet the
// application has at the time. The tag becomes part of the file names and must differ between
// calls, or later pictures replace earlier ones.
void grabAll(const QString &folder, const QString &tag, const QStringList &files, const QString &invoice)
{
    MainWindow window;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("inputfiletableWidget"));
    // With sorting on, setting a cell can move its row at once, and the remaining cells of row i
    // would then land in another file's row.
    table->setSortingEnabled(false);
    for (int i = 0; i < files.size(); ++i) {
        table->insertRow(i);
        table->setItem(i, 0, new QTableWidgetItem(files.at(i)));
        table->setItem(i, 1, new QTableWidgetItem(QString::number(12 + i)));
        // The sizes are made up from the row number: the second row shows 96.426, padded on the
        // left to 14 characters.
        table->setItem(i, 2, new QTableWidgetItem(QString::asprintf("%14.3f KB", 48.213 * (i + 1))));
    }
    window.findChild<QTextEdit *>(QStringLiteral("textEdit_process"))->setPlainText(QStringLiteral("Finished."));
    window.show();
    QApplication::processEvents();
    // exec() runs until this timer calls quit(), which gives the window 300 ms of ordinary event
    // handling before it is grabbed. The dialogs below are handled the same way.
    QTimer::singleShot(300, &window, [] { QApplication::quit(); });
    QApplication::exec();
    window.grab().save(folder + QStringLiteral("/mainwindow-") + tag + QStringLiteral(".png"));
    AboutDialog about;
    about.show();
    QTimer::singleShot(200, &about, [] { QApplication::quit(); });
    QApplication::exec();
    about.grab().save(folder + QStringLiteral("/about-") + tag + QStringLiteral(".png"));

    // A preview of two inputs: one split by its invoice numbers, one that cannot be read.
    FileOutcome invoices;
    // value() falls back to a made-up path when fewer files were given on the command line; the
    // outcomes are filled in by hand and the files are not opened here.
    invoices.path = files.value(0, QStringLiteral("/home/user/invoices.pdf"));
    invoices.ok = true;
    invoices.pageCount = 7;
    // The two lists belong together by index, and the ranges cover pages 1 to 7 without a gap, to
    // agree with pageCount. Page 3 stands for one without text.
    const QStringList numbers = { "INV-2026-0101", noTextMarker, "INV-2026-0102", "INV-2026-0103" };
    const QStringList ranges = { "1-2", "3", "4-6", "7" };
    for (int i = 0; i < ranges.size(); ++i) {
        OutputOutcome output;
        output.range = ranges.at(i);
        output.pages = rangePageCount(output.range);
        output.text = numbers.at(i);
        // The text and the range are filled in by one arg() call, so a percent sign in the text
        // would not be taken for a placeholder. The third output becomes "/out/invoices/3
        // INV-2026-0102 invoices 4-6.pdf".
        output.path = QStringLiteral("/out/invoices/%1 %2 invoices %3.pdf").arg(i + 1).arg(output.text, output.range);
        invoices.outputs.append(output);
        invoices.pageTexts.append(output.text);
    }
    FileOutcome damaged;
    damaged.path = files.value(1, QStringLiteral("/home/user/damaged.pdf"));
    damaged.reason = QStringLiteral("docsmith: cannot open 'damaged.pdf': file is damaged beyond repair");
    FileOutcome blank;
    blank.path = files.value(2, QStringLiteral("/home/user/statements.pdf"));
    blank.ok = true;
    blank.pageCount = 2;
    blank.pageTexts = { noTextMarker, noTextMarker };
    // Neither page has text, so the file stays whole: one output with the range 1-2.
    OutputOutcome whole;
    whole.range = QStringLiteral("1-2");
    whole.pages = 2;
    whole.text = noTextMarker;
    whole.path = QStringLiteral("/out/statements/1   statements 1-2.pdf");
    blank.outputs.append(whole);
    Preview preview({ invoices, damaged, blank });
    preview.show();
    QTimer::singleShot(200, &preview, [] { QApplication::quit(); });
    QApplication::exec();
    preview.grab().save(folder + QStringLiteral("/preview-") + tag + QStringLiteral(".png"));
    grabEditor(folder, tag, invoice);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    // currentPath() is absolute and read before the working folder changes below, so the default
    // remains the folder the program was started in.
    const QString folder = arguments.value(0, QDir::currentPath());
    const QStringList files = arguments.mid(1);
    // The editor keeps its size in setting.ini of the working folder: a scratch one, so each run opens afresh.
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());
    const QString invoice = writeInvoice(scratch.path());
    grabAll(folder, QStringLiteral("default"), files, invoice);
    // Removes what the editor stored in the last round; otherwise the next look would open at that
    // size.
    QFile::remove(QStringLiteral("setting.ini"));
    const QFont font = QApplication::font();
    QFont large = font;
    // Half as large again: a 10 point font becomes 15 points.
    large.setPointSizeF(font.pointSizeF() * 1.5);
    QApplication::setFont(large);
    grabAll(folder, QStringLiteral("largefont"), files, invoice);
    QFile::remove(QStringLiteral("setting.ini"));
    // The font goes back first, so the dark pictures differ from the default ones in style and
    // colours but not in text size.
    QApplication::setFont(font);
    // Fusion paints from the palette, which some platform styles follow only in part. It stays set
    // for the style sheet round as well.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
    grabAll(folder, QStringLiteral("dark"), files, invoice);
    QFile::remove(QStringLiteral("setting.ini"));
    // Takes the dark palette away again, so that it has no part in the pictures made under the
    // style sheet.
    QApplication::setPalette(QApplication::style()->standardPalette());
    app.setStyleSheet(QLatin1String(darkStyleSheet));
    grabAll(folder, QStringLiteral("darksheet"), files, invoice);
    return 0;
}
