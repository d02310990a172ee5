#include "process/process.h"

#include "pdftools/pdftools.h"
#include "process/ranges.h"
#include "ui_process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

void Process::splitpdffile()
{
    if (rangeIndex < rangeList.size()) {
        const QString input = jobCellText(fileIndex, 0);
        const QString range = rangeList.at(rangeIndex);
        const QString path = outputPaths.claim(ui->outputfolderEdit->text(), QFileInfo(input).baseName(),
            rangeIndex + 1, rangeTexts.at(rangeIndex), range, methodOfIndex(ui->comboBox_method->currentIndex()));
        lastOutputFile = path;
        appendProgress(tr("Generating ") + path);
        ++rangeIndex;

        // An earlier job's file of this name is replaced anyway; removing it first makes a file found
        // after the run this run's own.
        if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) {
            if (!QFile::remove(path))
                fileFailed = true;
        }
        jobProcess = pdftools::startMerge(input, range, path, this, [this, path](QProcess *process) {
            if (pdftools::failedToStart(process)) {
                appendProgress(tr("Cannot start %1: %2").arg(pdftools::docsmithPath(), process->errorString()));
                fileFailed = true;
                // The file's other ranges need the same tool.
                rangeIndex = rangeList.size();
            } else {
                const QFileInfo written(path);
                if (!written.isFile() || written.size() == 0)
                    fileFailed = true;
            }
            splitpdffile();
        });
        return;
    }
    lastFileSucceeded = !fileFailed && !rangeList.isEmpty();
    rangeIndex = 0;
    rangeList.clear();
    rangeTexts.clear();
    pageTexts.clear();
    ++fileIndex;
    convertbegin();
}
