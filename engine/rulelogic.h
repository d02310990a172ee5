#pragma once

#include "engine/rulestore.h"
#include "engine/splitrequest.h"

#include <QList>
#include <QString>

// What the editor shows about a rule, free of widgets: the warnings of the name checks, the
// pattern's result and the example output name.

namespace rulelogic {

struct NameWarning
{
    QString title;
    QString text;
};
/// The warning box that a failed name check shows, the same when saving and when renaming; an empty
/// title for a usable name.
NameWarning nameWarning(NameCheck check);
/// The warning box for a name that another rule has.
NameWarning nameTakenWarning();

/// What the pattern makes of the chosen item's text, for the editor to show beside it: "→ INV-7",
/// "no match", "invalid pattern: …"; empty without a pattern.
QString patternPreview(const QString &pattern, const QString &text);

/// The file name the first output of `inputPath` would get by the rule's name fields, with
/// `itemText` found on its first page: "INV-7.pdf" for the template "{text}" and the pattern
/// "No: (\\S+)" on "No: INV-7". Without a template, today's name of method 1 for page 1. With the
/// rule's fields' texts on that page (`fieldTexts` by name), a template with "/" gives the folders
/// below the input's too: "ACME/2026-03/INV-7.pdf".
QString nameExample(
    const Rule &rule, const QString &itemText, const QString &inputPath, const QMap<QString, QString> &fieldTexts = {});

/// The text of each of the rule's fields among a page's items, by name; null for one not found.
QMap<QString, QString> fieldTexts(const Rule &rule, const QList<Subtext> &items);

} // namespace rulelogic
