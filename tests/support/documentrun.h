#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Made-up runs of documents in one PDF (invoices, payslips, statements) whose documents are known,
// for the tests of what separates them: a key per document, a header on every page, a customer's
// name that comes back, page numbers, table rows.
namespace fixtures {

struct RunDocument
{
    /// The document's key, "Invoice No: INV-2026-0101"; shown on its first page (or every page).
    QByteArray key;
    /// Shown under the key on its first page; empty for none.
    QByteArray customer;
    int pages = 1;
    /// Shown under the key on its first page; empty for none. Documents of one day share it.
    QByteArray date;
};

/// How the run's pages look. Positions are in points, the PDF's own: origin bottom left.
struct DocumentRun
{
    QList<RunDocument> documents;
    /// The key's left edge, or its right edge when right-aligned (keys of any width end there).
    double keyX = 340;
    double keyY = 740;
    bool rightAligned = false;
    /// The page (from 1) whose key sits 3 layout pixels lower, 0 for none.
    int movedPage = 0;
    bool keyOnEveryPage = false;
    /// On every page, top left; empty for none.
    QByteArray header = "ACME Supplies Ltd";
    /// "Page k of n" at the bottom of every page, counted per document.
    bool pageNumbers = true;
    /// Table rows of quantities, goods and prices on every page.
    int rows = 6;
    /// A title page before the first document.
    bool coverSheet = false;
    /// Drawn through QPdfWriter (another producer, another font) instead of hand-written content
    /// streams; needs a QGuiApplication.
    bool qtWriter = false;
};

/// Writes the run as a PDF; false on failure.
bool writeDocumentRun(const QString &path, const DocumentRun &run);

/// The documents' page ranges in the file, as a split gives them: "1-2", "3", ...; a cover sheet
/// is a document of its own (it has no key).
QStringList documentRanges(const DocumentRun &run);

/// The invoices most tests use: five documents of 1 to 3 pages, keys "Invoice No: INV-7" to
/// "Invoice No: INV-2026-10004" of varying width, dates that documents share, and two customers who
/// come back.
DocumentRun invoiceRun();

} // namespace fixtures
