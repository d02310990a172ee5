/*
 * Lets the user pick a piece of text or a barcode on a rendered PDF page and save it as a rule. A
 * page goes through steps that each start the next: a render writes the image, the image is scaled
 * onto a label, the page's layout is read asynchronously, and one clickable frame is laid over
 * each item found. A click remembers an item, a second button takes it into the rule form, and
 * saving builds the rule from the form and that item. Page changes and zooming throw the frames
 * away and repeat the later steps, so a reply is checked against the pending one.
 */
#include "editor/rules.h"

#include "editor/editorlogic.h"
#include "editor/pagerender.h"
#include "engine/outputname.h"
#include "engine/rulelogic.h"
#include "engine/rulestore.h"
#include "engine/settings.h"
#include "layout/layoutparser.h"
#include "layout/match.h"
#include "pdftools/pdftools.h"
#include "ui_rules.h"
#include "window/resourceinit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QRubberBand>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// One sheet on the page label styles every frame by its class: a sheet of each frame's own cost more
// time than the page's render on a page of 3000 items.
// The frames are transparent by their own rule, so a desktop style sheet that fills widgets cannot hide
// the page's text under them.
const char pageStyle[]
    = ".itemframe { border: 2px dotted green; background: transparent; }"
      ".itemframe[chosen=\"true\"] { border: 2px solid #e65100; background: rgba(255, 152, 0, 70); }"
      ".itemframe:hover { border: 2px solid #1565c0; }"
      ".itemframe:pressed { border: 2px dotted red; }"
      ".barcodeframe { border: 2px solid #6a1b9a; background: rgba(255, 255, 255, 190);"
      " color: #4a148c; font-weight: bold; }"
      ".barcodeframe[chosen=\"true\"] { border: 2px solid #e65100; background: rgba(255, 152, 0, 120); }"
      ".barcodeframe:hover { border: 2px solid #1565c0; }"
      ".barcodeframe:pressed { border: 2px dotted red; }";
// Goes into a frame's "class" property, which the dot selectors of the sheet above match, so the
// text here and there must stay the same.
const char frameClass[] = "itemframe";
// A barcode's frame: another colour, and its value written in it.
const char barcodeFrameClass[] = "barcodeframe";
// A dynamic property: the sheet's [chosen="true"] selectors are evaluated when a widget is
// polished, so a change on a frame already shown needs repolish() to be seen.
const char chosenProperty[] = "chosen";

const QSize ruleButtonMinimum(141, 28);

// Takes the first screen of the list, whichever one the window is on. Without a screen the
// rectangle is empty, and callers test for that before they size or move by it.
QRect availableScreen()
{
    const QScreen *screen = QGuiApplication::screens().value(0);
    return screen ? screen->availableGeometry() : QRect();
}

// Makes the style evaluate the sheet again for one widget. Setting a property alone leaves the old
// look in place.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

