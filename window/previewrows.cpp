/*
 * Turns outcomes and counts into the texts the user reads: the rows and header of the preview, and
 * the closing line of a finished or stopped job. The functions keep no state and touch no widget.
 * Each summary picks separate phrases for one and for several, so that a translation never has to
 * build a plural from parts.
 */
#include "window/previewrows.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Free functions have no tr() of their own. The context "Preview" must match the one the
// translations are filed under, or the texts stay untranslated.
QString tr(const char *text)
{
    return QCoreApplication::translate("Preview", text);
}

} // namespace

QList<PreviewRow> previewRows(const QList<FileOutcome> &outcomes)
{
    QList<PreviewRow> rows;
    for (const FileOutcome &outcome : outcomes) {
        const QString input = QFileInfo(outcome.path).fileName();
        // A failed input gets exactly one row, with the reason in the text column; number, range,
        // pages and output name stay empty.
        if (!outcome.ok) {
            PreviewRow row;
            row.input = input;
            row.text = tr("Cannot be split: %1").arg(outcome.reason);
            row.warning = true;
            rows.append(row);
            continue;
        }
        for (qsizetype i = 0; i < outcome.outputs.size(); ++i) {
            const OutputOutcome &output = outcome.outputs.at(i);
            PreviewRow row;
            row.input = input;
            // Numbers start again at 1 for each input: two inputs with 2 and 1 outputs give 1, 2,
            // 1.
            row.number = QString::number(i + 1);
            row.range = output.range;
            row.pages = QString::number(output.pages);
            // The marker for a range without text is swapped for readable words; any other text
            // passes unchanged.
            row.text = output.text == noTextMarker ? tr("(no text)") : output.text;
            // The relative path also shows subfolders; without one, the bare file name has to do.
            row.outputName = output.relativePath.isEmpty() ? QFileInfo(output.path).fileName() : output.relativePath;
            rows.append(row);
        }
    }
    return rows;
}

QString jobSummary(int written, int inputs, int failed)
{
    const QString files = written == 1 ? tr("1 file") : tr("%1 files").arg(written);
    const QString from = inputs == 1 ? tr("1 input") : tr("%1 inputs").arg(inputs);
    const QString lost = failed == 0 ? tr("no input failed")
                                     : (failed == 1 ? tr("1 input failed") : tr("%1 inputs failed").arg(failed));
    return tr("%1 written from %2, %3.").arg(files, from, lost);
}

QString stoppedJobSummary(int written, int finished, int inputs, int failed)
{
    const QString files = written == 1 ? tr("1 file written") : tr("%1 files written").arg(written);
    // Singular or plural follows the number of inputs, not of finished ones: written 1, finished
    // 0, inputs 1, failed 0 gives "Stopped after 0 of 1 input: 1 file written."
    const QString from = inputs == 1 ? tr("Stopped after %1 of 1 input").arg(finished)
                                     : tr("Stopped after %1 of %2 inputs").arg(finished).arg(inputs);
    if (failed == 0)
        return tr("%1: %2.").arg(from, files);
    const QString lost = failed == 1 ? tr("1 input failed") : tr("%1 inputs failed").arg(failed);
    return tr("%1: %2, %3.").arg(from, files, lost);
}

QString previewSummary(const QList<FileOutcome> &outcomes)
{
    int outputs = 0;
    int failed = 0;
    // An input on which the rule finds no text fails, and is counted here with the others.
    for (const FileOutcome &outcome : outcomes) {
        if (!outcome.ok)
            ++failed;
        else
            outputs += int(outcome.outputs.size());
    }
    // Includes the inputs that cannot be split, so one good input with 2 outputs and one failed
    // input read "2 files would be written from 2 inputs; 1 input cannot be split."
    const int inputs = int(outcomes.size());
    QString text = (outputs == 1 ? tr("1 file would be written") : tr("%1 files would be written").arg(outputs))
        + QLatin1Char(' ') + (inputs == 1 ? tr("from 1 input") : tr("from %1 inputs").arg(inputs));
    if (failed > 0)
        text += QStringLiteral("; ")
            + (failed == 1 ? tr("1 input cannot be split") : tr("%1 inputs cannot be split").arg(failed));
    return text + QLatin1Char('.');
}
