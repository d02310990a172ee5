#include "arguments.h"
#include "blockinputsource.h"
#include "fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <random>
#include <signal.h>
#include <unistd.h>

Q_DECLARE_METATYPE(docsmith::Operation)

namespace {

using Run = fixtures::ToolRun;

Run runDocsmith(const QStringList &arguments)
{
    return fixtures::runTool(QStringLiteral("docsmith"), arguments);
}

std::vector<std::string> toStd(const QStringList &list)
{
    std::vector<std::string> result;
    for (const QString &item : list)
        result.push_back(item.toStdString());
    return result;
}

QString rangesText(const std::vector<docsmith::PageRange> &ranges)
{
    QStringList parts;
    for (const auto &range : ranges)
        parts << QStringLiteral("%1-%2").arg(range.first).arg(range.last);
    return parts.join(' ');
}

QPDFObjectHandle textPage(QPDF &pdf, int label)
{
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
    const QByteArray content = fixtures::showText("Page " + QByteArray::number(label), 72, 720);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
    return page;
}

QPDFObjectHandle fontResources()
{
    return QPDFObjectHandle::parse("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                                   "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>");
}

// A PDF of pageCount pages showing "Page k", each with its own /MediaBox and /Resources; decorate
// may add annotations, fields or change the tree, configure may set writer options.
bool writePdf(const QString &path, int pageCount,
    const std::function<void(QPDF &, std::vector<QPDFObjectHandle> &)> &decorate = {},
    const std::function<void(QPDFWriter &)> &configure = {})
{
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper helper(pdf);
        std::vector<QPDFObjectHandle> pages;
        for (int k = 1; k <= pageCount; ++k) {
            QPDFObjectHandle page = textPage(pdf, k);
            page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]"));
            page.replaceKey("/Resources", fontResources());
            helper.addPage(QPDFPageObjectHelper(page), false);
            pages.push_back(page);
        }
        if (decorate)
            decorate(pdf, pages);
        // QPDFWriter keeps the pointer to the name, so the bytes must outlive the write.
        const QByteArray fileName = QFile::encodeName(path);
        QPDFWriter writer(pdf, fileName.constData());
        if (configure)
            configure(writer);
        writer.write();
        return true;
    } catch (const std::exception &error) {
        qWarning("writePdf: %s", error.what());
        return false;
    }
}

// Five pages in a nested tree whose nodes carry the page size, resources and rotation that the
// pages inherit: root [A(p1 p2) B(p3 C(p4 p5))].
bool writeNestedTreePdf(const QString &path, bool objectStreams)
{
    try {
        QPDF pdf;
        pdf.emptyPDF();
        std::vector<QPDFObjectHandle> pages;
        for (int k = 1; k <= 5; ++k)
            pages.push_back(textPage(pdf, k));
        auto node = [&](std::vector<QPDFObjectHandle> kids, int count) {
            QPDFObjectHandle result = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
            result.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
            result.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
            for (QPDFObjectHandle &kid : kids)
                kid.replaceKey("/Parent", result);
            return result;
        };
        QPDFObjectHandle c = node({ pages[3], pages[4] }, 2);
        c.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 500 600]"));
        QPDFObjectHandle a = node({ pages[0], pages[1] }, 2);
        a.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
        QPDFObjectHandle b = node({ pages[2], c }, 3);
        QPDFObjectHandle root = node({ a, b }, 5);
        root.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 300 400]"));
        root.replaceKey("/Resources", fontResources());
        pdf.getRoot().replaceKey("/Pages", root);
        // QPDFWriter keeps the pointer to the name, so the bytes must outlive the write.
        const QByteArray fileName = QFile::encodeName(path);
        QPDFWriter writer(pdf, fileName.constData());
        writer.setObjectStreamMode(objectStreams ? qpdf_o_generate : qpdf_o_disable);
        writer.write();
        return true;
    } catch (const std::exception &error) {
        qWarning("writeNestedTreePdf: %s", error.what());
        return false;
    }
}

struct PageFacts
{
    int label = -1; // the k of "Page k" in the content, -1 when there is none
    QString mediaBox;
    int rotate = 0;
    bool hasFont = false;
};

QString boxText(QPDFObjectHandle box)
{
    QStringList numbers;
    for (int i = 0; box.isArray() && i < box.getArrayNItems(); ++i)
        numbers << QString::number(box.getArrayItem(i).getNumericValue());
    return numbers.join(' ');
}

// Reads a PDF back with qpdf: for each page, what a viewer would show of it.
QList<PageFacts> readPages(const QString &path)
{
    QList<PageFacts> result;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        PageFacts facts;
        Pl_Buffer buffer("content");
        page.pipeContents(&buffer);
        auto data = buffer.getBufferSharedPointer();
        const QByteArray content(reinterpret_cast<const char *>(data->getBuffer()), int(data->getSize()));
        const auto match = QRegularExpression("\\(Page (\\d+)\\)").match(QString::fromLatin1(content));
        if (match.hasMatch())
            facts.label = match.captured(1).toInt();
        facts.mediaBox = boxText(page.getAttribute("/MediaBox", false));
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        facts.rotate = rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
        facts.hasFont = page.getAttribute("/Resources", false).getKey("/Font").getKey("/F1").isDictionary();
        result << facts;
    }
    return result;
}