// Builds the page view in code inside the form's frame_back and connects the form. No page is
// rendered here; that begins with openFile().
Rules::Rules(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Rules>())
{
    initAppResources();
    ui->setupUi(this);

    // A size kept from an earlier run wins over the form's; either stays within 90 % of the screen.
    QSize start = size();
    {
        QSettings settings = openSettings();
        const QSize kept(intSetting(settings, QLatin1String(settingkeys::editorWidth)),
            intSetting(settings, QLatin1String(settingkeys::editorHeight)));
        // Both sides must be positive, otherwise the form's own size stays. sizeKept also stops
        // sizeForFirstPage() from resizing the window later.
        if (kept.width() > 0 && kept.height() > 0) {
            start = kept;
            sizeKept = true;
        }
    }
    // On an available area of 1920 x 1040 the window starts at no more than 1728 x 936.
    const QRect screen = availableScreen();
    if (!screen.isEmpty())
        start = start.boundedTo(screen.size() * 9 / 10);
    setGeometry(0, 0, start.width(), start.height());
    if (!screen.isEmpty())
        move(screen.center() - rect().center());
    setWindowFlags(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    layoutAccess = new QNetworkAccessManager(this);

    pageLabel = new QLabel(ui->frame_back);
    pageLabel->setObjectName(QStringLiteral("label_page"));
    pageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pageLabel->setMouseTracking(true);
    pageLabel->setStyleSheet(QLatin1String(pageStyle));
    // Over the scroll area's Dark the toolkit would write messages in Light, hard to read there.
    pageLabel->setForegroundRole(QPalette::WindowText);
    // Needs pageLabel, as the buttons are its children and scroll with the page.
    makeRuleButton();
    pageScroll = new QScrollArea(ui->frame_back);
    pageScroll->setObjectName(QStringLiteral("scrollArea_page"));
    pageScroll->setBackgroundRole(QPalette::Dark);
    pageScroll->setWidgetResizable(true);
    pageScroll->setWidget(pageLabel);
    auto *pageBox = new QHBoxLayout(ui->frame_back);
    pageBox->addWidget(pageScroll);

    // Enter in the name field saves; no button may take Enter as well and save a second time.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    // Nothing can be saved until addtorules() has taken an item. It enables these three, and a
    // disabled name field gives no returnPressed that would reach setsave().
    ui->pushButton_save->setEnabled(false);
    ui->lineEdit_rule->setEnabled(false);
    ui->lineEdit_rulebefore->setEnabled(false);
    setZoomEnabled(false);
    // Room beside the text, so "Save Rule As" does not sit tight against its edges.
    ui->pushButton_save->setMinimumWidth(
        ui->pushButton_save->sizeHint().width() + 2 * ui->pushButton_save->fontMetrics().averageCharWidth());
    ui->label_nameexample->setTextFormat(Qt::PlainText);

    // The button names run against their effect: pushButton_zoomout enlarges the page and
    // pushButton_zoomin shrinks it. The shortcuts below follow the effect, so Ctrl and plus
    // presses pushButton_zoomout.
    connect(ui->pushButton_zoomout, &QPushButton::clicked, this, &Rules::zoomIn);
    connect(ui->pushButton_zoomin, &QPushButton::clicked, this, &Rules::zoomOut);
    connect(ui->pushButton_fit, &QPushButton::clicked, this, &Rules::setfitwidth);
    // openFile() takes this connection away while it sets the spin box and puts it back once a
    // page can be rendered.
    connect(ui->spinBox_pagenumber, &QSpinBox::valueChanged, this, &Rules::setPageChange, Qt::UniqueConnection);
    connect(ui->spinBox_pagenumber, &QSpinBox::valueChanged, this, &Rules::updatePagingButtons);
    connect(ui->pushButton_save, &QPushButton::clicked, this, &Rules::setsave);
    ui->listWidget_suggestions->hide();
    ui->label_suggestions->hide();
    ui->label_suggestions->setMaximumWidth(ui->listWidget_suggestions->maximumWidth());
    connect(ui->pushButton_suggest, &QPushButton::clicked, this, &Rules::setsuggest);
    // The row is the index in suggestions. The list can also hold a progress line or a message
    // while suggestions is empty; takeSuggestion() ignores such a row.
    connect(ui->listWidget_suggestions, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { takeSuggestion(ui->listWidget_suggestions->row(item)); });
    ui->lineEdit_ocrlang->hide();
    connect(ui->comboBox_match, &QComboBox::currentIndexChanged, this, &Rules::updateRuleOptions);
    connect(ui->spinBox_tolerance, &QSpinBox::valueChanged, this, &Rules::updateRuleOptions);
    connect(ui->lineEdit_pattern, &QLineEdit::textChanged, this, &Rules::updateRuleOptions);
    connect(ui->lineEdit_nametemplate, &QLineEdit::textChanged, this, &Rules::updateRuleOptions);
    connect(ui->checkBox_safe, &QCheckBox::toggled, this, &Rules::updateRuleOptions);
    connect(ui->comboBox_align, &QComboBox::currentIndexChanged, this, &Rules::updateRuleOptions);
    connect(ui->lineEdit_within, &QLineEdit::textChanged, this, &Rules::updateRuleOptions);
    // What the user changes is the user's from then on; what the editor fills in is not.
    const auto mark = [this](bool *user) { return [this, user] { *user = *user || !showingOptions; }; };
    // These connections only turn a flag on. takeSuggestion() turns them off again, and
    // showOptions() leaves a widget alone while its flag is on.
    connect(ui->comboBox_match, &QComboBox::currentIndexChanged, this, mark(&userMatch));
    connect(ui->comboBox_align, &QComboBox::currentIndexChanged, this, mark(&userAlign));
    connect(ui->spinBox_tolerance, &QSpinBox::valueChanged, this, mark(&userTolerance));
    connect(ui->lineEdit_pattern, &QLineEdit::textChanged, this, mark(&userPattern));
    connect(ui->lineEdit_within, &QLineEdit::textChanged, this, mark(&userWithin));
    connect(ui->lineEdit_nametemplate, &QLineEdit::textChanged, this, mark(&userName));
    connect(ui->pushButton_drawregion, &QPushButton::toggled, this, &Rules::startDrawingRegion);
    // Drags on the label reach eventFilter(), which uses them only while pushButton_drawregion is
    // checked.
    pageLabel->installEventFilter(this);
    // A new rule is anchored near its item; rules saved before keep the exact matching they were saved with.
    Rule fresh;
    fresh.match = layout::MatchMode::Near;
    fresh.tolerance = suggest::nearTolerance;
    // Runs after the connections above; showingOptions keeps these first values from being marked
    // as the user's.
    showOptions(fresh);
    connect(ui->lineEdit_rule, &QLineEdit::returnPressed, this, &Rules::setsave);
    // pushButton_up goes to the next page and pushButton_down to the previous one, as Page Down
    // and Page Up do below.
    connect(ui->pushButton_up, &QPushButton::clicked, this, &Rules::nextPage);
    connect(ui->pushButton_down, &QPushButton::clicked, this, &Rules::previousPage);

    // Keys press the buttons, so a disabled button is a disabled key.
    const struct
    {
        QKeySequence key;
        QPushButton *button;
    } keys[] = {
        { QKeySequence(Qt::Key_PageUp), ui->pushButton_down },
        { QKeySequence(Qt::Key_PageDown), ui->pushButton_up },
        { QKeySequence(Qt::CTRL | Qt::Key_Plus), ui->pushButton_zoomout },
        { QKeySequence(Qt::CTRL | Qt::Key_Equal), ui->pushButton_zoomout },
        { QKeySequence(Qt::CTRL | Qt::Key_Minus), ui->pushButton_zoomin },
        { QKeySequence(Qt::CTRL | Qt::Key_0), ui->pushButton_fit },
    };
    for (const auto &key : keys)
        connect(new QShortcut(key.key, this), &QShortcut::activated, key.button, &QPushButton::click);
}

// Stops both sources of late signals while ui still exists. The members are destroyed before
// QObject deletes the children, so a slot called in between would use a form that is gone.
Rules::~Rules()
{
    cancelRender();
    dropLayoutReply();
}

// True from generatePNGfile() until the render reports its end or cancelRender() drops it, as both
// clear the pointer.
bool Rules::isRendering() const
{
    return !render.isNull();
}

// Creates the two buttons that appear beside a chosen item, hidden at first. clearOverlay()
// deletes them with the label's other children and calls this again, so their connections are made
// here and not in the constructor.
void Rules::makeRuleButton()
{
    ruleButton = new QPushButton(pageLabel);
    ruleButton->setObjectName(QStringLiteral("pushButton_makerule"));
    ruleButton->setAutoDefault(false);
    ruleButton->hide();
    connect(ruleButton, &QPushButton::clicked, this, &Rules::addtorules);
    fieldButton = new QPushButton(tr("Add as field\u2026"), pageLabel);
    fieldButton->setObjectName(QStringLiteral("pushButton_addfield"));
    fieldButton->setAutoDefault(false);
    fieldButton->hide();
    connect(fieldButton, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, tr("Add as field"),
            tr("Field name, used as {name} in the output names:"), QLineEdit::Normal, QString(), &ok);
        // Cancel leaves the fields as they are. An empty name is passed on, for the check in
        // addChosenAsField() to judge.
        if (ok)
            addChosenAsField(name.trimmed());
    });
}

