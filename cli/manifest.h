#pragma once

#include "engine/splitrequest.h"

#include <QByteArray>
#include <QList>

namespace cli {

/// The manifest of a split as JSON (the schema is in the README): the job's rule, method, folder and
/// whether it was a dry run, then per input its path, pages, the text of each page (null for none),
/// and per output its range, pages, text, path, whether it was written and why not.
QByteArray manifestJson(const SplitRequest &request, const QList<FileOutcome> &outcomes);

/// Why the manifest cannot go to `path` ("-" is standard output) for `request`, checked before any
/// work: it names an input of the run (also through a link), a folder, a path in or at an input's
/// output subfolder (where the outputs go), or an existing regular file that is not a manifest (a JSON
/// object whose top level holds "inputs" and "rule"). Empty when it can.
QString manifestPathProblem(const QString &path, const SplitRequest &request);

/// Writes `json` to `path`: a regular file, new or an earlier manifest, is replaced whole or not at
/// all; a stream (a FIFO, a terminal, /dev/full) is written to. Returns why it failed, or empty.
QString writeManifestTo(const QString &path, const QByteArray &json);

} // namespace cli
