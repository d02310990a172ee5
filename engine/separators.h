#pragma once

#include "engine/splitrequest.h"

#include <QByteArray>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>

/// The part of a page a rule reads by OCR or for barcodes: its box grown by its tolerance and by
/// ocrMargin on every side, since scans move; for anywhere matching its region (empty: the whole page).
QRect ruleReadArea(const Rule &rule);

/// True when a split by `request` reads the text at the rule's position: the three text methods,
/// and the others when they have a rule to name the outputs by (bookmarks never do: titles name them).
bool readsRuleText(const SplitRequest &request);

/// pagescope's options for the layouts a split by `request` reads, besides OCR: "-barcodes" when its
/// rule reads barcodes or barcodes mark the separators, with "-barcode-area X,Y,W,H" (ruleReadArea())
/// unless the separators or the rule need the whole page; "-blank" and "-blank-threshold P" for blank separators.
/// Nothing for a split that needs none of them, so that no code is read without being asked for.
QStringList pagescopeScanOptions(const SplitRequest &request);

/// True when a split by `request` reads any page's layout.
bool readsLayouts(const SplitRequest &request);

/// Whether the layout `bytes` of a page makes it a separator sheet of `kind`: Blank when pagescope
/// judged it blank (a page it did not judge is none), Barcode when it holds a code whose whole value
/// `pattern` matches part of (any code when the pattern is empty), Text when one of its text items does.
bool isSeparatorPage(const QByteArray &bytes, SeparatorKind kind, const QRegularExpression &pattern);

/// Why `breaks` cannot be used ("--every must be 1 or more", an invalid pattern), or an empty string.
QString documentBreaksProblem(SplitMethod method, const DocumentBreaks &breaks);