// Adds the item last clicked as a named field of the rule being edited. It works from chosen, not
// from taken, so the key item and the field items can be different ones. Returns false, with the
// list unchanged, when the field is refused.
bool Rules::addChosenAsField(const QString &name)
{
    RuleField field;
    field.name = name;
    field.position = QPoint(chosen.left, chosen.top);
    field.box = QSize(chosen.width, chosen.height);
    // Read as the key is: by its match mode, alignment and tolerance; a field found anywhere would
    // need a pattern of its own, so it is found near its place instead.
    const Rule key = ruleOptions();
    field.match = key.match == layout::MatchMode::Anywhere ? layout::MatchMode::Near : key.match;
    field.align = key.align;
    field.tolerance = key.tolerance;
    if (chosen.barcode) {
        // A code's value is read from the codes on the page, near its place as a barcode key is.
        field.source = QStringLiteral("barcode");
        field.match = layout::MatchMode::Area;
    }
    // Checks the list as it would be after the addition, so the new field is judged together with
    // those already there before anything is changed.
    const QString problem = fieldsProblem(fields + QList<RuleField> { field });
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, tr("Invalid Field"), tr("The field cannot be added: %1.").arg(problem));
        return false;
    }
    fields.append(field);
    // The text of the clicked item stands for the field in the example that updateRuleOptions()
    // shows.
    fieldSamples.insert(name, chosen.text);
    fieldButton->hide();
    ruleButton->hide();
    // With the fields date and number the tooltip lists {date} {number}, ready to be typed into
    // the template.
    QStringList placeholders;
    for (const RuleField &added : std::as_const(fields))
        placeholders.append(QLatin1Char('{') + added.name + QLatin1Char('}'));
    ui->lineEdit_nametemplate->setToolTip(tr("Fields: %1").arg(placeholders.join(QStringLiteral(" "))));
    // The template is checked against the field names, so one that already uses the new name has
    // to be judged again.
    updateRuleOptions();
    return true;
}

// Drops the pending layout request, if there is one. The pointer is cleared and the signals are
// cut before abort(), because abort() emits finished and gethtmlinfo() would otherwise run in the
// middle of this.
void Rules::dropLayoutReply()
{
    if (!layoutReply)
        return;
    QNetworkReply *reply = layoutReply;
    layoutReply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

// Ends a running render without a result. The signals are cut before the deletion, so
// setrenderedpage() is not called for it, and the busy cursor set by generatePNGfile() is taken
// back. Without a running render it changes nothing, the cursor included.
void Rules::cancelRender()
{
    if (!render)
        return;
    PageRender *running = render;
    render = nullptr;
    running->disconnect(this);
    delete running;
    renderOpens = false;
    unsetCursor();
}

// Removes whatever lies on the page label: frames, buttons and the band of a drawn region. The
// layout request goes first, as its reply would draw frames for a page that is being cleared.
void Rules::clearOverlay()
{
    dropLayoutReply();
    // From the front: each deletion then finds itself first in the label's list of children.
    const QList<QWidget *> overlay = pageLabel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *widget : overlay)
        delete widget;
    // The frames have just been deleted, so these pointers must not outlive this point.
    itemFrames.clear();
    makeRuleButton();
}

// Replaces the page by a text and puts the editor into its state without a page.
void Rules::showPageMessage(const QString &message)
{
    clearOverlay();
    pageLabel->clear();
    pageLabel->setAlignment(Qt::AlignCenter);
    pageLabel->setWordWrap(true);
    pageLabel->setText(message);
    // An empty imageSize makes applyZoom() and setfitwidth() return at once, and page 0 matches no
    // page of a file, so neither a chosen item nor a suggestion is taken to be on show.
    imageSize = QSize();
    shownPage = 0;
    setZoomEnabled(false);
}

void Rules::setZoomEnabled(bool enabled)
{
    ui->pushButton_zoomin->setEnabled(enabled);
    ui->pushButton_zoomout->setEnabled(enabled);
    ui->pushButton_fit->setEnabled(enabled);
}

// Enabling leaves the two buttons to updatePagingButtons(), since the first and the last page each
// allow one direction at most. Disabling switches off both, whatever the page.
void Rules::setPagingEnabled(bool enabled)
{
    ui->spinBox_pagenumber->setEnabled(enabled);
    if (enabled) {
        updatePagingButtons();
        return;
    }
    ui->pushButton_down->setEnabled(false);
    ui->pushButton_up->setEnabled(false);
}

// Shows page 1 of a file, or a message when the page count is below 1 or the file does not exist.
// In both of those cases currentFile stays empty and page changes stay disconnected, so no render
// can start.
void Rules::openFile(const QString &file, int pages)
{
    cancelRender();
    clearOverlay();
    // Setting the range and the value below can emit valueChanged several times. Going from page 7
    // of 10 to a file of 3 pages, the value first drops to 3 and then to 1, and each change would
    // start a render.
    disconnect(ui->spinBox_pagenumber, &QSpinBox::valueChanged, this, &Rules::setPageChange);
    setWindowTitle(file.isEmpty() ? tr("Rule") : tr("Rule: %1").arg(QFileInfo(file).fileName()));
    // Set again only after the file is found to exist. setsuggest() relies on an empty name to
    // mean that there is nothing to read.
    currentFile.clear();
    savedName.clear();
    // A negative count is treated like 0, as a file without known pages.
    pageCount = qMax(0, pages);
    clearSuggestions();

    if (pageCount < 1) {
        ui->spinBox_pagenumber->setMaximum(0);
        ui->spinBox_pagenumber->setMinimum(0);
        ui->spinBox_pagenumber->setValue(0);
        ui->label_pagenumber->clear();
        setPagingEnabled(false);
        ui->pushButton_save->setEnabled(false);
        ui->lineEdit_rule->setEnabled(false);
        ui->lineEdit_rulebefore->setEnabled(false);
        // The page of an earlier file would otherwise stay under an empty list.
        imagePath.clear();
        showPageMessage(file.isEmpty() ? tr("No file to show. Please add a PDF file first.")
                                       : tr("The number of pages of %1 is not known, so no page can be shown.")
                                             .arg(QDir::toNativeSeparators(file)));
        return;
    }

    ui->spinBox_pagenumber->setMaximum(pageCount);
    ui->spinBox_pagenumber->setMinimum(1);
    ui->spinBox_pagenumber->setValue(1);
    ui->label_pagenumber->setText(QLatin1Char('/') + QString::number(pageCount));

    if (!QFile::exists(file)) {
        imagePath.clear();
        showPageMessage(tr("The file %1 does not exist.").arg(QDir::toNativeSeparators(file)));
        setPagingEnabled(false);
        return;
    }

    currentFile = file;
    imagePath = pdftools::renderImage();
    setPagingEnabled(true);
    generatePNGfile(currentFile, 1);
    // Marks this render as the one that opens the file: if it fails, setrenderedpage() also turns
    // paging off. A later page that fails leaves paging on, so the user can move to another one.
    renderOpens = true;
    connect(ui->spinBox_pagenumber, &QSpinBox::valueChanged, this, &Rules::setPageChange, Qt::UniqueConnection);
}

