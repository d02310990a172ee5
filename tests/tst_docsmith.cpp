/*
 * Runs the built docsmith on PDFs and judges it by its exit code, its output streams and the files
 * it leaves, and also calls its argument parser, plan parser, input source, atomic file and batch
 * writer in this process. Helpers write inputs whose pages show "Page k" and read outputs back
 * through that label, so each page can be followed from input to output. The expected exit codes
 * are 0 for success, 2 for a refused run and 3 for a batch in which some outputs failed. One
 * temporary folder lives as long as the test object, so files of one test are still there in the
 * next.
 */
#include "arguments.h"
#include "atomicfile.h"
#include "batch.h"
#include "blockinputsource.h"
#include "document.h"
#include "fixtures.h"
#include "outlinepdf.h"
#include "pdftools/toolrun.h"
#include "plan.h"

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
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <map>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// QTest::addColumn and QFETCH carry values in a QVariant, which takes an enum from another
// namespace only once it is declared as a metatype. The two argument tests have a column of this
// type.
Q_DECLARE_METATYPE(docsmith::Operation)

namespace {

using Run = fixtures::ToolRun;

// Goes through fixtures::runTool with its default limit of 60 seconds and gives the exit code and
// standard error only. Tests that also need standard output call runCapturing instead.
Run runDocsmith(const QStringList &arguments)
{
    return fixtures::runTool(QStringLiteral("docsmith"), arguments);
}

// docsmith's parser takes a vector of std::string. toStdString encodes as UTF-8, so a path with
// non-Latin letters reaches the parser as UTF-8 bytes and compares equal when it is read back with
// fromStdString.
std::vector<std::string> toStd(const QStringList &list)
{
    std::vector<std::string> result;
    for (const QString &item : list)
        result.push_back(item.toStdString());
    return result;
}

// Writes a single page as a range of its own, so the ranges {1,2} and {5,5} become "1-2 5-5". The
// expected strings in the rows of parseArguments follow this form, in the order the ranges were
// given. An empty list gives an empty string.
QString rangesText(const std::vector<docsmith::PageRange> &ranges)
{
    QStringList parts;
    for (const auto &range : ranges)
        parts << QStringLiteral("%1-%2").arg(range.first).arg(range.last);
    return parts.join(' ');
}

// Makes a page that has content but neither /MediaBox nor /Resources. The caller must supply both,
// on the page itself as writePdf does or on a node above it as writeNestedTreePdf does. The page
// belongs to pdf and is not in its page tree yet.
QPDFObjectHandle textPage(QPDF &pdf, int label)
{
    // An indirect object has an identity that link destinations, /P entries and /Kids arrays can
    // refer to. A direct dictionary would be copied into each place that holds it.
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
    // The string shown has to stay of the form "Page k", because readPages finds the label by
    // searching the content stream for exactly that text in parentheses.
    const QByteArray content = fixtures::showText("Page " + QByteArray::number(label), 72, 720);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
    return page;
}

// Builds a new direct dictionary on each call, so two pages do not share one. /F1 is the name that
// readPages looks up to decide whether a page still has its font.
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
    // qpdf reports its failures as exceptions. Turning them into a warning and a false return lets
    // the caller's QVERIFY fail at the call, with the reason in the test log.
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper helper(pdf);
        std::vector<QPDFObjectHandle> pages;
        for (int k = 1; k <= pageCount; ++k) {
            QPDFObjectHandle page = textPage(pdf, k);
            page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]"));
            page.replaceKey("/Resources", fontResources());
            // The second argument false appends the page at the end, so the position of a page in
            // the file equals its label: page 3 of the input shows "Page 3".
            helper.addPage(QPDFPageObjectHelper(page), false);
            pages.push_back(page);
        }
        // Runs when all pages exist, so that a link on page 1 can point at page 3. The handles in
        // the vector refer to the same indirect objects as the page tree, so a key replaced
        // through them ends up in the written file.
        if (decorate)
            decorate(pdf, pages);
        // QPDFWriter keeps the pointer to the name, so the bytes must outlive the write.
        const QByteArray fileName = QFile::encodeName(path);
        QPDFWriter writer(pdf, fileName.constData());
        // Writer options such as encryption or the object stream mode must be set before write(),
        // which produces the file in one go.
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
// pages inherit: root [A(p1 p2) B(p3 C(p4 p5))]. countOfC other than 2 damages the tree.
bool writeNestedTreePdf(const QString &path, bool objectStreams, int countOfC = 2)
{
    try {
        QPDF pdf;
        pdf.emptyPDF();
        std::vector<QPDFObjectHandle> pages;
        // The pages are left without size, resources and rotation on purpose: whatever readPages
        // later finds for them must have come down from a node of the tree.
        for (int k = 1; k <= 5; ++k)
            pages.push_back(textPage(pdf, k));
        // Builds an intermediate node and points each kid's /Parent at it; a reader climbs those
        // links to find inherited attributes. Kids have to exist before their node, so the tree is
        // built from the leaves up: C first, then A and B, then the root.
        auto node = [&](std::vector<QPDFObjectHandle> kids, int count) {
            QPDFObjectHandle result = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
            result.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
            // The count is written as given and not derived from the kids. That lets a caller
            // damage the tree: with countOfC = 1, node C claims one page below it while its /Kids
            // lists pages 4 and 5.
            result.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
            for (QPDFObjectHandle &kid : kids)
                kid.replaceKey("/Parent", result);
            return result;
        };
        // C holds pages 4 and 5 and gives them 500 by 600 points. The nearest node wins, so this
        // size hides the 300 by 400 that the root offers to all five pages.
        QPDFObjectHandle c = node({ pages[3], pages[4] }, countOfC);
        c.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 500 600]"));
        // The rotation stands on A alone, so pages 1 and 2 are turned by 90 degrees and pages 3 to
        // 5 are not. A copy that took an attribute from the wrong branch would show it here.
        QPDFObjectHandle a = node({ pages[0], pages[1] }, 2);
        a.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
        QPDFObjectHandle b = node({ pages[2], c }, 3);
        QPDFObjectHandle root = node({ a, b }, 5);
        root.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 300 400]"));
        root.replaceKey("/Resources", fontResources());
        // Puts the hand-made tree in place of the empty one that emptyPDF() created. The old node
        // is no longer reachable from the catalog.
        pdf.getRoot().replaceKey("/Pages", root);
        // QPDFWriter keeps the pointer to the name, so the bytes must outlive the write.
        const QByteArray fileName = QFile::encodeName(path);
        QPDFWriter writer(pdf, fileName.constData());
        // With generate, the writer packs page dictionaries and tree nodes into compressed object
        // streams, which need a cross-reference stream to be found. With disable, each object
        // stands in the file by itself behind a classic table.
        writer.setObjectStreamMode(objectStreams ? qpdf_o_generate : qpdf_o_disable);
        writer.write();
        return true;
    } catch (const std::exception &error) {
        qWarning("writeNestedTreePdf: %s", error.what());
        return false;
    }
}

// Page 1 links to a web address and to page 3; page 3 links back to page 1 and carries a note
// that names its page.
void addLinks(QPDF &pdf, std::vector<QPDFObjectHandle> &pages)
{
    // Needs at least three pages, as it uses the first and the third. Within /Annots of page 1 the
    // web link is entry 0 and the link to page 3 is entry 1; annotationsAndLinksSurvive addresses
    // them by these positions.
    QPDFObjectHandle web
        = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /A "
                                                         "<< /S /URI /URI (https://example.invalid/a) >> >>"));
    QPDFObjectHandle toThree
        = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] >>"));
    // The destination holds a reference to the page object itself, not a page number. When pages
    // are copied to another file, this reference has to be turned to the copy of page 3, or become
    // null if page 3 was left out.
    toThree.replaceKey("/Dest", QPDFObjectHandle::newArray({ pages[2], QPDFObjectHandle::newName("/Fit") }));
    pages[0].replaceKey("/Annots", QPDFObjectHandle::newArray({ web, toThree }));
    QPDFObjectHandle toOne
        = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] >>"));
    toOne.replaceKey("/Dest", QPDFObjectHandle::newArray({ pages[0], QPDFObjectHandle::newName("/Fit") }));
    QPDFObjectHandle note = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /Contents (checked) >>"));
    // /P names the page that the annotation stands on. When page 3 is copied twice, each copy
    // needs a note of its own whose /P leads to that copy, which is why the tests compare object
    // identities.
    note.replaceKey("/P", pages[2]);
    pages[2].replaceKey("/Annots", QPDFObjectHandle::newArray({ toOne, note }));
}

// A text field on each page, its widget the field itself, with the form's default font.
void addForm(QPDF &pdf, std::vector<QPDFObjectHandle> &pages)
{
    // Fields are collected in page order while the widgets are made, so entry k of /Fields belongs
    // to page k + 1. The list goes into the form after the loop.
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    for (size_t k = 0; k < pages.size(); ++k) {
        // One dictionary serves as the form field and as its widget, so the same indirect object
        // is put into the page's /Annots and the form's /Fields. A copy must keep the two places
        // pointing at one object, or filling the field would not change what the page shows.
        QPDFObjectHandle widget = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [72 500 300 520] /DA (/Helv 10 Tf 0 g) >>"));
        widget.replaceKey("/T", QPDFObjectHandle::newString("name" + std::to_string(k + 1)));
        widget.replaceKey("/V", QPDFObjectHandle::newString("value " + std::to_string(k + 1)));
        widget.replaceKey("/P", pages[k]);
        pages[k].replaceKey("/Annots", QPDFObjectHandle::newArray({ widget }));
        fields.appendItem(widget);
    }
    // /DR holds the font /Helv that the widgets' /DA strings name. If the resources were lost on
    // copying, a viewer could not draw a changed value, so formFieldsSurvive looks for this entry
    // in the output.
    QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font "
                                                    "/Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
    form.replaceKey("/Fields", fields);
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
}

// What readPages finds for one page, with attributes already resolved through the parents.
// Comparing these facts works across files, because no object number is kept in them.
struct PageFacts
{
    int label = -1; // the k of "Page k" in the content, -1 when there is none
    // The four numbers joined by blanks, such as "0 0 612 792"; empty when neither the page nor a
    // node above it has a box.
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
    // The file must be one that qpdf can open without a password: processFile throws on a file it
    // cannot read. Suppressing the warnings keeps qpdf's own messages out of the test's output.
    QList<PageFacts> result;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        PageFacts facts;
        // pipeContents joins the page's content streams and decodes them into this buffer, so the
        // label can be found in compressed output too.
        Pl_Buffer buffer("content");
        page.pipeContents(&buffer);
        auto data = buffer.getBufferSharedPointer();
        const QByteArray content(reinterpret_cast<const char *>(data->getBuffer()), int(data->getSize()));
        // Looks for the first string of the form "(Page 12)" in the content; here the label would
        // become 12. A page whose content was lost or mixed up keeps -1 or shows a wrong number,
        // which the comparison of labels reveals.
        const auto match = QRegularExpression("\\(Page (\\d+)\\)").match(QString::fromLatin1(content));
        if (match.hasMatch())
            facts.label = match.captured(1).toInt();
        // getAttribute climbs the /Parent chain when the page itself lacks the key, which is what
        // makes inherited values comparable with values written on the page. The argument false
        // asks it not to copy a shared value, since nothing is changed here.
        facts.mediaBox = boxText(page.getAttribute("/MediaBox", false));
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        facts.rotate = rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
        facts.hasFont = page.getAttribute("/Resources", false).getKey("/Font").getKey("/F1").isDictionary();
        result << facts;
    }
    return result;
}

// Reduces a file to the order of its pages. A page without a label stays in the list as -1, so the
// length always equals the page count and a lost text cannot pass as a missing page.
QList<int> labels(const QList<PageFacts> &pages)
{
    QList<int> result;
    for (const PageFacts &page : pages)
        result << page.label;
    return result;
}

// "2 1" gives {2, 1}.
QList<int> numbers(const QString &text)
{
    QList<int> result;
    for (const QString &part : text.split(' ', Qt::SkipEmptyParts))
        result << part.toInt();
    return result;
}

// The names begin with a dot, so QDir lists them only with the Hidden flag. The search covers this
// one folder and not the folders below it. A temporary without a name cannot be seen this way;
// holdsTemporary finds those through the process that has them open.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({ ".docsmith-*" }, QDir::Files | QDir::Hidden);
}