QList<int> labels(const QList<PageFacts> &pages)
{
    QList<int> result;
    for (const PageFacts &page : pages)
        result << page.label;
    return result;
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({ ".docsmith-*" }, QDir::Files | QDir::Hidden);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TstDocsmith : public QObject
{
    Q_OBJECT

private slots:
    void parseArguments_data();
    void parseArguments();
    void blockInputSourceReadsLikeABuffer_data();
    void blockInputSourceReadsLikeABuffer();
    void getInfo();
    void merge_data();
    void merge();
    void pagesInheritFromANestedTree_data();
    void pagesInheritFromANestedTree();
    void annotationsAndLinksSurvive();
    void formFieldsSurvive();
    void oddPaths_data();
    void oddPaths();
    void badInput_data();
    void badInput();
    void replacesAnExistingOutput();
    void anInterruptedRunLeavesNothing();
    void repairsADamagedFile();
    void opensAFileEncryptedWithoutUserPassword();
    void corpus_data();
    void corpus();

private:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

void TstDocsmith::parseArguments_data()
{
    using docsmith::Operation;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QString>("outfile");
    QTest::addColumn<QString>("error");

    QTest::newRow("page count") << QStringList { "in.pdf", "-getinfo", "-outfile", "info.txt" } << true
                                << Operation::GetInfo << "in.pdf"
                                << ""
                                << "info.txt"
                                << "";
    QTest::newRow("three ranges") << QStringList { "in.pdf", "-merge", "1-2", "5", "7-9", "-outfile", "out.pdf" }
                                  << true << Operation::Merge << "in.pdf"
                                  << "1-2 5-5 7-9"
                                  << "out.pdf"
                                  << "";
    QTest::newRow("a page listed twice and ranges out of order")
        << QStringList { "in.pdf", "-merge", "4", "1-3", "4", "-outfile", "out.pdf" } << true << Operation::Merge
        << "in.pdf"
        << "4-4 1-3 4-4"
        << "out.pdf"
        << "";
    QTest::newRow("a leading dash makes no option of the input path")
        << QStringList { "-x.pdf", "-merge", "1", "-outfile", "out.pdf" } << true << Operation::Merge << "-x.pdf"
        << "1-1"
        << "out.pdf"
        << "";
    QTest::newRow("an input path that reads like an option")
        << QStringList { "-getinfo", "-getinfo", "-outfile", "i.txt" } << true << Operation::GetInfo << "-getinfo"
        << ""
        << "i.txt"
        << "";
    QTest::newRow("the argument after -outfile is the output whatever it looks like")
        << QStringList { "in.pdf", "-merge", "2", "-outfile", "-outfile" } << true << Operation::Merge << "in.pdf"
        << "2-2"
        << "-outfile"
        << "";
    QTest::newRow("blanks, quotes, commas, equals and non-Latin letters pass unchanged")
        << QStringList { "my \"odd\" in,U=1.pdf", "-getinfo", "-outfile", "Ünïcødé Москва 東京.txt" } << true
        << Operation::GetInfo << "my \"odd\" in,U=1.pdf"
        << ""
        << "Ünïcødé Москва 東京.txt"
        << "";
    QTest::newRow("leading zeros are decimal")
        << QStringList { "in.pdf", "-merge", "007-010", "-outfile", "o.pdf" } << true << Operation::Merge << "in.pdf"
        << "7-10"
        << "o.pdf"
        << "";
    QTest::newRow("no arguments ask for the usage") << QStringList {} << true << Operation::Help << ""
                                                    << ""
                                                    << ""
                                                    << "";
    QTest::newRow("a lone --help asks for the usage") << QStringList { "--help" } << true << Operation::Help << ""
                                                      << ""
                                                      << ""
                                                      << "";

    QTest::newRow("--help with more arguments is an input path")
        << QStringList { "--help", "x" } << false << Operation::Help << ""
        << ""
        << ""
        << "expected -getinfo or -merge";
    QTest::newRow("no operation") << QStringList { "in.pdf" } << false << Operation::Help << ""
                                  << ""
                                  << ""
                                  << "missing -getinfo or -merge";
    QTest::newRow("an unknown operation")
        << QStringList { "in.pdf", "-split", "1", "-outfile", "o.pdf" } << false << Operation::Help << ""
        << ""
        << ""
        << "not '-split'";
    QTest::newRow("merge without ranges")
        << QStringList { "in.pdf", "-merge", "-outfile", "o.pdf" } << false << Operation::Help << ""
        << ""
        << ""
        << "at least one page range";
    QTest::newRow("first page after last")
        << QStringList { "in.pdf", "-merge", "5-3", "-outfile", "o.pdf" } << false << Operation::Help << ""
        << ""
        << ""
        << "invalid page range '5-3'";
    QTest::newRow("page zero") << QStringList { "in.pdf", "-merge", "0", "-outfile", "o.pdf" } << false
                               << Operation::Help << ""
                               << ""
                               << ""
                               << "invalid page range '0'";
    QTest::newRow("an open-ended range") << QStringList { "in.pdf", "-merge", "2-", "-outfile", "o.pdf" } << false
                                         << Operation::Help << ""
                                         << ""
                                         << ""
                                         << "invalid page range '2-'";
    QTest::newRow("a negative page") << QStringList { "in.pdf", "-merge", "-2", "-outfile", "o.pdf" } << false
                                     << Operation::Help << ""
                                     << ""
                                     << ""
                                     << "invalid page range '-2'";
    QTest::newRow("a blank inside a range")
        << QStringList { "in.pdf", "-merge", "1 -3", "-outfile", "o.pdf" } << false << Operation::Help << ""
        << ""
        << ""
        << "invalid page range '1 -3'";
    QTest::newRow("a page number beyond int")
        << QStringList { "in.pdf", "-merge", "2147483648", "-outfile", "o.pdf" } << false << Operation::Help << ""
        << ""
        << ""
        << "invalid page range '2147483648'";
    QTest::newRow("getinfo with a range")
        << QStringList { "in.pdf", "-getinfo", "3", "-outfile", "o.txt" } << false << Operation::Help << ""
        << ""
        << ""
        << "expected -outfile, not '3'";
    QTest::newRow("missing -outfile") << QStringList { "in.pdf", "-merge", "1" } << false << Operation::Help << ""
                                      << ""
                                      << ""
                                      << "missing -outfile";
    QTest::newRow("missing output path") << QStringList { "in.pdf", "-getinfo", "-outfile" } << false << Operation::Help
                                         << ""
                                         << ""
                                         << ""
                                         << "missing path after -outfile";
    QTest::newRow("an argument after the output path")
        << QStringList { "in.pdf", "-merge", "1", "-outfile", "o.pdf", "2" } << false << Operation::Help << ""
        << ""
        << ""
        << "unexpected argument '2'";
    QTest::newRow("an empty input path") << QStringList { "", "-getinfo", "-outfile", "o.txt" } << false
                                         << Operation::Help << ""
                                         << ""
                                         << ""
                                         << "input path is empty";
    QTest::newRow("an empty output path")
        << QStringList { "in.pdf", "-getinfo", "-outfile", "" } << false << Operation::Help << ""
        << ""
        << ""
        << "output path is empty";
    QTest::newRow("a line break in an argument stays on one line")
        << QStringList { "in.pdf", "-merge", "1\n2", "-outfile", "o.pdf" } << false << Operation::Help << ""
        << ""
        << ""
        << "'1\\n2'";
}

void TstDocsmith::parseArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(docsmith::Operation, operation);
    QFETCH(QString, input);
    QFETCH(QString, ranges);
    QFETCH(QString, outfile);
    QFETCH(QString, error);

    const docsmith::ParseResult result = docsmith::parseArguments(toStd(arguments));
    QCOMPARE(result.arguments.has_value(), valid);
    if (!valid) {
        QVERIFY2(QString::fromStdString(result.error).contains(error), result.error.c_str());
        QVERIFY(!QString::fromStdString(result.error).contains('\n'));
        return;
    }
    QVERIFY(result.error.empty());
    QCOMPARE(result.arguments->operation, operation);
    QCOMPARE(QString::fromStdString(result.arguments->input), input);
    QCOMPARE(rangesText(result.arguments->ranges), ranges);
    QCOMPARE(QString::fromStdString(result.arguments->outfile), outfile);
}

void TstDocsmith::blockInputSourceReadsLikeABuffer_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("blockCount");
    QTest::newRow("blocks smaller than most reads") << 7 << 3;
    QTest::newRow("a single block") << 64 << 1;
    QTest::newRow("the default blocks") << 16 * 1024 << 32;
}

