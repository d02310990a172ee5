#pragma once

#include "cli/commandline.h"
#include "engine/suggestjob.h"

#include <QByteArray>
#include <QList>
#include <QString>

// `scindex suggest FILE [--pages N] [--json] [--explain]`: the rules that would split FILE into its
// documents.
namespace cli {

/// The candidates as --json prints them, best first, positions in layout pixels:
/// {"candidates": [{"left", "top", "width", "height", "page", "text", "pages", "distinct",
/// "documents", "match", "align", "tolerance", "within", "pattern", "ocr", "name", "arguments"}]};
/// "pattern", "name" and "within" ([x, y, w, h]) are null without one, "align" and "tolerance" for
/// anywhere matching. "arguments" are the split options that reproduce the rule, one unquoted
/// argument each. With `explain` also "score" and "reasons".
QByteArray suggestionsJson(const QList<suggest::Candidate> &candidates, bool explain = false);

/// The candidates for a reader: per candidate its text and first page, position and size, the pages
/// it is on, its distinct texts, the documents it gives, its pattern and the split options that use
/// it (suggest::argumentsOf(), shell-quoted); with `explain` its score and reasons.
QString suggestionsText(const SuggestOutcome &outcome, bool explain = false);

/// Runs the command and returns the exit status: 0 with candidates, 3 without (the reason on
/// standard error).
int suggestFile(const CommandLine &line);

} // namespace cli