// Six pages with a two-level outline (and a third level below one entry) reached by a plain /Dest,
// a GoTo action, a named destination; an entry that points to no page, a title with a tab and a
// line break, and a last entry whose /Next loops back to its first sibling.
bool writeOutlinedPdf(const QString &path)
{
    return writePdf(path, 6, [](QPDF &pdf, std::vector<QPDFObjectHandle> &pages) {
        QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        // Creates an entry that knows its title and parent but is not reachable yet. It becomes
        // part of the outline when link() puts it between its siblings.
        const auto item = [&pdf](QPDFObjectHandle parent, const std::string &title) {
            QPDFObjectHandle entry = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            entry.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
            entry.replaceKey("/Parent", parent);
            return entry;
        };
        // Chains the kids in the given order through /Next and /Prev and sets the parent's /First,
        // /Last and /Count. kids must not be empty, because front() and back() are taken without a
        // check. The count is passed in, since its sign tells whether the parent is shown open or
        // closed.
        const auto link = [](QPDFObjectHandle parent, std::vector<QPDFObjectHandle> kids, int count) {
            parent.replaceKey("/First", kids.front());
            parent.replaceKey("/Last", kids.back());
            parent.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
            for (size_t i = 0; i + 1 < kids.size(); ++i) {
                kids[i].replaceKey("/Next", kids[i + 1]);
                kids[i + 1].replaceKey("/Prev", kids[i]);
            }
        };
        // Pages are numbered from 1 here. The parser cannot name an object of this file, so the
        // array is parsed with null in the first place, as in "[null /XYZ 0 792 0]", and the
        // reference to the page is put there afterwards.
        const auto dest = [&pages](int page, const char *view) {
            QPDFObjectHandle array = QPDFObjectHandle::parse(std::string("[null ") + view + "]");
            array.setArrayItem(0, pages[size_t(page - 1)]);
            return array;
        };
        QPDFObjectHandle one = item(root, "Chapter 1");
        one.replaceKey("/Dest", dest(1, "/XYZ 0 792 0"));
        QPDFObjectHandle oneOne = item(one, "Section 1.1");
        oneOne.replaceKey("/Dest", dest(2, "/Fit"));
        QPDFObjectHandle oneTwo = item(one, "Section 1.2");
        QPDFObjectHandle action = QPDFObjectHandle::parse("<< /S /GoTo >>");
        action.replaceKey("/D", dest(3, "/FitH 700"));
        oneTwo.replaceKey("/A", action);
        QPDFObjectHandle two = item(root, "Chapter 2\tResults\nand more");
        two.replaceKey("/Dest", dest(4, "/Fit"));
        QPDFObjectHandle twoOne = item(two, "Section 2.1");
        // The entry holds just the string "s21". The page stands in the catalog's /Dests
        // dictionary filled below, where /s21 leads to page 5, so a reader that expects an array
        // at this place would lose the entry.
        twoOne.replaceKey("/Dest", QPDFObjectHandle::newString("s21"));
        QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
        dests.replaceKey("/s21", dest(5, "/Fit"));
        pdf.getRoot().replaceKey("/Dests", pdf.makeIndirectObject(dests));
        QPDFObjectHandle twoTwo = item(two, "Section 2.2");
        twoTwo.replaceKey("/Dest", dest(6, "/Fit"));
        QPDFObjectHandle part = item(twoTwo, "Paragraph 2.2.a");
        part.replaceKey("/Dest", dest(6, "/XYZ 0 400 0"));
        QPDFObjectHandle nowhere = item(root, "Nowhere");
        nowhere.replaceKey("/Dest", QPDFObjectHandle::parse("[null /Fit]"));
        // Chapter 1 is open and shows its two sections, hence a count of 2.
        link(one, { oneOne, oneTwo }, 2);
        // Closed: the count is negative.
        link(two, { twoOne, twoTwo }, -3);
        // Section 2.2 is open with one paragraph below it. That paragraph is the third entry in
        // the -3 of chapter 2: opening the chapter would show 2.1, 2.2 and 2.2.a.
        link(twoTwo, { part }, 1);
        // Closes the chain 2.1, 2.2, 2.1 into a ring. A reader that followed /Next until it ran
        // out would never come to an end, so docsmith has to notice an entry it has already
        // visited.
        twoTwo.replaceKey("/Next", twoOne);
        // The root counts the entries visible at first: chapter 1 with its two sections, the
        // closed chapter 2 and "Nowhere" make 5.
        link(root, { one, two, nowhere }, 5);
        pdf.getRoot().replaceKey("/Outlines", root);
    });
}

// Gives an empty array for a file that cannot be opened, the same as for an empty file. It also
// serves for the files below /proc, whose size is given as 0: readAll reads on to the end instead
// of relying on the size.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing empties an existing file first. The result is true only when all bytes were
// accepted, so callers wrap it in QVERIFY before going on.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A run of docsmith with both of its output streams.
struct FullRun
{
    // Stays at -1 when the run was killed after its time limit, a value that no expected exit code
    // matches.
    int exitCode = -1;
    bool crashed = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

FullRun runCapturing(const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(fixtures::toolPath("docsmith"), arguments);
    FullRun run;
    // waitForFinished also returns false when the program could not be started, so a missing
    // docsmith is reported as crashed and not as a normal end. The second wait after kill()
    // collects the process before QProcess is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
        return run;
    }
    // A process ended by a signal counts as crashed. QProcess collects both streams while it
    // waits, so docsmith does not get stuck on a full pipe even when it prints 100,000 lines.
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

// docsmith::writeBatch() with the given number of threads, as a run of -batch would call it,
// whatever the plan's size.
FullRun writeBatchHere(const QString &input, const QString &planPath, bool noReplace, int threads)
{
    FullRun run;
    char *buffer = nullptr;
    size_t size = 0;
    // Collects what writeBatch prints to its FILE in memory that grows as needed. The C library
    // updates buffer and size when the stream is flushed or closed, so neither may be read before
    // the fclose below.
    FILE *out = open_memstream(&buffer, &size);
    try {
        const docsmith::Plan plan = docsmith::readPlan(planPath.toStdString());
        docsmith::Document document(input.toStdString());
        docsmith::BatchOptions options;
        options.noReplace = noReplace;
        options.threads = threads;
        // Maps the outcome to the exit codes of the program, so the rows of batch_data hold for
        // both ways of running: a result above 0 becomes 3, none becomes 0, and an exception
        // becomes 2 with its text as the error.
        run.exitCode = docsmith::writeBatch(document, plan.entries, options, out) > 0 ? 3 : 0;
    } catch (const std::exception &error) {
        run.exitCode = 2;
        run.standardError = error.what();
    }
    // Closing comes first, as it settles the final address and length. The bytes are then copied
    // into the QByteArray, after which the buffer, which belongs to the caller of open_memstream,
    // can be freed.
    std::fclose(out);
    run.standardOutput = QByteArray(buffer, qsizetype(size));
    std::free(buffer);
    return run;
}

// What stands at a path, to tell that a run left it alone: the bytes of a file, the target of a
// symbolic link, or the kind of anything else.
QByteArray snapshot(const QString &path)
{
    // lstat describes the path itself and does not follow a symbolic link, so a link that was
    // replaced by a file with the same content is still told apart.
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "absent";
    if (S_ISLNK(info.st_mode))
        return "symlink to " + QFile::encodeName(QFileInfo(path).symLinkTarget());
    // A FIFO is named by its kind and never opened, since opening one for reading would wait until
    // somebody writes to it.
    if (S_ISFIFO(info.st_mode))
        return "fifo";
    if (S_ISDIR(info.st_mode))
        return "folder";
    // The inode number is part of the snapshot. A file that was replaced by a new one with equal
    // bytes has another inode and compares unequal, so "unchanged" means the very same file.
    return "file " + QByteArray::number(qulonglong(info.st_ino)) + " " + readAll(path);
}

// Each page of a PDF as a reader meets it: its text label, boxes, rotation, and its annotations
// with the pages they point at given as positions in the file, then the form's fields, so that
// two files compare equal whatever their object numbers.
QStringList describePdf(const QString &path)
{
    QStringList result;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    // Maps the identity of each page object to its position, counted from 1. References to pages
    // can then be written as positions, which agree between two files whose objects are numbered
    // differently.
    std::map<QPDFObjGen, int> position;
    for (size_t i = 0; i < pages.size(); ++i)
        position[pages[i].getObjGen()] = int(i) + 1;
    // Gives "none" where there is no reference, for instance an annotation without /P, and
    // "elsewhere" for a reference to an object that is not a page of this file, such as a page
    // left behind by the copy.
    auto pageAt = [&](QPDFObjectHandle page) {
        if (!page.isIndirect())
            return QStringLiteral("none");
        const auto found = position.find(page.getObjGen());
        return found == position.end() ? QStringLiteral("elsewhere") : QString::number(found->second);
    };
    auto text = [](QPDFObjectHandle value) {
        return value.isString() ? QString::fromStdString(value.getUTF8Value()) : QString("-");
    };
    // Opens the file a second time to get the resolved attributes. Both lists come from qpdf's
    // page order, so index i means the same page in each.
    const QList<PageFacts> facts = readPages(path);
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageFacts &page = facts.at(int(i));
        QString line = QStringList { QString::number(page.label), page.mediaBox, QString::number(page.rotate),
            page.hasFont ? "font" : "no font" }
                           .join(", ");
        QPDFObjectHandle annots = pages[i].getKey("/Annots");
        for (int k = 0; annots.isArray() && k < annots.getArrayNItems(); ++k) {
            QPDFObjectHandle annotation = annots.getArrayItem(k);
            QPDFObjectHandle dest = annotation.getKey("/Dest");
            // Each annotation adds its type, the page its destination leads to, the page it stands
            // on, and its name, value and text. Missing parts appear as "-", so that a value lost
            // in one file shifts nothing and shows as a difference in one place.
            line += QStringList { " |", QString::fromStdString(annotation.getKey("/Subtype").getName()), "dest",
                dest.isArray() ? pageAt(dest.getArrayItem(0)) : "-", "on", pageAt(annotation.getKey("/P")),
                text(annotation.getKey("/T")), text(annotation.getKey("/V")), text(annotation.getKey("/Contents")) }
                        .join(' ');
        }
        result << line;
    }
    QPDFObjectHandle fields = pdf.getRoot().getKey("/AcroForm").getKey("/Fields");
    for (int k = 0; fields.isArray() && k < fields.getArrayNItems(); ++k)
        result << "field " + text(fields.getArrayItem(k).getKey("/T"));
    return result;
}

// The layout of each page of a PDF as pagescope writes it.
QList<QByteArray> layouts(const QString &pdf, const QString &folder)
{
    // Deletes the folder with everything in it before each run, so pass a folder used for nothing
    // else. Pages left by an earlier, longer document would otherwise be read as part of this one.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    pdftools::ToolRun run(fixtures::toolPath("pagescope"), { "-htmlformat", pdf, folder + "/page.xml" });
    run.setLayoutsOnly();
    run.setTimeLimit(60000);
    QList<QByteArray> result;
    // A failed run gives an empty list. Two failed runs would compare equal, which is why the
    // caller first checks the number of layouts against the number of pages.
    if (!run.runToEnd().succeeded())
        return result;
    // Sorted by name, so both files of a comparison are read in the same order whatever order the
    // file system lists them in.
    for (const QString &name : QDir(folder).entryList({ "page_pg_*.htm" }, QDir::Files, QDir::Name))
        result << readAll(folder + '/' + name);
    return result;
}

