#include "window/mainwindow.h"

#include "editor/rules.h"
#include "engine/rulestore.h"
#include "engine/settings.h"
#include "engine/splitjob.h"
#include "pdftools/toolrun.h"
#include "ui_mainwindow.h"
#include "window/filepathdelegate.h"
#include "window/progresspane.h"
#include "window/resourceinit.h"
#include "window/sizetext.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStyle>

namespace {

/// The section labels' and the toolbar's colours, both from `base`: the window's colour moved a tenth
/// toward its text colour, and that text colour, so a light and a dark theme read alike.
QPalette panelPalette(const QPalette &base)
{
    const QColor window = base.color(QPalette::Window);
    const QColor text = base.color(QPalette::WindowText);
    auto mix = [](int a, int b) { return a + (b - a) / 10; };
    const QColor panel(
        mix(window.red(), text.red()), mix(window.green(), text.green()), mix(window.blue(), text.blue()));
    QPalette palette = base;
    palette.setColor(QPalette::Window, panel);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Button, panel);
    palette.setColor(QPalette::ButtonText, text);
    return palette;
}

bool isLight(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() > palette.color(QPalette::WindowText).lightness();
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::process>())
{
    initAppResources();
    ui->setupUi(this);

    setGeometry(0, 0, 840, 490);
    if (const QScreen *screen = QGuiApplication::screens().value(0))
        move(screen->geometry().center() - rect().center());

    ruleEditor = new Rules(nullptr);

    connect(ui->runButton, &QPushButton::clicked, this, &MainWindow::convertbegin);
    connect(ui->previewButton, &QPushButton::clicked, this, &MainWindow::setpreview);
    connect(ui->openFolderButton, &QPushButton::clicked, this, &MainWindow::setopenoutput);
    connect(ui->pushButton_option, &QPushButton::clicked, this, &MainWindow::openRuleEditor);
    connect(ui->openfileButton, &QPushButton::clicked, this, &MainWindow::setopenfile);
    connect(ui->inputfiletableWidget, &QTableWidget::itemDoubleClicked, this, &MainWindow::setopenselected);
    connect(ui->removeButton, &QPushButton::clicked, this, &MainWindow::setremove);
    connect(ui->removeallButton, &QPushButton::clicked, this, &MainWindow::setremoveall);
    connect(ui->outputButton, &QPushButton::clicked, this, &MainWindow::setoutputfile);
    connect(ui->aboutpushButton, &QPushButton::clicked, this, &MainWindow::setabout1);
    connect(ui->pushButton_up, &QPushButton::clicked, this, &MainWindow::setrowup);
    connect(ui->pushButton_down, &QPushButton::clicked, this, &MainWindow::setrowdown);

    ui->inputfiletableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->inputfiletableWidget->setTextElideMode(Qt::ElideMiddle);
    // Wrapping would break a path at its slashes instead of eliding it.
    ui->inputfiletableWidget->setWordWrap(false);
    ui->progressBar_job->hide();
    const QList<QPair<QWidget *, QString>> tips = {
        { ui->openfileButton, tr("Add PDF files to the list") },
        { ui->removeButton, tr("Remove the selected files from the list") },
        { ui->removeallButton, tr("Remove every file from the list") },
        { ui->pushButton_up, tr("Move the selected files up") },
        { ui->pushButton_down, tr("Move the selected files down") },
        { ui->pushButton_option, tr("Make a rule on a page of the selected file") },
        { ui->previewButton, tr("See what a split would write, before anything is written") },
        { ui->runButton, tr("Split the listed files into one PDF per document") },
        { ui->aboutpushButton, tr("About Scindex") },
        { ui->outputButton, tr("Choose the output folder") },
        { ui->outputfolderEdit, tr("Each file gets a subfolder here, named after it") },
        { ui->comboBox_rule, tr("The rule that finds each page's text") },
        { ui->comboBox_method, tr("Where a new document starts") },
    };
    for (const auto &[widget, tip] : tips)
        widget->setToolTip(tip);
    ui->inputfiletableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows keep the order they were added in until the user clicks a column header.
    ui->inputfiletableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    ui->comboBox_rule->clear();
    ui->comboBox_rule->addItems(RuleStore().names());
    setupRuleChooser();
    setupMethodChooser();

    setabout();

    ui->inputfiletableWidget->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section {background-color:CornflowerBlue;color: black;padding-left: 0px;border: "
                       "0px solid #6c6c6c;}"));
    ui->inputfiletableWidget->verticalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section {background-color:GhostWhite;color: black;padding-left: 2px;border: 0px "
                       "solid #6c6c6c;}"));
    ui->inputfiletableWidget->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *addAction = new QAction(tr("Add File(s)"), ui->inputfiletableWidget);
    auto *viewAction = new QAction(tr("View PDF File"), ui->inputfiletableWidget);
    auto *removeAction = new QAction(tr("Delete Selected Item(s)"), ui->inputfiletableWidget);
    auto *removeAllAction = new QAction(tr("Delete All Item(s)"), ui->inputfiletableWidget);
    connect(addAction, &QAction::triggered, this, &MainWindow::setopenfile);
    connect(viewAction, &QAction::triggered, this, &MainWindow::setopenselected);
    connect(removeAction, &QAction::triggered, this, &MainWindow::setremove);
    connect(removeAllAction, &QAction::triggered, this, &MainWindow::setremoveall);
    tableActions = { addAction, viewAction, removeAction, removeAllAction };
    ui->inputfiletableWidget->addActions(tableActions);

    setAutoFillBackground(true);
    applyPanelColours();
    qApp->installEventFilter(this);
    fitControlsToTheirTexts();
    // The bar takes its room while hidden too, so the rows above it stay put when a job shows it.
    QSizePolicy barPolicy = ui->progressBar_job->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    ui->progressBar_job->setSizePolicy(barPolicy);
    setupFileColumns();
    connect(ui->outputfolderEdit, &QLineEdit::textChanged, this, &MainWindow::updateOpenFolderButton);
    updateOpenFolderButton();

    setAcceptDrops(true);
    ui->textEdit_process->setPlainText(QString());
    const QString settingsProblem = settingsFileProblem(QStringLiteral("setting.ini"));
    if (!settingsProblem.isEmpty())
        ui->textEdit_process->setPlainText(
            tr("%1: no saved rules are read from it, and none can be saved. Remove it, or start Scindex in "
               "another folder.")
                .arg(settingsProblem));
}