// Starts the render of one page and returns; setrenderedpage() continues when it ends. An earlier
// render is dropped first, so at most one is running, and the old page's frames go with the
// message.
void Rules::generatePNGfile(const QString &pdffile, int page)
{
    cancelRender();
    showPageMessage(tr("Rendering page %1\u2026").arg(page));
    setCursor(Qt::BusyCursor);
    render = new PageRender(pdffile, page, renderTimeoutMs, this);
    // Rendered for the screen's pixels, so the page is as sharp at 200 % as at 100 %.
    imageScale = qBound(1, int(std::ceil(devicePixelRatioF() - 0.01)), 4);
    // The scale is the screen's ratio rounded up and kept within 1 to 4: 1.25 gives 2, and 5 gives
    // 4. The 0.01 taken off first keeps a ratio a hair above a whole number, such as 2.004, from
    // going up to 3.
    render->setImageScale(imageScale);
    connect(render, &PageRender::finished, this, &Rules::setrenderedpage);
    render->start();
}

// Takes over when a render ends, whether it succeeded or not. The result counts only if it comes
// from the render still held in render.
void Rules::setrenderedpage(bool rendered, const QString &reason)
{
    auto *finished = qobject_cast<PageRender *>(sender());
    if (!finished || finished != render)
        return;
    const int page = finished->page();
    // Kept in a local before the flag is reset, as the failure branch below still needs it.
    const bool opening = renderOpens;
    render = nullptr;
    renderOpens = false;
    // Deleted later, because this slot is running from a signal of that very object.
    finished->deleteLater();
    unsetCursor();

    if (!rendered) {
        showPageMessage(tr("Page %1 cannot be shown.").arg(page) + QLatin1Char('\n') + reason);
        if (opening)
            setPagingEnabled(false);
        return;
    }
    imagePath = pdftools::renderImage();
    // Sized while shown, when the widgets have their geometry; an image read here is what the
    // opening size is made for.
    if (!sizedOnce && isVisible()) {
        // Gets the size from the reader without loading the picture here; setframeImage() loads it
        // afterwards. Divided by imageScale it is in layout pixels: 1800 image pixels at scale 2
        // count as 900.
        const QSize pixels = QImageReader(imagePath).size();
        imageSize = QSize(pixels.width() / imageScale, pixels.height() / imageScale);
        if (!imageSize.isEmpty())
            sizeForFirstPage();
    }
    // Set before setframeImage(), which resets it to 0 through showPageMessage() when the image
    // cannot be shown.
    shownPage = page;
    setframeImage();
}

void Rules::setPageChange()
{
    generatePNGfile(currentFile, ui->spinBox_pagenumber->value());
}

// The width a vertical scroll bar takes from the page, with the gap that some styles leave between
// the bar and the contents.
int Rules::scrollBarBreadth() const
{
    int breadth = pageScroll->verticalScrollBar()->sizeHint().width();
    if (pageScroll->style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, pageScroll))
        breadth += pageScroll->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, pageScroll);
    return breadth;
}

// Picks the window size and zoom for the first page shown, once in the life of the dialog. A size
// kept from an earlier run is left alone, and then only the zoom may change. It needs imageSize to
// be set and the window to be visible.
void Rules::sizeForFirstPage()
{
    sizedOnce = true;
    // Applies pending layout changes, so the sizes read next are the real ones.
    layout()->activate();
    // What the window needs around the page. A window of 1000 x 800 with a view of 960 x 700 has a
    // chrome of 40 x 100.
    const QSize chrome = size() - pageScroll->maximumViewportSize();
    QSize view = pageScroll->maximumViewportSize();
    bool fit = editorlogic::scaledSize(imageSize, zoom).width() > view.width();
    const QRect screen = availableScreen();
    // Without a kept size and with a known screen, the window is made for the page, and the answer
    // on fitting comes from the opening size instead of the test above.
    if (!sizeKept && !screen.isEmpty()) {
        const editorlogic::OpeningSize opening
            = editorlogic::openingSize(imageSize, chrome, scrollBarBreadth(), screen.size());
        const QSize window = opening.window.expandedTo(minimumSizeHint());
        resize(window);
        move(screen.center() - QRect(QPoint(), window).center());
        // The resize may reach the widgets later; the view it leaves is known now.
        view = window - chrome;
        fit = opening.fitWidth;
    }
    if (!fit)
        return;
    // A result of 0 means that no usable zoom was found, and the current one stays.
    const float fitted
        = editorlogic::fittedZoom(imageSize, editorlogic::fitWidthZoom(imageSize, view, scrollBarBreadth()));
    if (fitted > 0)
        zoom = fitted;
}

// Loads the rendered image, scales it to the current zoom and puts it on the label, then asks for
// the layout from which the frames are drawn. It runs after each render and each zoom step. The
// caller must have removed the old frames, since none are deleted here.
void Rules::setframeImage()
{
    QPixmap pixmap(imagePath);
    // Layout pixels from here on; the image keeps its finer pixels for the screen.
    pixmap.setDevicePixelRatio(imageScale);
    const QSize layoutSize(pixmap.width() / imageScale, pixmap.height() / imageScale);
    // 0 covers both an image that cannot be read and a size that cannot be shown; the message
    // tells them apart. Any other value may differ from the zoom asked for, and it replaces zoom
    // below so that the frames match the picture.
    const float fitted = pixmap.isNull() ? 0 : editorlogic::fittedZoom(layoutSize, zoom);
    if (fitted == 0) {
        showPageMessage(pixmap.isNull() ? tr("The page image cannot be read.")
                                        : tr("The page is too large or too small to be shown."));
        return;
    }
    zoom = fitted;
    QPixmap shown = pixmap.scaled(
        editorlogic::scaledSize(layoutSize, zoom) * imageScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (shown.isNull()) {
        showPageMessage(tr("The page image cannot be read."));
        return;
    }
    // Scaling was done in the screen's pixels. The ratio set here makes the label lay the picture
    // out in logical pixels, the units the frames are placed in.
    shown.setDevicePixelRatio(imageScale);
    imageSize = layoutSize;
    pageLabel->setWordWrap(false);
    pageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pageLabel->setPixmap(shown);
    pageLabel->adjustSize();
    ruleButton->hide();
    setZoomEnabled(true);

    dropLayoutReply();
    // Returns before the file is read. The page is on show without frames until gethtmlinfo() gets
    // the reply.
    layoutReply = layoutAccess->get(QNetworkRequest(QUrl::fromLocalFile(pdftools::renderLayout())));
    connect(layoutReply, &QNetworkReply::finished, this, &Rules::gethtmlinfo);
}

// Reads the layout of the page on show and draws its frames.
void Rules::gethtmlinfo()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // A reply that is no longer the pending one belongs to an earlier page or zoom, and its items
    // would be drawn over the wrong picture.
    if (reply != layoutReply) {
        reply->deleteLater();
        return;
    }
    layoutReply = nullptr;
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    textItems = layout::parseLayout(bytes);
    pageReadByOcr = layout::readByOcr(bytes);
    // The frames must exist before a pending suggestion is applied, as that picks its item through
    // its frame.
    drawlabels();
    applyPendingSuggestion();
}