// The processes whose parent is pid, as the kernel lists them.
QList<pid_t> childrenOf(qint64 pid)
{
    // The kernel keeps this list per thread, and the path asks for the thread whose number equals
    // the process number, the main one. The numbers are separated by blanks with one after the
    // last, hence the test for empty parts. A process that has ended gives an empty list.
    QList<pid_t> result;
    const QByteArray list = readAll(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    for (const QByteArray &part : list.split(' ')) {
        if (!part.trimmed().isEmpty())
            result << pid_t(part.trimmed().toInt());
    }
    return result;
}

// The state letter of a process ('R', 'S', 'T' when stopped, 'Z' once ended), or 0 when it is gone.
char processState(pid_t pid)
{
    // The line reads like "1234 (name) S 1 ...". The name may itself contain blanks and
    // parentheses, so the search starts from the last closing one, and the state letter stands two
    // characters after it.
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    return end >= 0 && end + 2 < stat.size() ? stat.at(end + 2) : 0;
}

// Whether process pid holds a temporary in folder open: an unnamed file, which the kernel shows as
// "FOLDER/#INODE (deleted)", or a named ".docsmith-" one.
bool holdsTemporary(qint64 pid, const QString &folder)
{
    // The kernel shows resolved paths, so the folder is resolved as well; a temporary folder
    // reached through a symbolic link would never match otherwise. The slash at the end keeps the
    // folder "run" from matching files in "run2".
    const QByteArray prefix = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
    const QString descriptors = QStringLiteral("/proc/%1/fd").arg(pid);
    // The entries are symbolic links, and the link of an unnamed file leads to a path that does
    // not exist. QDir leaves such dangling links out unless the System flag is given.
    for (const QString &entry : QDir(descriptors).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        // readlink does not end the text with a zero byte, so the length it returns is used. A
        // descriptor closed since the listing gives -1, which becomes an empty name and fails the
        // prefix test.
        const ssize_t length
            = ::readlink(QFile::encodeName(descriptors + '/' + entry).constData(), target, sizeof target - 1);
        const QByteArray link(target, length > 0 ? qsizetype(length) : 0);
        if (!link.startsWith(prefix))
            continue;
        const QByteArray name = link.mid(prefix.size());
        if (name.startsWith(".docsmith-") || (name.startsWith('#') && name.endsWith(" (deleted)")))
            return true;
    }
    return false;
}

// Whether docsmith or one of its workers is writing an output in folder.
bool writesInto(qint64 pid, const QString &folder)
{
    // A merge writes in the process itself while a batch writes in its children, so both are
    // looked at. The answer is a glimpse: the temporary may be gone by the time the caller acts on
    // it.
    if (holdsTemporary(pid, folder))
        return true;
    for (pid_t worker : childrenOf(pid)) {
        if (holdsTemporary(worker, folder))
            return true;
    }
    return false;
}

// A plan or an expected output: a line "{N}text" stands for N lines "text".
QByteArray repeatLines(const QByteArray &text)
{
    QByteArray result;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Matching runs on the first 12 bytes, enough for a marker such as "{99999}", so long
        // lines are not converted. Latin-1 turns each byte into one character, so the matched
        // length is also the number of bytes to cut off.
        const QByteArray &line = lines.at(i);
        const QRegularExpressionMatch match
            = QRegularExpression("^\\{(\\d+)\\}").match(QString::fromLatin1(line.left(12)));
        const int times = match.hasMatch() ? match.captured(1).toInt() : 1;
        const QByteArray rest = line.mid(match.hasMatch() ? match.capturedLength() : 0);
        for (int k = 0; k < times; ++k) {
            result += rest;
            // Each copy gets a line break except those made from the last piece of the split.
            // "{2}x\ny" becomes "x\nx\ny", and text that ends in a line break ends in one
            // afterwards, because its last piece is empty.
            if (i + 1 < lines.size())
                result += '\n';
        }
    }
    return result;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot with a _data
// partner once for each row that partner adds. All slots work on one object and so on one
// temporary folder, which is removed with it.
class TstDocsmith : public QObject
{
    Q_OBJECT

private slots:
    void parseArguments_data();
    void parseArguments();
    void parseBatchArguments_data();
    void parseBatchArguments();
    void usefulThreads_data();
    void usefulThreads();
    void helpGoesToStandardOutput();
    void parsePlan_data();
    void parsePlan();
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
    void mergeLeavesWhatItMayNotReplace_data();
    void mergeLeavesWhatItMayNotReplace();
    void atomicFileNeverReplacesWhatAppeared_data();
    void atomicFileNeverReplacesWhatAppeared();
    void batch_data();
    void batch();
    void batchWritesWhatMergeWrites_data();
    void batchWritesWhatMergeWrites();
    void workersWriteWhatOneWriterWrites();
    void aKilledWriterFailsOnlyItsOutput();
    void workersReportTheRepairsTheyMade();
    void anInterruptedRunLeavesNothing();
    void anInterruptedBatchKeepsWhatItReported_data();
    void anInterruptedBatchKeepsWhatItReported();
    void repairsADamagedFile();
    void opensAFileEncryptedWithoutUserPassword();
    void aHandedOverKeyOpensTheInput_data();
    void aHandedOverKeyOpensTheInput();
    void outline();
    void outputsKeepLabelsTitleAndEncryption();
    void corpus_data();
    void corpus();

private:
    // Not a slot, so Qt Test does not run it by itself. It reads the current row with QFETCH like
    // its caller. A failed check inside it returns from the helper only, so the caller has to ask
    // QTest::currentTestFailed() before it goes on.
    void runBatchRow(int threads);
    void placeWhatAppeared(bool unnamed);

    // Several tests check that no temporary is left in this folder, so a leftover from one test
    // would also fail later ones. Tests that need names of their own create a folder inside it.
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

void TstDocsmith::parseArguments_data()
{
    using docsmith::Operation;
    // Rows that must be refused fill the operation, input, ranges and output columns with
    // placeholders, because the test returns after looking at the error. Their last column is a
    // part of the expected message, not necessarily the whole of it.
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
    // Read as octal, 010 would be page 8. The expected range 7-10 shows that leading zeros change
    // nothing.
    QTest::newRow("leading zeros are decimal")
        << QStringList { "in.pdf", "-merge", "007-010", "-outfile", "o.pdf" } << true << Operation::Merge << "in.pdf"
        << "7-10"
        << "o.pdf"
        << "";
    QTest::newRow("the outline list") << QStringList { "in.pdf", "-outline", "-outfile", "list.txt" } << true
                                      << Operation::Outline << "in.pdf"
                                      << ""
                                      << "list.txt"
                                      << "";
    QTest::newRow("a merge that keeps the outline")
        << QStringList { "in.pdf", "-merge", "2", "-outfile", "o.pdf", "-keep-outline" } << true << Operation::Merge
        << "in.pdf"
        << "2-2"
        << "o.pdf"
        << "";
    QTest::newRow("the outline list writes no PDF to keep it in")
        << QStringList { "in.pdf", "-outline", "-outfile", "list.txt", "-keep-outline" } << false << Operation::Help
        << ""
        << ""
        << ""
        << "unexpected argument '-keep-outline'";
    QTest::newRow("-keep-outline twice") << QStringList { "in.pdf", "-batch", "plan.txt", "-keep-outline",
        "-keep-outline" } << false << Operation::Help
                                         << ""
                                         << ""
                                         << ""
                                         << "unexpected argument '-keep-outline'";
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
        << "expected -getinfo, -outline, -merge or -batch";
    QTest::newRow("no operation") << QStringList { "in.pdf" } << false << Operation::Help << ""
                                  << ""
                                  << ""
                                  << "missing -getinfo, -outline, -merge or -batch";
    QTest::newRow("an unknown operation")
        << QStringList { "in.pdf", "-split", "1", "-outfile", "o.pdf" } << false << Operation::Help << ""
        << ""
        << ""
        << "not '-split'";
    // All arguments between -merge and -outfile are page ranges, so with -outfile directly after
    // -merge the list of ranges is empty.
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
    // 2147483648 is one more than the largest 32-bit int. It has to be refused and must not wrap
    // around to a negative page.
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
    // The argument holds a real line break, while the expected message holds a backslash and the
    // letter n. The message must stay on one line for whoever reads docsmith's errors line by
    // line.
    QTest::newRow("a line break in an argument stays on one line")
        << QStringList { "in.pdf", "-merge", "1\n2", "-outfile", "o.pdf" } << false << Operation::Help << ""
        << ""
        << ""
        << "'1\\n2'";
    // The parser is called directly here, so nothing is read from or written to descriptor 3.
    QTest::newRow("a key handed to a count")
        << QStringList { "in.pdf", "-getinfo", "-outfile", "o.txt", "-key-out", "3", "-plain-copy", "c.pdf" } << true
        << Operation::GetInfo << "in.pdf"
        << ""
        << "o.txt"
        << "";
    QTest::newRow("a key without its descriptor")
        << QStringList { "in.pdf", "-merge", "1", "-outfile", "o.pdf", "-key-in", "x" } << false << Operation::Help
        << ""
        << ""
        << ""
        << "-key-in needs a file descriptor number, not 'x'";
    QTest::newRow("a count takes no key")
        << QStringList { "in.pdf", "-getinfo", "-outfile", "o.txt", "-key-in", "3" } << false << Operation::Help << ""
        << ""
        << ""
        << "unexpected argument '-key-in'";
    QTest::newRow("only a count hands a key over")
        << QStringList { "in.pdf", "-merge", "1", "-outfile", "o.pdf", "-plain-copy", "c.pdf" } << false
        << Operation::Help << ""
        << ""
        << ""
        << "unexpected argument '-plain-copy'";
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
    // The parser gives either arguments or an error: the optional is empty exactly for the rows
    // marked invalid, and for the valid ones the error text must be empty.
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

void TstDocsmith::parseBatchArguments_data()
{
    using docsmith::Operation;
    // This table covers -batch, -noreplace and -j. The path column stands for whichever path the
    // operation takes, so one column serves both a plan and an output file.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("path"); // the plan for -batch, the output otherwise
    QTest::addColumn<bool>("noReplace");
    QTest::addColumn<QString>("error");

    QTest::newRow("a batch") << QStringList { "in.pdf", "-batch", "plan.txt" } << true << Operation::Batch << "plan.txt"
                             << false << "";
    QTest::newRow("a batch that replaces nothing") << QStringList { "in.pdf", "-batch", "plan.txt", "-noreplace" }
                                                   << true << Operation::Batch << "plan.txt" << true << "";
    QTest::newRow("the argument after -batch is the plan whatever it looks like")
        << QStringList { "in.pdf", "-batch", "-noreplace" } << true << Operation::Batch << "-noreplace" << false << "";
    QTest::newRow("a merge that replaces nothing")
        << QStringList { "in.pdf", "-merge", "1", "-outfile", "o.pdf", "-noreplace" } << true << Operation::Merge
        << "o.pdf" << true << "";
    QTest::newRow("an output named -noreplace") << QStringList { "in.pdf", "-merge", "1", "-outfile", "-noreplace" }
                                                << true << Operation::Merge << "-noreplace" << false << "";
    QTest::newRow("-batch without a plan") << QStringList { "in.pdf", "-batch" } << false << Operation::Help << ""
                                           << false << "missing plan path after -batch";
    QTest::newRow("an empty plan path") << QStringList { "in.pdf", "-batch", "" } << false << Operation::Help << ""
                                        << false << "the plan path is empty";
    QTest::newRow("more after the plan") << QStringList { "in.pdf", "-batch", "p", "-noreplace", "x" } << false
                                         << Operation::Help << "" << false << "unexpected argument 'x'";
    QTest::newRow("-noreplace twice") << QStringList { "in.pdf", "-batch", "p", "-noreplace", "-noreplace" } << false
                                      << Operation::Help << "" << false << "unexpected argument '-noreplace'";
    // The option is read as a page range, since -merge takes everything up to -outfile as ranges.
    // That explains why the expected message speaks of a range and not of an unexpected argument.
    QTest::newRow("-noreplace before the output")
        << QStringList { "in.pdf", "-merge", "1", "-noreplace", "-outfile", "o.pdf" } << false << Operation::Help << ""
        << false << "invalid page range '-noreplace'";
    QTest::newRow("threads") << QStringList { "in.pdf", "-batch", "p", "-j", "8" } << true << Operation::Batch << "p"
                             << false << "";
    QTest::newRow("threads and -noreplace in any order")
        << QStringList { "in.pdf", "-batch", "p", "-j", "2", "-noreplace" } << true << Operation::Batch << "p" << true
        << "";
    QTest::newRow("no thread count") << QStringList { "in.pdf", "-batch", "p", "-j" } << false << Operation::Help << ""
                                     << false << "-j needs a thread count from 1 to 256";
    QTest::newRow("zero threads") << QStringList { "in.pdf", "-batch", "p", "-j", "0" } << false << Operation::Help
                                  << "" << false << "-j needs a thread count from 1 to 256, not '0'";
    // 257 lies just beyond the largest accepted count, as the row above has 0 just below the
    // smallest.
    QTest::newRow("too many threads") << QStringList { "in.pdf", "-batch", "p", "-j", "257" } << false
                                      << Operation::Help << "" << false << "not '257'";
    QTest::newRow("threads for -merge") << QStringList { "in.pdf", "-merge", "1", "-outfile", "o.pdf", "-j", "2" }
                                        << false << Operation::Help << "" << false << "unexpected argument '-j'";
    QTest::newRow("-getinfo replaces its info file")
        << QStringList { "in.pdf", "-getinfo", "-outfile", "i.txt", "-noreplace" } << false << Operation::Help << ""
        << false << "unexpected argument '-noreplace'";
}

void TstDocsmith::parseBatchArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(docsmith::Operation, operation);
    QFETCH(QString, path);
    QFETCH(bool, noReplace);
    QFETCH(QString, error);

    const docsmith::ParseResult result = docsmith::parseArguments(toStd(arguments));
    QCOMPARE(result.arguments.has_value(), valid);
    if (!valid) {
        QVERIFY2(QString::fromStdString(result.error).contains(error), result.error.c_str());
        return;
    }
    QCOMPARE(result.arguments->operation, operation);
    // A batch fills the plan field and a merge the outfile field, so the field to compare depends
    // on the operation expected in the row.
    QCOMPARE(QString::fromStdString(
                 operation == docsmith::Operation::Batch ? result.arguments->plan : result.arguments->outfile),
        path);
    QCOMPARE(result.arguments->noReplace, noReplace);
    // The expected thread count is taken from the row's own arguments: the number after "-j", or 1
    // when the option is absent. That saves a column that few rows would use.
    QCOMPARE(result.arguments->threads, arguments.contains("-j") ? arguments[arguments.indexOf("-j") + 1].toInt() : 1);
}

void TstDocsmith::usefulThreads_data()
{
    // What counts is how many pages the plan copies in all. 4000 outputs of 3 pages make 12,000
    // and get the 8 threads asked for, 500 outputs of 2 make 1,000 and get 4, and 10 single pages
    // get 1. An input without pages must still give one thread.
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("pagesEach");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("threads");
    QTest::newRow("every page of a large input") << 8 << 4000 << 3 << 12000 << 8;
    QTest::newRow("every page of a small input") << 8 << 500 << 2 << 1000 << 4;
    QTest::newRow("no more than asked for") << 2 << 4000 << 3 << 12000 << 2;
    QTest::newRow("no more than there are outputs") << 8 << 3 << 4000 << 12000 << 3;
    QTest::newRow("a few pages of a large input") << 8 << 10 << 1 << 12000 << 1;
    QTest::newRow("an input without pages") << 8 << 5 << 1 << 0 << 1;
}

void TstDocsmith::usefulThreads()
{
    QFETCH(int, wanted);
    QFETCH(int, outputs);
    QFETCH(int, pagesEach);
    QFETCH(int, pageCount);
    QFETCH(int, threads);
    // Each entry gets the same range from page 1 on, so the plan copies outputs times pagesEach
    // pages. Output paths and line numbers stay at their defaults, as this function is asked about
    // amounts only.
    std::vector<docsmith::PlanEntry> plan(static_cast<size_t>(outputs));
    for (docsmith::PlanEntry &entry : plan)
        entry.ranges = { { 1, pagesEach } };
    QCOMPARE(docsmith::usefulThreads(wanted, plan, pageCount), threads);
}

void TstDocsmith::helpGoesToStandardOutput()
{
    // Asked for, the usage is a result: it goes to standard output with exit code 0, and standard
    // error stays empty.
    const FullRun help = runCapturing({ "--help" });
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.standardOutput.startsWith("usage: docsmith INPUT.pdf -getinfo"));
    QVERIFY(help.standardOutput.contains("docsmith INPUT.pdf -batch PLAN [-noreplace]"));
    QCOMPARE(help.standardError, QByteArray());
    // Without any argument nothing was asked for: the usage is an error.
    const FullRun none = runCapturing({});
    QCOMPARE(none.exitCode, 2);
    QCOMPARE(none.standardOutput, QByteArray());
    QVERIFY(none.standardError.startsWith("usage: docsmith"));
}

void TstDocsmith::parsePlan_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("entries"); // "line: ranges > output"
    QTest::addColumn<QString>("error");
    QTest::newRow("two outputs") << QByteArray("1-2 5\tout/a.pdf\n3\tb.pdf\n")
                                 << QStringList { "1: 1-2 5-5 > out/a.pdf", "2: 3-3 > b.pdf" } << "";
    QTest::newRow("empty lines are skipped and counted")
        << QByteArray("\n1\ta.pdf\n\n\n2\tb.pdf") << QStringList { "2: 1-1 > a.pdf", "5: 2-2 > b.pdf" } << "";
    // The first tab ends the list of ranges. Whatever follows belongs to the path, so the blank
    // before "a", the second tab and the carriage return all stay in it.
    QTest::newRow("the path is the rest of the line, tabs, blanks and CR included")
        << QByteArray("  4   6 \t a\tb.pdf\r\n") << QStringList { "1: 4-4 6-6 >  a\tb.pdf\r" } << "";
    QTest::newRow("four-byte UTF-8") << QByteArray("1\t\xf0\x9f\x93\x84 \xc3\xa9.pdf\n")
                                     << QStringList { QString::fromUtf8("1: 1-1 > \xf0\x9f\x93\x84 \xc3\xa9.pdf") }
                                     << "";
    // The bytes C0 AF are a two-byte spelling of the slash, which UTF-8 forbids. If they were let
    // through, a path could hold a slash that a search for the plain character does not find.
    QTest::newRow("an overlong form is not UTF-8")
        << QByteArray("1\ta.pdf\n1\t\xc0\xaf.pdf\n") << QStringList {} << "plan 'p' line 2 is not UTF-8";
    QTest::newRow("an encoded surrogate is not UTF-8")
        << QByteArray("1\t\xed\xa0\x80.pdf\n") << QStringList {} << "plan 'p' line 1 is not UTF-8";
    QTest::newRow("Latin-1 is not UTF-8")
        << QByteArray("1\tM\xfcller.pdf\n") << QStringList {} << "plan 'p' line 1 is not UTF-8";
    // The length 10 is given because a QByteArray made from the literal alone would end at the
    // zero byte. The ten bytes are the digit, the tab, "a", the zero byte, "b.pdf" and the line
    // break.
    QTest::newRow("a zero byte") << QByteArray("1\ta\0b.pdf\n", 10) << QStringList {}
                                 << "plan 'p' line 1 holds a zero byte";
    // The path alone is as long as the limit allows for the whole line. With the "2" and the tab
    // in front, the line is two bytes over.
    QTest::newRow("a line past the length limit")
        << QByteArray("1\ta.pdf\n2\t" + QByteArray(int(docsmith::maxPlanLineBytes), 'x')) << QStringList {}
        << "plan 'p' line 2 is longer than";
    QTest::newRow("blanks only before the tab")
        << QByteArray("   \ta.pdf\n") << QStringList {} << "plan 'p' line 1 has no page range before the tab";
    QTest::newRow("only empty lines") << QByteArray("\n\n") << QStringList {} << "plan 'p' lists no outputs";
}