// qpdf's parser relies on the exact semantics of its input sources (last offset, end of file,
// unread, line ends), so the block source must do what qpdf's own buffer source does.
void TstDocsmith::blockInputSourceReadsLikeABuffer()
{
    QFETCH(int, blockSize);
    QFETCH(int, blockCount);
    std::mt19937 random(4711);
    std::string bytes;
    const char alphabet[] = "ab \r\n\r\n%PDF";
    for (int i = 0; i < 3000; ++i)
        bytes += alphabet[random() % (sizeof alphabet - 1)];
    const QString file = path("source.bin");
    QVERIFY(writeBytes(file, QByteArray::fromStdString(bytes)));

    std::string reason;
    auto blocks = docsmith::BlockInputSource::open(file.toStdString(), reason, size_t(blockSize), size_t(blockCount));
    QVERIFY2(blocks, reason.c_str());
    BufferInputSource reference("reference", bytes);
    for (int step = 0; step < 5000; ++step) {
        const int operation = int(random() % 6);
        if (operation == 0) {
            const qpdf_offset_t offset = qpdf_offset_t(random() % (bytes.size() + 20));
            const int whence = int(random() % 3);
            const qpdf_offset_t signedOffset = whence == SEEK_SET ? offset : offset - qpdf_offset_t(bytes.size());
            if (whence == SEEK_CUR && reference.tell() + signedOffset < 0)
                continue;
            blocks->seek(signedOffset, whence);
            reference.seek(signedOffset, whence);
        } else if (operation == 1) {
            const size_t length = random() % 200;
            std::string a(length, '\0'), b(length, '\0');
            const size_t gotA = blocks->read(a.data(), length);
            const size_t gotB = reference.read(b.data(), length);
            QCOMPARE(gotA, gotB);
            QCOMPARE(a.substr(0, gotA), b.substr(0, gotB));
            QCOMPARE(blocks->getLastOffset(), reference.getLastOffset());
        } else if (operation == 2) {
            QCOMPARE(blocks->findAndSkipNextEOL(), reference.findAndSkipNextEOL());
        } else if (operation == 3) {
            blocks->unreadCh('x');
            reference.unreadCh('x');
        } else if (operation == 4) {
            QCOMPARE(blocks->readLine(50), reference.readLine(50));
        } else {
            // The tokenizer's fast path reads through InputSource's own small buffer.
            QCOMPARE(blocks->fastTell(), reference.fastTell());
            char a = 0, b = 0;
            QCOMPARE(blocks->fastRead(a), reference.fastRead(b));
            QCOMPARE(a, b);
        }
        QCOMPARE(blocks->tell(), reference.tell());
    }
    QVERIFY_THROWS_EXCEPTION(std::exception, blocks->seek(-1, SEEK_SET));
}