// Replaces the items without touching the frames. drawlabels() has to follow before frames and
// items match by index again.
void Rules::setLayoutText(const QString &layoutText)
{
    textItems = layout::parseLayout(layoutText.toUtf8());
}

// Makes one button for each item and places it over the item at the current zoom. The frame at
// index i belongs to textItems at index i; chooseFrame() and applyPendingSuggestion() depend on
// that. The frames have the label as parent, which owns them.
void Rules::drawlabels()
{
    // Shown one by one under the pointer, each frame would search all earlier ones for the widget
    // under it (quadratic in the items, a second for 3000); shown with the label, they are not.
    const bool shown = !pageLabel->isHidden();
    pageLabel->hide();
    itemFrames.clear();
    itemFrames.reserve(textItems.size());
    // An item chosen earlier is marked again only on the page and file it came from. It is looked
    // up by its position, because the frames and items are new after each zoom or page change.
    const bool chosenHere = !chosenFile.isEmpty() && chosenFile == currentFile && chosenPage == shownPage;
    const qsizetype chosenIndex = chosenHere ? layout::itemAt(textItems, QPoint(chosen.left, chosen.top)) : -1;
    chosenFrame = nullptr;
    for (qsizetype i = 0; i < textItems.size(); ++i) {
        const Subtext &item = textItems.at(i);
        auto *frame = new QPushButton;
        frame->setProperty("class", QLatin1String(item.barcode ? barcodeFrameClass : frameClass));
        if (item.barcode)
            frame->setText(item.text);
        if (i == chosenIndex) {
            frame->setProperty(chosenProperty, true);
            chosenFrame = frame;
        }
        // Polished before it has a parent, a frame matches the label's style sheet once, when it is
        // given the label; made as the label's child, it would match it on the way in, have that
        // thrown away at its first polish and match it again (a third of the frames' time).
        frame->ensurePolished();
        frame->setParent(pageLabel);
        frame->setGeometry(editorlogic::frameGeometry(item, zoom));
        frame->setFlat(true);
        // A focused frame would take Space and pick its item without the pointer on it.
        frame->setFocusPolicy(Qt::NoFocus);
        frame->setToolTip(editorlogic::itemToolTip(item));
        frame->show();
        connect(frame, &QPushButton::clicked, this, &Rules::textmessagebox);
        itemFrames.append(frame);
    }
    // The button was made before the frames and would lie beneath them.
    ruleButton->raise();
    pageLabel->setVisible(shown);
}

// Moves the mark from one frame to another, so at most one carries it. A null frame just removes
// the mark. The early return saves two polishes when the same frame is clicked again.
void Rules::highlightFrame(QPushButton *frame)
{
    if (chosenFrame == frame)
        return;
    if (chosenFrame) {
        chosenFrame->setProperty(chosenProperty, false);
        repolish(chosenFrame);
    }
    chosenFrame = frame;
    if (frame) {
        frame->setProperty(chosenProperty, true);
        repolish(frame);
    }
}

void Rules::textmessagebox()
{
    // The clicked frame itself: the pointer may have moved since the press, and a search by
    // position would then take another item.
    chooseFrame(qobject_cast<QPushButton *>(sender()));
}

// Makes the frame's item the chosen one and offers the two buttons next to it. A null frame, or
// one without an item at its index, is ignored. The rule form is not touched until addtorules()
// runs.
void Rules::chooseFrame(QPushButton *frame)
{
    const qsizetype index = frame ? itemFrames.indexOf(frame) : -1;
    if (index < 0 || index >= textItems.size())
        return;
    // The item is remembered with its file and page, since a position alone could match an
    // unrelated item on another page.
    chosen = textItems.at(index);
    chosenFile = currentFile;
    chosenPage = shownPage;
    highlightFrame(frame);

    QToolTip::showText(QCursor::pos(), editorlogic::itemToolTip(chosen), frame);

    ruleButton->setText(tr("Make it be the rule"));
    const QSize buttonSize = ruleButton->sizeHint().expandedTo(ruleButtonMinimum);
    const QPoint at = editorlogic::ruleButtonPosition(
        frame->geometry(), buttonSize, pageLabel->pixmap().deviceIndependentSize().toSize());
    ruleButton->setGeometry(QRect(at, buttonSize));
    ruleButton->raise();
    ruleButton->show();
    const QSize fieldSize = fieldButton->sizeHint().expandedTo(ruleButtonMinimum);
    // The second button sits 2 pixels below the first: with the first at y 100 and 28 high, it
    // starts at y 130.
    fieldButton->setGeometry(QRect(at + QPoint(0, buttonSize.height() + 2), fieldSize));
    fieldButton->raise();
    fieldButton->show();
    pageScroll->ensureWidgetVisible(ruleButton);
}

// Takes the chosen item as the key of the rule. From here on taken holds it, so further clicks
// change chosen, for instance to add fields, without changing what will be saved.
void Rules::addtorules()
{
    taken = chosen;
    // A barcode's value is read from the page's image whatever its text layer: no OCR for it.
    takenBarcode = taken.barcode;
    // Both flags must be set before showOptionsFor() and ruleOptions() run, as these read them to
    // pick the match mode and the source.
    takenByOcr = pageReadByOcr && !takenBarcode;
    // The item of the suggestion shown keeps the suggestion's rule; any other gets the editor's.
    if (!chosenIsOffered()) {
        offered.reset();
        showOptionsFor(layout::itemAt(textItems, QPoint(chosen.left, chosen.top)));
    }
    ui->lineEdit_ocrlang->setVisible(takenByOcr);
    ruleButton->hide();
    fieldButton->hide();
    ui->pushButton_save->setEnabled(true);
    ui->lineEdit_rule->setEnabled(true);
    ui->lineEdit_rulebefore->setEnabled(true);
    ui->lineEdit_rulebefore->setText(editorlogic::ruleContent(taken));
    // A long text then shows its beginning instead of its end.
    ui->lineEdit_rulebefore->setCursorPosition(0);
    ui->lineEdit_rule->setFocus(Qt::OtherFocusReason);
    ui->lineEdit_rule->selectAll();
    updateRuleOptions();
}

