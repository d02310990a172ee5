// Draws the app's images from their SVG sources, and a contact sheet to look the results over.
//
//   scindex-icons render <svg folder> <image folder>
//   scindex-icons sheet <image folder> <sheet.png>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// One image to write. Several targets may share a source, as content32 does for a 64 and a 256
// pixel file.
struct Target
{
    const char *source; // base name of the SVG
    const char *file; // output name; its suffix picks the format
    int width;
    int height;
    bool opaque = false; // backgrounds cover their window fully and need no alpha channel
};

// Icons are drawn at twice the size the buttons show them, so Qt scales them down crisply.
const std::vector<Target> targets = {
    { "add", "add.png", 64, 64 },
    { "del", "del.png", 64, 64 },
    { "clear", "clear.png", 64, 64 },
    { "go_up", "go_up.png", 64, 64 },
    { "go_down", "go_down.png", 64, 64 },
    { "setting", "setting.png", 64, 64 },
    { "segmentation", "segmentation.png", 64, 64 },
    { "about", "about.png", 64, 64 },
    { "folder_green_open", "folder_green_open.ico", 64, 64 },
    { "content32", "content32.png", 64, 64 },
    { "content32", "scindex-256.png", 256, 256 },
    { "zoom_in", "zoom_in.ico", 64, 64 },
    { "zoom_out", "zoom_out.ico", 64, 64 },
    { "fit_width", "fit_width.png", 64, 64 },
    { "preview", "preview.png", 64, 64 },
    { "open_folder", "open_folder.png", 64, 64 },
    { "up", "up.png", 64, 64 },
    { "downa", "downa.png", 64, 64 },
    { "stock-ved", "stock-ved.jpg", 840, 490, true },
    { "graybackgr", "graybackgr.png", 320, 137, true },
};

// An .ico also carries a 32 pixel image drawn at that size, sharper at 32 and 28 than a scaled 64.
const int icoSmallSize = 32;

// Set to zero before a source is loaded and read after it is drawn, so the count belongs to the
// target in work.
int svgWarnings = 0;
// The handler that was in place before countSvgWarnings; main() sets it when it installs the new
// one.
QtMessageHandler defaultHandler = nullptr;

// QSvgRenderer skips what it cannot draw: a broken reference with a warning, counted here, and an
// element it does not know (filter, mask, clipPath in Qt 6.4) silently, caught by usesOnlyDrawnParts.
void countSvgWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category may be null, hence the test before the comparison. The prefix also takes in
    // subcategories of qt.svg.
    if (type != QtDebugMsg && context.category && QByteArray(context.category).startsWith("qt.svg"))
        ++svgWarnings;
    // Counted or not, the message is passed on, so the cause is printed before renderTarget
    // reports the failure.
    defaultHandler(type, context, message);
}

// Prints the message and nothing more; the caller still has to return its own failure value.
void fail(const QString &message)
{
    std::fprintf(stderr, "scindex-icons: %s\n", qPrintable(message));
}

// The sources keep to the elements Qt 6.4 draws, so what the renderer shows is the whole source.
bool usesOnlyDrawnParts(const QString &svgPath)
{
    // Matched against the local name, without a namespace prefix. An element outside this list,
    // such as text or style, makes the source fail.
    static const QStringList drawn { "svg", "g", "defs", "title", "desc", "path", "rect", "circle", "ellipse", "line",
        "polyline", "polygon", "linearGradient", "radialGradient", "stop", "use" };
    static const QStringList ignored { "clip-path", "mask", "filter" };
    QFile file(svgPath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read '%1'").arg(svgPath));
        return false;
    }
    QXmlStreamReader xml(&file);
    // atEnd() also becomes true after a parse error, so hasError() below has to tell a broken file
    // from a finished one.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (!drawn.contains(name)) {
            fail(QStringLiteral("'%1' line %2: Qt does not draw <%3>").arg(svgPath).arg(xml.lineNumber()).arg(name));
            return false;
        }
        for (const QString &attribute : ignored) {
            if (xml.attributes().hasAttribute(attribute)) {
                fail(QStringLiteral("'%1' line %2: Qt ignores %3").arg(svgPath).arg(xml.lineNumber()).arg(attribute));
                return false;
            }
        }
    }
    if (xml.hasError()) {
        fail(QStringLiteral("'%1' line %2: %3").arg(svgPath).arg(xml.lineNumber()).arg(xml.errorString()));
        return false;
    }
    return true;
}

