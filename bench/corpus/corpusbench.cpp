// What the first suggestion makes of each file of the producer corpus: its split beside the file's
// true one. Usage: corpus_bench DIR (DIR holds the PDFs and truth.tsv that makecorpus.py wrote).
// Prints one row per file and the share of files split right; exit 0 when at least 95 % are.
#include "engine/suggestjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corpus_bench DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QFile truth(dir.filePath(QStringLiteral("truth.tsv")));
    if (!truth.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "corpus_bench: cannot read %s\n", qPrintable(truth.fileName()));
        return 2;
    }
    int files = 0;
    int right = 0;
    QTextStream out(stdout);
    out << QStringLiteral(
        "| file | producer | kind | pages | documents | first suggestion | its documents | right |\n");
    out << QStringLiteral("|---|---|---|---|---|---|---|---|\n");
    while (!truth.atEnd()) {
        // Trimming removes the line end, and also trailing tabs: a row whose fifth column is empty
        // shrinks to four fields and is skipped below without being counted.
        const QStringList fields = QString::fromUtf8(truth.readLine()).trimmed().split(QLatin1Char('\t'));
        if (fields.size() < 5)
            continue;
        const QStringList ranges = fields.at(4).split(QLatin1Char(' '));
        SuggestRequest request;
        request.path = dir.filePath(fields.at(0) + QStringLiteral(".pdf"));
        // Each row gets its own job and event loop. The connection is made before start(), and
        // exec() then keeps events running until the job reports that it has finished.
        SuggestJob job(request);
        QEventLoop loop;
        QObject::connect(&job, &SuggestJob::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        const SuggestOutcome &outcome = job.outcome();
        // Without a candidate the rule column shows the job's reason instead, with 0 documents and
        // a "no".
        QString rule = outcome.reason;
        int documents = 0;
        bool ok = false;
        if (!outcome.candidates.isEmpty()) {
            const suggest::Candidate &first = outcome.candidates.first();
            rule = suggest::argumentsOf(first).join(QLatin1Char(' '));
            documents = first.documents;
            // The whole list must match in order and spelling. Truth "1-2 3" against a suggestion
            // of "1-3" is wrong, and an equal number of documents is not enough.
            ok = first.split.ranges == ranges;
        }
        ++files;
        right += ok;
        out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | `%6` | %7 | %8 |\n")
                   .arg(fields.at(0), fields.at(1), fields.at(2), fields.at(3))
                   .arg(ranges.size())
                   .arg(rule)
                   .arg(documents)
                   .arg(ok ? QStringLiteral("yes") : QStringLiteral("no"));
        // Flushing here lets each row appear as soon as its file is done.
        out.flush();
    }
    out << QStringLiteral("\n%1 of %2 files split right by the first suggestion (%3 %)\n")
               .arg(right)
               .arg(files)
               .arg(files ? 100.0 * right / files : 0, 0, 'f', 1);
    // Whole-number arithmetic avoids rounding at the limit: 19 of 20 gives 1900 >= 1900 and
    // passes, 18 of 20 gives 1800 and fails. A run that counted no files fails too.
    return files > 0 && right * 100 >= files * 95 ? 0 : 1;
}