void TstDocsmith::getInfo()
{
    const QString input = path("info-in.pdf");
    const QString info = path("info.txt");
    QVERIFY(writePdf(input, 3, [](QPDF &pdf, std::vector<QPDFObjectHandle> &) {
        pdf.getTrailer().replaceKey("/Info",
            pdf.makeIndirectObject(
                QPDFObjectHandle::parse("<< /Title (Payroll\nMarch) /Author <FEFF004D00FC006C006C00650072> >>")));
    }));
    const Run run = runDocsmith({ input, "-getinfo", "-outfile", info });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());
    const QStringList lines = QString::fromUtf8(readAll(info)).split('\n');
    QCOMPARE(lines.value(0), "NumberOfPages: 3");
    QVERIFY(lines.contains("Encrypted: no"));
    QVERIFY(lines.filter(QRegularExpression("^PDFVersion: 1\\.\\d$")).size() == 1);
    // A line break in a value must not start a line of its own, and UTF-16 text comes out as UTF-8.
    QVERIFY(lines.contains("Title: Payroll March"));
    QVERIFY(lines.contains(QString::fromUtf8("Author: Müller")));
    QVERIFY(leftovers(dir.path()).isEmpty());
}

void TstDocsmith::merge_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<bool>("objectStreams");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("one page") << 5 << QStringList { "4" } << false << QList<int> { 4 };
    QTest::newRow("three ranges in the order given")
        << 9 << QStringList { "7-9", "2", "4-5" } << false << QList<int> { 7, 8, 9, 2, 4, 5 };
    QTest::newRow("a page listed twice") << 4 << QStringList { "2", "1-3" } << false << QList<int> { 2, 1, 2, 3 };
    QTest::newRow("the whole document") << 6 << QStringList { "1-6" } << false << QList<int> { 1, 2, 3, 4, 5, 6 };
    QTest::newRow("pages in object streams")
        << 250 << QStringList { "249-250", "1", "120" } << true << QList<int> { 249, 250, 1, 120 };
}

void TstDocsmith::merge()
{
    QFETCH(int, pageCount);
    QFETCH(QStringList, ranges);
    QFETCH(bool, objectStreams);
    QFETCH(QList<int>, expected);
    const QString input = path("merge-in.pdf");
    const QString output = path("merge-out.pdf");
    QVERIFY(writePdf(input, pageCount, {},
        [&](QPDFWriter &writer) { writer.setObjectStreamMode(objectStreams ? qpdf_o_generate : qpdf_o_disable); }));
    const Run run = runDocsmith(QStringList { input, "-merge" } + ranges + QStringList { "-outfile", output });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());
    const QList<PageFacts> pages = readPages(output);
    QCOMPARE(labels(pages), expected);
    for (const PageFacts &page : pages) {
        QCOMPARE(page.mediaBox, QString("0 0 612 792"));
        QVERIFY(page.hasFont);
    }
    // A page listed twice is two page objects: one object twice in a page tree is a damaged file.
    QPDF check;
    check.processFile(QFile::encodeName(output).constData());
    std::set<QPDFObjGen> objects;
    for (const QPDFObjectHandle &page : check.getAllPages())
        objects.insert(page.getObjGen());
    QCOMPARE(int(objects.size()), expected.size());
    QVERIFY(check.getWarnings().empty());
}

void TstDocsmith::pagesInheritFromANestedTree_data()
{
    QTest::addColumn<bool>("objectStreams");
    QTest::newRow("classic cross-reference table") << false;
    QTest::newRow("objects in object streams") << true;
}

