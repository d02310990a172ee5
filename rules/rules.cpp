/*
 * Runs the dialog in which a user picks a text item on a rendered PDF page and stores it as a
 * named rule. setIniImage() reads the file and page count from the settings, renders page 1 and
 * connects page changes. setframeImage() then shows the image and requests the layout, whose reply
 * arrives later, fills textItems and draws one button per item. itemFrames and textItems run in
 * parallel, so a clicked frame's index finds its item. A page or zoom change first drops the
 * pending reply and the old frames, then shows the picture again.
 */
#include "rules/rules.h"

#include "app/resourceinit.h"
#include "app/settings.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"
#include "rules/rulelogic.h"
#include "ui_rules.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <optional>

namespace {

constexpr int renderTimeoutMs = 30000;

// The braces are unbalanced on purpose of use: Qt retries a sheet that does not parse by wrapping
// it in "* {" and "}", which completes this one. The border is then green, and red while the
// button is pressed.
const char frameStyle[] = "border:2px dotted green;} QPushButton:Pressed{border:2px dotted red;";

} // namespace

Rules::Rules(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Rules>())
{
    initAppResources();
    ui->setupUi(this);

    setGeometry(0, 0, width(), height());
    // value(0) is null when there is no screen; the dialog then stays at 0, 0.
    if (const QScreen *screen = QGuiApplication::screens().value(0))
        move(screen->geometry().center() - rect().center());
    setWindowFlags(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    layoutAccess = new QNetworkAccessManager(this);

    pageLabel = new QLabel(ui->frame_back);
    pageLabel->setObjectName(QStringLiteral("label_page"));
    pageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pageLabel->setMouseTracking(true);
    // Needs pageLabel to exist, as the button is its child and moves with the page when it
    // scrolls.
    makeRuleButton();
    pageScroll = new QScrollArea(ui->frame_back);
    pageScroll->setObjectName(QStringLiteral("scrollArea_page"));
    pageScroll->setBackgroundRole(QPalette::Dark);
    pageScroll->setWidgetResizable(true);
    pageScroll->setWidget(pageLabel);
    auto *pageBox = new QHBoxLayout(ui->frame_back);
    pageBox->addWidget(pageScroll);

    // These stay disabled until addtorules() takes an item, so nothing can be saved before one is
    // chosen.
    ui->pushButton_save->setEnabled(false);
    ui->lineEdit_rule->setEnabled(false);
    ui->lineEdit_rulebefore->setEnabled(false);

    // pushButton_zoomout enlarges the page and pushButton_zoomin shrinks it.
    connect(ui->pushButton_zoomout, &QPushButton::clicked, this, &Rules::setZoomout);
    connect(ui->pushButton_zoomin, &QPushButton::clicked, this, &Rules::setZoomin);
    connect(ui->spinBox_pagenumber, &QSpinBox::valueChanged, this, &Rules::setPageChange, Qt::UniqueConnection);
    connect(ui->spinBox_pagenumber, &QSpinBox::valueChanged, this, &Rules::setupdownVis);
    connect(ui->pushButton_save, &QPushButton::clicked, this, &Rules::setsave);
    connect(ui->pushButton_up, &QPushButton::clicked, this, &Rules::setpageup);
    connect(ui->pushButton_down, &QPushButton::clicked, this, &Rules::setpagedown);
}

Rules::~Rules()
{
    // Done while the members are still alive, so a late finished() cannot reach a half-destroyed
    // dialog.
    dropLayoutReply();
}

// Also called by clearOverlay(), which deletes the previous button together with the frames.
void Rules::makeRuleButton()
{
    ruleButton = new QPushButton(pageLabel);
    ruleButton->setObjectName(QStringLiteral("pushButton_makerule"));
    ruleButton->hide();
    connect(ruleButton, &QPushButton::clicked, this, &Rules::addtorules);
}

void Rules::dropLayoutReply()
{
    if (!layoutReply)
        return;
    QNetworkReply *reply = layoutReply;
    layoutReply = nullptr;
    // Must come before abort(), which emits finished() itself and would otherwise run
    // gethtmlinfo() from here.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

// Deletes the widgets at once, so it must not run from the clicked() slot of a frame or of
// ruleButton: the sender would vanish while still emitting. textItems and chosen are kept, so a
// picked item survives a zoom or page change.
void Rules::clearOverlay()
{
    dropLayoutReply();
    // From the front: each deletion then finds itself first in the label's list of children.
    const QList<QWidget *> overlay = pageLabel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *widget : overlay)
        delete widget;
    // The list holds bare pointers to the frames just deleted.
    itemFrames.clear();
    makeRuleButton();
}

void Rules::showNoPage()
{
    clearOverlay();
    pageLabel->clear();
    pageLabel->adjustSize();
    // With an empty size both zoom slots get the current factor back, so applyZoom() does nothing.
    imageSize = QSize();
}

void Rules::setIniImage()
{
    clearOverlay();
    // Changing the range and value below emits valueChanged(), which would render a page before
    // currentFile is set. The early returns leave this disconnected, so turning pages renders
    // nothing while there is no file to show.
    disconnect(ui->spinBox_pagenumber, &QSpinBox::valueChanged, this, &Rules::setPageChange);

    QSettings settings = openSettings();
    const QString file = settings.value(QLatin1String(settingkeys::fileFile), QStringLiteral("Empty input")).toString();
    const int pageCount = intSetting(settings, QLatin1String(settingkeys::filePage), 0);

    if (pageCount < 1) {
        ui->spinBox_pagenumber->setMaximum(0);
        ui->spinBox_pagenumber->setMinimum(0);
        ui->spinBox_pagenumber->setValue(0);
        for (QWidget *control : { static_cast<QWidget *>(ui->pushButton_down),
                 static_cast<QWidget *>(ui->pushButton_up), static_cast<QWidget *>(ui->pushButton_zoomin),
                 static_cast<QWidget *>(ui->pushButton_zoomout), static_cast<QWidget *>(ui->pushButton_save),
                 static_cast<QWidget *>(ui->lineEdit_rule), static_cast<QWidget *>(ui->lineEdit_rulebefore) })
            control->setEnabled(false);
        // The page of an earlier file would otherwise stay under an empty list.
        imagePath.clear();
        showNoPage();
        return;
    }

    ui->spinBox_pagenumber->setMaximum(pageCount);
    ui->spinBox_pagenumber->setMinimum(1);
    ui->spinBox_pagenumber->setValue(1);
    ui->label_pagenumber->setText(QLatin1Char('/') + QString::number(pageCount));

    if (!QFile::exists(file)) {
        imagePath.clear();
        showNoPage();
        return;
    }

    ui->pushButton_zoomin->setEnabled(true);
    ui->pushButton_zoomout->setEnabled(true);
    currentFile = file;
    imagePath = pdftools::renderImage();
    generatePNGfile(currentFile, 1, pdftools::renderName());
    setframeImage();

    // The spin box signals above ran setupdownVis() against the earlier label text, or not at all
    // if the value was already 1, so the buttons are worked out again here.
    setupdownVis();
    // UniqueConnection keeps a page change from rendering twice.
    connect(ui->spinBox_pagenumber, &QSpinBox::valueChanged, this, &Rules::setPageChange, Qt::UniqueConnection);
}

void Rules::generatePNGfile(const QString &pdffile, int page, const QString &pngfile)
{
    // A render that writes nothing must not leave the previous page on show under the new number.
    QFile::remove(pdftools::pageFile(pngfile, 1, QStringLiteral("png")));
    // The number is 1 whatever `page` is: each render's files are looked up under that number.
    QFile::remove(pdftools::pageFile(pngfile, 1, QStringLiteral("htm")));
    pdftools::render(pdffile, page, pngfile, renderTimeoutMs);
}

void Rules::setPageChange()
{
    imagePath = pdftools::renderImage();
    generatePNGfile(currentFile, ui->spinBox_pagenumber->value(), pdftools::renderName());
    // Without this the old page's frames would lie over the new picture until its layout arrives,
    // and a click would pick an old item.
    clearOverlay();
    setframeImage();
}

void Rules::setframeImage()
{
    const QPixmap pixmap(imagePath);
    const float fitted = pixmap.isNull() ? 0 : rulelogic::fittedZoom(pixmap.size(), zoom);
    if (fitted == 0) {
        showNoPage();
        return;
    }
    // The adjusted factor is kept, so returning to a smaller page does not bring the earlier zoom
    // back.
    zoom = fitted;
    imageSize = pixmap.size();
    const QPixmap shown
        = pixmap.scaled(rulelogic::scaledSize(imageSize, zoom), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (shown.isNull()) {
        showNoPage();
        return;
    }
    pageLabel->setPixmap(shown);
    pageLabel->adjustSize();
    ruleButton->hide();

    dropLayoutReply();
    layoutReply = layoutAccess->get(QNetworkRequest(QUrl::fromLocalFile(pdftools::renderLayout())));
    // finished() comes through the event loop, so connecting after get() misses nothing.
    connect(layoutReply, &QNetworkReply::finished, this, &Rules::gethtmlinfo);
}

void Rules::gethtmlinfo()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // sender() is null when this is called as a plain function; there is no reply to read then.
    if (!reply)
        return;
    // Only the latest request may draw; an older reply would bring the items of another page.
    if (reply != layoutReply) {
        reply->deleteLater();
        return;
    }
    layoutReply = nullptr;
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    // Has to precede drawlabels(), which reads the items filled here.
    getTextPosition(layout::decodeLayout(bytes));
    drawlabels();
}

void Rules::getTextPosition(const QString &sxml)
{
    layoutLines = layout::layoutLines(sxml);
    textItems.clear();
    textItems.reserve(layoutLines.size());
    // Appends one item for each line, so layoutLines and textItems share their indexes.
    for (const QString &line : std::as_const(layoutLines))
        textItems.append(layout::getSubtextInfo(line));
}

// This method and the next two pass straight through to the layout functions and touch no state of
// the dialog.
Subtext Rules::getSubtextInfo(const QString &sRow)
{
    return layout::getSubtextInfo(sRow);
}

int Rules::getpos(const QString &sPos, const QString &sRow)
{
    return layout::getpos(sPos, sRow);
}

QString Rules::gettext(const QString &sRow)
{
    return layout::gettext(sRow);
}

void Rules::drawlabels()
{
    // Shown one by one under the pointer, each frame would search all earlier ones for the widget
    // under it (quadratic in the items, a second for 3000); shown with the label, they are not.
    const bool shown = !pageLabel->isHidden();
    pageLabel->hide();
    // Empties only the list. The frames themselves must already have been deleted by
    // clearOverlay(), or they would stay on the label.
    itemFrames.clear();
    itemFrames.reserve(textItems.size());
    const QString style = QLatin1String(frameStyle);
    for (const Subtext &item : std::as_const(textItems)) {
        auto *frame = new QPushButton(pageLabel);
        frame->setGeometry(rulelogic::frameGeometry(item, zoom));
        frame->setFlat(true);
        // A focused frame would take Space and pick its item without the pointer on it.
        frame->setFocusPolicy(Qt::NoFocus);
        frame->setStyleSheet(style);
        frame->show();
        connect(frame, &QPushButton::clicked, this, &Rules::textmessagebox);
        itemFrames.append(frame);
    }
    // The button was created before the frames and would otherwise lie beneath them.
    ruleButton->raise();
    // isHidden() tells only whether the label itself was hidden. isVisible() is also false while
    // the dialog is closed, and would leave the label hidden for good.
    pageLabel->setVisible(shown);
}

void Rules::textmessagebox()
{
    // The clicked frame itself: the pointer may have moved since the press, and a search by
    // position would then take another item.
    auto *frame = qobject_cast<QPushButton *>(sender());
    const qsizetype index = frame ? itemFrames.indexOf(frame) : -1;
    // Covers a call without a frame as sender, and items replaced through getTextPosition()
    // without redrawing.
    if (index < 0 || index >= textItems.size())
        return;
    chosen = textItems.at(index);

    // Shows the item's page position, not the zoomed pixels of the frame.
    QToolTip::showText(QCursor::pos(), tr("Position\n X- %1 Y- %2").arg(chosen.left).arg(chosen.top));

    const QRect geometry = frame->geometry();
    ruleButton->setText(tr("Make it be the rule"));
    // Both are children of the label, so the frame's coordinates serve directly: a frame at x 3
    // with width 6 puts the button at x 9.
    ruleButton->setGeometry(geometry.x() + geometry.width(), geometry.y(), 141, 28);
    ruleButton->raise();
    ruleButton->show();
}

void Rules::addtorules()
{
    const QString content = rulelogic::ruleContent(chosen);
    // Hidden, not deleted, because this slot runs from the button's own click.
    ruleButton->hide();
    ui->pushButton_save->setEnabled(true);
    ui->lineEdit_rule->setEnabled(true);
    ui->lineEdit_rulebefore->setEnabled(true);
    ui->lineEdit_rulebefore->setText(content);
}

void Rules::setZoomout()
{
    applyZoom(rulelogic::zoomAfterEnlarge(imageSize, zoom));
}

void Rules::setZoomin()
{
    applyZoom(rulelogic::zoomAfterShrink(imageSize, zoom));
}

void Rules::applyZoom(float next)
{
    // Exact comparison works because the zoom functions return the very same float when a step is
    // refused.
    if (next == zoom)
        return;
    clearOverlay();
    zoom = next;
    // Reloads the image already rendered, without running the PDF render again, but requests the
    // layout anew to draw the frames at the new factor.
    setframeImage();
}

void Rules::setpageup()
{
    const int pageCount = rulelogic::pageCountFromLabel(ui->label_pagenumber->text());
    const int value = ui->spinBox_pagenumber->value();
    // setValue() emits valueChanged(), and that signal renders the page and updates the buttons.
    if (pageCount != 0 && value < pageCount)
        ui->spinBox_pagenumber->setValue(value + 1);
}

void Rules::setpagedown()
{
    const int pageCount = rulelogic::pageCountFromLabel(ui->label_pagenumber->text());
    const int value = ui->spinBox_pagenumber->value();
    if (pageCount != 0 && value > 1)
        ui->spinBox_pagenumber->setValue(value - 1);
}

void Rules::setupdownVis()
{
    const rulelogic::PagingButtons buttons = rulelogic::pagingButtons(
        rulelogic::pageCountFromLabel(ui->label_pagenumber->text()), ui->spinBox_pagenumber->value());
    // pushButton_down goes to the previous page, pushButton_up to the next.
    ui->pushButton_down->setEnabled(buttons.previous);
    ui->pushButton_up->setEnabled(buttons.next);
}

void Rules::setsave()
{
    const QString name = ui->lineEdit_rule->text();
    switch (rulelogic::checkRuleName(name)) {
    case rulelogic::NameCheck::Empty:
        QMessageBox::warning(this, tr("Empty Rule Name"), tr("Please input rule name"));
        return;
    case rulelogic::NameCheck::Invalid:
        QMessageBox::warning(this, tr("Invalid Rule Name"),
            tr("A rule name cannot contain / or \\ or be tamsel, Please input another one"));
        return;
    case rulelogic::NameCheck::Usable:
        break;
    }

    QSettings settings = openSettings();
    // Must be asked before the entries are written, since they include this very marker.
    if (settings.value(ruleMarkerKey(name), QStringLiteral("0")).toString() == QLatin1String("1")) {
        QMessageBox::warning(
            this, tr("Existed Rule Name"), tr("The rule name has been used, Please input another one"));
        return;
    }

    const QList<QPair<QString, QString>> entries = rulelogic::ruleEntries(name, chosen);
    QList<std::optional<QVariant>> before;
    for (const auto &entry : entries) {
        // Kept in step with entries; nullopt records that the key was absent, which an empty value
        // could not tell.
        before.append(
            settings.contains(entry.first) ? std::optional<QVariant>(settings.value(entry.first)) : std::nullopt);
        settings.setValue(entry.first, entry.second);
    }
    // setValue() alone may leave the data in memory, so the status says whether the file was
    // written only after this.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        // The values would otherwise live on in this run's settings cache: the name would count as
        // taken and a split would read a rule that no file holds.
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            // An existing key, such as the current rule, gets its old value back; a key that was
            // absent is removed, not left empty. Going backwards, the marker is undone last.
            if (before.at(i))
                settings.setValue(entries.at(i).first, *before.at(i));
            else
                settings.remove(entries.at(i).first);
        }
        QMessageBox::warning(this, tr("Rule Not Saved"),
            tr("The rule could not be written to setting.ini, Please check that the working folder is writable"));
        return;
    }
    accept();
}

void Rules::mouseMoveEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
}

void Rules::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    // Buttons accept their own presses, so a click on a frame does not arrive here.
    ruleButton->hide();
}

void Rules::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const QPoint inFrame = ui->frame_back->mapFromGlobal(event->globalPosition().toPoint());
    // Only the height counts: with the pointer at or below the top edge of frame_back nothing
    // zooms, and the wheel remainder stays as it was.
    if (inFrame.y() >= 0)
        return;
    const int steps = rulelogic::takeWheelSteps(wheelRemainder, event->angleDelta().y());
    // Steps are gathered before a single redraw: a delta of 240 at 1.0 goes to 1.5625 at once. The
    // sign of steps lets at most one of the two loops run.
    float next = zoom;
    for (int i = 0; i < steps; ++i)
        next = rulelogic::zoomAfterEnlarge(imageSize, next);
    for (int i = 0; i > steps; --i)
        next = rulelogic::zoomAfterShrink(imageSize, next);
    applyZoom(next);
}
