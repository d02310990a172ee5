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
    /// The input cannot be split (among them an input on which the rule finds no text).
    bool warning = false;
};

/// The rows of a dry run's outcomes, in input and output order.
QList<PreviewRow> previewRows(const QList<FileOutcome> &outcomes);

/// The preview's header: the files a split would write, then the inputs that cannot be split (among
/// them those on which the rule finds no text): "5 files would be written from 3 inputs; 1 input
/// cannot be split."
QString previewSummary(const QList<FileOutcome> &outcomes);

/// The line before "Conversion Finished.": "5 files written from 2 inputs, 1 input failed."
QString jobSummary(int written, int inputs, int failed);
/// The line before "Conversion Stopped.": "Stopped after 1 of 3 inputs: 4 files written, 1 input failed."
/// A stop says nothing of the inputs it did not reach; without a failure the last part is left out.
QString stoppedJobSummary(int written, int finished, int inputs, int failed);