// Stretches the view box to exactly width by height, which is why renderTarget compares the shapes
// first. The background shows wherever the drawing leaves pixels uncovered or partly covered.
QImage renderSvg(QSvgRenderer &renderer, int width, int height, const QColor &background)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, width, height));
    // Painting has to end before the image is handed out, since the painter still refers to it.
    painter.end();
    return image;
}

// Encodes in memory, so nothing reaches the disk before the caller has checked the result. A
// failure is reported here and gives an empty array; quality -1 leaves the choice to the format's
// writer.
QByteArray encode(const QImage &image, const QByteArray &format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        fail(QStringLiteral("cannot encode %1: %2").arg(QString::fromLatin1(format), writer.errorString()));
        return {};
    }
    return bytes;
}

// Qt's ico writer stores one image per file. Merge several of its one-image files into one icon
// directory: a 6-byte header, a 16-byte entry per image, then the images' data.
QByteArray mergeIco(const QList<QByteArray> &singles)
{
    // out takes the header and the entries while data gathers the images, so one pass over singles
    // is enough; the two are joined at the end.
    QByteArray out;
    auto put16 = [&out](quint16 v) {
        char b[2];
        // Icon files are little-endian whatever the byte order of the machine.
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    auto put32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    // The header: a reserved zero, type 1 for an icon, and the number of images.
    put16(0);
    put16(1);
    put16(quint16(singles.size()));
    // The first image starts after the header and the whole directory: for two images at 6 + 16 *
    // 2 = 38.
    quint32 offset = 6 + 16 * quint32(singles.size());
    QByteArray data;
    for (const QByteArray &single : singles) {
        // 22 bytes are the header and one entry, 6 + 16, and the count at byte 4 must be 1. The
        // empty array of a failed encode() is turned away here too.
        if (single.size() < 22 || qFromLittleEndian<quint16>(single.constData() + 4) != 1)
            return {};
        // The entry starts at byte 6. Its data size lies 8 bytes into it, at 14, and its data
        // offset 12 bytes into it, at 18.
        const quint32 size = qFromLittleEndian<quint32>(single.constData() + 14);
        const quint32 from = qFromLittleEndian<quint32>(single.constData() + 18);
        // Added in 64 bits, because a 32-bit sum could wrap round to a small number and pass the
        // check.
        if (quint64(from) + size > quint64(single.size()))
            return {};
        // The first 8 bytes of the entry, from the dimensions to the bit depth, stay valid in the
        // merged file. Size and offset follow anew, as the offset now counts from the start of the
        // merged file.
        out.append(single.mid(6, 8));
        put32(size);
        put32(offset);
        data.append(single.mid(from, size));
        // If the first image takes 4000 bytes, the second one's entry says 38 + 4000 = 4038.
        offset += size;
    }
    return out + data;
}

// Replaces an existing file; a write that takes fewer bytes than given counts as a failure. The
// file is closed on return, so readsBack can open it right after.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        fail(QStringLiteral("cannot write '%1': %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Reads an image back through Qt's own reader, as the app will: every size that was written must
// come out again.
bool readsBack(const QString &path, const QList<QSize> &sizes)
{
    QImageReader reader(path);
    // A count of zero or less tells nothing about the file, so in that case the sizes below decide
    // alone.
    if (reader.imageCount() > 0 && reader.imageCount() != sizes.size()) {
        fail(QStringLiteral("'%1' holds %2 images, %3 written").arg(path).arg(reader.imageCount()).arg(sizes.size()));
        return false;
    }
    // The sizes must be listed in the order the images were written, for an icon the small one
    // first.
    for (int i = 0; i < sizes.size(); ++i) {
        // The reader already stands on the first image. The result of the jump is not needed: a
        // 32x32 image where 64x64 is due, or the 0x0 of a failed read, does not match below.
        if (i > 0)
            reader.jumpToNextImage();
        const QImage image = reader.read();
        if (image.size() != sizes[i]) {
            fail(QStringLiteral("'%1' reads back as %2x%3, not %4x%5")
                     .arg(path)
                     .arg(image.width())
                     .arg(image.height())
                     .arg(sizes[i].width())
                     .arg(sizes[i].height()));
            return false;
        }
    }
    return true;
}

// Takes one target from its SVG to a written file that has been read back. The file is opened for
// writing after the source and the drawing have passed their checks, so a bad source leaves an
// earlier image in place. Each way to false has reported its reason through fail().
bool renderTarget(const Target &target, const QDir &sources, const QDir &images)
{
    const QString svgPath = sources.filePath(QString::fromLatin1(target.source) + ".svg");
    const QString outPath = images.filePath(QString::fromLatin1(target.file));
    if (!usesOnlyDrawnParts(svgPath))
        return false;
    // Before the renderer is built, because loading can warn as well as drawing.
    svgWarnings = 0;
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid()) {
        fail(QStringLiteral("cannot read '%1'").arg(svgPath));
        return false;
    }
    // A view box of another shape would be stretched, since the image size is fixed by the app.
    const QRectF box = renderer.viewBoxF();
    // Compares the ratios of width to height. For graybackgr 320 / 137 is about 2.336; a view box
    // of 320x138 gives about 2.319, differs by more than 0.01 and is refused.
    if (std::abs(box.width() / box.height() - double(target.width) / target.height) > 0.01) {
        fail(QStringLiteral("'%1' has a view box of %2x%3, not the shape of %4x%5")
                 .arg(svgPath)
                 .arg(box.width())
                 .arg(box.height())
                 .arg(target.width)
                 .arg(target.height));
        return false;
    }

    const QString suffix = QFileInfo(outPath).suffix().toLower();
    QByteArray bytes;
    // What readsBack will expect; the ico branch replaces it with two sizes.
    QList<QSize> sizes { QSize(target.width, target.height) };
    if (suffix == "png") {
        const QImage image
            = renderSvg(renderer, target.width, target.height, target.opaque ? Qt::white : Qt::transparent);
        // The drawing format is premultiplied. An opaque image drops its alpha channel here, which
        // loses nothing since it was drawn on white.
        bytes = encode(image.convertToFormat(target.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32), "png");
    } else if (suffix == "jpg") {
        // JPEG has no alpha channel, so this branch draws on white without asking target.opaque.
        bytes
            = encode(renderSvg(renderer, target.width, target.height, Qt::white).convertToFormat(QImage::Format_RGB32),
                "jpeg", 92);
    } else if (suffix == "ico") {
        // This one list sets the order of drawing, of the icon's directory and of the check in
        // readsBack.
        sizes = { QSize(icoSmallSize, icoSmallSize), QSize(target.width, target.height) };
        QList<QByteArray> singles;
        for (const QSize &size : sizes)
            singles << encode(renderSvg(renderer, size.width(), size.height(), Qt::transparent)
                                  .convertToFormat(QImage::Format_ARGB32),
                "ico");
        // A size that failed to encode is an empty array in singles, and mergeIco then returns an
        // empty result for the whole icon.
        bytes = mergeIco(singles);
        if (bytes.isEmpty())
            fail(QStringLiteral("cannot merge the sizes of '%1'").arg(outPath));
    } else {
        fail(QStringLiteral("no format for '%1'").arg(outPath));
        return false;
    }
    // Checked after the branches above, because the drawing happens in them, and before anything
    // is written.
    if (svgWarnings > 0) {
        fail(QStringLiteral("'%1' draws only in part, see the warning above").arg(svgPath));
        return false;
    }
    // The order counts: empty bytes stop before the file is touched, and reading back waits for a
    // successful write.
    return !bytes.isEmpty() && writeFile(outPath, bytes) && readsBack(outPath, sizes);
}