// Builds a rule from the widgets and the fields added so far. Name, position, box and text are
// left out; setsave() adds them from the name field and the taken item.
Rule Rules::ruleOptions() const
{
    Rule rule;
    // The choosers list the modes and edges in the order of their enums.
    rule.match = layout::MatchMode(qBound(0, ui->comboBox_match->currentIndex(), 3));
    // A chooser with nothing selected has index -1, which becomes 0, so the cast yields the first
    // entry.
    rule.align = layout::Align(qBound(0, ui->comboBox_align->currentIndex(), 2));
    // The outcome of the parse is not looked at here, as this also runs while a region is half
    // typed. setsave() parses the text again and refuses a bad one.
    layout::parseRegion(ui->lineEdit_within->text().trimmed(), &rule.within);
    rule.tolerance = ui->spinBox_tolerance->value();
    rule.pattern = ui->lineEdit_pattern->text();
    rule.nameTemplate = ui->lineEdit_nametemplate->text();
    rule.safeNames = ui->checkBox_safe->isChecked();
    rule.fields = fields;
    if (takenBarcode)
        rule.source = QStringLiteral("barcode");
    if (takenByOcr) {
        rule.ocr = QStringLiteral("auto");
        if (!ui->lineEdit_ocrlang->text().trimmed().isEmpty())
            rule.ocrLanguages = ui->lineEdit_ocrlang->text().trimmed();
    }
    return rule;
}

// Brings the form in line with its current values: which options apply to the match mode, what the
// pattern gets from the taken text and what an output name would look like. It runs on each edit,
// so it reads widgets and sets labels but changes no option.
void Rules::updateRuleOptions()
{
    const Rule rule = ruleOptions();
    ui->spinBox_tolerance->setEnabled(rule.match == layout::MatchMode::Area || rule.match == layout::MatchMode::Near);
    ui->comboBox_align->setEnabled(rule.match == layout::MatchMode::Near);
    ui->lineEdit_within->setEnabled(rule.match == layout::MatchMode::Anywhere);
    // A region is drawn on the page, so an empty imageSize keeps the button off as well.
    ui->pushButton_drawregion->setEnabled(rule.match == layout::MatchMode::Anywhere && !imageSize.isEmpty());
    const QString result = rulelogic::patternPreview(rule.pattern, taken.text);
    ui->label_patternresult->setText(result);
    ui->label_patternresult->setToolTip(result);
    QStringList fieldNames;
    for (const RuleField &field : rule.fields)
        fieldNames.append(field.name);
    const QString problem = nameTemplateProblem(rule.nameTemplate, fieldNames);
    // The label shows the problem of the template in place of an example when there is one.
    const QString example
        = problem.isEmpty() ? rulelogic::nameExample(rule, taken.text, currentFile, fieldSamples) : problem;
    ui->label_nameexample->setText(example);
    ui->label_nameexample->setToolTip(example);
}

void Rules::zoomIn()
{
    applyZoom(editorlogic::zoomAfterEnlarge(imageSize, zoom));
}

void Rules::zoomOut()
{
    applyZoom(editorlogic::zoomAfterShrink(imageSize, zoom));
}

// Fits the page's width to the view as it is without scroll bars, allowing for the breadth of a
// bar. A result of 0 leaves the zoom as it is.
void Rules::setfitwidth()
{
    if (imageSize.isEmpty())
        return;
    const float fitted = editorlogic::fittedZoom(
        imageSize, editorlogic::fitWidthZoom(imageSize, pageScroll->maximumViewportSize(), scrollBarBreadth()));
    if (fitted > 0)
        applyZoom(fitted);
}

// Redraws the page at another zoom. An unchanged value returns early, so a step beyond a limit
// that yields the same zoom costs no redraw.
void Rules::applyZoom(float next)
{
    if (next == zoom || imageSize.isEmpty())
        return;
    // The old frames are placed for the old zoom, and setframeImage() does not remove them.
    clearOverlay();
    zoom = next;
    setframeImage();
}

// Only sets the spin box; its valueChanged signal starts the render and updates the buttons.
void Rules::nextPage()
{
    const int value = ui->spinBox_pagenumber->value();
    if (pageCount != 0 && value < pageCount)
        ui->spinBox_pagenumber->setValue(value + 1);
}

void Rules::previousPage()
{
    const int value = ui->spinBox_pagenumber->value();
    if (pageCount != 0 && value > 1)
        ui->spinBox_pagenumber->setValue(value - 1);
}

void Rules::updatePagingButtons()
{
    const editorlogic::PagingButtons buttons = editorlogic::pagingButtons(pageCount, ui->spinBox_pagenumber->value());
    ui->pushButton_down->setEnabled(buttons.previous);
    ui->pushButton_up->setEnabled(buttons.next);
}

// Checks the name, then the region and the rest of the rule, and writes it. The dialog closes only
// when the write succeeds; on a failure it stays open with the input intact. The item comes from
// taken, not from the frame clicked last.
void Rules::setsave()
{
    Rule rule = ruleOptions();
    rule.name = ui->lineEdit_rule->text();
    rule.position = QPoint(taken.left, taken.top);
    rule.box = QSize(taken.width, taken.height);
    rule.text = taken.text;
    const rulelogic::NameWarning warning = rulelogic::nameWarning(RuleStore::checkName(rule.name));
    if (!warning.title.isEmpty()) {
        QMessageBox::warning(this, warning.title, warning.text);
        return;
    }
    // The region is tested only for the match mode that uses it, and an empty one is allowed. A
    // text such as 10,20,300 lacks its height, and without this test it would pass unnoticed,
    // because ruleOptions() ignores a failed parse.
    const QString region = ui->lineEdit_within->text().trimmed();
    QRect parsed;
    const QString problem
        = rule.match == layout::MatchMode::Anywhere && !region.isEmpty() && !layout::parseRegion(region, &parsed)
        ? tr("the region must be X,Y,W,H in layout pixels")
        : RuleStore::check(rule);
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, tr("Invalid Rule"), tr("The rule cannot be saved: %1.").arg(problem));
        return;
    }
    switch (RuleStore().write(rule)) {
    case RuleChange::Done:
        savedName = rule.name;
        // Goes through done(), which also keeps the window's size.
        accept();
        return;
    case RuleChange::NameTaken:
    case RuleChange::NoSuchRule: {
        const rulelogic::NameWarning used = rulelogic::nameTakenWarning();
        QMessageBox::warning(this, used.title, used.text);
        return;
    }
    case RuleChange::NotWritten:
        QMessageBox::warning(this, tr("Rule Not Saved"),
            tr("The rule could not be written to setting.ini, Please check that the working folder is writable"));
        return;
    }
}