void TstDocsmith::pagesInheritFromANestedTree()
{
    QFETCH(bool, objectStreams);
    const QString input = path("nested.pdf");
    const QString output = path("nested-out.pdf");
    const QString info = path("nested.txt");
    QVERIFY(writeNestedTreePdf(input, objectStreams));

    QCOMPARE(runDocsmith({ input, "-getinfo", "-outfile", info }).exitCode, 0);
    QVERIFY(readAll(info).startsWith("NumberOfPages: 5\n"));

    const Run run = runDocsmith({ input, "-merge", "5", "2", "3-4", "-outfile", output });
    QCOMPARE(run.exitCode, 0);
    const QList<PageFacts> pages = readPages(output);
    QCOMPARE(labels(pages), (QList<int> { 5, 2, 3, 4 }));
    QCOMPARE(pages[0].mediaBox, "0 0 500 600");
    QCOMPARE(pages[1].mediaBox, "0 0 300 400");
    QCOMPARE(pages[1].rotate, 90);
    QCOMPARE(pages[2].rotate, 0);
    QCOMPARE(pages[3].mediaBox, "0 0 500 600");
    for (const PageFacts &page : pages)
        QVERIFY(page.hasFont);
}

void TstDocsmith::annotationsAndLinksSurvive()
{
    const QString input = path("links.pdf");
    QVERIFY(writePdf(input, 4, [](QPDF &pdf, std::vector<QPDFObjectHandle> &pages) {
        // Page 1 links to a web address and to page 3; page 3 links back to page 1 and carries
        // a note that names its page.
        QPDFObjectHandle web
            = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /A "
                                                             "<< /S /URI /URI (https://example.invalid/a) >> >>"));
        QPDFObjectHandle toThree = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] >>"));
        toThree.replaceKey("/Dest", QPDFObjectHandle::newArray({ pages[2], QPDFObjectHandle::newName("/Fit") }));
        pages[0].replaceKey("/Annots", QPDFObjectHandle::newArray({ web, toThree }));
        QPDFObjectHandle toOne = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] >>"));
        toOne.replaceKey("/Dest", QPDFObjectHandle::newArray({ pages[0], QPDFObjectHandle::newName("/Fit") }));
        QPDFObjectHandle note = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /Contents (checked) >>"));
        note.replaceKey("/P", pages[2]);
        pages[2].replaceKey("/Annots", QPDFObjectHandle::newArray({ toOne, note }));
    }));
    const QString output = path("links-out.pdf");
    QCOMPARE(runDocsmith({ input, "-merge", "1", "3", "3", "-outfile", output }).exitCode, 0);

    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    QCOMPARE(int(pages.size()), 3);
    QPDFObjectHandle first = pages[0].getKey("/Annots");
    QCOMPARE(first.getArrayNItems(), 2);
    QCOMPARE(
        first.getArrayItem(0).getKey("/A").getKey("/URI").getUTF8Value(), std::string("https://example.invalid/a"));
    // The link to page 3 leads to the copy of page 3, which comes after it in the output.
    QCOMPARE(first.getArrayItem(1).getKey("/Dest").getArrayItem(0).getObjGen(), pages[1].getObjGen());
    for (size_t i : { size_t(1), size_t(2) }) {
        QPDFObjectHandle annots = pages[i].getKey("/Annots");
        QCOMPARE(annots.getArrayNItems(), 2);
        QCOMPARE(annots.getArrayItem(0).getKey("/Dest").getArrayItem(0).getObjGen(), pages[0].getObjGen());
        QCOMPARE(annots.getArrayItem(1).getKey("/Contents").getUTF8Value(), std::string("checked"));
        QCOMPARE(annots.getArrayItem(1).getKey("/P").getObjGen(), pages[i].getObjGen());
    }
    // The second copy of page 3 has annotations of its own.
    QVERIFY(pages[1].getKey("/Annots").getArrayItem(1).getObjGen()
        != pages[2].getKey("/Annots").getArrayItem(1).getObjGen());

    // A link to a page that is not copied leads nowhere rather than into the input.
    const QString alone = path("links-alone.pdf");
    QCOMPARE(runDocsmith({ input, "-merge", "1", "-outfile", alone }).exitCode, 0);
    QPDF single;
    single.processFile(QFile::encodeName(alone).constData());
    QPDFObjectHandle onlyPage = single.getAllPages()[0];
    QPDFObjectHandle dest = onlyPage.getKey("/Annots").getArrayItem(1).getKey("/Dest");
    QVERIFY(dest.getArrayItem(0).isNull());
}