// Goes on after a failed target, so one run reports the problems of the whole set. The result is
// the exit code: 0 when everything succeeded, otherwise 1.
int render(const QString &sourceFolder, const QString &imageFolder)
{
    const QDir sources(sourceFolder);
    const QDir images(imageFolder);
    // Every source is drawn, and every image has a source: neither can be forgotten.
    QStringList unused = sources.entryList({ "*.svg" }, QDir::Files);
    bool ok = true;
    for (const Target &target : targets) {
        // Taken off the list before drawing, so a source that fails is not also reported as
        // unused. The second content32 target finds its name already gone, which does no harm.
        unused.removeAll(QString::fromLatin1(target.source) + ".svg");
        if (renderTarget(target, sources, images))
            std::printf("%s\n", qPrintable(images.filePath(QString::fromLatin1(target.file))));
        else
            ok = false;
    }
    for (const QString &name : unused) {
        fail(QStringLiteral("'%1' is not drawn into any image").arg(sources.filePath(name)));
        ok = false;
    }
    return ok ? 0 : 1;
}

// Leaves its font and pen set in the painter. Text wider than rect is shortened in the middle,
// which keeps both ends of a name readable.
void drawCaption(QPainter &painter, const QRect &rect, const QString &text, const QColor &color)
{
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(
        rect, Qt::AlignHCenter | Qt::AlignTop, painter.fontMetrics().elidedText(text, Qt::ElideMiddle, rect.width()));
}

