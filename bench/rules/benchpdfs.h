#pragma once

#include <QString>

// The pages the rule editor's benchmark and screenshots work on, drawn with QPdfWriter.
namespace benchpdfs {

/// Three invoice pages (header, addresses, a table of 18 lines, totals), each about 110 text items,
/// the invoice number and totals differing per page.
bool writeInvoice(const QString &path);

/// `pages` pages of `items` short numbers in a grid, each its own text item.
bool writeDenseGrid(const QString &path, int items, int pages = 1);

} // namespace benchpdfs
