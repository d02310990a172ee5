#pragma once

#include "cli/commandline.h"
#include "engine/suggestjob.h"

#include <QByteArray>
#include <QList>
#include <QString>

// `scindex suggest FILE [--pages N] [--json]`: the rules that would split FILE into its documents.
namespace cli {

/// The candidates as --json prints them, best first, positions in layout pixels:
/// {"candidates": [{"left", "top", "width", "height", "page", "text", "pages", "distinct",
/// "documents", "pattern"}]}; "pattern" is null without one.
QByteArray suggestionsJson(const QList<suggest::Candidate> &candidates);

/// The candidates for a reader: per candidate its text and first page, position and size, the pages
/// it is on, its distinct texts, the documents it gives, its pattern and the split options that use it.
QString suggestionsText(const SuggestOutcome &outcome);

/// Runs the command and returns the exit status: 0 with candidates, 3 without (the reason on
/// standard error).
int suggestFile(const CommandLine &line);

} // namespace cli