void TstDocsmith::formFieldsSurvive()
{
    const QString input = path("form.pdf");
    QVERIFY(writePdf(input, 3, [](QPDF &pdf, std::vector<QPDFObjectHandle> &pages) {
        QPDFObjectHandle fields = QPDFObjectHandle::newArray();
        for (int k = 0; k < 3; ++k) {
            QPDFObjectHandle widget = pdf.makeIndirectObject(QPDFObjectHandle::parse(
                "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [72 500 300 520] /DA (/Helv 10 Tf 0 g) >>"));
            widget.replaceKey("/T", QPDFObjectHandle::newString("name" + std::to_string(k + 1)));
            widget.replaceKey("/V", QPDFObjectHandle::newString("value " + std::to_string(k + 1)));
            widget.replaceKey("/P", pages[size_t(k)]);
            pages[size_t(k)].replaceKey("/Annots", QPDFObjectHandle::newArray({ widget }));
            fields.appendItem(widget);
        }
        QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font "
                                                        "/Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
        form.replaceKey("/Fields", fields);
        pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
    }));
    const QString output = path("form-out.pdf");
    const Run run = runDocsmith({ input, "-merge", "2", "2", "-outfile", output });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());

    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    QVERIFY(form.getKey("/DR").getKey("/Font").getKey("/Helv").isDictionary());
    QPDFObjectHandle fields = form.getKey("/Fields");
    QCOMPARE(fields.getArrayNItems(), 2);
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    for (size_t i = 0; i < 2; ++i) {
        QPDFObjectHandle widget = pages[i].getKey("/Annots").getArrayItem(0);
        QCOMPARE(widget.getKey("/V").getUTF8Value(), std::string("value 2"));
        QCOMPARE(widget.getKey("/P").getObjGen(), pages[i].getObjGen());
        QCOMPARE(fields.getArrayItem(int(i)).getObjGen(), widget.getObjGen());
    }
    // Two fields of one name in one form: the second copy is renamed so that both stay editable.
    QVERIFY(fields.getArrayItem(0).getKey("/T").getUTF8Value() != fields.getArrayItem(1).getKey("/T").getUTF8Value());
}

void TstDocsmith::oddPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks and double quotes") << "my \"quoted\" file.pdf";
    QTest::newRow("commas and equals signs") << "enc-R2,V1,U=view,O=master.pdf";
    QTest::newRow("a leading dash") << "-x.pdf";
    QTest::newRow("a leading dash that reads like an option") << "-merge";
    QTest::newRow("non-Latin letters") << QString::fromUtf8("Gehaltsabrechnung Müller Москва 東京.pdf");
    QTest::newRow("a single quote") << "O'Brien.pdf";
}

void TstDocsmith::oddPaths()
{
    QFETCH(QString, name);
    QTemporaryDir folder(dir.filePath("odd folder, \"x\"=y-XXXXXX"));
    QVERIFY(folder.isValid());
    const QString input = folder.filePath(name);
    QVERIFY(writePdf(input, 3));
    // Relative paths as well, so that a leading dash reaches docsmith as the first character.
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(fixtures::toolPath("docsmith"), { name, "-merge", "3", "1", "-outfile", "-" + name });
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(labels(readPages(folder.filePath("-" + name))), (QList<int> { 3, 1 }));

    const QString info = folder.filePath(name + " info.txt");
    QCOMPARE(runDocsmith({ input, "-getinfo", "-outfile", info }).exitCode, 0);
    QVERIFY(readAll(info).startsWith("NumberOfPages: 3\n"));
}

void TstDocsmith::badInput_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // {in} is a three-page PDF, {missing} a path that does not exist, {out} the output path.
    QTest::newRow("missing file") << "" << QStringList { "{missing}", "-merge", "1", "-outfile", "{out}" }
                                  << "docsmith: cannot open '{missing}': No such file or directory";
    QTest::newRow("a folder as input") << "" << QStringList { "{dir}", "-getinfo", "-outfile", "{out}" }
                                       << "docsmith: cannot open '{dir}': is a directory";
    QTest::newRow("an unreadable file") << "unreadable" << QStringList { "{in}", "-getinfo", "-outfile", "{out}" }
                                        << "docsmith: cannot open '{in}': Permission denied";
    QTest::newRow("an empty file") << "empty" << QStringList { "{in}", "-getinfo", "-outfile", "{out}" }
                                   << "docsmith: cannot open '{in}': file is empty";
    QTest::newRow("not a PDF") << "text" << QStringList { "{in}", "-getinfo", "-outfile", "{out}" }
                               << "docsmith: cannot open '{in}': not a PDF file";
    QTest::newRow("damaged beyond repair") << "garbage" << QStringList { "{in}", "-merge", "1", "-outfile", "{out}" }
                                           << "docsmith: cannot open '{in}': damaged beyond repair";
    QTest::newRow("encrypted with a user password")
        << "encrypted" << QStringList { "{in}", "-getinfo", "-outfile", "{out}" }
        << "docsmith: cannot open '{in}': file is encrypted";
    QTest::newRow("a page outside the document") << "pdf" << QStringList { "{in}", "-merge", "4", "-outfile", "{out}" }
                                                 << "docsmith: page 4 is outside '{in}' (3 pages)";
    QTest::newRow("a range reaching outside the document")
        << "pdf" << QStringList { "{in}", "-merge", "1", "2-9", "-outfile", "{out}" }
        << "docsmith: range 2-9 is outside '{in}' (3 pages)";
    QTest::newRow("a wrong argument list") << "pdf" << QStringList { "{in}", "-merge", "-outfile", "{out}" }
                                           << "docsmith: -merge needs at least one page range";
    QTest::newRow("an output folder that does not exist")
        << "pdf" << QStringList { "{in}", "-merge", "1", "-outfile", "{missing}/out.pdf" }
        << "docsmith: cannot write '{missing}/out.pdf': No such file or directory";
    QTest::newRow("a folder in the way of the output")
        << "pdf" << QStringList { "{in}", "-getinfo", "-outfile", "{dir}" } << "docsmith: cannot write '{dir}': ";
}

