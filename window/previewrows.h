#pragma once

#include "engine/splitrequest.h"

#include <QList>
#include <QString>

/// One row of the preview's table: an output a split would write, or an input it cannot split.
struct PreviewRow
{
    QString input;
    /// Empty for an input that cannot be split.
    QString number;
    QString range;
    QString pages;
    /// The text found, "(no text)" for a range without one, or why the input cannot be split.
    QString text;
    /// The output's path below the output folder ("invoices/1 North invoices 1-2.pdf"); empty for an
    /// input that cannot be split.
    QString outputName;
    /// The input cannot be split, or no page of it has text at the rule's position.
    bool warning = false;
};

/// The rows of a dry run's outcomes, in input and output order.
QList<PreviewRow> previewRows(const QList<FileOutcome> &outcomes);

/// The preview's header: the files a split would write, then the inputs that cannot be split and
/// those split with a warning, each counted apart: "5 files would be written from 3 inputs; 1 input
/// cannot be split; 1 input has no page with text at the rule's position."
QString previewSummary(const QList<FileOutcome> &outcomes);

/// True when no page of a split input had text at the rule's position.
bool noPageMatched(const FileOutcome &outcome);

/// The line before "Conversion Finished.": "5 files written from 2 inputs, 1 input failed."
QString jobSummary(int written, int inputs, int failed);
/// The line before "Conversion Stopped.": "Stopped after 1 of 3 inputs: 4 files written, 1 input failed."
/// A stop says nothing of the inputs it did not reach; without a failure the last part is left out.
QString stoppedJobSummary(int written, int finished, int inputs, int failed);