void TstDocsmith::parsePlan()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, entries);
    QFETCH(QString, error);
    // The parser gets a pointer with a length, so text containing a zero byte arrives complete.
    // The second argument is the name that messages use for the plan.
    const docsmith::Plan plan = docsmith::parsePlan(std::string_view(text.constData(), size_t(text.size())), "p");
    // Any text starts with an empty string, so for good plans this check says nothing. The
    // comparison after it requires the error to be empty in just those rows.
    QVERIFY2(QString::fromStdString(plan.error).startsWith(error), plan.error.c_str());
    QCOMPARE(plan.error.empty(), error.isEmpty());
    QStringList found;
    for (const docsmith::PlanEntry &entry : plan.entries) {
        QStringList ranges;
        for (const docsmith::PageRange &range : entry.ranges)
            ranges << QStringLiteral("%1-%2").arg(range.first).arg(range.last);
        found << QStringLiteral("%1: %2 > %3")
                     .arg(entry.line)
                     .arg(ranges.join(' '), QString::fromStdString(entry.output));
    }
    // Rows with an error expect no entries at all, even where the first line was fine: one bad
    // line refuses the whole plan, so no part of it can be carried out by mistake.
    QCOMPARE(found, entries);
}

void TstDocsmith::blockInputSourceReadsLikeABuffer_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("blockCount");
    // With blocks of 7 bytes, a read of up to 199 bytes crosses many block edges. With 64 bytes
    // and a single block, going back and forth replaces the block again and again. In the last row
    // the 3000 bytes fit into one block.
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
    // The seed is fixed and the C++ standard defines the generator's sequence, so a failure at
    // some step comes back at the same step in the next run.
    std::mt19937 random(4711);
    std::string bytes;
    // Four of the eleven characters are line ends, so that "\r", "\n" and runs of both often fall
    // on a block edge. The array also holds a terminating zero, which the "- 1" below keeps out.
    const char alphabet[] = "ab \r\n\r\n%PDF";
    for (int i = 0; i < 3000; ++i)
        bytes += alphabet[random() % (sizeof alphabet - 1)];
    const QString file = path("source.bin");
    QVERIFY(writeBytes(file, QByteArray::fromStdString(bytes)));

    std::string reason;
    auto blocks = docsmith::BlockInputSource::open(file.toStdString(), reason, size_t(blockSize), size_t(blockCount));
    QVERIFY2(blocks, reason.c_str());
    BufferInputSource reference("reference", bytes);
    // Each step applies one random operation to both sources and compares the results, then the
    // positions. The two stay in step throughout, so the first difference points to the operation
    // that caused it.
    for (int step = 0; step < 5000; ++step) {
        const int operation = int(random() % 6);
        if (operation == 0) {
            const qpdf_offset_t offset = qpdf_offset_t(random() % (bytes.size() + 20));
            const int whence = int(random() % 3);
            // Offsets run from 0 to 3019 for the 3000 bytes. From the start, that reaches up to 19
            // bytes past the end. For the other two modes 3000 is subtracted, giving -3000 to 19,
            // so a seek from the end can reach the first byte and go no further back.
            const qpdf_offset_t signedOffset = whence == SEEK_SET ? offset : offset - qpdf_offset_t(bytes.size());
            // Relative to the current position, the same offset could land before the start. Such
            // a seek is an error, tried on its own after the loop, so it is left out here.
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
            // qpdf takes the position of a token from the last offset, so it has to agree after
            // each read, including reads that got fewer bytes than asked for or none.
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
            // fastTell, called just before, fills the small buffer that fastRead takes its
            // character from, so the two calls have to stay in this order.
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
        // The title holds a line break inside the PDF string. The author is UTF-16 with a byte
        // order mark, written in hexadecimal, and holds a letter outside ASCII, so both the
        // folding of lines and the conversion are exercised.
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
    // The version may depend on what qpdf writes, so its form is checked and not its value. A size
    // of 1 also rules out a second line of that kind.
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
    // The ranges are neither sorted nor joined: "7-9", "2", "4-5" gives the pages 7, 8, 9, 2, 4,
    // 5.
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
    // The labels come from the page content, so this shows that the right pages were copied in the
    // right order and not merely the right number of them.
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
    // For the ranges "2" and "1-3" the output has four pages, and page 2 appears twice. The set
    // must then hold four different objects as well.
    QCOMPARE(int(objects.size()), expected.size());
    // qpdf's getAllPages gives a page object listed twice a copy of its own and records a warning,
    // so the set above alone would not reveal it. The warnings have to be read after that call.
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

    // The page count must be right even though only the tree's nodes know it: A has 2, and B has 3
    // with the two pages of C in it.
    QCOMPARE(runDocsmith({ input, "-getinfo", "-outfile", info }).exitCode, 0);
    QVERIFY(readAll(info).startsWith("NumberOfPages: 5\n"));

    const Run run = runDocsmith({ input, "-merge", "5", "2", "3-4", "-outfile", output });
    QCOMPARE(run.exitCode, 0);
    const QList<PageFacts> pages = readPages(output);
    QCOMPARE(labels(pages), (QList<int> { 5, 2, 3, 4 }));
    // The output order is 5, 2, 3, 4. Page 5 has its size from C, page 2 its size from the root
    // and its rotation from A, page 3 lies directly below B and is not turned, and page 4 has the
    // size from C again.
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
    QVERIFY(writePdf(input, 4, addLinks));
    const QString output = path("links-out.pdf");
    QCOMPARE(runDocsmith({ input, "-merge", "1", "3", "3", "-outfile", output }).exitCode, 0);

    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    QCOMPARE(int(pages.size()), 3);
    // The output has page 1 followed by two copies of page 3. Entry 0 of the first page's
    // annotations is the web link and entry 1 the link to page 3, as addLinks placed them.
    QPDFObjectHandle first = pages[0].getKey("/Annots");
    QCOMPARE(first.getArrayNItems(), 2);
    QCOMPARE(
        first.getArrayItem(0).getKey("/A").getKey("/URI").getUTF8Value(), std::string("https://example.invalid/a"));
    // The link to page 3 leads to the copy of page 3, which comes after it in the output.
    QCOMPARE(first.getArrayItem(1).getKey("/Dest").getArrayItem(0).getObjGen(), pages[1].getObjGen());
    for (size_t i : { size_t(1), size_t(2) }) {
        QPDFObjectHandle annots = pages[i].getKey("/Annots");
        QCOMPARE(annots.getArrayNItems(), 2);
        // Both copies of page 3 link back to the one copy of page 1. Their notes, in contrast,
        // must each name the copy they stand on, so /P differs from copy to copy.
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
    // Entry 1 is the link to page 3, which this output does not contain. Its destination array is
    // still there, with null in place of the page.
    QPDFObjectHandle dest = onlyPage.getKey("/Annots").getArrayItem(1).getKey("/Dest");
    QVERIFY(dest.getArrayItem(0).isNull());
}

void TstDocsmith::formFieldsSurvive()
{
    const QString input = path("form.pdf");
    QVERIFY(writePdf(input, 3, addForm));
    const QString output = path("form-out.pdf");
    // Page 2 is taken twice, the case where copies of a field get in each other's way: both start
    // with the name "name2".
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
        // The field at position i has to be the same object as the widget on page i. Two equal
        // objects would not do, since a value typed into one would not reach the other.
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
    // The folder name carries a blank, a comma, quotes and an equals sign as well, so absolute
    // paths are odd even in the rows with a harmless file name.
    QTemporaryDir folder(dir.filePath("odd folder, \"x\"=y-XXXXXX"));
    QVERIFY(folder.isValid());
    const QString input = folder.filePath(name);
    QVERIFY(writePdf(input, 3));
    // Relative paths as well, so that a leading dash reaches docsmith as the first character.
    QProcess process;
    process.setWorkingDirectory(folder.path());
    // The output name gets one more dash in front. For the name "-merge", docsmith is called with
    // "-merge -merge 3 1 -outfile --merge", where only the position tells paths from options.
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
    // The setup column says what is put at the input path; an empty one leaves nothing there. The
    // message column is the start of the expected line, so rows whose reason comes from the system
    // can stop before it.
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
    QTest::newRow("a FIFO as input") << "fifo" << QStringList { "{in}", "-merge", "1", "-outfile", "{out}" }
                                     << "docsmith: cannot open '{in}': not a regular file";
    QTest::newRow("a FIFO as input to -getinfo") << "fifo" << QStringList { "{in}", "-getinfo", "-outfile", "{out}" }
                                                 << "docsmith: cannot open '{in}': not a regular file";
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
        // With a user password set, the file cannot be opened without one, unlike the files with
        // only an owner password in later tests.
        QVERIFY(writePdf(input, 2, {}, [](QPDFWriter &writer) {
            writer.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
        }));
    } else if (setup == "pdf") {
        QVERIFY(writePdf(input, 3));
    } else if (setup == "fifo") {
        // Opening a FIFO for reading waits for a writer, for good: docsmith must not open it.
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0644), 0);
    } else if (setup == "unreadable") {
        // Permission bits do not keep root from reading, so the case cannot be produced there and
        // the row is skipped.
        if (geteuid() == 0)
            QSKIP("root reads every file");
        QVERIFY(writePdf(input, 3));
        QVERIFY(QFile::setPermissions(input, QFileDevice::WriteOwner));
    }
    const QString output = folder.filePath("out.pdf");
    const QString subfolder = folder.filePath("sub");
    QVERIFY(QDir().mkdir(subfolder));
    // The same function expands the arguments and the expected message, so a message that quotes a
    // path is compared with the very path that was passed.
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
        // The first pass has shown that no output was created, so the second starts with a free
        // path and puts a file of its own there.
        if (existing)
            QVERIFY(writeBytes(output, "an earlier output"));
        const Run run = runDocsmith(expanded);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 2);
        // Just one line break means one message line, without qpdf's own warnings around it.
        QCOMPARE(run.standardError.count('\n'), 1);
        QVERIFY2(QString::fromUtf8(run.standardError).startsWith(expand(message)), run.standardError.constData());
        if (existing)
            QCOMPARE(readAll(output), QByteArray("an earlier output"));
        else
            QVERIFY(!QFileInfo::exists(output));
        QVERIFY(leftovers(folder.path()).isEmpty());
        // One row gives this folder as the output path. It must still be a folder afterwards,
        // neither removed nor replaced.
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
    // If it were allowed, a run meant to describe the PDF would replace it with a few lines of
    // text. The label check that follows shows that the pages are still there.
    QCOMPARE(overInput.exitCode, 2);
    QCOMPARE(overInput.standardError, "docsmith: cannot write '" + input.toUtf8() + "': it is the input PDF\n");
    QCOMPARE(labels(readPages(input)), (QList<int> { 1, 2 }));

    // Nor may the pages: the input is left as it is (mergeLeavesWhatItMayNotReplace has more).
    QCOMPARE(runDocsmith({ input, "-merge", "2", "1", "2", "-outfile", input }).exitCode, 2);
    QCOMPARE(labels(readPages(input)), (QList<int> { 1, 2 }));
}

void TstDocsmith::mergeLeavesWhatItMayNotReplace_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the input under its own name") << "input" << QStringList {} << "it is the input PDF";
    QTest::newRow("the input under another spelling") << "spelling" << QStringList {} << "it is the input PDF";
    QTest::newRow("a hard link to the input") << "link" << QStringList {} << "it is the input PDF";
    QTest::newRow("a symbolic link") << "symlink" << QStringList {} << "not a regular file";
    QTest::newRow("a FIFO") << "fifo" << QStringList {} << "not a regular file";
    QTest::newRow("a file, with -noreplace") << "file" << QStringList { "-noreplace" } << "exists";
    QTest::newRow("a symbolic link, with -noreplace") << "symlink" << QStringList { "-noreplace" } << "exists";
    QTest::newRow("the input, with -noreplace") << "input" << QStringList { "-noreplace" } << "exists";
}

