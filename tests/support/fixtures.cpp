#include "fixtures.h"

#include "pdftools/toolrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace fixtures {

bool writePdf(const QString &path, const QList<Page> &pages)
{
    if (pages.isEmpty())
        return false;
    QPdfWriter writer(path);
    // 72 dpi makes painter units equal to points, so tests can state positions in points.
    writer.setResolution(72);
    writer.setPageSize(pages.first().size);
    writer.setPageOrientation(pages.first().orientation);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int i = 0; i < pages.size(); ++i) {
        const Page &page = pages.at(i);
        if (i > 0) {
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

bool writeRawPdf(const QString &path, const QList<RawPage> &pages)
{
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle regular = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle bold = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", regular);
        fonts.replaceKey("/F2", bold);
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
            page.replaceKey("/Contents",
                QPDFObjectHandle::newStream(&pdf, std::string(raw.content.constData(), raw.content.size())));
            if (raw.rotate != 0)
                page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(raw.rotate));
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
    QByteArray escaped = text;
    escaped.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    return "BT /" + QByteArray(bold ? "F2" : "F1") + ' ' + QByteArray::number(size) + " Tf " + QByteArray::number(x)
        + ' ' + QByteArray::number(y) + " Td (" + escaped + ") Tj ET\n";
}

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
    run.crashed = result.crashed || !result.started;
    run.exitCode = result.exitCode;
    run.standardError = result.standardError;
    return run;
}

QString copyTestBinary(const QString &folder)
{
    const QString copy = folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QFile::copy(QCoreApplication::applicationFilePath(), copy) ? copy : QString();
}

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
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && output->contains(passLine);
}

QString binDir()
{
    return QStringLiteral(SCINDEX_BIN_DIR);
}

QString toolPath(const QString &name)
{
    return binDir() + QLatin1Char('/') + name;
}

QString corpusDir()
{
    const QString dir = QStringLiteral(SCINDEX_CORPUS_DIR);
    return QFileInfo(dir).isDir() ? QDir(dir).absolutePath() : QString();
}

} // namespace fixtures