// Each icon at the sizes the app shows it, from the files themselves through QIcon, on the light
// panel colour and on a dark palette's window colour.
void drawIconStrip(QPainter &painter, const QDir &images, const QStringList &icons, int top, const QColor &background,
    const QColor &textColor)
{
    // A cell is 86 wide, with a margin of 8 at either end of the row. drawPixelStrip and the
    // sheet's width use the same numbers, so a change here has to be made there too.
    const int cell = 86;
    painter.fillRect(QRect(0, top, cell * icons.size() + 16, 150), background);
    for (int i = 0; i < icons.size(); ++i) {
        const QIcon icon(images.filePath(icons[i]));
        const int x = 8 + i * cell;
        // The 64 pixel icon is centred, with (86 - 64) / 2 = 11 on each side. Below it the 32 and
        // 28 pixel ones start at 84 and 86, so both are centred on top + 100.
        painter.drawPixmap(x + (cell - 64) / 2, top + 10, icon.pixmap(64, 64));
        painter.drawPixmap(x + 12, top + 84, icon.pixmap(32, 32));
        painter.drawPixmap(x + 50, top + 86, icon.pixmap(28, 28));
        drawCaption(painter, QRect(x, top + 124, cell, 20), QFileInfo(icons[i]).completeBaseName(), textColor);
    }
}

// The 32 pixel images doubled without smoothing, to see where lines fall between pixels.
void drawPixelStrip(QPainter &painter, const QDir &images, const QStringList &icons, int top)
{
    // The hint stays off after the return; sheet() turns it on again.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const int cell = 86;
    painter.fillRect(QRect(0, top, cell * icons.size() + 16, 84), QColor("#E1E6E2"));
    for (int i = 0; i < icons.size(); ++i) {
        // For a .png the icon scales its image down to 32 pixels; an .ico can supply the one
        // stored at that size.
        const QImage small = QIcon(images.filePath(icons[i])).pixmap(32, 32).toImage();
        // Twice the size without smoothing turns each pixel into a block of 2 by 2.
        painter.drawImage(QRect(8 + i * cell + (cell - 64) / 2, top + 10, 64, 64), small);
    }
}

