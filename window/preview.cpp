/*
 * Builds the whole preview in the constructor: previewRows turns the outcomes into texts, the
 * table takes one line for each, and previewSummary fills the label. After that the dialog only
 * reports accept or reject; acting on the answer is up to the caller.
 */
#include "window/preview.h"

#include "ui_preview.h"
#include "window/previewrows.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>

Preview::Preview(const QList<FileOutcome> &outcomes, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Preview>())
{
    ui->setupUi(this);
    connect(ui->pushButton_previewsplit, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->pushButton_previewclose, &QPushButton::clicked, this, &QDialog::reject);

    const QList<PreviewRow> rows = previewRows(outcomes);
    QTableWidget *table = ui->previewTable;
    table->setRowCount(int(rows.size()));
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    int outputs = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const PreviewRow &row = rows.at(r);
        // The order here is the column order of the form's table; the warning icon below counts on
        // the text being at index 4.
        const QStringList cells = { row.input, row.number, row.range, row.pages, row.text, row.outputName };
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setToolTip(cells.at(c));
            table->setItem(r, c, item);
        }
        if (row.warning)
            table->item(r, 4)->setIcon(warning);
        // A row for an input that cannot be split has no output name, so with only such rows the
        // Split button ends up disabled.
        if (!row.outputName.isEmpty())
            ++outputs;
    }
    table->resizeColumnsToContents();
    // Long texts and names stay readable in their tooltips; the table keeps to the dialog.
    for (int c = 0; c < table->columnCount() - 1; ++c)
        table->setColumnWidth(c, qMin(table->columnWidth(c), 420));
    ui->label_previewsummary->setText(previewSummary(outcomes));
    ui->pushButton_previewsplit->setEnabled(outputs > 0);
}

// Defined here because the unique_ptr needs the complete Ui::Preview to delete it, and the header
// only declares that class.
Preview::~Preview() = default;
