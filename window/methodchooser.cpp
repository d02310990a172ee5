/*
 * Builds the option widgets beside the method chooser, shows those the chosen method uses, and
 * packs their values into a DocumentBreaks. Setup must run first, since the other methods use the
 * widget pointers it fills. A change of method or of separator kind leads back to
 * showMethodOptions, which sets every widget's visibility afresh.
 */
#include "window/mainwindow.h"

#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

void MainWindow::setupMethodChooser()
{
    QComboBox *methods = ui->comboBox_method;
    // The form's three methods keep their places and texts: setting.ini and scripts know them by index.
    methods->addItem(tr("4. new document after each separator sheet"));
    methods->addItem(tr("5. at bookmarks"));
    methods->addItem(tr("6. a new document every N pages"));

    separatorKind = new QComboBox(this);
    separatorKind->setObjectName(QStringLiteral("comboBox_separator"));
    separatorKind->addItems({ tr("blank sheet"), tr("barcode"), tr("text") });
    separatorKind->setToolTip(tr("What a separator sheet shows"));
    separatorPattern = new QLineEdit(this);
    separatorPattern->setObjectName(QStringLiteral("lineEdit_separatorPattern"));
    separatorPattern->setToolTip(
        tr("A regular expression the separator's barcode or text matches; any barcode when empty"));
    separatorPattern->setPlaceholderText(tr("pattern"));
    keepSeparators = new QCheckBox(tr("keep"), this);
    keepSeparators->setObjectName(QStringLiteral("checkBox_keepSeparators"));
    keepSeparators->setToolTip(tr("Keep each separator sheet as the first page of the document after it"));
    bookmarkLevel = new QSpinBox(this);
    bookmarkLevel->setObjectName(QStringLiteral("spinBox_bookmarkLevel"));
    bookmarkLevel->setRange(1, 50);
    bookmarkLevel->setPrefix(tr("level "));
    bookmarkLevel->setToolTip(tr("The bookmark level whose entries start documents"));
    everyPages = new QSpinBox(this);
    everyPages->setObjectName(QStringLiteral("spinBox_every"));
    everyPages->setRange(1, 1000000);
    everyPages->setValue(2);
    everyPages->setSuffix(tr(" pages"));
    everyPages->setToolTip(tr("Pages per document"));
    // The list's order is the left-to-right order in the row; its pointers are null until the
    // widgets above are made.
    for (QWidget *widget : methodOptionWidgets())
        ui->horizontalLayout_3->addWidget(widget);
    connect(methods, &QComboBox::currentIndexChanged, this, &MainWindow::showMethodOptions);
    connect(separatorKind, &QComboBox::currentIndexChanged, this, &MainWindow::showMethodOptions);
    // The signals fire only on a later change, so the first state is set by hand.
    showMethodOptions();
}

QList<QWidget *> MainWindow::methodOptionWidgets() const
{
    return { separatorKind, separatorPattern, keepSeparators, bookmarkLevel, everyPages };
}

void MainWindow::showMethodOptions()
{
    const SplitMethod method = methodOfIndex(ui->comboBox_method->currentIndex());
    const bool separators = method == SplitMethod::Separators;
    separatorKind->setVisible(separators);
    // Index 0 is the blank sheet, which has no text to match.
    separatorPattern->setVisible(separators && separatorKind->currentIndex() != 0);
    keepSeparators->setVisible(separators);
    bookmarkLevel->setVisible(method == SplitMethod::Bookmarks);
    everyPages->setVisible(method == SplitMethod::Every);
}

DocumentBreaks MainWindow::chosenBreaks() const
{
    DocumentBreaks breaks;
    // Same order as the items of separatorKind: a new kind goes at the same place in both, and the
    // bound below grows with them.
    static const SeparatorKind kinds[] = { SeparatorKind::Blank, SeparatorKind::Barcode, SeparatorKind::Text };
    // With nothing selected the index is -1, which is bounded to 0, the blank sheet.
    breaks.separators = kinds[qBound(0, separatorKind->currentIndex(), 2)];
    // A pattern typed for a barcode stays in the hidden field after a switch to blank, so it is
    // not passed on.
    if (breaks.separators != SeparatorKind::Blank)
        breaks.separatorPattern = separatorPattern->text();
    // These are read whatever the method, hidden widgets included.
    breaks.keepSeparators = keepSeparators->isChecked();
    breaks.bookmarkLevel = bookmarkLevel->value();
    breaks.every = everyPages->value();
    return breaks;
}
