#include "window/mainwindow.h"

#include "editor/rules.h"
#include "engine/rulestore.h"
#include "engine/settings.h"
#include "engine/splitjob.h"
#include "pdftools/toolrun.h"
#include "ui_mainwindow.h"
#include "window/progresspane.h"
#include "window/resourceinit.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Text on the light #E1E6E2 panels, which keep their colour under a dark desktop palette.
const QColor panelText(0x1f, 0x26, 0x23);

void keepTextDark(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, panelText);
    palette.setColor(QPalette::ButtonText, panelText);
    palette.setColor(QPalette::Text, panelText);
    widget->setPalette(palette);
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
        { ui->openFolderButton, tr("Open the output folder") },
        { ui->outputfolderEdit, tr("Each file gets a subfolder here, named after it") },
        { ui->comboBox_rule, tr("The rule that finds each page's text") },
        { ui->comboBox_method, tr("Where a new document starts") },
    };
    for (const auto &[widget, tip] : tips)
        widget->setToolTip(tip);
    ui->inputfiletableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows keep the order they were added in until the user clicks a column header.
    ui->inputfiletableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    ui->outputfolderEdit->setPalette(QPalette(Qt::white));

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
    QPalette backgroundPalette = palette();
    backgroundPalette.setBrush(QPalette::Window,
        QPixmap(QStringLiteral(":/iconoption/icons/stock-ved.jpg"))
            .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    setPalette(backgroundPalette);
    for (QWidget *panel : { static_cast<QWidget *>(ui->label), static_cast<QWidget *>(ui->label_2),
             static_cast<QWidget *>(ui->label_3), static_cast<QWidget *>(ui->label_4),
             static_cast<QWidget *>(ui->outputfolderlabel), static_cast<QWidget *>(ui->frame) })
        keepTextDark(panel);
    // Style-sheet buttons ignore the panel's palette: their text colour is set here, grey when locked.
    for (QPushButton *button : ui->frame->findChildren<QPushButton *>())
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: #1f2623; } QPushButton:disabled { color: #8a928e; }"));

    setAcceptDrops(true);
    ui->textEdit_process->setPlainText(QString());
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
