#pragma once

#include "textruns.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class Dict;
class Form;
class OutputDev;
class Page;
class XRef;
class PageAttrs;
class PDFDoc;

namespace pagescope {

/// The input opened through poppler's core, for any number of threads at once. poppler's catalog
/// keeps every page it has handed out (a few kilobytes each, for good), so the pages are listed here
/// from the page tree and each read builds its page afresh and drops it. A page tree this walk does
/// not understand (loops, missing kids, a count that differs) is left to the catalog. poppler's
/// global parameters must live as long as the layer. A file of up to inMemory bytes is read into
/// memory once and parsed from there, by every opening of it: poppler's own file stream reads 256
/// bytes a system call, a million calls for a file of ten thousand pages read by every thread.
class TextLayer
{
public:
    /// Larger files are read by poppler from the file, as they come: a large file is mostly a scan's
    /// images, of which a reading needs little, and its bytes would count against the run's memory.
    static constexpr qint64 inMemoryLimit = qint64(64) << 20;

    explicit TextLayer(const QString &path, qint64 inMemory = inMemoryLimit);
    /// The same file opened again, with the page list of first: its own cross-reference table, and
    /// so its own lock, which every object a page reads passes. It parses the bytes first read.
    TextLayer(const QString &path, const TextLayer &first);
    ~TextLayer();
    TextLayer(const TextLayer &) = delete;
    TextLayer &operator=(const TextLayer &) = delete;

    bool isOk() const;
    /// The file opened but needs a password.
    bool isLocked() const;
    int pageCount() const;
    /// Opening it again derives its key again.
    bool isEncrypted() const;
    /// The memory another opening of the file takes for its cross-reference table.
    qint64 tableBytes() const;

    enum class Read { Done, NoPage, TooLong };
    /// The size of page pageNumber (from 1) as shown, crop box and rotation applied, in points, and,
    /// when words is not null, its words as the shown page has them, in points from its top-left
    /// corner (as Poppler::Page::textList gives them). TooLong when deadlineMs (steady clock) passed
    /// first. Safe to call from several threads at once.
    Read read(int pageNumber, qint64 deadlineMs, QSizeF *size, QList<Word> *words);

    /// Draws page pageNumber (from 1) at 72 dpi, as shown, on a device that reads what the page draws
    /// (not one that renders it: poppler does not draw one document on several threads at once), until
    /// abort returns true. False when the page cannot be read. Safe from several threads at once.
    bool display(OutputDev *device, int pageNumber, bool (*abort)(void *), void *abortData);

    /// The part pixels (all of the page when empty) of page pageNumber rendered at dpi, as shown, in
    /// Format_RGB32, anti-aliased and unhinted on white: what poppler's Qt frontend renders with
    /// Splash. Null when the page cannot be read or abort returned true. poppler draws one document
    /// on one thread at a time, so only the thread that owns this layer renders with it.
    QImage render(int pageNumber, double dpi, const QRect &pixels, bool (*abort)(void *), void *abortData);

    /// Whether page pageNumber or its annotations' appearances use any font, as poppler's font list
    /// of the page finds them.
    bool hasFonts(int pageNumber);

private:
    struct PageEntry
    {
        int objectNumber;
        int generation;
        /// Index into m_nodes of the page's parent, whose inherited attributes it takes.
        int node;
    };
    /// A node of the page tree; parent -1 for the root.
    struct NodeEntry
    {
        int objectNumber;
        int generation;
        int parent;
    };
    struct PageList
    {
        std::vector<NodeEntry> nodes;
        std::vector<PageEntry> pages;
    };
    bool listPages(PageList *list);
    bool buildNodes();
    std::unique_ptr<Page> makePage(int pageNumber);
    /// The page as this layer reads it: built into own, or the catalog's.
    Page *pageFor(int pageNumber, std::unique_ptr<Page> *own);

    /// The file's bytes, when it was read into memory; they outlive every document that parses them.
    std::shared_ptr<const QByteArray> m_bytes;
    std::unique_ptr<PDFDoc> m_document;
    Form *m_form = nullptr;
    /// The attributes of each node, from this layer's own document.
    std::vector<std::unique_ptr<PageAttrs>> m_nodes;
    std::shared_ptr<const PageList> m_list;
    /// How page 1 turns, in degrees.
    int m_firstRotation = 0;
    bool m_useCatalog = false;
};

} // namespace pagescope