// The main window's panels over its background, roughly where the form puts them, to judge
// whether text and table stay readable.
void drawWindowMock(QPainter &painter, const QDir &images, const QPoint &origin)
{
    const QColor panel("#E1E6E2");
    // Coordinates from here on count from the mock's own top left corner. restore() at the end
    // takes back the shift, the font and the pen.
    painter.save();
    painter.translate(origin);
    // If the file cannot be loaded, the image is null and nothing is drawn, so the panels stand on
    // the white sheet.
    painter.drawImage(QRect(0, 0, 840, 490), QImage(images.filePath("stock-ved.jpg")));
    QFont font = painter.font();
    font.setPixelSize(17);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.fillRect(QRect(11, 11, 818, 22), panel);
    painter.drawText(QRect(13, 11, 300, 22), Qt::AlignVCenter, "File List");

    font.setPixelSize(13);
    // The painter keeps its own copy of the font, so the new size needs another setFont.
    painter.setFont(font);
    const QRect table(11, 39, 818, 170);
    painter.fillRect(table, Qt::white);
    painter.fillRect(QRect(table.left(), table.top(), table.width(), 22), QColor("cornflowerblue"));
    const QStringList header { "PDF File", "Page", "File Size", "Result" };
    for (int c = 0; c < header.size(); ++c)
        painter.drawText(QRect(table.left() + 30 + c * 150, table.top(), 150, 22), Qt::AlignCenter, header[c]);
    painter.drawText(QRect(table.left() + 34, table.top() + 24, 600, 18), Qt::AlignVCenter,
        "/home/user/invoices/march-2024.pdf      12        1.2 MB        Done");

    painter.fillRect(QRect(11, 215, 818, 60), panel);
    // Paired by index with texts below: both lists need the same length and order.
    const QStringList buttons { "add.png", "del.png", "clear.png", "go_up.png", "go_down.png", "setting.png",
        "segmentation.png", "about.png" };
    const QStringList texts { "Add", "Romove", "Clear", "Up", "Down", "Rule", "Split", "About" };
    for (int i = 0; i < buttons.size(); ++i) {
        // The last of the eight starts at 24 + 7 * 100 = 724 and its label ends at 724 + 36 + 60 =
        // 820, inside the panel, which ends at 829.
        const int x = 24 + i * 100;
        painter.drawPixmap(x, 229, QIcon(images.filePath(buttons[i])).pixmap(32, 32));
        painter.drawText(QRect(x + 36, 229, 60, 32), Qt::AlignVCenter, texts[i]);
    }

    painter.fillRect(QRect(11, 283, 90, 20), panel);
    painter.drawText(QRect(11, 283, 90, 20), Qt::AlignVCenter, "Rule Name");
    // White boxes stand for the input fields, here the rule chooser.
    painter.fillRect(QRect(107, 281, 250, 24), Qt::white);
    painter.fillRect(QRect(420, 283, 100, 20), panel);
    painter.drawText(QRect(420, 283, 100, 20), Qt::AlignVCenter | Qt::AlignRight, "Output Folder");
    painter.fillRect(QRect(526, 281, 265, 24), Qt::white);
    // Drawn at 28 pixels, right of the folder field, which ends at 526 + 265 = 791.
    painter.drawPixmap(797, 279, QIcon(images.filePath("folder_green_open.ico")).pixmap(28, 28));
    painter.fillRect(QRect(11, 315, 90, 20), panel);
    painter.drawText(QRect(11, 315, 90, 20), Qt::AlignVCenter, "Split Method");
    painter.fillRect(QRect(107, 313, 722, 24), Qt::white);
    painter.fillRect(QRect(11, 345, 818, 20), panel);
    painter.drawText(QRect(13, 345, 300, 20), Qt::AlignVCenter, "Progress Status");
    // Ends at 369 + 110 = 479, which leaves the same margin of 11 below as on the left.
    painter.fillRect(QRect(11, 369, 818, 110), Qt::white);
    painter.restore();
}

