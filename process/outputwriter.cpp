#include "process/process.h"

#include "pdftools/pdftools.h"
#include "process/ranges.h"
#include "ui_process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace {

// What tells one file at a path from another that replaced it: docsmith writes a new file and
// renames it into place, which gives it a new inode; a tool writing in place changes the time.
struct FileIdentity
{
    bool exists = false;
    bool regular = false;
    off_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified {};
};

FileIdentity identityOf(const QString &path)
{
    FileIdentity identity;
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.regular = S_ISREG(info.st_mode);
    identity.size = info.st_size;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.modified = info.st_mtim;
    return identity;
}

// True when `after` is a non-empty file that was not there, as it is, at `before`.
bool writtenSince(const FileIdentity &before, const FileIdentity &after)
{
    if (!after.regular || after.size == 0)
        return false;
    return !before.exists || before.device != after.device || before.inode != after.inode
        || before.modified.tv_sec != after.modified.tv_sec || before.modified.tv_nsec != after.modified.tv_nsec;
}

} // namespace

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

        // A file of an earlier job at this path is replaced by the tool; it must not pass for this
        // run's output when the run writes nothing.
        const FileIdentity before = identityOf(path);
        jobProcess = pdftools::startMerge(input, range, path, this, [this, path, before](QProcess *process) {
            if (pdftools::failedToStart(process)) {
                appendProgress(tr("Cannot start %1: %2").arg(pdftools::docsmithPath(), process->errorString()));
                fileFailed = true;
                // The file's other ranges need the same tool.
                rangeIndex = rangeList.size();
            } else if (!writtenSince(before, identityOf(path))) {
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