// Accepting, rejecting and closing a visible dialog all end here, so the render is stopped and the
// size is kept however the user leaves.
void Rules::done(int result)
{
    cancelRender();
    {
        QSettings settings = openSettings();
        settings.setValue(QLatin1String(settingkeys::editorWidth), QString::number(width()));
        settings.setValue(QLatin1String(settingkeys::editorHeight), QString::number(height()));
    }
    QDialog::done(result);
}

void Rules::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    ruleButton->hide();
}

// The wheel zooms while the pointer is above the page's frame, where its y in the frame is
// negative. Elsewhere the event is taken and has no effect on the zoom.
void Rules::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const QPoint inFrame = ui->frame_back->mapFromGlobal(event->globalPosition().toPoint());
    if (inFrame.y() >= 0)
        return;
    // The remainder is kept between events, so fine wheel movements can add up to a whole step.
    // Positive steps enlarge, negative ones shrink, and of the two loops below at most one runs.
    const int steps = editorlogic::takeWheelSteps(wheelRemainder, event->angleDelta().y());
    // The steps are worked out on a copy and applied once: three steps in one event cost a single
    // redraw.
    float next = zoom;
    for (int i = 0; i < steps; ++i)
        next = editorlogic::zoomAfterEnlarge(imageSize, next);
    for (int i = 0; i > steps; --i)
        next = editorlogic::zoomAfterShrink(imageSize, next);
    applyZoom(next);
}

// Starts the search for suggestions, or stops the one that is running, as the same button serves
// both. The list shows the progress in its first line until the outcome replaces it.
void Rules::setsuggest()
{
    if (suggestJob) {
        suggestJob->stop();
        return;
    }
    if (currentFile.isEmpty())
        return;
    suggestions.clear();
    pendingSuggestion = -1;
    QListWidget *list = ui->listWidget_suggestions;
    list->clear();
    list->addItem(tr("Reading the file…"));
    if (list->isHidden()) {
        // The window keeps its size; a page that fitted the view's width is fitted to what is left.
        const bool fitted = !imageSize.isEmpty()
            && editorlogic::scaledSize(imageSize, zoom).width() <= pageScroll->viewport()->width();
        list->show();
        ui->label_suggestions->show();
        if (fitted) {
            // Showing the list narrows the page view, but the view gets its new size only when the
            // layout runs. Without this the comparison below would use the old width.
            layout()->activate();
            if (editorlogic::scaledSize(imageSize, zoom).width() > pageScroll->maximumViewportSize().width())
                setfitwidth();
        }
    }
    ui->pushButton_suggest->setText(tr("Stop"));
    setCursor(Qt::BusyCursor);
    SuggestRequest request;
    request.path = currentFile;
    // Codes are read on every page only when the page shown has one: on a long file they take minutes.
    request.barcodes
        = std::any_of(textItems.cbegin(), textItems.cend(), [](const Subtext &item) { return item.barcode; });
    suggestJob = new SuggestJob(request, this);
    connect(suggestJob, &SuggestJob::progress, this, [this](SuggestJob::Step step, int done, int total) {
        // The line may be gone, if the list was emptied while the job was still reporting.
        QListWidgetItem *line = ui->listWidget_suggestions->item(0);
        if (!line)
            return;
        if (step == SuggestJob::Step::Ranking)
            line->setText(tr("Ranking the items…"));
        else if (total > 0)
            line->setText(tr("Reading page %1 of %2…").arg(done).arg(total));
    });
    connect(suggestJob, &SuggestJob::finished, this, [this](const SuggestOutcome &outcome) {
        unsetCursor();
        ui->pushButton_suggest->setText(tr("Suggest"));
        if (suggestJob)
            suggestJob->deleteLater();
        showSuggestions(outcome);
    });
    suggestJob->start();
}

// Forgets the job, the candidates and the pending choice, and hides the list.
void Rules::clearSuggestions()
{
    // A job still reading the earlier file would list its candidates under this one.
    if (suggestJob) {
        // Cut before stop(), so that no outcome can arrive and fill the list again.
        suggestJob->disconnect(this);
        suggestJob->stop();
        suggestJob->deleteLater();
        suggestJob = nullptr;
        unsetCursor();
        ui->pushButton_suggest->setText(tr("Suggest"));
    }
    suggestions.clear();
    pendingSuggestion = -1;
    ui->listWidget_suggestions->clear();
    ui->listWidget_suggestions->hide();
    ui->label_suggestions->hide();
}

// Lists the candidates in their own order, so a row is an index in suggestions. A stopped search
// hides the list, while a search without a result leaves its reason in it.
void Rules::showSuggestions(const SuggestOutcome &outcome)
{
    QListWidget *list = ui->listWidget_suggestions;
    list->clear();
    suggestions = outcome.candidates;
    if (outcome.stopped) {
        list->hide();
        ui->label_suggestions->hide();
        return;
    }
    if (suggestions.isEmpty()) {
        list->addItem(tr("No suggestion: %1").arg(outcome.reason));
        return;
    }
    for (const suggest::Candidate &candidate : std::as_const(suggestions)) {
        // Sizes from 2 to 5 read "2–5 pages each"; when both ends are equal, one number is shown,
        // as in "3 pages each".
        const QString size = candidate.smallest != candidate.largest
            ? tr("%1\u2013%2 pages each").arg(candidate.smallest).arg(candidate.largest)
            : (candidate.smallest == 1 ? tr("1 page each") : tr("%1 pages each").arg(candidate.smallest));
        auto *item = new QListWidgetItem(
            tr("%1\n%2 documents, %3").arg(candidate.text).arg(candidate.documents).arg(size), list);
        item->setToolTip(candidate.pattern.isEmpty() ? candidate.text
                                                     : tr("%1\npattern: %2").arg(candidate.text, candidate.pattern));
    }
}