// Lays sample text over the about background to judge how well it reads. Like the window mock, it
// restores the painter before it returns.
void drawAboutMock(QPainter &painter, const QDir &images, const QPoint &origin)
{
    painter.save();
    painter.translate(origin);
    painter.drawImage(QRect(0, 0, 320, 137), QImage(images.filePath("graybackgr.png")));
    QFont font = painter.font();
    font.setPixelSize(19);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(10, 10, 301, 41), Qt::AlignVCenter, "Scindex 2.0");
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(QRect(10, 76, 271, 16), Qt::AlignVCenter, "Copyright notice");
    painter.setPen(QColor("#0000ee"));
    painter.drawText(QRect(10, 91, 271, 20), Qt::AlignVCenter, " https://example.org");
    painter.drawText(QRect(10, 108, 271, 20), Qt::AlignVCenter, " support@example.org");
    painter.restore();
}

// Shows the files as they are in the image folder and draws no SVG, so render has to run first for
// new sources to appear.
int sheet(const QString &imageFolder, const QString &sheetPath)
{
    const QDir images(imageFolder);
    const QStringList icons { "add.png", "del.png", "clear.png", "go_up.png", "go_down.png", "setting.png",
        "segmentation.png", "about.png", "folder_green_open.ico", "content32.png", "zoom_in.ico", "zoom_out.ico",
        "fit_width.png", "up.png", "downa.png", "preview.png", "open_folder.png" };
    // With the 17 icons listed this is 86 * 17 + 16 = 1478, the width of a strip.
    const int width = 86 * icons.size() + 16;
    // 404 is the room for the strips and a gap, 150 + 150 + 84 + 20. The window mock, a gap, the
    // large icon and a last margin follow, 1190 in all.
    QImage image(width, 404 + 490 + 20 + 256 + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawIconStrip(painter, images, icons, 0, QColor("#E1E6E2"), Qt::black);
    drawIconStrip(painter, images, icons, 150, QColor("#2b2b2b"), QColor("#dddddd"));
    drawPixelStrip(painter, images, icons, 300);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawWindowMock(painter, images, QPoint(10, 404));
    // 870 is 20 to the right of the window mock, which ends at 10 + 840.
    drawAboutMock(painter, images, QPoint(870, 404));
    // Below the about mock, which ends at 404 + 137 = 541.
    painter.drawImage(QPoint(870, 564), QImage(images.filePath("scindex-256.png")));
    // A dark ground under the window mock, from 404 + 490 + 20 = 914, shows the edges of the large
    // icon against a dark window.
    painter.fillRect(QRect(10, 914, 840, 256), QColor("#2b2b2b"));
    painter.drawImage(QPoint(20, 914), QImage(images.filePath("scindex-256.png")));
    // Finishes the drawing before the writer reads the image.
    painter.end();
    QImageWriter writer(sheetPath, "png");
    if (!writer.write(image)) {
        fail(QStringLiteral("cannot write '%1': %2").arg(sheetPath, writer.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(sheetPath));
    return 0;
}

} // namespace

// Exit codes: 0 for success, 1 when drawing or writing failed, 2 for a wrong command line.
int main(int argc, char *argv[])
{
    // Has to exist before the sheet uses pixmaps and fonts.
    QGuiApplication app(argc, argv);
    // In place before an SVG is loaded, or its warnings would go uncounted.
    defaultHandler = qInstallMessageHandler(countSvgWarnings);
    const QStringList args = app.arguments();
    // The program's name counts as the first argument, so a mode and its two paths make four.
    if (args.size() == 4 && args[1] == "render")
        return render(args[2], args[3]);
    if (args.size() == 4 && args[1] == "sheet")
        return sheet(args[2], args[3]);
    std::fprintf(stderr,
        "usage: scindex-icons render <svg folder> <image folder>\n"
        "       scindex-icons sheet <image folder> <sheet.png>\n");
    return 2;
}
