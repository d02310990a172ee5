/*
 * Makes PDFs for the tests, runs programs for them and locates the tools and the corpus.
 * writePdf() draws through Qt, while writeRawPdf() builds the objects with QPDF around content
 * streams from showText() and showTextIn(); the font names F1, F2 and F3 in those streams must
 * match the resources it writes. dejaVuSans() supplies the font that can be embedded as F3.
 * runTool() goes through pdftools::ToolRun, whereas runHeadless() starts a QProcess and leaves the
 * waiting and collecting to finishCommand().
 */
#include "fixtures.h"

#include "pdftools/toolrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace fixtures {

// Items are placed by the left end of their baseline, with y counted from the top of the page. An
// empty list gives false before a file is opened, as do a painter that cannot begin and one that
// cannot end.
bool writePdf(const QString &path, const QList<Page> &pages)
{
    if (pages.isEmpty())
        return false;
    QPdfWriter writer(path);
    // 72 dpi makes painter units equal to points, so tests can state positions in points.
    writer.setResolution(72);
    // The first page is created when the painter begins, so its size and orientation must be set
    // before that.
    writer.setPageSize(pages.first().size);
    writer.setPageOrientation(pages.first().orientation);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int i = 0; i < pages.size(); ++i) {
        const Page &page = pages.at(i);
        if (i > 0) {
            // newPage() uses the layout set before it, so the size and orientation come first here
            // too.
            writer.setPageSize(page.size);
            writer.setPageOrientation(page.orientation);
            writer.newPage();
        }
        for (const TextItem &item : page.items) {
            QFont font(item.family);
            font.setPointSizeF(item.pointSize);
            font.setBold(item.bold);
            painter.setFont(font);
            painter.drawText(QPointF(item.x, item.y), item.text);
        }
    }
    return painter.end();
}

