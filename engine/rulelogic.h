#pragma once

#include "engine/settings.h"
#include "engine/splitrequest.h"
#include "layout/match.h"
#include "layout/subtext.h"

#include <QList>
#include <QPair>
#include <QString>

// Checks and entries of a rule as the editor saves it, free of widgets: rule names, the entries a
// saved rule writes, the pattern's result and the example output name.

namespace rulelogic {

enum class NameCheck { Usable, Empty, Invalid };
/// Empty names and names the settings file cannot keep as a rule: a "/" or "\" nests groups, and
/// "tamsel" would write the rule's fields among the rule names. ("ruleorder" may be a name: its
/// fields sit beside the order's one key, which is no field name.)
NameCheck checkRuleName(const QString &name);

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

/// The settings a saved rule writes, keys with their values, in the order they are written:
/// the marker, currule/rule, then xpos, ypos, wid, hei and text.
QList<QPair<QString, QString>> ruleEntries(const QString &name, const Subtext &item);

/// What the pattern makes of the chosen item's text, for the editor to show beside it: "→ INV-7",
/// "no match", "invalid pattern: …"; empty without a pattern.
QString patternPreview(const QString &pattern, const QString &text);

/// The file name the first output of `inputPath` would get by the rule's name fields, with
/// `itemText` found on its first page: "INV-7.pdf" for the template "{text}" and the pattern
/// "No: (\\S+)" on "No: INV-7". Without a template, today's name of method 1 for page 1.
QString nameExample(const Rule &rule, const QString &itemText, const QString &inputPath);

/// The rule as the matching runs it on a page's items (layout::pageText()).
layout::TextRule textRule(const Rule &rule);

/// The settings entries of a rule's optional fields: each one set where it differs from the default
/// and removed where it does not, so no field of an earlier rule of that name stays behind.
QList<SettingChange> ruleOptionEntries(const QString &name, const Rule &rule);

} // namespace rulelogic
