#pragma once

#include "engine/ranges.h"
#include "engine/splitrequest.h"
#include "layout/match.h"
#include "layout/subtext.h"

#include <QDeadlineTimer>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

// Which text item separates a file's documents, read off the file itself. A document key stands at
// one place on some pages and changes from document to document; a header repeats one text on every
// page; body text lands anywhere. Items are grouped across pages by position (the area matching of a
// rule), each group is scored as a key, and the best groups are checked with the very rule the split
// would run: a candidate's split is what `scindex split --at L,T --box W,H --match area` gives.
namespace suggest {

/// The tolerance of a candidate's area rule: the split's default.
inline constexpr int tolerance = 6;
/// The tolerance of a candidate's near rule: a key stays put within a few pixels.
inline constexpr int nearTolerance = 4;
/// The same on scans read by OCR, which lie a little skewed and shifted on each page.
inline constexpr int ocrTolerance = 12;
/// Candidates a search keeps unless told otherwise.
inline constexpr int defaultLimit = 5;

/// The text of a group on one page (from 1).
struct Occurrence
{
    int page = 0;
    QString text;
};

/// What the score reads off a group's occurrences, in page order.
struct Features
{
    int pages = 0;
    int firstPage = 0;
    int distinct = 0;
    /// Runs of equal text in consecutive occurrences: the documents the group starts.
    int runs = 0;
    /// The label every text starts with ("Invoice No: "), empty for none; see sharedLabel().
    QString label;
    /// The texts share a part and differ only in parts that hold digits and are no amounts
    /// ("INV-0101", "INV-0102"; not "12.50 EUR", "7.00 EUR").
    bool numberLike = false;
    /// Share of the distinct texts that have the most common shape (see textShape()).
    double sameShape = 0;
    /// Share of the distinct texts short enough for a key: no sentence.
    double keyLike = 0;
    /// The texts count pages ("Page 1 of 3", "Page 2 of 3", "Page 1 of 2"); see isPageCounter().
    bool counter = false;
    /// Another text on each page it is on, and on pages in a row: text of the page, not of the
    /// document (table rows, running text) unless it has a label or a number that makes it a key.
    bool pageByPage = false;
    /// Share of the pages on which the item found is a cell of a table: items of the same shape
    /// above or below it share its anchored edge (see isTableCell()).
    double cells = 0;
    /// Share of the distinct texts that are amounts ("12.50", "EUR 1.250,00") and dates.
    double amounts = 0;
    double dates = 0;
    /// A label stands before the texts: a shared start (see label) or, on the same line, an item
    /// ending in ':' or '#' or naming a number ("No", "Nr", "Number", "ID").
    bool labelled = false;
};

/// The features of `occurrences` (page order, one per page). Once one of them gives the group no
/// score at all (one text, sentences, text that changes page by page), the later ones stay unset.
Features featuresOf(const QList<Occurrence> &occurrences);

/// How much a group looks like a document key: 0 for none at all (one text only, a page counter,
/// sentences, text that changes page by page without a label or a number, table cells, amounts),
/// higher for a likelier key. `top` is the
/// group's top and `pageExtent` the lowest bottom of any item of the file, for "high on the page"; `mostDistinct` the
/// most distinct texts among the groups compared whose texts never come back, for "many distinct texts".
double scoreOf(const Features &features, int top, int pageExtent, int mostDistinct);

/// A text's shape: letter runs as "a", numbers as "9" (with the . , - / or blank between their digit
/// groups), blank runs as one blank, other characters kept. "Invoice No: INV-2026-0101" and
/// "Invoice No: INV-7" both give "a a: a-9".
QString textShape(const QString &text);

/// The label every text starts with: their common start up to its last ':' or '#' and the blanks
/// after it, holding a letter, and shorter than every text. "Invoice No: INV-1", "Invoice No: INV-22"
/// give "Invoice No: "; "INV-1", "INV-2" give "".
QString sharedLabel(const QStringList &texts);

/// The pattern that takes the part after `label`: "Invoice No: " gives "Invoice No: (.+)", with the
/// characters a regular expression reads specially escaped. Empty for an empty label.
QString labelPattern(const QString &label);

/// Why `features` score as they do, one short phrase each, for --explain: "a label", "high on the
/// page", "its texts come back (joins documents)".
QStringList reasonsOf(const Features &features, int top, int pageExtent, int mostDistinct);

/// True when `items[index]` is a cell of a table: on other lines no more than four lines above or
/// below, two items of its shape (textShape()), or three of any, of about its height (3/5 to 5/3)
/// share its anchored edge within two pixels. An invoice's number with its date and customer below is none; a column of
/// amounts is.
bool isTableCell(const QList<Subtext> &items, qsizetype index, layout::Align align);

/// True when `text` holds an amount: a number with two decimals ("12.50", "1.250,00", "EUR 7.00").
bool isAmount(QStringView text);
/// True when `text` holds a date: "2026-03-01", "01.03.2026", "1/3/26".
bool isDate(QStringView text);

/// The label a line gives a number, with the value after it: in "INVOICE Invoice No: INV-7 Date:
/// 2026-01-02" the labels "Invoice No:" and "Date:". A label is up to three words that end in ':' or
/// '#', or that end in "No", "Nr", "Number" or "ID"; its value is the next word, and holds a digit.
QStringList lineLabels(const QString &line);

/// A regular expression for the texts of `shape` (textShape()): "a-9" gives
/// "^\\p{L}+-\\d+(?:[.,/ -]\\d+)*$", which takes "INV-2026-0101" and passes over "-99.53".
QString shapePattern(const QString &shape);

/// The shape pattern of most of the occurrences' distinct texts that are no amounts, or an empty
/// string when they share none that holds a number beside letters or signs.
QString keyShapePattern(const QList<Occurrence> &occurrences);

/// True when the occurrences number pages rather than documents: on consecutive pages the texts
/// differ in one number that goes up by one or starts again at 1, and the count starts at 0 or 1 (or
/// at the page number). "Page 1 of 2", "Page 2 of 2", "Page 1 of 3" counts; "INV-0101", "INV-0102" on
/// consecutive pages does not.
bool isPageCounter(const QList<Occurrence> &occurrences);

/// One proposed rule and what it would do to the pages read.
struct Candidate
{
    /// The rule's left, top, width and height: those of its item on `page`, in layout pixels.
    QRect box;
    /// The first page (from 1) the rule finds an item on, and that item's text.
    int page = 0;
    QString text;
    /// Every page the rule finds an item on.
    QList<int> pages;
    int distinct = 0;
    /// The split by method 1, as `scindex split` gives it with this rule (without the pattern).
    RangeSet split;
    int documents = 0;
    /// Pages of the smallest and the largest document.
    int smallest = 0;
    int largest = 0;
    /// "Invoice No: (.+)" when every text shares a label and the pattern splits the same; else empty.
    /// For anywhere matching, the label and the value it takes: "Invoice No:\\s*(\\S+)".
    QString pattern;
    /// How the rule finds the item: near at the box (the default), or anywhere by the pattern.
    layout::MatchMode match = layout::MatchMode::Near;
    layout::Align align = layout::Align::Left;
    int tolerance = nearTolerance;
    /// For anywhere matching, the region searched; empty for the whole page.
    QRect within;
    /// The pages were read by OCR: the rule needs --ocr auto.
    bool ocr = false;
    /// The output names: after the text found.
    QString nameTemplate = QStringLiteral("{text}");
    double score = 0;
    /// Why it scored as it did (see reasonsOf()).
    QStringList reasons;
    /// The item is a barcode: the rule reads barcodes (Rule::source "barcode").
    bool barcode = false;
};

/// The rule a candidate stands for, as the split runs it: its match mode, alignment, tolerance,
/// region, its pattern when `withPattern`, and the name template.
layout::TextRule textRuleOf(const Candidate &candidate, bool withPattern = true);

/// The whole rule a candidate stands for, as a rule is saved: its box, match mode, alignment,
/// tolerance, region, pattern, name template and, for pages read by OCR, ocr=auto; a barcode's
/// reads barcodes.
Rule ruleOf(const Candidate &candidate);

/// The options of `scindex split` that reproduce a candidate's rule, one unquoted argument each,
/// without the command, the input or --output: ["--at", "453,138", "--box", "220,20", "--match",
/// "near", "--pattern", "Invoice No: (\\S+)"].
QStringList argumentsOf(const Candidate &candidate);

/// The search over one file's pages: pages are added in order, then ranked, in as many slices as the
/// caller likes; the result does not depend on the slicing. Work is linear in the number of items.
///
///     CandidateSearch search;
///     for (const QList<Subtext> &page : pages)
///         search.addPage(page);
///     search.rank();
///     const QList<Candidate> best = search.candidates();
class CandidateSearch
{
public:
    explicit CandidateSearch(int limit = defaultLimit);
    ~CandidateSearch();
    CandidateSearch(const CandidateSearch &) = delete;
    CandidateSearch &operator=(const CandidateSearch &) = delete;

    /// Adds the next page, `byOcr` when its text was read by OCR; ignored once ranking has begun. Where
    /// most pages are read by OCR, a near rule allows for the jitter of scans (ocrTolerance).
    void addPage(const QList<Subtext> &items, bool byOcr = false);
    int pageCount() const;

    /// Ranks until `deadline` has passed or the ranking is done; true when done.
    bool rank(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool isRanked() const;

    /// The best candidates, best first, at most the limit; valid once rank() returned true.
    const QList<Candidate> &candidates() const;
    /// Without candidates, why, in words for a user: "the file has only one page", ...
    QString noneReason() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/// The best `limit` of two searches' candidates by score, those of `barcodes` marked as barcodes: a
/// file's texts and its codes are searched apart, so that a code never joins a text's group.
QList<Candidate> mergedCandidates(const QList<Candidate> &texts, QList<Candidate> barcodes, int limit = defaultLimit);

/// The same search in one call.
QList<Candidate> findCandidates(const QList<QList<Subtext>> &pages, int limit = defaultLimit);

} // namespace suggest