void TstDocsmith::badInput()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir folder(dir.filePath("bad-XXXXXX"));
    const QString input = folder.filePath("in.pdf");
    if (setup == "empty") {
        QVERIFY(writeBytes(input, {}));
    } else if (setup == "text") {
        QVERIFY(writeBytes(input, "Dear colleague,\nthis is a letter, not a PDF.\n"));
    } else if (setup == "garbage") {
        QVERIFY(writeBytes(input, "%PDF-1.4\n" + QByteArray(3000, '\x07') + "\n%%EOF\n"));
    } else if (setup == "encrypted") {
        QVERIFY(writePdf(input, 2, {}, [](QPDFWriter &writer) {
            writer.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
        }));
    } else if (setup == "pdf") {
        QVERIFY(writePdf(input, 3));
    } else if (setup == "unreadable") {
        if (geteuid() == 0)
            QSKIP("root reads every file");
        QVERIFY(writePdf(input, 3));
        QVERIFY(QFile::setPermissions(input, QFileDevice::WriteOwner));
    }
    const QString output = folder.filePath("out.pdf");
    const QString subfolder = folder.filePath("sub");
    QVERIFY(QDir().mkdir(subfolder));
    auto expand = [&](QString text) {
        return text.replace("{in}", input)
            .replace("{missing}", folder.filePath("missing"))
            .replace("{out}", output)
            .replace("{dir}", subfolder);
    };
    QStringList expanded;
    for (const QString &argument : arguments)
        expanded << expand(argument);

    // Once without an output file, once with one in place that must be left as it was.
    for (bool existing : { false, true }) {
        if (existing)
            QVERIFY(writeBytes(output, "an earlier output"));
        const Run run = runDocsmith(expanded);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.standardError.count('\n'), 1);
        QVERIFY2(QString::fromUtf8(run.standardError).startsWith(expand(message)), run.standardError.constData());
        if (existing)
            QCOMPARE(readAll(output), QByteArray("an earlier output"));
        else
            QVERIFY(!QFileInfo::exists(output));
        QVERIFY(leftovers(folder.path()).isEmpty());
        QVERIFY(QFileInfo(subfolder).isDir());
    }
}

void TstDocsmith::replacesAnExistingOutput()
{
    const QString input = path("replace-in.pdf");
    const QString output = path("replace-out.pdf");
    QVERIFY(writePdf(input, 2));
    QVERIFY(writeBytes(output, "an earlier output"));
    QCOMPARE(runDocsmith({ input, "-merge", "2", "-outfile", output }).exitCode, 0);
    QCOMPARE(labels(readPages(output)), QList<int> { 2 });
    QVERIFY(leftovers(dir.path()).isEmpty());
    // The output gets the usual permissions, not the temporary's owner-only ones.
    QVERIFY(QFileInfo(output).permissions() & QFileDevice::ReadGroup);

    // The info file must not take the place of the PDF it describes.
    const Run overInput = runDocsmith({ input, "-getinfo", "-outfile", input });
    QCOMPARE(overInput.exitCode, 2);
    QCOMPARE(overInput.standardError, "docsmith: cannot write '" + input.toUtf8() + "': it is the input PDF\n");
    QCOMPARE(labels(readPages(input)), (QList<int> { 1, 2 }));

    // Input and output may be the same file: the input stays open and is replaced at the end.
    QCOMPARE(runDocsmith({ input, "-merge", "2", "1", "2", "-outfile", input }).exitCode, 0);
    QCOMPARE(labels(readPages(input)), (QList<int> { 2, 1, 2 }));
}

void TstDocsmith::anInterruptedRunLeavesNothing()
{
    if (fixtures::corpusDir().isEmpty())
        QSKIP("needs the corpus's 12,001-page file, which takes long enough to write");
    QTemporaryDir folder(dir.filePath("interrupted-XXXXXX"));
    const QString output = folder.filePath("out.pdf");
    QProcess process;
    process.start(fixtures::toolPath("docsmith"),
        { fixtures::corpusDir() + "/many-pages-12001.pdf", "-merge", "1-12001", "-outfile", output });
    QVERIFY(process.waitForStarted());
    // Stop it while its temporary exists, as the app's kill or a logout would.
    QElapsedTimer timer;
    timer.start();
    while (leftovers(folder.path()).isEmpty() && process.state() == QProcess::Running && timer.elapsed() < 20000)
        QThread::usleep(200);
    if (process.state() != QProcess::Running)
        QSKIP("docsmith finished before it could be interrupted");
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY(leftovers(folder.path()).isEmpty());
    QVERIFY(!QFileInfo::exists(output));
}

