#pragma once

#include "failure.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace docsmith {

class BlockInputSource;
struct OutlineIndex;

/// The input PDF, opened once per run and kept open until the output is written (copied pages
/// read their stream data from it lazily). Pages are found through the /Count entries of the page
/// tree, so a run reads the objects on the way to the pages it needs, not all of them; when the
/// tree is missing, damaged or inconsistent, qpdf's repaired page list is used instead.
class Document
{
public:
    /// Opens path with repair on and qpdf's warnings collected instead of printed. Throws Failure
    /// ("cannot open 'path': reason") for a missing or unreadable file, a file that is not a PDF,
    /// one damaged beyond repair and one that needs a user password.
    explicit Document(const std::string &path);
    /// Opens path as above, with fileKey (hex, as fileKeyHex() gives it) in place of the password
    /// when the input has AES-256 encryption, so that the key is not derived again: a key that
    /// does not open it throws Failure ("cannot open 'path': the file key handed over does not
    /// open it"). Other inputs are opened as without it; an empty key is no key.
    Document(const std::string &path, const std::string &fileKey);
    ~Document();

    QPDF &pdf() { return *qpdf; }
    const std::string &path() const { return filePath; }

    /// Whether path names the input file itself (under whatever name).
    bool isSameFile(const std::string &path) const;

    /// Number of pages: /Root/Pages/Count when it is plausible, else the length of qpdf's page list.
    int pageCount();

    /// The pages with the given numbers (each 1 <= number <= pageCount()), in that order, with the
    /// inheritable attributes they take from their ancestors (/Resources, /MediaBox, /CropBox,
    /// /Rotate) set on them, so that each can be copied on its own. A page listed twice comes back
    /// as the same object twice. Throws Failure when a page cannot be read, or is outside the
    /// document once qpdf has repaired a page tree whose counts were wrong.
    std::vector<QPDFObjectHandle> pages(const std::vector<int> &numbers);

    /// qpdf 11 walks the whole page tree of a file the first time an object is copied out of it
    /// (to tell pages from other objects), which costs more than the rest of a small range put
    /// together. This points the catalog, in memory only, at a tree of just these pages, so that
    /// the walk sees only them, until restorePageTree(); the file is never changed. Use it
    /// through LimitedPageTree, which restores the tree however its scope is left.
    void limitPageTreeTo(const std::vector<QPDFObjectHandle> &pages);
    void restorePageTree();

    /// Number of warnings qpdf has issued so far, and the first of them.
    size_t warningCount() const;
    std::string firstWarning() const;
    void collectWarnings();
    /// Counts more warnings that a worker process's copy of this document issued; first is the
    /// first of them, kept when this document has none of its own.
    void addWarnings(size_t more, const std::string &first);

    /// The input's outline, read on the first call and kept for every output of the run.
    const OutlineIndex &outlineIndex();

    /// The input's page labels as (page index from 0, label dictionary) in ascending order, the
    /// entries of its number tree, read on the first call; empty without page labels.
    const std::vector<std::pair<long long, QPDFObjectHandle>> &pageLabels();

    /// The file key of an encrypted input in hex; empty for a plain one.
    std::string fileKeyHex() const;

    /// Converts an exception from qpdf into a Failure about this input.
    Failure failure(const std::exception &error) const;

private:
    void open(const std::string &fileKey);
    bool countIsPlausible(QPDFObjectHandle pages);
    QPDFObjectHandle findByCounts(int number);
    void useQpdfPageList();

    std::string filePath;
    std::shared_ptr<BlockInputSource> source;
    std::unique_ptr<QPDF> qpdf;
    bool hasHeader = false;
    int count = -1;
    bool usingPageList = false;
    std::vector<QPDFObjectHandle> pageList;
    QPDFObjectHandle realPageTree;
    /// qpdf's page list was last built from a limited tree, so it must be built again before use.
    bool pageListIsStale = false;
    /// A limited tree could not be put back: the catalog no longer leads to every page.
    bool treeLost = false;
    size_t warnings = 0;
    std::string first;
    std::shared_ptr<OutlineIndex> outline;
    std::optional<std::vector<std::pair<long long, QPDFObjectHandle>>> labels;
};

/// Keeps the input's page tree limited to some pages for as long as it lives (see
/// Document::limitPageTreeTo), and puts the real tree back when it ends, by an exception too, so
/// that the next output of the same run finds every page.
class LimitedPageTree
{
public:
    LimitedPageTree(Document &document, const std::vector<QPDFObjectHandle> &pages);
    ~LimitedPageTree();
    LimitedPageTree(const LimitedPageTree &) = delete;
    LimitedPageTree &operator=(const LimitedPageTree &) = delete;

    /// Puts the real tree back now; the destructor then has nothing left to do.
    void restore();

private:
    Document &document;
};

} // namespace docsmith