void TstDocsmith::mergeLeavesWhatItMayNotReplace()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, options);
    QFETCH(QString, reason);
    QTemporaryDir folder(dir.filePath("protect-XXXXXX"));
    const QString input = folder.filePath("in.pdf");
    const QString elsewhere = folder.filePath("elsewhere.pdf");
    QVERIFY(writePdf(input, 3));
    QVERIFY(writeBytes(elsewhere, "another file"));
    // The "spelling" row reaches the input as "sub/../in.pdf", which the system resolves only when
    // "sub" exists.
    QVERIFY(QDir().mkdir(folder.filePath("sub")));
    QString output = folder.filePath("out.pdf");
    // This is the path of out.pdf, taken before the rows "input" and "spelling" turn output to the
    // input itself. The other rows create their object at this path.
    const QByteArray encoded = QFile::encodeName(output);
    if (setup == "input")
        output = input;
    else if (setup == "spelling")
        output = folder.filePath("sub/../in.pdf");
    else if (setup == "link")
        QCOMPARE(::link(QFile::encodeName(input).constData(), encoded.constData()), 0);
    else if (setup == "symlink")
        QVERIFY(QFile::link(elsewhere, output));
    else if (setup == "fifo")
        QCOMPARE(::mkfifo(encoded.constData(), 0644), 0);
    else if (setup == "file")
        QVERIFY(writeBytes(output, "an earlier output"));
    // Taken after the setup and before the run. As a snapshot contains the inode, a file rewritten
    // with equal content would be noticed too.
    const QByteArray before = snapshot(output);
    const QByteArray inputBefore = snapshot(input);

    const Run run = runDocsmith(QStringList { input, "-merge", "2", "-outfile", output } + options);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 2);
    // The whole line is compared. With -noreplace the reason is "exists" even for the input and
    // for a symbolic link, so that option is seen to come before the other checks.
    QCOMPARE(QString::fromUtf8(run.standardError), "docsmith: cannot write '" + output + "': " + reason + "\n");
    QCOMPARE(snapshot(output), before);
    QCOMPARE(snapshot(input), inputBefore);
    QCOMPARE(readAll(elsewhere), QByteArray("another file"));
    QVERIFY(leftovers(folder.path()).isEmpty());
}

void TstDocsmith::atomicFileNeverReplacesWhatAppeared_data()
{
    // keep selects whether the atomic file may replace something, appears what turns up at the
    // path between opening and committing, and reason the expected refusal.
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("appears"); // what another process puts at the path meanwhile
    QTest::addColumn<QString>("reason"); // empty: the new file takes the path
    QTest::newRow("with Keep, a file") << true << "file"
                                       << "exists";
    QTest::newRow("with Keep, a symbolic link") << true << "symlink"
                                                << "exists";
    QTest::newRow("with Keep, nothing") << true << ""
                                        << "";
    QTest::newRow("with Replace, a file") << false << "file"
                                          << "";
    QTest::newRow("with Replace, a symbolic link") << false << "symlink"
                                                   << "not a regular file";
}

// The check that -noreplace relies on is the rename (or the link of an unnamed file) itself: a
// file that appears after the output was opened is still never replaced.
void TstDocsmith::atomicFileNeverReplacesWhatAppeared()
{
    for (bool unnamed : { false, true }) {
        placeWhatAppeared(unnamed);
        if (QTest::currentTestFailed()) {
            qWarning(unnamed ? "written unnamed" : "written under a temporary name");
            return;
        }
    }
}

void TstDocsmith::placeWhatAppeared(bool unnamed)
{
    QFETCH(bool, keep);
    QFETCH(QString, appears);
    QFETCH(QString, reason);
    QTemporaryDir folder(dir.filePath("appears-XXXXXX"));
    const QString target = folder.filePath("out.pdf");
    // The options are the prefix of the temporary's name, what to do about an existing file, and
    // whether the temporary has a name at all. The prefix is the one that leftovers() searches
    // for.
    toolcommon::AtomicFile file(target.toStdString(),
        { ".docsmith-", keep ? toolcommon::Existing::Keep : toolcommon::Existing::Replace, unnamed });
    std::string why;
    // The output is opened while its path is still free. What appears there is created after this
    // call, so a check made at opening cannot be what protects it.
    QVERIFY2(file.open(&why), why.c_str());
    QCOMPARE(std::fputs("new", file.stream()) >= 0, true);
    if (appears == "file")
        QVERIFY(writeBytes(target, "theirs"));
    else if (appears == "symlink")
        QVERIFY(QFile::link(folder.filePath("elsewhere"), target));
    const QByteArray before = snapshot(target);

    const bool committed = file.commit(&why);
    QCOMPARE(committed, reason.isEmpty());
    if (committed) {
        QCOMPARE(readAll(target), QByteArray("new"));
    } else {
        QCOMPARE(QString::fromStdString(why), reason);
        // After a refusal, the other process's file must be the same inode with the same bytes.
        // The symbolic link points to a path where nothing exists, and it must remain a link.
        QCOMPARE(snapshot(target), before);
    }
    // Checked while the AtomicFile still exists, so the temporary has to be gone as soon as
    // commit() returns, whether it succeeded or not.
    QVERIFY(leftovers(folder.path()).isEmpty());
}

void TstDocsmith::batch_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("error"); // the start of standard error, which is empty when this is
    QTest::addColumn<QStringList>("outputs"); // "{a}=2 1": the page labels of a, or "=absent", "=unchanged"
    // {in} is a three-page PDF; {a}, {b} and {c} are outputs beside it, {dir} a folder there,
    // {missing} a folder that does not exist. A line "{N}text" of the plan or of the lines stands
    // for N such lines.
    QTest::newRow("a good plan") << QStringList {} << QByteArray("1-2\t{a}\n3 1\t{b}\n2\t{c}\n") << QStringList {} << 0
                                 << QByteArray("ok\t{a}\nok\t{b}\nok\t{c}\n") << ""
                                 << QStringList { "{a}=1 2", "{b}=3 1", "{c}=2" };
    QTest::newRow("blanks between ranges, empty lines and no final line break")
        << QStringList {} << QByteArray("\n 2  3 \t{a}\n\n1\t{b}") << QStringList {} << 0
        << QByteArray("ok\t{a}\nok\t{b}\n") << "" << QStringList { "{a}=2 3", "{b}=1" };
    QTest::newRow("a line without a tab")
        << QStringList {} << QByteArray("1\t{a}\n2 {b}\n") << QStringList {} << 2 << QByteArray()
        << "docsmith: plan '{plan}' line 2 has no tab between the page ranges" << QStringList { "{a}=absent" };
    // Each fault in a plan is expected to stop the run with code 2 and without output, even for
    // lines before it. The plan is therefore read to its end before the first file is written.
    QTest::newRow("an empty range list") << QStringList {} << QByteArray("1\t{a}\n\t{b}\n") << QStringList {} << 2
                                         << QByteArray() << "docsmith: plan '{plan}' line 2 has no page range"
                                         << QStringList { "{a}=absent", "{b}=absent" };
    QTest::newRow("a range that is not one")
        << QStringList {} << QByteArray("3-2\t{a}\n") << QStringList {} << 2 << QByteArray()
        << "docsmith: plan '{plan}' line 1 has the invalid page range '3-2'" << QStringList { "{a}=absent" };
    QTest::newRow("no output path") << QStringList {} << QByteArray("1\t{a}\n2\t\n") << QStringList {} << 2
                                    << QByteArray() << "docsmith: plan '{plan}' line 2 has no output path"
                                    << QStringList { "{a}=absent" };
    QTest::newRow("a plan that is not UTF-8")
        << QStringList {} << QByteArray("1\t{a}\n2\t{dir}/M\xfcller.pdf\n") << QStringList {} << 2 << QByteArray()
        << "docsmith: plan '{plan}' line 2 is not UTF-8" << QStringList { "{a}=absent" };
    QTest::newRow("an empty plan") << QStringList {} << QByteArray("") << QStringList {} << 2 << QByteArray()
                                   << "docsmith: plan '{plan}' lists no outputs" << QStringList {};
    QTest::newRow("a plan that cannot be read")
        << QStringList { "no plan" } << QByteArray() << QStringList {} << 2 << QByteArray()
        << "docsmith: cannot read plan '{plan}': No such file or directory" << QStringList {};
    QTest::newRow("an input that is not a PDF")
        << QStringList { "text {in}" } << QByteArray("1\t{a}\n") << QStringList {} << 2 << QByteArray()
        << "docsmith: cannot open '{in}': not a PDF file" << QStringList { "{a}=absent" };
    QTest::newRow("a FIFO as input") << QStringList { "fifo {in}" } << QByteArray("1\t{a}\n") << QStringList {} << 2
                                     << QByteArray() << "docsmith: cannot open '{in}': not a regular file"
                                     << QStringList { "{a}=absent" };
    // In contrast to a fault in the plan, a page that the input does not have fails its own line
    // only. The lines before and after it are written, and the run ends with 3.
    QTest::newRow("a page past the end") << QStringList {} << QByteArray("1\t{a}\n2-4\t{b}\n3\t{c}\n") << QStringList {}
                                         << 3
                                         << QByteArray("ok\t{a}\nfailed\t{b}\trange 2-4 is outside '{in}' (3 pages)\n"
                                                       "ok\t{c}\n")
                                         << "" << QStringList { "{a}=1", "{b}=absent", "{c}=3" };
    QTest::newRow("the input as output") << QStringList {} << QByteArray("1\t{in}\n2\t{a}\n") << QStringList {} << 3
                                         << QByteArray("failed\t{in}\tit is the input PDF\nok\t{a}\n") << ""
                                         << QStringList { "{a}=2" };
    QTest::newRow("a hard link to the input")
        << QStringList { "link {b}" } << QByteArray("1\t{b}\n") << QStringList {} << 3
        << QByteArray("failed\t{b}\tit is the input PDF\n") << "" << QStringList { "{b}=unchanged" };
    QTest::newRow("one output in a folder that does not exist")
        << QStringList {} << QByteArray("1\t{missing}/x.pdf\n2\t{a}\n") << QStringList {} << 3
        << QByteArray("failed\t{missing}/x.pdf\tNo such file or directory\nok\t{a}\n") << "" << QStringList { "{a}=2" };
    QTest::newRow("two lines naming one output")
        << QStringList {} << QByteArray("1\t{a}\n2\t{b}\n3\t{a}\n") << QStringList {} << 3
        << QByteArray("ok\t{a}\nok\t{b}\nfailed\t{a}\twritten by plan line 1\n") << ""
        << QStringList { "{a}=1", "{b}=2" };
    // The second path goes through the folder "sub" and back, so the two lines differ as text
    // while naming one file. Comparing the strings would miss it, and the second output would
    // replace the first.
    QTest::newRow("another spelling of an output written before")
        << QStringList {} << QByteArray("1\t{a}\n2\t{dir}/../a.pdf\n") << QStringList {} << 3
        << QByteArray("ok\t{a}\nfailed\t{dir}/../a.pdf\twritten by plan line 1\n") << "" << QStringList { "{a}=1" };
    // Only an output that was really written blocks its path. Page 9 does not exist, so the first
    // line leaves nothing behind and the second may use the name.
    QTest::newRow("a line that failed leaves its output to a later line")
        << QStringList {} << QByteArray("9\t{a}\n3\t{a}\n") << QStringList {} << 3
        << QByteArray("failed\t{a}\tpage 9 is outside '{in}' (3 pages)\nok\t{a}\n") << "" << QStringList { "{a}=3" };
    QTest::newRow("a symbolic link at an output")
        << QStringList { "symlink {a}" } << QByteArray("1\t{a}\n2\t{b}\n") << QStringList {} << 3
        << QByteArray("failed\t{a}\tnot a regular file\nok\t{b}\n") << "" << QStringList { "{a}=unchanged", "{b}=2" };
    QTest::newRow("a FIFO at an output") << QStringList { "fifo {a}" } << QByteArray("1\t{a}\n") << QStringList {} << 3
                                         << QByteArray("failed\t{a}\tnot a regular file\n") << ""
                                         << QStringList { "{a}=unchanged" };
    QTest::newRow("an existing file is replaced")
        << QStringList { "file {a}" } << QByteArray("2\t{a}\n") << QStringList {} << 0 << QByteArray("ok\t{a}\n") << ""
        << QStringList { "{a}=2" };
    QTest::newRow("an existing file with -noreplace")
        << QStringList { "file {a}" } << QByteArray("1\t{a}\n2\t{b}\n") << QStringList { "-noreplace" } << 3
        << QByteArray("failed\t{a}\texists\nok\t{b}\n") << "" << QStringList { "{a}=unchanged", "{b}=2" };
    // Here the second line finds the file that the first one has just written, and with -noreplace
    // the reason is that it exists, not the line that wrote it.
    QTest::newRow("two lines naming one output with -noreplace")
        << QStringList {} << QByteArray("1\t{a}\n2\t{a}\n") << QStringList { "-noreplace" } << 3
        << QByteArray("ok\t{a}\nfailed\t{a}\texists\n") << "" << QStringList { "{a}=1" };
    // One line succeeds and 99,999 fail, which makes 100,000 result lines. A search through all
    // earlier outputs for each line would make this row very slow.
    QTest::newRow("100,000 lines naming one output")
        << QStringList {} << QByteArray("1\t{a}\n{99999}2\t{a}\n") << QStringList {} << 3
        << QByteArray("ok\t{a}\n{99999}failed\t{a}\twritten by plan line 1\n") << "" << QStringList { "{a}=1" };
    QTest::newRow("100,000 lines, the last one bad")
        << QStringList {} << QByteArray("{99999}1\t{a}\n2\n") << QStringList {} << 2 << QByteArray()
        << "docsmith: plan '{plan}' line 100000 has no tab" << QStringList { "{a}=absent" };
}

// Each row twice: as docsmith writes it, and as four workers do, which must give the same lines
// in the same order and the same files. The workers are forked from this process, since docsmith
// starts more than one only for plans large enough to pay for them.
void TstDocsmith::batch()
{
    // The first pass starts the program itself and the second calls writeBatch in this process
    // with four workers. The warning after a failure says which of the two it was, as both belong
    // to the same row.
    for (int threads : { 1, 4 }) {
        runBatchRow(threads);
        if (QTest::currentTestFailed()) {
            qWarning("with %d threads", threads);
            return;
        }
    }
}