// Puts a suggestion's rule into the form and goes to its page, where its item is then chosen. The
// user still has to take the item with the button.
void Rules::takeSuggestion(int row)
{
    if (row < 0 || row >= suggestions.size())
        return;
    const suggest::Candidate &candidate = suggestions.at(row);
    // Taken, a suggestion's whole rule is the user's choice: its options replace whatever was shown.
    offered = candidate;
    userMatch = userAlign = userTolerance = userPattern = userWithin = userName = false;
    showOptions(suggest::ruleOf(candidate));
    // Set before the page changes, because the item can be picked only when the new page's frames
    // are drawn; gethtmlinfo() then applies it. If the page already is the current one, the spin
    // box emits no signal, so the choice is applied directly.
    pendingSuggestion = row;
    if (ui->spinBox_pagenumber->value() != candidate.page)
        ui->spinBox_pagenumber->setValue(candidate.page);
    else
        applyPendingSuggestion();
}

// Chooses the item of the suggestion taken, once its page is on show. It may be called too early;
// the suggestion then stays pending for the next call.
void Rules::applyPendingSuggestion()
{
    if (pendingSuggestion < 0 || pendingSuggestion >= suggestions.size())
        return;
    const suggest::Candidate &candidate = suggestions.at(pendingSuggestion);
    // Different counts mean that the frames on the label do not yet belong to these items.
    if (shownPage != candidate.page || itemFrames.size() != textItems.size())
        return;
    // Cleared even if no item matches below, so a later zoom does not choose the item again over
    // the user's own choice.
    pendingSuggestion = -1;
    // Anywhere, the candidate's box is its line's: the line's first item is taken.
    qsizetype index = -1;
    for (qsizetype i = 0; i < textItems.size() && index < 0; ++i) {
        const Subtext &item = textItems.at(i);
        const QRect box(item.left, item.top, item.width, item.height);
        if (box == candidate.box
            || (candidate.match == layout::MatchMode::Anywhere && item.left == candidate.box.left()
                && candidate.box.contains(box)))
            index = i;
    }
    // Without a matching item the earlier choice stays; the options of the suggestion are in the
    // form already.
    if (index >= 0)
        chooseFrame(itemFrames.at(index));
}

// Tells whether the chosen item belongs to the suggestion taken, so that addtorules() keeps its
// rule. This is wider than the search above: for a line matched anywhere, each item inside the
// line's box counts, not just its first one.
bool Rules::chosenIsOffered() const
{
    if (!offered || chosenFile != currentFile || chosenPage != offered->page)
        return false;
    const QRect box(chosen.left, chosen.top, chosen.width, chosen.height);
    return box == offered->box || (offered->match == layout::MatchMode::Anywhere && offered->box.contains(box));
}

// Fills the form from a rule but leaves out what the user has set. The flag is up during the
// changes, since the widgets signal at once and the new values would otherwise be marked as the
// user's.
void Rules::showOptions(const Rule &rule)
{
    showingOptions = true;
    if (!userMatch)
        ui->comboBox_match->setCurrentIndex(int(rule.match));
    if (!userAlign)
        ui->comboBox_align->setCurrentIndex(int(rule.align));
    if (!userTolerance)
        ui->spinBox_tolerance->setValue(rule.tolerance);
    if (!userPattern)
        ui->lineEdit_pattern->setText(rule.pattern);
    if (!userWithin)
        ui->lineEdit_within->setText(rule.within.isEmpty() ? QString() : layout::regionText(rule.within));
    if (!userName)
        ui->lineEdit_nametemplate->setText(rule.nameTemplate);
    showingOptions = false;
    // Needed even after the signals above, because a widget whose value did not change sends none.
    updateRuleOptions();
}

// Proposes options for an item that is not part of a suggestion. They are a proposal only:
// showOptions() drops those the user has already set.
void Rules::showOptionsFor(qsizetype item)
{
    Rule rule;
    // An item OCR read from a scan: the split must OCR too, and scans jitter, so it matches by area; a
    // code's box also grows and shrinks with its value.
    const bool byArea = takenByOcr || takenBarcode;
    rule.match = byArea ? layout::MatchMode::Area : layout::MatchMode::Near;
    // By area the tolerance is at least 8: a value of 5 in the form becomes 8, while 12 stays 12.
    rule.tolerance = byArea ? qMax(ui->spinBox_tolerance->value(), 8) : suggest::nearTolerance;
    rule.align = layout::inferAlign(textItems, item, imageSize.width());
    showOptions(rule);
}

// Follows the toggle of pushButton_drawregion. Switching off gives the clicks back to the frames
// and hides the band, whether a region was drawn or the button was released by hand.
void Rules::startDrawingRegion(bool on)
{
    // The frames would take the drag for a click on their items.
    for (QPushButton *frame : std::as_const(itemFrames))
        frame->setAttribute(Qt::WA_TransparentForMouseEvents, on);
    pageLabel->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    if (on)
        ruleButton->hide();
    else if (regionBand)
        regionBand->hide();
}

// Turns a drag on the page label into the region of the rule while drawing is on. Returning true
// keeps the handled mouse events from the label; other events and other objects go to the base
// class.
bool Rules::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != pageLabel || !ui->pushButton_drawregion->isChecked())
        return QDialog::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        regionStart = mouse->position().toPoint();
        if (!regionBand)
            regionBand = new QRubberBand(QRubberBand::Rectangle, pageLabel);
        regionBand->setGeometry(QRect(regionStart, QSize()));
        regionBand->show();
        return true;
    case QEvent::MouseMove:
        // The label tracks the mouse, so moves arrive without a pressed button too. A band on show
        // means that a press has started the drag.
        if (regionBand && regionBand->isVisible())
            regionBand->setGeometry(QRect(regionStart, mouse->position().toPoint()).normalized());
        return true;
    case QEvent::MouseButtonRelease: {
        // Normalized, so a drag up or to the left gives the same rectangle as one down and to the
        // right.
        const QRect drawn = QRect(regionStart, mouse->position().toPoint()).normalized();
        // In layout pixels, as the rule keeps it.
        const QRect region(qRound(drawn.left() / zoom), qRound(drawn.top() / zoom),
            qMax(1, qRound(drawn.width() / zoom)), qMax(1, qRound(drawn.height() / zoom)));
        // At zoom 1.5 a drag from 150,300 to 450,360 covers 301 x 61 pixels, as both end points
        // count, and gives a region at 100,200 of 201 x 41. Width and height are at least 1, so a
        // mere click does not leave an empty region.
        ui->lineEdit_within->setText(layout::regionText(region));
        // Ends the drawing through startDrawingRegion(), so one region is drawn per press of the
        // button.
        ui->pushButton_drawregion->setChecked(false);
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}
