// Writes the benchmark input: N pages (default 1000) of a payroll-like run, where page k shows
// "Page k" and an employee field that changes every 1 to 4 pages. All pages share one font and
// one logo image, each page has a link annotation, content streams are compressed: the shape of
// what a reporting tool produces, so that copying a range copies shared resources too.
// With --plan PLAN FOLDER it also writes the -batch plan that splitting at every change of
// employee gives: one output of 1 to 4 pages per employee, named FOLDER/<employee>.pdf.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds the content stream of one page. The output depends only on the two arguments, so repeated
// runs give the same bytes.
std::string pageContent(int page, int employee)
{
    char text[512];
    std::snprintf(text, sizeof text,
        "q 120 0 0 30 460 780 cm /Logo Do Q\n"
        "BT /F1 10 Tf 72 800 Td (Monthly statement) Tj ET\n"
        "BT /F1 12 Tf 72 720 Td (Employee %05d) Tj ET\n"
        "BT /F1 10 Tf 72 690 Td (Page %d) Tj ET\n"
        "BT /F1 9 Tf 72 100 Td (Amounts in EUR. Questions: payroll office.) Tj ET\n",
        employee, page);
    std::string content = text;
    for (int line = 0; line < 20; ++line) {
        // The twenty lines run from y 640 down to y 260. Page 1 starts with the amount 37.01: (1 *
        // 37 + 0) % 1000 before the point and (1 + 0) % 100 after it.
        std::snprintf(text, sizeof text, "BT /F1 9 Tf 72 %d Td (Item %02d  ....................  %d.%02d) Tj ET\n",
            640 - line * 20, line + 1, (page * 37 + line * 11) % 1000, (page + line) % 100);
        content += text;
    }
    return content;
}