MainWindow::~MainWindow()
{
    // A tool still running would go on writing files after the app has gone.
    countRun.reset();
    // The engine kills and waits for the tool it runs.
    delete job.data();
    delete ruleEditor;
}

void MainWindow::setabout()
{
    setWindowTitle(QStringLiteral("Scindex"));
    ui->aboutpushButton->setIcon(QIcon(QStringLiteral(":/iconoption/icons/about.png")));
    ui->aboutpushButton->setText(tr("About"));
}

void MainWindow::setabout1()
{
    aboutDialog.exec();
}

void MainWindow::appendProgress(const QString &line)
{
    // During a job the lines wait for the next repaint tick and go in as one change: a thousand
    // "Analyzing page" lines, laid out one by one, cost more than the job's own work on them.
    if (jobRunning) {
        pendingLines.append(line);
        return;
    }
    flushProgress();
    appendPlainLine(ui->textEdit_process, line);
}

void MainWindow::flushProgress()
{
    appendPlainLines(ui->textEdit_process, pendingLines);
    pendingLines.clear();
}

void MainWindow::applyPanelColours()
{
    const QPalette base = QApplication::palette(this);
    // The picture is light: under a dark theme the window keeps the theme's own colour.
    QPalette windowPalette = base;
    if (isLight(base))
        windowPalette.setBrush(QPalette::Window,
            QPixmap(QStringLiteral(":/iconoption/icons/stock-ved.jpg"))
                .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    setPalette(windowPalette);
    const QPalette panel = panelPalette(base);
    for (QWidget *widget : { static_cast<QWidget *>(ui->label), static_cast<QWidget *>(ui->label_2),
             static_cast<QWidget *>(ui->label_3), static_cast<QWidget *>(ui->label_4),
             static_cast<QWidget *>(ui->outputfolderlabel), static_cast<QWidget *>(ui->frame) }) {
        widget->setAutoFillBackground(true);
        widget->setPalette(panel);
    }
}

void MainWindow::fitControlsToTheirTexts()
{
    // The section labels' texts keep off the edges of their coloured backgrounds.
    for (QLabel *label : { ui->label, ui->label_2, ui->label_3, ui->label_4, ui->outputfolderlabel })
        label->setIndent(4);
    // Each toolbar button is as wide as its text and icon; Split and Preview also fit "Stop", which
    // they read during a job, so neither moves nor clips when it changes.
    for (QPushButton *button : ui->frame->findChildren<QPushButton *>()) {
        int width = button->sizeHint().width();
        if (button == ui->runButton || button == ui->previewButton) {
            const QString text = button->text();
            button->setText(tr("Stop"));
            width = qMax(width, button->sizeHint().width());
            button->setText(text);
        }
        button->setFixedWidth(width);
    }
    // The two choosers' labels share one width, so the choosers start level.
    const int labelWidth = qMax(ui->label_2->sizeHint().width(), ui->label_4->sizeHint().width());
    ui->label_2->setFixedWidth(labelWidth);
    ui->label_4->setFixedWidth(labelWidth);
    // The methods' long texts would make the window wider than a small screen; the chooser shows
    // the start of each and its list the whole.
    ui->comboBox_method->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui->comboBox_method->setMinimumContentsLength(30);
}

void MainWindow::setupFileColumns()
{
    QTableWidget *table = ui->inputfiletableWidget;
    QHeaderView *header = table->horizontalHeader();
    // The file's column takes the width the others leave; they are as wide as their longest text.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setItemDelegateForColumn(0, new FilePathDelegate(table));
    const QFontMetrics cell(table->font());
    const QFontMetrics head(header->font());
    // Room for the cell's margins and the header's sort indicator.
    const int pad = 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 24;
    const QList<QPair<int, int>> widths = {
        { 1, qMax(cell.horizontalAdvance(QStringLiteral("99999")), head.horizontalAdvance(tr("Page"))) },
        { 2, qMax(cell.horizontalAdvance(sizeText(999999999)), head.horizontalAdvance(tr("File Size"))) },
        { 3,
            qMax(cell.horizontalAdvance(tr("Succeed")), cell.horizontalAdvance(tr("Stopped")))
                + table->iconSize().width() + 8 },
    };
    for (const auto &[column, width] : widths) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, width + pad);
    }
}

void MainWindow::updateOpenFolderButton()
{
    const QString folder = ui->outputfolderEdit->text();
    ui->openFolderButton->setEnabled(!folder.isEmpty());
    ui->openFolderButton->setToolTip(folder.isEmpty() ? tr("Open the output folder (choose one first)")
                                                      : tr("Open the output folder %1").arg(folder));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The panels' palettes are set, so a new desktop palette reaches them only through this.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        applyPanelColours();
    return QWidget::eventFilter(watched, event);
}