void TstDocsmith::runBatchRow(int threads)
{
    QFETCH(QStringList, setup);
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, lines);
    QFETCH(QString, error);
    QFETCH(QStringList, outputs);
    QTemporaryDir folder(dir.filePath("batch-XXXXXX"));
    const QString input = folder.filePath("in.pdf");
    const QString planPath = folder.filePath("plan.txt");
    const QString subfolder = folder.filePath("sub");
    QVERIFY(QDir().mkdir(subfolder));
    QVERIFY(writePdf(input, 3));
    QVERIFY(writeBytes(folder.filePath("elsewhere.pdf"), "another file"));
    const QMap<QString, QString> names { { "{in}", input }, { "{a}", folder.filePath("a.pdf") },
        { "{b}", folder.filePath("b.pdf") }, { "{c}", folder.filePath("c.pdf") }, { "{dir}", subfolder },
        { "{missing}", folder.filePath("missing") }, { "{plan}", planPath } };
    auto expand = [&](QByteArray text) {
        // Placeholders are replaced by paths encoded as file names, in the plan, in the expected
        // lines and in the expected error alike. All work on bytes, so a plan that is not UTF-8
        // arrives unchanged.
        for (auto it = names.begin(); it != names.end(); ++it)
            text.replace(it.key().toUtf8(), QFile::encodeName(it.value()));
        return text;
    };
    for (const QString &step : setup) {
        // A step is a word and a placeholder, such as "symlink {a}". The step "no plan" matches
        // none of the branches below; it takes effect where the plan is written, or rather left
        // out.
        const QString what = step.section(' ', 0, 0);
        const QString at = names.value(step.section(' ', 1));
        const QByteArray encoded = QFile::encodeName(at);
        if (what == "file") {
            QVERIFY(writeBytes(at, "an earlier output"));
        } else if (what == "text") {
            QVERIFY(writeBytes(at, "a letter, not a PDF\n"));
        } else if (what == "symlink") {
            QVERIFY(QFile::link(folder.filePath("elsewhere.pdf"), at));
        } else if (what == "fifo") {
            // The input has already been written as a PDF, and mkfifo fails when something is at
            // the path, so the file has to go first.
            QFile::remove(at);
            QCOMPARE(::mkfifo(encoded.constData(), 0644), 0);
        } else if (what == "link") {
            QCOMPARE(::link(QFile::encodeName(input).constData(), encoded.constData()), 0);
        }
    }
    if (!setup.contains("no plan"))
        QVERIFY(writeBytes(planPath, repeatLines(expand(plan))));
    // Taken when the setup is complete, so "unchanged" refers to what the setup put there. A path
    // with nothing at it gives "absent".
    QMap<QString, QByteArray> before;
    for (const char *name : { "{in}", "{a}", "{b}", "{c}" })
        before[name] = snapshot(names[name]);

    if (threads > 1 && exitCode == 2)
        return; // Refused before any output, as the first pass showed.
    const FullRun run = threads == 1 ? runCapturing(QStringList { input, "-batch", planPath } + options)
                                     : writeBatchHere(input, planPath, options.contains("-noreplace"), threads);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    // The expected lines are expanded and multiplied just like the plan, so "{99999}" in both
    // stands for the same number of lines.
    const QByteArray expected = repeatLines(expand(lines));
    if (run.standardOutput != expected) {
        // The whole of a 100,000-line output would drown the report.
        QCOMPARE(run.standardOutput.left(2000), expected.left(2000));
        QCOMPARE(run.standardOutput.size(), expected.size());
        QFAIL("the lines differ past their start");
    }
    if (error.isEmpty()) {
        QCOMPARE(run.standardError, QByteArray());
    } else {
        QCOMPARE(run.standardError.count('\n'), 1);
        QVERIFY2(run.standardError.startsWith(expand(error.toUtf8())), run.standardError.constData());
    }
    // Each check names an output and its state after the run: "absent", "unchanged", or the labels
    // of its pages in order, so "{a}=2 1" means page 2 followed by page 1.
    for (const QString &check : outputs) {
        const QString name = check.section('=', 0, 0);
        const QString state = check.section('=', 1);
        const QString file = names.value(name);
        if (state == "absent")
            QVERIFY2(!QFileInfo::exists(file), qPrintable(name));
        else if (state == "unchanged")
            QCOMPARE(snapshot(file), before[name]);
        else
            QCOMPARE(labels(readPages(file)), numbers(state));
    }
    // Whatever the plan asked for, the input is the same file as before, and the file that
    // symbolic links point to has not been written through them.
    QCOMPARE(snapshot(input), before["{in}"]);
    QCOMPARE(readAll(folder.filePath("elsewhere.pdf")), QByteArray("another file"));
    QVERIFY(leftovers(folder.path()).isEmpty());
    QVERIFY(leftovers(subfolder).isEmpty());
}

void TstDocsmith::batchWritesWhatMergeWrites_data()
{
    // kind selects how the input is made. Each string in outputs is one output of the batch, and
    // its ranges also serve as the arguments of one -merge.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("outputs"); // the page ranges of each output, as -merge takes them
    QTest::newRow("links between pages and a note on its page")
        << "links" << QStringList { "1 3 3", "3", "1-2", "2-4", "4 1", "1", "3 1" };
    QTest::newRow("pages that inherit from a nested tree")
        << "nested" << QStringList { "5 2 3-4", "1", "4-5", "2", "1-5", "3 3" };
    QTest::newRow("form fields") << "form" << QStringList { "2 2", "1-3", "3", "1", "2-3 1" };
    // The walk by counts finds pages 1 to 3 and not 4 and 5, which come from qpdf's own page list.
    QTest::newRow("a subtree whose count is wrong") << "miscounted" << QStringList { "1", "5", "4-5 1", "2", "3" };
}

// One process writing every output must give what one -merge per output gives, output by output,
// though the input it copies from is the same open file all along.
void TstDocsmith::batchWritesWhatMergeWrites()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, outputs);
    QTemporaryDir folder(dir.filePath("same-XXXXXX"));
    const QString input = folder.filePath("in.pdf");
    if (kind == "links")
        QVERIFY(writePdf(input, 4, addLinks));
    else if (kind == "form")
        QVERIFY(writePdf(input, 3, addForm));
    else if (kind == "miscounted")
        QVERIFY(writeNestedTreePdf(input, false, 1));
    else
        QVERIFY(writeNestedTreePdf(input, true));
    QByteArray plan;
    for (int i = 0; i < outputs.size(); ++i) {
        const QString merged = folder.filePath(QStringLiteral("merged-%1.pdf").arg(i));
        // Output i exists once as merged-i, written by a run of its own, and gets line i of the
        // plan as batch-i. The merged file is the reference for the comparison below.
        QCOMPARE(
            runDocsmith(QStringList { input, "-merge" } + outputs[i].split(' ') + QStringList { "-outfile", merged })
                .exitCode,
            0);
        plan += outputs[i].toUtf8() + '\t' + QFile::encodeName(folder.filePath(QStringLiteral("batch-%1.pdf").arg(i)))
            + '\n';
    }
    QVERIFY(writeBytes(folder.filePath("plan.txt"), plan));
    // Workers each copy from their own share of the input: the outputs must not depend on which one did.
    QByteArray threadedPlan = plan;
    // Only file names start with "batch-" here, so the replacement turns the outputs into
    // threaded-i and touches nothing else. The files of both batch runs can then be compared side
    // by side.
    threadedPlan.replace("/batch-", "/threaded-");
    QVERIFY(writeBytes(folder.filePath("threaded.txt"), threadedPlan));
    for (int threads : { 1, 3 }) {
        const FullRun run = threads == 1 ? runCapturing({ input, "-batch", folder.filePath("plan.txt") })
                                         : writeBatchHere(input, folder.filePath("threaded.txt"), false, threads);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.standardError, QByteArray());
        QCOMPARE(run.standardOutput.count("ok\t"), outputs.size());
    }
    for (int i = 0; i < outputs.size(); ++i) {
        const QString merged = folder.filePath(QStringLiteral("merged-%1.pdf").arg(i));
        const QStringList expected = describePdf(merged);
        const QList<QByteArray> texts = layouts(merged, folder.filePath("layouts"));
        // layouts() gives an empty list when pagescope fails. Without this check, a failure for
        // both files would pass as equal layouts.
        QCOMPARE(texts.size(), readPages(merged).size());
        for (const char *form : { "batch", "threaded" }) {
            // The bytes of the files may differ, since objects can be numbered in another order.
            // They are compared by what a reader finds in them and by the layout that pagescope
            // gives each page.
            const QString batched = folder.filePath(QStringLiteral("%1-%2.pdf").arg(form).arg(i));
            QCOMPARE(describePdf(batched), expected);
            QCOMPARE(layouts(batched, folder.filePath("layouts")), texts);
        }
    }
}

// A plan of thousands of pages is written by several workers one after the other, and with -j 4
// by many at once; both must give the same lines and files. Some lines name the output of a line
// that another worker writes, which must be finished first.
void TstDocsmith::workersWriteWhatOneWriterWrites()
{
    QTemporaryDir folder(dir.filePath("workers-XXXXXX"));
    const QString input = folder.filePath("in.pdf");
    QVERIFY(writePdf(input, 300, addLinks));
    constexpr int outputs = 2500;
    auto rangesOf = [](int i) {
        const int first = i * 7 % 300 + 1;
        return i % 3 == 0 ? QStringList { QString::number(first) }
                          : QStringList { QStringLiteral("%1-%2").arg(first).arg(std::min(first + i % 4, 300)), "3" };
    };
    auto outputOf = [](int i) { return i % 400 == 399 && i >= 1000 ? i - 1000 : i; };
    QMap<QString, FullRun> runs;
    for (const QString threads : { "1", "4" }) {
        const QString into = folder.filePath("j" + threads);
        QVERIFY(QDir().mkdir(into));
        QByteArray plan;
        for (int i = 0; i < outputs; ++i)
            plan += rangesOf(i).join(' ').toUtf8() + '\t'
                + QFile::encodeName(into + QStringLiteral("/out-%1.pdf").arg(outputOf(i))) + '\n';
        QVERIFY(writeBytes(into + "/plan.txt", plan));
        runs[threads] = runCapturing({ input, "-batch", into + "/plan.txt", "-j", threads });
        QVERIFY(leftovers(into).isEmpty());
    }
    QCOMPARE(runs["1"].exitCode, 3);
    QCOMPARE(runs["1"].standardError, QByteArray());
    QCOMPARE(runs["4"].exitCode, 3);
    // The two runs write to different folders, so the folder name in the lines is made equal
    // first. After that, the order and the wording must agree to the byte.
    QCOMPARE(runs["4"].standardOutput.replace("/j4/", "/j1/"), runs["1"].standardOutput);
    const QList<QByteArray> lines = runs["1"].standardOutput.split('\n');
    // The last line ends with a line break too, so the split gives one empty piece at the end.
    QCOMPARE(lines.size(), outputs + 1);
    for (int i = 0; i < outputs; ++i) {
        const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("j1/out-%1.pdf").arg(outputOf(i))));
        const QByteArray expected = outputOf(i) == i
            ? "ok\t" + path
            : "failed\t" + path + "\twritten by plan line " + QByteArray::number(outputOf(i) + 1);
        QCOMPARE(lines[i], expected);
    }
    // Every 23rd output is opened, as reading all 2500 in both folders would take long. The step
    // shares no factor with the 3, 4 and 400 in the plan, so the sample covers each kind of line.
    for (int i = 0; i < outputs; i += 23) {
        if (outputOf(i) != i)
            continue;
        const QString one = folder.filePath(QStringLiteral("j1/out-%1.pdf").arg(i));
        QList<int> pages;
        for (const QString &range : rangesOf(i)) {
            // For a single page such as "15", both sections give the whole text, so the loop runs
            // once. For "8-9" it adds 8 and 9.
            for (int page = range.section('-', 0, 0).toInt(); page <= range.section('-', -1).toInt(); ++page)
                pages << page;
        }
        QCOMPARE(labels(readPages(one)), pages);
        QCOMPARE(describePdf(folder.filePath(QStringLiteral("j4/out-%1.pdf").arg(i))), describePdf(one));
    }
}

