#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <string>
#include <vector>

namespace docsmith {

class Document;

/// One entry of a document's outline (its bookmarks): its depth from 1 for the top level, its title
/// as UTF-8 on one line, and the number of the page it points to, 0 when it points to no page of the
/// document.
struct OutlineEntry
{
    int level = 1;
    std::string title;
    int page = 0;
};

/// The outline of document, entries in reading order, each before the entries below it. An outline
/// whose entries loop back is read up to the first entry seen twice, and one nested deeper than qpdf
/// follows (50 levels) up to there.
std::vector<OutlineEntry> readOutline(Document &document);

/// The outline file's text: one line an entry, "LEVEL<TAB>PAGE<TAB>TITLE\n", tabs and line breaks of
/// a title as blanks. Example: "1\t3\tChapter 1\n2\t4\tSection 1.1\n".
std::string outlineText(const std::vector<OutlineEntry> &entries);

/// Writes the outline text of document to path, replacing it only when complete.
void writeOutlineList(Document &document, const std::string &path);

/// An outline read once for many outputs: its entries in reading order, each with the index of the
/// entry it is below (-1 at the top level), and the entries that point to each page.
struct OutlineIndex
{
    struct Entry
    {
        int parent = -1;
        /// The title's bytes as the input has them.
        std::string title;
        QPDFObjectHandle destination;
        bool open = false;
    };
    std::vector<Entry> entries;
    std::multimap<QPDFObjGen, size_t> byPage;
};

/// The outline of input, walked as readOutline() walks it.
OutlineIndex indexOutline(QPDF &input);

/// copyOutline() from an outline read before: the work of one output grows with its pages and the
/// entries that point to them, not with the whole outline.
void copyOutline(const OutlineIndex &index, QPDF &output, const std::vector<QPDFObjectHandle> &sources,
    const std::vector<QPDFObjectHandle> &targets);

/// Gives output the entries of input's outline that point to one of sources, pointing at the page
/// copied from it (targets, in the same order; the first copy where a page is copied twice). An entry
/// keeps the entries below it that are kept; those of an entry left out take its place. No /Outlines
/// is written when no entry is kept.
void copyOutline(QPDF &input, QPDF &output, const std::vector<QPDFObjectHandle> &sources,
    const std::vector<QPDFObjectHandle> &targets);

} // namespace docsmith