// Returns an empty font when the file is not found, cannot be read or does not load, so a caller
// has to check isNull() before relying on it. The second folder is searched only if the first has
// no such file.
EmbeddedFont dejaVuSans()
{
    EmbeddedFont font;
    for (const QString &folder : { QStringLiteral("/usr/share/fonts"), QStringLiteral("/usr/local/share/fonts") }) {
        QDirIterator it(folder, { QStringLiteral("DejaVuSans.ttf") }, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            continue;
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            font.data = file.readAll();
        break;
    }
    if (font.data.isEmpty())
        return {};
    // At 1000 pixels to the em, the font's measures are the thousandths of an em a PDF states.
    const QRawFont raw(font.data, 1000, QFont::PreferNoHinting);
    const QByteArray head = raw.fontTable("head");
    // The full table is 54 bytes long, so this check also keeps the offsets up to 43 read below
    // within it.
    if (!raw.isValid() || head.size() < 54)
        return {};
    const double unitsPerEm = raw.unitsPerEm();
    // head holds the bounding box as big-endian font units.
    const auto boxEdge = [&head, unitsPerEm](int offset) {
        // The cast to qint16 restores the sign: the bytes FC 00 are -1024, which at 2048 units per
        // em becomes -500 thousandths.
        return qRound(qint16(quint8(head.at(offset)) << 8 | quint8(head.at(offset + 1))) * 1000 / unitsPerEm);
    };
    font.name = "DejaVuSans";
    font.ascent = qRound(raw.ascent());
    // Qt gives the descent as a positive distance below the baseline; a PDF states it as a
    // negative height.
    font.descent = -qRound(raw.descent());
    font.capHeight = qRound(raw.capHeight());
    font.box = { boxEdge(36), boxEdge(38), boxEdge(40), boxEdge(42) };
    QString ascii;
    // Covers the codes 32 to 126, which makes 95 widths in code order. writeRawPdf() relies on the
    // first one belonging to code 32.
    for (char c = 32; c < 127; ++c)
        ascii.append(QLatin1Char(c));
    const QList<QPointF> advances
        = raw.advancesForGlyphIndexes(raw.glyphIndexesForString(ascii), QRawFont::UseDesignMetrics);
    for (const QPointF &advance : advances)
        font.widths.append(qRound(advance.x()));
    return font;
}

// Errors from QPDF arrive as exceptions and are turned into false here, so a caller needs only the
// result.
bool writeRawPdf(const QString &path, const QList<RawPage> &pages, const EmbeddedFont &font)
{
    try {
        QPDF pdf;
        pdf.emptyPDF();
        // As indirect objects the fonts are stored once, and the pages' resources refer to them.
        QPDFObjectHandle regular = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle bold = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", regular);
        fonts.replaceKey("/F2", bold);
        // F3 exists only when a font is passed; content that selects F3 needs one.
        if (!font.isNull()) {
            const QByteArray name = '/' + font.name;
            QPDFObjectHandle file
                = QPDFObjectHandle::newStream(&pdf, std::string(font.data.constData(), font.data.size()));
            // /Length1 is the size of the font program before compression. The writer sets the
            // stream's own /Length, but not this.
            file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(font.data.size()));
            QByteArray widths;
            for (int width : font.widths)
                widths += QByteArray::number(width) + ' ';
            QPDFObjectHandle descriptor = QPDFObjectHandle::parse(
                QStringLiteral("<< /Type /FontDescriptor /FontName %1 /Flags 32 /FontBBox [%2 %3 %4 %5] "
                               "/ItalicAngle 0 /Ascent %6 /Descent %7 /CapHeight %8 /StemV 80 >>")
                    .arg(QString::fromLatin1(name))
                    .arg(font.box[0])
                    .arg(font.box[1])
                    .arg(font.box[2])
                    .arg(font.box[3])
                    .arg(font.ascent)
                    .arg(font.descent)
                    .arg(font.capHeight)
                    .toStdString());
            descriptor.replaceKey("/FontFile2", file);
            // The last code follows from the number of widths: 95 of them give 31 + 95 = 126, so
            // /Widths has one entry for each code from 32 on.
            QPDFObjectHandle embedded
                = pdf.makeIndirectObject(QPDFObjectHandle::parse(("<< /Type /Font /Subtype /TrueType /BaseFont " + name
                    + " /FirstChar 32 /LastChar " + QByteArray::number(31 + font.widths.size()) + " /Widths [" + widths
                    + "] /Encoding /WinAnsiEncoding >>")
                                                                     .toStdString()));
            embedded.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
            fonts.replaceKey("/F3", embedded);
        }
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        QPDFPageDocumentHelper helper(pdf);
        for (const RawPage &raw : pages) {
            QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
            page.replaceKey("/MediaBox",
                QPDFObjectHandle::newArray(
                    std::vector<QPDFObjectHandle> { QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                        QPDFObjectHandle::newReal(raw.width, 2), QPDFObjectHandle::newReal(raw.height, 2) }));
            page.replaceKey("/Resources", resources);
            // The content goes in as it is, so it must already be valid operators with its strings
            // escaped, as showTextIn() makes them.
            page.replaceKey("/Contents",
                QPDFObjectHandle::newStream(&pdf, std::string(raw.content.constData(), raw.content.size())));
            if (raw.rotate != 0)
                page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(raw.rotate));
            // false appends the page instead of putting it first, which keeps the order of the
            // list.
            helper.addPage(page, false);
        }
        // QPDFWriter keeps the name's pointer until write(): the bytes must outlive it.
        const QByteArray fileName = QFile::encodeName(path);
        QPDFWriter writer(pdf, fileName.constData());
        writer.write();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QByteArray showText(const QByteArray &text, double x, double y, double size, bool bold)
{
    return showTextIn(bold ? "F2" : "F1", text, x, y, size);
}

// Each call makes a text object of its own. BT resets the text position, so x and y count from the
// page's origin and not from the text before.
QByteArray showTextIn(const QByteArray &font, const QByteArray &text, double x, double y, double size)
{
    QByteArray escaped = text;
    // Backslashes are doubled first: "a(b" becomes "a\(b". In the other order the backslash added
    // before the parenthesis would be doubled too, and the parenthesis would count as a delimiter
    // again.
    escaped.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    // number() keeps six significant digits, so 309.328 is written whole. Coordinates must stay
    // below a million, where it changes to exponent form, which PDF syntax does not have.
    return "BT /" + font + ' ' + QByteArray::number(size) + " Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y)
        + " Td (" + escaped + ") Tj ET\n";
}

// With the prefix "Page", the texts "A" and "" give a page with "Page 1" and "A" and a page with
// "Page 2" alone: an empty text still takes a page, so page numbers match list positions.
// Characters outside Latin-1 are lost in toLatin1().
bool writeTextPerPage(const QString &path, const QStringList &texts, const QByteArray &prefix)
{
    QList<RawPage> pages;
    for (int i = 0; i < texts.size(); ++i) {
        RawPage page;
        page.content = showText(prefix + ' ' + QByteArray::number(i + 1), 72, 720);
        if (!texts.at(i).isEmpty())
            page.content += showText(texts.at(i).toLatin1(), 300, 600);
        pages.append(page);
    }
    return writeRawPdf(path, pages);
}

ToolRun runTool(
    const QString &name, const QStringList &arguments, int timeoutMs, const QProcessEnvironment &environment)
{
    pdftools::ToolRun tool(toolPath(name), arguments);
    tool.setEnvironment(environment);
    tool.setTimeLimit(timeoutMs);
    tool.discardOutput();
    const pdftools::ToolResult result = tool.runToEnd();
    ToolRun run;
    // A tool that could not be started counts as crashed, so its exit code is not mistaken for an
    // answer of the tool.
    run.crashed = result.crashed || !result.started;
    run.exitCode = result.exitCode;
    run.standardError = result.standardError;
    return run;
}

// Expects a process that has been started. If it does not finish in time, or never came up, the
// result is a CommandRun with its default values, without output.
CommandRun finishCommand(QProcess &process, int timeoutMs)
{
    CommandRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to end, as the caller's QProcess is destroyed soon after.
        process.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit; a crash is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The platform name matches no Qt plugin and the display variables are gone, so a program that
// creates a QGuiApplication fails here. A good result therefore shows that it ran without a GUI.
// XDG_DATA_HOME points into the folder, away from the user's own data.
CommandRun runHeadless(const QString &program, const QStringList &arguments, const QString &folder, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return finishCommand(process, timeoutMs);
}

// Gives an empty string on failure. QFile::copy() does not overwrite, so a file of that name
// already in the folder is a failure too.
QString copyTestBinary(const QString &folder)
{
    const QString copy = folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QFile::copy(QCoreApplication::applicationFilePath(), copy) ? copy : QString();
}

// Runs a test binary as a child with one extra environment variable. output must not be null: it
// is filled whether the run passes or not. The channels are merged, so passLine is found on either
// of them.
bool runTestCopy(const QString &copy, const QStringList &arguments, const QString &variable, const QString &value,
    const QString &passLine, int timeoutMs, QString *output)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(variable, value);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(copy, arguments);
    const bool ended = child.waitForFinished(timeoutMs);
    *output = QString::fromUtf8(child.readAll());
    // Exit code 0 alone does not show that the wanted test ran, so passLine must appear as well. A
    // child still running after the timeout counts as failed and is killed when the QProcess is
    // destroyed.
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && output->contains(passLine);
}

QString binDir()
{
    // The build has to define the macro as a string literal; the path is fixed at compile time.
    return QStringLiteral(SCINDEX_BIN_DIR);
}

QString toolPath(const QString &name)
{
    return binDir() + QLatin1Char('/') + name;
}

QString corpusDir()
{
    const QString dir = QStringLiteral(SCINDEX_CORPUS_DIR);
    // An empty string tells the caller that there is no corpus folder. A relative path is resolved
    // against the current folder at the time of the call.
    return QFileInfo(dir).isDir() ? QDir(dir).absolutePath() : QString();
}

} // namespace fixtures