// A worker killed while it writes fails the output it was writing, and that one only: its
// temporary goes, and a new worker writes the rest of its share.
void TstDocsmith::aKilledWriterFailsOnlyItsOutput()
{
    QTemporaryDir folder(dir.filePath("killed-XXXXXX"));
    const QString input = folder.filePath("in.pdf");
    QVERIFY(writePdf(input, 300));
    // Outputs of 40 pages each, so that a worker spends most of its time with a temporary open.
    constexpr int outputs = 3000;
    constexpr int pagesEach = 40;
    // The first page runs from 1 to 260, as the remainder is at most 259. With 40 pages each, the
    // last page is at most 299, inside the 300 of the input.
    const auto firstPage = [](int i) { return (i * 7) % (300 - pagesEach) + 1; };
    QByteArray plan;
    for (int i = 0; i < outputs; ++i)
        plan += QByteArray::number(firstPage(i)) + '-' + QByteArray::number(firstPage(i) + pagesEach - 1) + '\t'
            + QFile::encodeName(folder.filePath(QString("out-%1.pdf").arg(i))) + '\n';
    QVERIFY(writeBytes(folder.filePath("plan.txt"), plan));

    QProcess process;
    // Its lines go to a file: a pipe nobody reads while the workers are looked at would hold
    // docsmith, and its workers with it, between two outputs.
    const QString results = folder.filePath("results.txt");
    process.setStandardOutputFile(results);
    process.start(fixtures::toolPath("docsmith"), QStringList { input, "-batch", folder.filePath("plan.txt") });
    QVERIFY(process.waitForStarted());
    // A worker stopped while it holds a temporary is killed while it writes, before the output is
    // in place.
    bool killed = false;
    QElapsedTimer timer;
    timer.start();
    // Goes round until a worker is caught in the middle of an output, docsmith ends, or 20 seconds
    // are over.
    while (!killed && process.state() == QProcess::Running && timer.elapsed() < 20000) {
        for (pid_t worker : childrenOf(process.processId())) {
            // Looked at while it runs, and stopped only then: a worker stopped again and again
            // would hardly move from one look to the next.
            if (!holdsTemporary(worker, folder.path()))
                continue;
            ::kill(worker, SIGSTOP);
            // A stop signal takes effect some time after kill() returns. The loop waits until the
            // worker is neither running nor sleeping, which leaves it stopped, ended or gone.
            QTRY_VERIFY(processState(worker) != 'R' && processState(worker) != 'S' && processState(worker) != 'D');
            // Looked at again now that the worker stands still: between the first look and the
            // stop, it may have put its output in place. While it is stopped nothing can change,
            // so a temporary seen here is still open when the kill arrives.
            if (processState(worker) == 'T' && holdsTemporary(worker, folder.path())) {
                ::kill(worker, SIGKILL);
                killed = true;
                break;
            }
            ::kill(worker, SIGCONT);
        }
    }
    if (!killed)
        QSKIP("docsmith finished before its worker could be killed");
    QVERIFY(process.waitForFinished(60000));
    // The parent survives the death of its worker and ends by itself, with an exit code and not by
    // a signal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(leftovers(folder.path()).isEmpty());
    QFile resultFile(results);
    QVERIFY(resultFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = resultFile.readAll().split('\n');
    QCOMPARE(lines.size(), outputs + 1);
    int failed = -1;
    for (int i = 0; i < outputs; ++i) {
        const QByteArray path = QFile::encodeName(folder.filePath(QString("out-%1.pdf").arg(i)));
        if (lines[i].startsWith("failed\t")) {
            // failed is still -1 at the first failed line. A second one finds the index of the
            // first and ends the test, so one killed worker cannot cost two outputs.
            QCOMPARE(failed, -1);
            failed = i;
            QCOMPARE(lines[i], "failed\t" + path + "\tits writer process was ended by signal 9 (Killed)");
            QVERIFY(!QFileInfo::exists(QString::fromUtf8(path)));
        } else {
            QCOMPARE(lines[i], "ok\t" + path);
        }
    }
    // Killed after its output was in place, before it said so, the worker wrote that output: it is
    // reported written, and is whole.
    QCOMPARE(process.exitCode(), failed >= 0 ? 3 : 0);
    // Looks at the first and last outputs and at the neighbours of the failed one, which the
    // killed worker or its successor may have written. When nothing failed, or the failure was at
    // an edge, some of these numbers lie outside the plan and are passed over.
    for (int i : { 0, failed - 1, failed + 1, failed + 2, outputs - 1 }) {
        if (i >= 0 && i < outputs && i != failed) {
            QList<int> expected;
            for (int page = firstPage(i); page < firstPage(i) + pagesEach; ++page)
                expected << page;
            QCOMPARE(labels(readPages(folder.filePath(QString("out-%1.pdf").arg(i)))), expected);
        }
    }
}

// qpdf finds a stream's wrong length only when a worker copies it: the warning line must tell
// of it all the same.
void TstDocsmith::workersReportTheRepairsTheyMade()
{
    QTemporaryDir folder(dir.filePath("repairs-XXXXXX"));
    const QString input = folder.filePath("in.pdf");
    QVERIFY(writePdf(input, 4));
    QByteArray bytes = readAll(input);
    const QRegularExpressionMatch length
        = QRegularExpression("/Length (\\d+)").globalMatch(QString::fromLatin1(bytes)).next();
    QVERIFY(length.hasMatch());
    // Of the same number of digits, so that no offset in the file moves.
    const int wrong = length.captured(1).toInt() + (length.captured(1).endsWith('9') ? -1 : 1);
    // The text was converted as Latin-1, so positions in it are positions in the file. A 44
    // becomes 45, and a 49 becomes 48, because 9 + 1 would need another digit.
    bytes.replace(length.capturedStart(1), length.capturedLength(1), QByteArray::number(wrong));
    QVERIFY(writeBytes(input, bytes));
    const QString info = folder.filePath("info.txt");
    // Counting the pages reads no content stream, so the wrong length goes unnoticed and no
    // warning appears. This shows that the warning further down can come only from the copying.
    QCOMPARE(runCapturing({ input, "-getinfo", "-outfile", info }).standardError, QByteArray());

    QVERIFY(writeBytes(folder.filePath("plan.txt"),
        "1-2\t" + QFile::encodeName(folder.filePath("a.pdf")) + "\n3-4\t" + QFile::encodeName(folder.filePath("b.pdf"))
            + "\n"));
    const FullRun run = runCapturing({ input, "-batch", folder.filePath("plan.txt") });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(labels(readPages(folder.filePath("a.pdf"))), (QList<int> { 1, 2 }));
    QCOMPARE(labels(readPages(folder.filePath("b.pdf"))), (QList<int> { 3, 4 }));
    // One line for the whole run, although the plan has two outputs.
    QCOMPARE(run.standardError.count('\n'), 1);
    QVERIFY2(run.standardError.startsWith(
                 "docsmith: warning: '" + QFile::encodeName(input) + "' is damaged and was repaired ("),
        run.standardError.constData());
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
    // Looks five thousand times a second at most, so that the short life of a temporary is not
    // missed. The time limit and the state of the process keep the loop from running on when none
    // is found.
    while (!writesInto(process.processId(), folder.path()) && process.state() == QProcess::Running
        && timer.elapsed() < 20000)
        QThread::usleep(200);
    if (process.state() != QProcess::Running)
        QSKIP("docsmith finished before it could be interrupted");
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(20000));
    // QProcess reports CrashExit for a process that a signal ended. docsmith therefore cleans up
    // and still dies by the signal, so its caller can tell an interrupted run from a failed one.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY(leftovers(folder.path()).isEmpty());
    QVERIFY(!QFileInfo::exists(output));
}

void TstDocsmith::anInterruptedBatchKeepsWhatItReported_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QStringList>("threads");
    QTest::newRow("SIGTERM, as the app stops a tool") << int(SIGTERM) << QStringList {};
    QTest::newRow("SIGINT, as Ctrl+C does") << int(SIGINT) << QStringList {};
    QTest::newRow("SIGHUP, as a closed terminal does") << int(SIGHUP) << QStringList {};
    QTest::newRow("SIGTERM while four threads write") << int(SIGTERM) << QStringList { "-j", "4" };
}

void TstDocsmith::anInterruptedBatchKeepsWhatItReported()
{
    QFETCH(int, signalNumber);
    QFETCH(QStringList, threads);
    QTemporaryDir folder(dir.filePath("stopped-XXXXXX"));
    const QString input = folder.filePath("in.pdf");
    QVERIFY(writePdf(input, 300));
    // Enough outputs that the batch is still running when the first ones are reported.
    QByteArray plan;
    // Output i is the single page i % 300 + 1, so output 300 shows page 1 again. The check after
    // the interruption uses the same formula.
    for (int i = 0; i < 6000; ++i)
        plan += QByteArray::number(i % 300 + 1) + '\t'
            + QFile::encodeName(folder.filePath(QString("out-%1.pdf").arg(i))) + '\n';
    QVERIFY(writeBytes(folder.filePath("plan.txt"), plan));

    QProcess process;
    process.start(
        fixtures::toolPath("docsmith"), QStringList { input, "-batch", folder.filePath("plan.txt") } + threads);
    QVERIFY(process.waitForStarted());
    QByteArray reported;
    QElapsedTimer timer;
    timer.start();
    // Waits for three complete lines, so there is something to hold docsmith to. waitForReadyRead
    // also keeps the pipe moving; without it, docsmith would stop once the pipe was full.
    while (reported.count('\n') < 3 && process.state() == QProcess::Running && timer.elapsed() < 20000) {
        process.waitForReadyRead(100);
        reported += process.readAllStandardOutput();
    }
    // Best stopped while a temporary exists, as it does for most of the run.
    while (!writesInto(process.processId(), folder.path()) && process.state() == QProcess::Running
        && timer.elapsed() < 20000)
        QThread::usleep(100);
    if (process.state() != QProcess::Running)
        QSKIP("docsmith finished before it could be interrupted");
    ::kill(pid_t(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // Fetches what was still on its way when the signal came. These lines count as reported, so
    // their outputs must exist as well.
    reported += process.readAllStandardOutput();

    QVERIFY(leftovers(folder.path()).isEmpty());
    const QList<QByteArray> lines = reported.split('\n');
    // Three line breaks split the text into at least four pieces. Fewer than 6000 shows that the
    // batch was really cut short.
    QVERIFY(lines.size() > 3);
    QVERIFY(lines.size() < 6000);
    // Every line is whole, and every output reported written is there and complete.
    QCOMPARE(lines.last(), QByteArray());
    for (int i = 0; i + 1 < lines.size(); ++i) {
        // Lines come in the order of the plan, even with four threads, so the i-th line reported
        // must belong to output i.
        QCOMPARE(lines[i], "ok\t" + QFile::encodeName(folder.filePath(QString("out-%1.pdf").arg(i))));
        QCOMPARE(labels(readPages(folder.filePath(QString("out-%1.pdf").arg(i)))), QList<int> { i % 300 + 1 });
    }
}

void TstDocsmith::repairsADamagedFile()
{
    const QString input = path("damaged.pdf");
    QVERIFY(writePdf(input, 4));
    QByteArray bytes = readAll(input);
    // Point startxref at nothing: qpdf has to rebuild the cross-reference table by scanning.
    const int at = bytes.lastIndexOf("startxref");
    QVERIFY(at > 0);
    // Everything from the last startxref on is replaced by an offset far past the end of the file.
    // The objects themselves are untouched, so a scan of the file can find all of them.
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
        // An empty user password encrypts the file but lets anyone open it. The owner password
        // would be needed only to change what is permitted.
        writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    }));
    const QString info = path("owner-only.txt");
    QCOMPARE(runDocsmith({ input, "-getinfo", "-outfile", info }).exitCode, 0);
    const QByteArray text = readAll(info);
    QVERIFY(text.startsWith("NumberOfPages: 3\n"));
    QVERIFY(text.contains("\nEncrypted: yes\n"));
    const QString output = path("owner-only-out.pdf");
    // A range that runs backwards is refused with code 2 here too, so the output comes from the
    // next run alone.
    QCOMPARE(runDocsmith({ input, "-merge", "3-2", "-outfile", output }).exitCode, 2);
    QCOMPARE(runDocsmith({ input, "-merge", "2-3", "-outfile", output }).exitCode, 0);
    // The content streams were encrypted in the input; the copies must read as plain text.
    QCOMPARE(labels(readPages(output)), (QList<int> { 2, 3 }));
}

void TstDocsmith::aHandedOverKeyOpensTheInput_data()
{
    QTest::addColumn<QString>("key"); // "counted": the key the count handed over
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("the key the count handed over") << "counted" << 0 << "";
    QTest::newRow("another key") << "altered" << 2 << "the file key handed over does not open it";
    QTest::newRow("no key at all") << "zz" << 2 << "the file key handed over is not a key";
    QTest::newRow("nothing on the descriptor") << "" << 2 << "cannot read the file key";
}

void TstDocsmith::aHandedOverKeyOpensTheInput()
{
    QFETCH(QString, key);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    const QString input = path("keyed.pdf");
    QVERIFY(writePdf(input, 3, {}, [](QPDFWriter &writer) {
        // The second permission is false: extracting text is not allowed. The written output is
        // asked for the same permission later, which shows that -keep-encryption carries it over.
        writer.setR6EncryptionParameters("", "owner", true, false, true, true, true, true, qpdf_r3p_full, true);
    }));
    const QString descriptor = QString::number(pdftools::ToolRun::secretDescriptor);
    const QString copy = path("keyed-plain.pdf");
    pdftools::ToolRun count(fixtures::toolPath(QStringLiteral("docsmith")),
        { input, "-getinfo", "-outfile", path("keyed.txt"), "-key-out", descriptor, "-plain-copy", copy });
    // Has to be set before the run, since the channel for the key must be open when docsmith
    // starts and finds its number after -key-out.
    count.receiveSecret();
    QVERIFY(count.runToEnd().succeeded());
    QByteArray counted = count.receivedSecret().trimmed();
    // The encryption of this file has a key of 32 bytes, handed over as two characters for each
    // byte.
    QCOMPARE(counted.size(), 64);
    // The copy holds the pages, readable without the key.
    QCOMPARE(labels(readPages(copy)), (QList<int> { 1, 2, 3 }));
    QPDF plainCopy;
    plainCopy.processFile(copy.toLocal8Bit().constData());
    QVERIFY(!plainCopy.isEncrypted());

    QByteArray handed = key.toLatin1();
    if (key == "counted" || key == "altered")
        handed = counted;
    // Changing one character to another digit keeps the length and form of a key. docsmith then
    // fails when it tries the key on the input, a different error from the one for "zz", which is
    // no key at all.
    if (key == "altered")
        handed[0] = handed[0] == '0' ? '1' : '0';
    const QString output = path("keyed-out.pdf");
    // All rows use one output path. The file that the successful row wrote would make the later
    // check for an absent output fail.
    QFile::remove(output);
    pdftools::ToolRun merge(fixtures::toolPath(QStringLiteral("docsmith")),
        { input, "-merge", "3", "1", "-outfile", output, "-keep-encryption", "-key-in", descriptor });
    merge.handSecret(handed);
    const pdftools::ToolResult run = merge.runToEnd();
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode != 0) {
        QVERIFY2(
            run.errorLine.startsWith("docsmith: cannot open '" + input + "': " + error), qPrintable(run.errorLine));
        QVERIFY(!QFile::exists(output));
        return;
    }
    QCOMPARE(run.standardError, QByteArray());
    // Encrypted as the input, and opened by its empty user password.
    QPDF written;
    written.processFile(output.toLocal8Bit().constData());
    QVERIFY(written.isEncrypted());
    // Without this permission in the output, a split would quietly lift a restriction that the
    // input carried.
    QVERIFY(!written.allowExtractAll());
    QCOMPARE(labels(readPages(output)), (QList<int> { 3, 1 }));

    // A plain input hands no key over and gets no copy, and is opened as ever with a key.
    QVERIFY(writePdf(path("unkeyed.pdf"), 2));
    pdftools::ToolRun plainCount(fixtures::toolPath(QStringLiteral("docsmith")),
        { path("unkeyed.pdf"), "-getinfo", "-outfile", path("unkeyed.txt"), "-key-out", descriptor, "-plain-copy",
            path("unkeyed-copy.pdf") });
    plainCount.receiveSecret();
    QVERIFY(plainCount.runToEnd().succeeded());
    // There is no key for a plain input, so nothing arrives on the descriptor and no copy is made.
    // A caller can tell from that to go on with the input itself.
    QCOMPARE(plainCount.receivedSecret(), QByteArray());
    QVERIFY(!QFile::exists(path("unkeyed-copy.pdf")));
    pdftools::ToolRun plainMerge(fixtures::toolPath(QStringLiteral("docsmith")),
        { path("unkeyed.pdf"), "-merge", "2", "-outfile", path("unkeyed-out.pdf"), "-key-in", descriptor });
    plainMerge.handSecret(counted);
    QVERIFY(plainMerge.runToEnd().succeeded());
}