void TstDocsmith::repairsADamagedFile()
{
    const QString input = path("damaged.pdf");
    QVERIFY(writePdf(input, 4));
    QByteArray bytes = readAll(input);
    // Point startxref at nothing: qpdf has to rebuild the cross-reference table by scanning.
    const int at = bytes.lastIndexOf("startxref");
    QVERIFY(at > 0);
    bytes = bytes.left(at) + "startxref\n999999\n%%EOF\n";
    QVERIFY(writeBytes(input, bytes));

    const QString output = path("damaged-out.pdf");
    const Run run = runDocsmith({ input, "-merge", "4", "2", "-outfile", output });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(labels(readPages(output)), (QList<int> { 4, 2 }));
    // qpdf's own warnings are kept off stderr; one line says the file was repaired.
    QCOMPARE(run.standardError.count('\n'), 1);
    QVERIFY(run.standardError.startsWith("docsmith: warning: '" + input.toUtf8() + "' is damaged and was repaired"));

    const QString info = path("damaged.txt");
    QCOMPARE(runDocsmith({ input, "-getinfo", "-outfile", info }).exitCode, 0);
    QVERIFY(readAll(info).startsWith("NumberOfPages: 4\n"));
}

void TstDocsmith::opensAFileEncryptedWithoutUserPassword()
{
    const QString input = path("owner-only.pdf");
    QVERIFY(writePdf(input, 3, {}, [](QPDFWriter &writer) {
        writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    }));
    const QString info = path("owner-only.txt");
    QCOMPARE(runDocsmith({ input, "-getinfo", "-outfile", info }).exitCode, 0);
    const QByteArray text = readAll(info);
    QVERIFY(text.startsWith("NumberOfPages: 3\n"));
    QVERIFY(text.contains("\nEncrypted: yes\n"));
    const QString output = path("owner-only-out.pdf");
    QCOMPARE(runDocsmith({ input, "-merge", "3-2", "-outfile", output }).exitCode, 2);
    QCOMPARE(runDocsmith({ input, "-merge", "2-3", "-outfile", output }).exitCode, 0);
    // The content streams were encrypted in the input; the copies must read as plain text.
    QCOMPARE(labels(readPages(output)), (QList<int> { 2, 3 }));
}

void TstDocsmith::corpus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages"); // -1: docsmith must refuse the file
    QTest::addColumn<QStringList>("ranges");
    QTest::newRow("12,001 pages, the last ones")
        << "many-pages-12001.pdf" << 12001 << QStringList { "11999-12001", "1" };
    QTest::newRow("user password needed") << "enc-XI-R6,V5,U=view,O=master.pdf" << -1 << QStringList { "1" };
    QTest::newRow("opens with the empty password") << "enc-XI-R6,V5,O=master.pdf" << 30 << QStringList { "30", "1-2" };
    QTest::newRow("one page object listed several times") << "duplicate-pages.pdf" << 7 << QStringList { "1-7" };
    QTest::newRow("pages given as direct objects") << "direct-pages.pdf" << 2 << QStringList { "2", "1" };
    QTest::newRow("the catalog points at a page") << "pages-is-page.pdf" << 1 << QStringList { "1" };
    QTest::newRow("cross-reference loop, repaired") << "append-xref-loop.pdf" << 30 << QStringList { "5-7" };
    QTest::newRow("no pages") << "empty.pdf" << 0 << QStringList { "1" };
    QTest::newRow("a page tree node listed as its own kid") << "pages-loop.pdf" << 1 << QStringList { "1" };
    QTest::newRow("compressed objects said to be in a compressed stream")
        << "xref-compressed-in-compressed.pdf" << 30 << QStringList { "30", "1" };
    QTest::newRow("form fields shared between widgets") << "shared-unnamed-field.pdf" << 1 << QStringList { "1", "1" };
}

void TstDocsmith::corpus()
{
    if (fixtures::corpusDir().isEmpty())
        QSKIP("the robustness corpus is not there");
    QFETCH(QString, file);
    QFETCH(int, pages);
    QFETCH(QStringList, ranges);
    const QString input = fixtures::corpusDir() + '/' + file;
    const QString info = path("corpus.txt");
    const QString output = path("corpus.pdf");
    QFile::remove(info);
    QFile::remove(output);

    const Run counted = runDocsmith({ input, "-getinfo", "-outfile", info });
    QVERIFY(!counted.crashed);
    const Run merged = runDocsmith(QStringList { input, "-merge" } + ranges + QStringList { "-outfile", output });
    QVERIFY(!merged.crashed);
    if (pages < 0) {
        QCOMPARE(counted.exitCode, 2);
        QCOMPARE(merged.exitCode, 2);
        QVERIFY(!QFileInfo::exists(info));
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    QCOMPARE(counted.exitCode, 0);
    QVERIFY(readAll(info).startsWith("NumberOfPages: " + QByteArray::number(pages) + "\n"));
    int wanted = 0;
    for (const QString &range : ranges) {
        const auto parsed = docsmith::parsePageRange(range.toStdString());
        QVERIFY(parsed);
        wanted += parsed->last - parsed->first + 1;
    }
    if (pages == 0) {
        QCOMPARE(merged.exitCode, 2);
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    QCOMPARE(merged.exitCode, 0);
    QCOMPARE(readPages(output).size(), wanted);
    QVERIFY(leftovers(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TstDocsmith)
#include "tst_docsmith.moc"
