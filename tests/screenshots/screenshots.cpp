// Grabs the main window, the About dialog and the Preview dialog to PNG files, in the desktop's palette and in a dark
// one, so a developer can look at them: screenshots <folder> [pdf files to list...]
#include "aboutdialog/aboutdialog.h"
#include "window/mainwindow.h"
#include "window/preview.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

namespace {

QPalette darkPalette()
{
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
    return p;
}

void grabAll(const QString &folder, const QString &tag, const QStringList &files)
{
    MainWindow window;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("inputfiletableWidget"));
    table->setSortingEnabled(false);
    for (int i = 0; i < files.size(); ++i) {
        table->insertRow(i);
        table->setItem(i, 0, new QTableWidgetItem(files.at(i)));
        table->setItem(i, 1, new QTableWidgetItem(QString::number(12 + i)));
        table->setItem(i, 2, new QTableWidgetItem(QString::asprintf("%14.3f KB", 48.213 * (i + 1))));
    }
    window.findChild<QTextEdit *>(QStringLiteral("textEdit_process"))->setPlainText(QStringLiteral("Finished."));
    window.show();
    QApplication::processEvents();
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
    invoices.path = files.value(0, QStringLiteral("/home/user/invoices.pdf"));
    invoices.ok = true;
    invoices.pageCount = 7;
    const QStringList numbers = { "INV-2026-0101", noTextMarker, "INV-2026-0102", "INV-2026-0103" };
    const QStringList ranges = { "1-2", "3", "4-6", "7" };
    for (int i = 0; i < ranges.size(); ++i) {
        OutputOutcome output;
        output.range = ranges.at(i);
        output.pages = rangePageCount(output.range);
        output.text = numbers.at(i);
        output.path = QStringLiteral("/out/invoices/%1 %2 invoices %3.pdf").arg(i + 1).arg(output.text, output.range);
        invoices.outputs.append(output);
        invoices.pageTexts.append(output.text);
    }
    FileOutcome damaged;
    damaged.path = files.value(1, QStringLiteral("/home/user/damaged.pdf"));
    damaged.reason = QStringLiteral("docsmith: cannot open 'damaged.pdf': file is damaged beyond repair");
    Preview preview({ invoices, damaged });
    preview.show();
    QTimer::singleShot(200, &preview, [] { QApplication::quit(); });
    QApplication::exec();
    preview.grab().save(folder + QStringLiteral("/preview-") + tag + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString folder = arguments.value(0, QDir::currentPath());
    const QStringList files = arguments.mid(1);
    grabAll(folder, QStringLiteral("default"), files);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
    grabAll(folder, QStringLiteral("dark"), files);
    return 0;
}
