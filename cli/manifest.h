#pragma once

#include "engine/splitrequest.h"

#include <QByteArray>
#include <QList>

namespace cli {

/// The manifest of a split as JSON (the schema is in the README): the job's rule, method, folder and
/// whether it was a dry run, then per input its path, pages, the text of each page (null for none),
/// and per output its range, pages, text, path, whether it was written and why not.
QByteArray manifestJson(const SplitRequest &request, const QList<FileOutcome> &outcomes);

} // namespace cli