void TstDocsmith::outline()
{
    const QString input = path("outlined.pdf");
    QVERIFY(writeOutlinedPdf(input));
    Run run = runDocsmith({ input, "-outline", "-outfile", path("outline.txt") });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());
    // Each line has the level, the page and the title. The tab and the line break in chapter 2
    // become blanks, as they would break up the line. "Nowhere" gets page 0, and the ring below
    // chapter 2 ends after 2.2.a.
    QCOMPARE(QString::fromUtf8(readAll(path("outline.txt"))),
        QStringLiteral("1\t1\tChapter 1\n2\t2\tSection 1.1\n2\t3\tSection 1.2\n1\t4\tChapter 2 Results and more\n"
                       "2\t5\tSection 2.1\n2\t6\tSection 2.2\n3\t6\tParagraph 2.2.a\n1\t0\tNowhere\n"));
    QVERIFY(writePdf(path("plain.pdf"), 2));
    QCOMPARE(runDocsmith({ path("plain.pdf"), "-outline", "-outfile", path("none.txt") }).exitCode, 0);
    QCOMPARE(readAll(path("none.txt")), QByteArray());

    // Each output keeps the entries that point into it, below the entries they were below.
    QFile plan(path("outline-plan.txt"));
    QVERIFY(plan.open(QIODevice::WriteOnly));
    // Three outputs: pages 1 to 3, pages 4 to 6, and page 2 with 5 and 6. The third contains
    // neither page that a chapter entry points to.
    plan.write(("1-3\t" + path("a.pdf") + "\n4-6\t" + path("b.pdf") + "\n2 5-6\t" + path("c.pdf") + "\n").toUtf8());
    plan.close();
    run = runDocsmith({ input, "-batch", path("outline-plan.txt"), "-keep-outline" });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(
        fixtures::outlineOf(path("a.pdf")), (QStringList { "1 1 Chapter 1", "2 2 Section 1.1", "2 3 Section 1.2" }));
    // Pages 4, 5 and 6 are 1, 2 and 3 in this output, and the entries point to the new numbers.
    // The title keeps its tab and line break here, since nothing has to fit on one line.
    QCOMPARE(fixtures::outlineOf(path("b.pdf")),
        (QStringList {
            "1 1 Chapter 2\tResults\nand more", "2 2 Section 2.1", "2 3 Section 2.2", "3 3 Paragraph 2.2.a" }));
    // The entries of chapters left out take their places.
    QCOMPARE(fixtures::outlineOf(path("c.pdf")),
        (QStringList { "1 1 Section 1.1", "1 2 Section 2.1", "1 3 Section 2.2", "2 3 Paragraph 2.2.a" }));
    {
        QPDF b;
        b.processFile(QFile::encodeName(path("b.pdf")).constData());
        QPDFOutlineDocumentHelper outlines(b);
        // "Nowhere" points to no page of the output and is dropped, which leaves chapter 2 as the
        // only entry at the top.
        std::vector<QPDFOutlineObjectHelper> top = outlines.getTopLevelOutlines();
        QCOMPARE(top.size(), size_t(1));
        // Closed as it was: its count is minus what it shows when opened; the top shows the chapter.
        QCOMPARE(top.front().getCount(), -3);
        QCOMPARE(b.getRoot().getKey("/Outlines").getKey("/Count").getIntValue(), 1LL);
        // The view is kept, the page is the output's own.
        QPDFObjectHandle destination = top.front().getKids().back().getKids().front().getDest();
        // This is "Paragraph 2.2.a", the last kid of the last section. Its destination has five
        // parts: the page, /XYZ, 0, 400 and 0. Page 6 of the input is the third page here, hence
        // index 2.
        QCOMPARE(destination.getArrayNItems(), 5);
        QCOMPARE(destination.getArrayItem(0).getObjGen(),
            QPDFPageDocumentHelper(b).getAllPages().at(2).getObjectHandle().getObjGen());
        QCOMPARE(destination.getArrayItem(1).getName(), std::string("/XYZ"));
        QCOMPARE(destination.getArrayItem(3).getNumericValue(), 400.0);
    }

    // -merge keeps it too; without the option no output has an outline.
    QCOMPARE(runDocsmith({ input, "-merge", "3", "-outfile", path("m.pdf"), "-keep-outline" }).exitCode, 0);
    QCOMPARE(fixtures::outlineOf(path("m.pdf")), QStringList { "1 1 Section 1.2" });
    QCOMPARE(runDocsmith({ input, "-batch", path("outline-plan.txt") }).exitCode, 0);
    // The batch has just replaced the three outputs of the earlier run, so an outline found here
    // would have been written without the option.
    for (const char *name : { "a.pdf", "b.pdf", "c.pdf" }) {
        QPDF output;
        output.processFile(QFile::encodeName(path(name)).constData());
        QVERIFY2(!output.getRoot().hasKey("/Outlines"), name);
    }
    // Chapter 1 stays, while its sections point to pages 2 and 3, which are left out, and
    // disappear.
    QCOMPARE(runDocsmith({ input, "-merge", "1", "-outfile", path("none.pdf"), "-keep-outline" }).exitCode, 0);
    QCOMPARE(fixtures::outlineOf(path("none.pdf")), QStringList { "1 1 Chapter 1" });
    QVERIFY(leftovers(dir.path()).isEmpty());
}

// Page labels "i", "ii", then "1", "2", ... from page 3 on; an owner password that forbids
// extracting text and modifying, and no user password.
void TstDocsmith::outputsKeepLabelsTitleAndEncryption()
{
    const QString input = path("labelled.pdf");
    QVERIFY(writePdf(
        input, 5,
        [](QPDF &pdf, std::vector<QPDFObjectHandle> &) {
            // The number tree counts pages from 0: small roman numbers start at the first page,
            // and decimal ones with the prefix "p-" at the third. The five pages are therefore i,
            // ii, p-1, p-2 and p-3.
            pdf.getRoot().replaceKey(
                "/PageLabels", QPDFObjectHandle::parse("<< /Nums [ 0 << /S /r >> 2 << /S /D /P (p-) >> ] >>"));
        },
        [](QPDFWriter &writer) {
            // Extracting text and other changes are forbidden and printing is allowed. The output
            // is checked for all three, so a copy with default permissions would fail.
            writer.setR6EncryptionParameters("", "owner", true, false, true, true, true, false, qpdf_r3p_full, true);
        }));
    QFile plan(path("titled-plan.txt"));
    QVERIFY(plan.open(QIODevice::WriteOnly));
    // With -titles, a plan line has three parts: the ranges, the title and the path. The title
    // holds characters that XML reserves as well as letters outside ASCII, and the second line
    // leaves its title empty.
    plan.write(QStringLiteral("2-3\tINV-7 <M\u00fcller & S\u00f6hne>\t%1\n5 1\t\t%2\n")
                   .arg(path("a.pdf"), path("b.pdf"))
                   .toUtf8());
    plan.close();
    Run run = runDocsmith(
        { input, "-batch", path("titled-plan.txt"), "-titles", "-keep-labels", "-keep-encryption", "-keep-outline" });
    QCOMPARE(run.exitCode, 0);

    // Writes each page's label as prefix, style and number. Page 3 of the input gives "p-/D:1",
    // and a page without prefix or number uses an empty prefix and 1.
    const auto pageLabels = [](QPDF &pdf) {
        QPDFPageLabelDocumentHelper helper(pdf);
        QStringList found;
        for (long long i = 0; i < int(QPDFPageDocumentHelper(pdf).getAllPages().size()); ++i) {
            QPDFObjectHandle label = helper.getLabelForPage(i);
            found << QStringLiteral("%1%2:%3")
                         .arg(label.getKey("/P").isString() ? QString::fromStdString(label.getKey("/P").getUTF8Value())
                                                            : QString(),
                             QString::fromStdString(label.getKey("/S").isName() ? label.getKey("/S").getName() : ""))
                         .arg(label.getKey("/St").isInteger() ? label.getKey("/St").getIntValue() : 1);
        }
        return found;
    };
    QPDF a;
    a.processFile(QFile::encodeName(path("a.pdf")).constData());
    // Page 2 is "ii", page 3 is "p-1".
    QCOMPARE(pageLabels(a), (QStringList { "/r:2", "p-/D:1" }));
    QCOMPARE(QString::fromStdString(a.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value()),
        QStringLiteral("INV-7 <M\u00fcller & S\u00f6hne>"));
    QPDFObjectHandle metadata = a.getRoot().getKey("/Metadata");
    QVERIFY(metadata.isStream());
    // Decodes the stream whatever filter it was written with, so the search below sees the text of
    // the packet.
    const std::shared_ptr<Buffer> xmp = metadata.getStreamData(qpdf_dl_all);
    const QByteArray packet(reinterpret_cast<const char *>(xmp->getBuffer()), int(xmp->getSize()));
    QVERIFY2(packet.contains(QStringLiteral("<rdf:li xml:lang=\"x-default\">INV-7 &lt;M\u00fcller &amp; "
                                            "S\u00f6hne&gt;</rdf:li>")
                                 .toUtf8()),
        packet.constData());
    // Encrypted as the input: no user password, the owner's, the same permissions.
    QVERIFY(a.isEncrypted());
    // These questions are answered for a file opened with the empty user password, so the
    // restrictions apply. Opened with the owner password, as further below, it counts as the
    // owner's.
    QVERIFY(!a.allowExtractAll());
    QVERIFY(!a.allowModifyAll());
    QVERIFY(a.allowPrintHighRes());
    QCOMPARE(labels(readPages(path("a.pdf"))), (QList<int> { 2, 3 }));
    QPDF owner;
    owner.processFile(QFile::encodeName(path("a.pdf")).constData(), "owner");
    QVERIFY(owner.ownerPasswordMatched());

    // An empty title sets none; labels follow the pages in the output's order.
    QPDF b;
    b.processFile(QFile::encodeName(path("b.pdf")).constData());
    QVERIFY(!b.getTrailer().getKey("/Info").isDictionary() || !b.getTrailer().getKey("/Info").hasKey("/Title"));
    // The output has page 5 followed by page 1. Each page keeps the number it had, p-3 and i, so
    // the numbering cannot simply start afresh in the output.
    QCOMPARE(pageLabels(b), (QStringList { "p-/D:3", "/r:1" }));

    // Without the options the outputs are plain, unlabelled and untitled, and a plan without titles
    // reads the title as part of the path.
    run = runDocsmith({ input, "-batch", path("titled-plan.txt"), "-titles" });
    QCOMPARE(run.exitCode, 0);
    QPDF plain;
    plain.processFile(QFile::encodeName(path("a.pdf")).constData());
    QVERIFY(!plain.isEncrypted());
    QVERIFY(!plain.getRoot().hasKey("/PageLabels"));
    QVERIFY(plain.getRoot().hasKey("/Metadata"));
    QFile untitled(path("untitled-plan.txt"));
    QVERIFY(untitled.open(QIODevice::WriteOnly));
    // The line has ranges and a path but no title. With -titles the path stands where the title is
    // expected, no second tab follows, and the whole plan is refused.
    untitled.write(("1\t" + path("untitled.pdf") + "\n").toUtf8());
    untitled.close();
    run = runDocsmith({ input, "-batch", path("untitled-plan.txt"), "-titles" });
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.standardError.contains("line 1 has no tab between the title and the output path"),
        run.standardError.constData());
    QVERIFY(!QFile::exists(path("untitled.pdf")));
}

void TstDocsmith::corpus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages"); // -1: docsmith must refuse the file
    QTest::addColumn<QStringList>("ranges");
    QTest::newRow("12,001 pages, the last ones")
        << "many-pages-12001.pdf" << 12001 << QStringList { "11999-12001", "1" };
    // -1 means refused by both operations with code 2, without an info file or output.
    QTest::newRow("user password needed") << "enc-XI-R6,V5,U=view,O=master.pdf" << -1 << QStringList { "1" };
    QTest::newRow("opens with the empty password") << "enc-XI-R6,V5,O=master.pdf" << 30 << QStringList { "30", "1-2" };
    QTest::newRow("one page object listed several times") << "duplicate-pages.pdf" << 7 << QStringList { "1-7" };
    QTest::newRow("pages given as direct objects") << "direct-pages.pdf" << 2 << QStringList { "2", "1" };
    QTest::newRow("the catalog points at a page") << "pages-is-page.pdf" << 1 << QStringList { "1" };
    QTest::newRow("cross-reference loop, repaired") << "append-xref-loop.pdf" << 30 << QStringList { "5-7" };
    // Counting the pages of this file succeeds with 0, while a merge has no page 1 to copy and
    // must be refused.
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
    // The rows share both names, so results of the row before have to go first. A refused file
    // must leave neither, and an old one would look like a new one.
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
    // The number of pages that the ranges ask for: "11999-12001" and "1" make 3 + 1 = 4. Pages
    // listed twice count twice, as they do in the output.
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
    // These files carry no "Page k" labels to go by, so the output is judged by its number of
    // pages and by being readable with qpdf.
    QCOMPARE(readPages(output).size(), wanted);
    QVERIFY(leftovers(dir.path()).isEmpty());
}

// Starts a QCoreApplication, so the tests run on a machine without a display. Fixtures that need a
// QGuiApplication, such as dejaVuSans(), cannot be used in this test.
QTEST_GUILESS_MAIN(TstDocsmith)
#include "tst_docsmith.moc"