// Adds a two-level outline in which every fifth entry, starting with the first, is a top entry and
// the up to four after it are its children. The pages must already be in the document, since
// entries point at them.
void addOutline(QPDF &pdf, int entries)
{
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    QPDFObjectHandle top;
    // Appends to the doubly linked list that PDF outlines use. The first child finds no /Last and
    // becomes /First; later ones are tied to the previous last item in both directions. /Count
    // goes up by one for each direct child.
    const auto append = [](QPDFObjectHandle to, QPDFObjectHandle item) {
        QPDFObjectHandle last = to.getKey("/Last");
        if (last.isDictionary()) {
            last.replaceKey("/Next", item);
            item.replaceKey("/Prev", last);
        } else {
            to.replaceKey("/First", item);
        }
        to.replaceKey("/Last", item);
        to.replaceKey("/Count",
            QPDFObjectHandle::newInteger(to.getKey("/Count").isInteger() ? to.getKey("/Count").getIntValue() + 1 : 1));
    };
    for (int i = 0; i < entries; ++i) {
        // Spreads the entries evenly: with 10 entries over 1000 pages, i = 3 lands on page index
        // 300. The index stays below the page count because i is below entries; with more entries
        // than pages, some share a page.
        const size_t page = size_t(i) * pages.size() / size_t(entries);
        // Items must be indirect objects, because siblings, parents and children refer to one
        // another in cycles.
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("Entry " + std::to_string(i + 1)));
        // The null only holds the place of the page reference, which cannot be written as parsed
        // text and is set on the next line.
        QPDFObjectHandle dest = QPDFObjectHandle::parse("[null /XYZ 0 842 0]");
        dest.setArrayItem(0, pages[page].getObjectHandle());
        item.replaceKey("/Dest", dest);
        // i = 0 takes this branch, so top is set before the first child needs it.
        if (i % 5 == 0) {
            item.replaceKey("/Parent", root);
            append(root, item);
            top = item;
        } else {
            item.replaceKey("/Parent", top);
            append(top, item);
        }
    }
    pdf.getRoot().replaceKey("/Outlines", root);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr,
            "usage: makebenchpdf out.pdf [pages] [--object-streams] [--plan PLAN FOLDER] "
            "[--outline N] [--labels]\n");
        return 2;
    }
    const char *out = argv[1];
    int pages = 1000;
    bool objectStreams = false;
    const char *planPath = nullptr;
    std::string planFolder;
    int outlineEntries = 0;
    bool labels = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--object-streams") == 0) {
            objectStreams = true;
        } else if (std::strcmp(argv[i], "--outline") == 0 && i + 1 < argc) {
            outlineEntries = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--labels") == 0) {
            labels = true;
        } else if (std::strcmp(argv[i], "--plan") == 0 && i + 2 < argc) {
            planPath = argv[++i];
            planFolder = argv[++i];
        } else {
            // An unknown word, or an option without enough values after it, ends up here and atoi
            // makes it 0. The check after the loop then stops the run, unless a later number
            // replaces the 0.
            pages = std::atoi(argv[i]);
        }
    }
    if (pages < 1) {
        std::fprintf(stderr, "makebenchpdf: page count must be at least 1\n");
        return 2;
    }
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        // Three bytes per pixel, 240 * 60 * 3 = 43200 in all. The loop bounds must agree with
        // /Width and /Height in the image dictionary below.
        std::string pixels;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 240; ++x) {
                pixels += char(x);
                pixels += char(y * 4);
                pixels += char(128);
            }
        QPDFObjectHandle logo = QPDFObjectHandle::newStream(&pdf, pixels);
        logo.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width 240 /Height 60"
                                                 " /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
        // One indirect object that all pages refer to; a direct dictionary would be repeated in
        // each page.
        QPDFObjectHandle resources = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< >>"));
        resources.replaceKey("/Font", QPDFObjectHandle::parse("<< >>"));
        resources.getKey("/Font").replaceKey("/F1", font);
        resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
        resources.getKey("/XObject").replaceKey("/Logo", logo);

        QPDFPageDocumentHelper helper(pdf);
        // A fixed linear congruential sequence keeps the file the same on every machine.
        std::ofstream plan;
        if (planPath)
            plan.open(planPath);
        unsigned seed = 12345;
        int employee = 1;
        // Starting at 1 makes page 1 trigger a change at once. Nothing is planned for the empty
        // range before it, and the first employee shown is number 2.
        int left = 1;
        int firstOfEmployee = 1;
        // Writes the plan line for the pages since the last change, such as "3-5", a tab and
        // "FOLDER/7.pdf", then moves the start on. It reads employee by reference, so it has to
        // run before the number is raised.
        auto endEmployee = [&](int last) {
            if (planPath && last >= firstOfEmployee)
                plan << firstOfEmployee << '-' << last << '\t' << planFolder << '/' << employee << ".pdf\n";
            firstOfEmployee = last + 1;
        };
        for (int k = 1; k <= pages; ++k) {
            if (--left == 0) {
                endEmployee(k - 1);
                seed = seed * 1103515245u + 12345u;
                // Takes higher bits of the seed, as the low bits of such a sequence repeat after
                // short cycles. The remainder 0 to 3 becomes a run of 1 to 4 pages.
                left = 1 + int((seed >> 16) % 4);
                ++employee;
            }
            QPDFObjectHandle page
                = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, pageContent(k, employee)));
            page.replaceKey("/Annots",
                QPDFObjectHandle::parse("[<< /Type /Annot /Subtype /Link /Rect [72 95 400 110] /Border [0 0 0]"
                                        " /A << /S /URI /URI (https://payroll.invalid/help) >> >>]"));
            helper.addPage(page, false);
        }
        // No change of employee follows the last page, so the final range is closed here.
        endEmployee(pages);
        if (outlineEntries > 0)
            addOutline(pdf, outlineEntries);
        // Page indexes 0 to 3 are labelled i to iv, and from index 4 on S-1, S-2 and so forth.
        if (labels)
            pdf.getRoot().replaceKey(
                "/PageLabels", QPDFObjectHandle::parse("<< /Nums [ 0 << /S /r >> 4 << /S /D /P (S-) >> ] >>"));
        // A failed open shows up here as well as a failed write. The test comes before the PDF
        // writer is created, so the run then ends without writing the PDF.
        if (planPath && !plan.good()) {
            std::fprintf(stderr, "makebenchpdf: cannot write %s\n", planPath);
            return 1;
        }
        QPDFWriter writer(pdf, out);
        writer.setCompressStreams(true);
        writer.setObjectStreamMode(objectStreams ? qpdf_o_generate : qpdf_o_disable);
        writer.write();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "makebenchpdf: %s\n", e.what());
        return 1;
    }
    return 0;
}
