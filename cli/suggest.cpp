/*
 * Turns the outcome of a suggest job into output for a shell user and maps it to an exit status.
 * suggestFile() builds the request, runs the job inside the Qt event loop until it finishes, then
 * checks in order for a signal, an unreadable file and an empty result. Results go to standard
 * output, as JSON or as text, while progress and complaints go to standard error, so piped output
 * stays parseable. Both formats take their split options from suggest::argumentsOf(); only the
 * text form quotes them for a shell.
 */
#include "cli/suggest.h"

#include "cli/output.h"

#include "engine/ranges.h"
#include "engine/stopsignals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>

#include <unistd.h>

namespace cli {

namespace {

// As a shell takes it back: plain words stay, anything else goes in single quotes.
QString shellWord(const QString &text)
{
    // The pattern needs at least one character, so an empty argument falls through and comes out
    // as '' instead of vanishing from the command line.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    // Inside single quotes a shell has no escape, so each quote closes the string, adds \' and
    // reopens it: it's becomes 'it'\''s'. This must run before the outer quotes are added, or they
    // would be replaced too.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// "1, 3, 6–7, 9", cut after about 60 characters: a key on every third page of 1000 would fill the screen.
QString shortPageList(const QList<int> &pages)
{
    const QString list = pageListText(pages);
    if (list.size() <= 60)
        return list;
    // Searching backwards from index 60 finds the last separator starting at or before it, so the
    // cut falls between entries and never inside a number. Without such a separator the first 60
    // characters are kept. The ending comes on top, so a shortened list can reach 63 characters.
    const qsizetype cut = list.lastIndexOf(QStringLiteral(", "), 60);
    return list.left(cut < 0 ? 60 : cut) + QStringLiteral(", …");
}

QString pagesText(int pages)
{
    return pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pages);
}

} // namespace

QByteArray suggestionsJson(const QList<suggest::Candidate> &candidates, bool explain)
{
    QJsonArray list;
    // An empty string becomes JSON null, so a reader tests for one value to learn that a candidate
    // has no pattern or name.
    const auto orNull
        = [](const QString &text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); };
    for (const suggest::Candidate &candidate : candidates) {
        QJsonArray pages;
        for (const int page : candidate.pages)
            pages.append(page);
        const bool anywhere = candidate.match == layout::MatchMode::Anywhere;
        const QRect &within = candidate.within;
        // QJsonObject keeps its keys sorted, so the order written here is not the order printed.
        // The candidates sit in an array and do keep theirs.
        QJsonObject entry { { QStringLiteral("left"), candidate.box.left() },
            { QStringLiteral("top"), candidate.box.top() }, { QStringLiteral("width"), candidate.box.width() },
            { QStringLiteral("height"), candidate.box.height() }, { QStringLiteral("page"), candidate.page },
            { QStringLiteral("text"), candidate.text }, { QStringLiteral("pages"), pages },
            { QStringLiteral("distinct"), candidate.distinct }, { QStringLiteral("documents"), candidate.documents },
            { QStringLiteral("match"), layout::matchModeName(candidate.match) },
            { QStringLiteral("align"),
                anywhere ? QJsonValue(QJsonValue::Null) : QJsonValue(layout::alignName(candidate.align)) },
            { QStringLiteral("tolerance"), anywhere ? QJsonValue(QJsonValue::Null) : QJsonValue(candidate.tolerance) },
            { QStringLiteral("within"),
                within.isEmpty()
                    ? QJsonValue(QJsonValue::Null)
                    : QJsonValue(QJsonArray { within.left(), within.top(), within.width(), within.height() }) },
            { QStringLiteral("pattern"), orNull(candidate.pattern) }, { QStringLiteral("ocr"), candidate.ocr },
            { QStringLiteral("name"), orNull(candidate.nameTemplate) },
            { QStringLiteral("barcode"), candidate.barcode },
            { QStringLiteral("arguments"), QJsonArray::fromStringList(suggest::argumentsOf(candidate)) } };
        if (explain) {
            entry.insert(QStringLiteral("score"), candidate.score);
            entry.insert(QStringLiteral("reasons"), QJsonArray::fromStringList(candidate.reasons));
        }
        list.append(entry);
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("candidates"), list } }).toJson(QJsonDocument::Indented);
}

QString suggestionsText(const SuggestOutcome &outcome, bool explain)
{
    // With 20 pages read out of 300 the heading is "FILE: 20 pages read of 300"; when the whole
    // file was read the "of" part is left out.
    QString text = QStringLiteral("%1: %2 read").arg(outcome.path, pagesText(outcome.pagesRead));
    if (outcome.pageCount > outcome.pagesRead)
        text += QStringLiteral(" of %1").arg(outcome.pageCount);
    text += QLatin1Char('\n');
    for (qsizetype i = 0; i < outcome.candidates.size(); ++i) {
        const suggest::Candidate &candidate = outcome.candidates.at(i);
        const QRect &box = candidate.box;
        text += QStringLiteral("\n%1. \"%2\" on page %3, at %4,%5, box %6,%7\n")
                    .arg(i + 1)
                    .arg(candidate.text)
                    .arg(candidate.page)
                    .arg(box.left())
                    .arg(box.top())
                    .arg(box.width())
                    .arg(box.height());
        text += QStringLiteral("   found on %1 of %2 (%3), %4 distinct texts\n")
                    .arg(candidate.pages.size())
                    .arg(pagesText(outcome.pagesRead), shortPageList(candidate.pages))
                    .arg(candidate.distinct);
        // Equal extremes read as "5 documents of 2 pages each", differing ones as a range with an
        // en dash, "5 documents of 1–3 pages".
        text += candidate.smallest == candidate.largest
            ? QStringLiteral("   %1 documents of %2 each\n").arg(candidate.documents).arg(pagesText(candidate.largest))
            : QStringLiteral("   %1 documents of %2%3%4 pages\n")
                  .arg(candidate.documents)
                  .arg(candidate.smallest)
                  .arg(QChar(0x2013))
                  .arg(candidate.largest);
        if (!candidate.pattern.isEmpty())
            text += QStringLiteral("   pattern: %1\n").arg(candidate.pattern);
        if (explain)
            text += QStringLiteral("   score %1: %2\n")
                        .arg(candidate.score, 0, 'f', 2)
                        .arg(candidate.reasons.join(QStringLiteral(", ")));
        // Each argument is quoted by itself and only then joined; quoting the joined string would
        // make the shell see a single argument.
        QStringList options;
        for (const QString &argument : suggest::argumentsOf(candidate))
            options.append(shellWord(argument));
        // Both values go into one arg() call, which fills its places in a single pass, so a "%2"
        // inside an option is not taken for a place to fill.
        text += QStringLiteral("   scindex split %1 --output DIR %2\n")
                    .arg(options.join(QLatin1Char(' ')), shellWord(outcome.path));
    }
    return text;
}

int suggestFile(const CommandLine &line)
{
    SuggestRequest request;
    // The job gets an absolute path; the outcome's path is set back to the user's spelling once
    // the loop has ended.
    request.path = QFileInfo(line.files.first()).absoluteFilePath();
    // Zero or a negative number leaves the request's own page limit in force.
    if (line.pages > 0)
        request.maxPages = line.pages;
    request.barcodes = line.barcodes;
    StopSignals stopSignals;
    SuggestJob job(request);
    // Told to end: the job stops its tools and removes its layouts before it finishes.
    QObject::connect(&stopSignals, &StopSignals::arrived, &job, [&job] {
        // A signal does not leave the event loop by itself. It only stops a running job, and the
        // job's finished signal then ends the loop, which leaves the job time to clean up.
        if (job.isRunning())
            job.stop();
    });
    // The progress line relies on terminal control codes, so it is written only when standard
    // error is a terminal and stays out of log files.
    const bool bar = isatty(STDERR_FILENO);
    bool barShown = false;
    // The lambda holds references to locals of this function, which is sound because exec()
    // returns before they go out of scope.
    QObject::connect(&job, &SuggestJob::progress, &job, [&](SuggestJob::Step step, int done, int total) {
        if (!bar)
            return;
        const QString what = step == SuggestJob::Step::Counting ? QStringLiteral("counting the pages")
            : step == SuggestJob::Step::Extracting
            ? QStringLiteral("extracting layouts, page %1 of %2").arg(done).arg(total)
            : step == SuggestJob::Step::Reading ? QStringLiteral("reading page %1 of %2").arg(done).arg(total)
                                                : QStringLiteral("ranking");
        // The carriage return goes back to the start of the line and ESC[K clears to its end, so a
        // short step such as "ranking" leaves no tail of a longer one.
        printTo(stderr, QStringLiteral("\r") + what + QStringLiteral("\x1b[K"));
        barShown = true;
    });
    // The 0 only ends the loop; exec()'s result is ignored and the exit status is worked out from
    // the outcome below.
    QObject::connect(&job, &SuggestJob::finished, &job, [] { QCoreApplication::exit(0); });
    job.start();
    QCoreApplication::exec();
    // The progress line has no newline, so it is wiped before a complaint or a result is printed
    // in its place.
    if (barShown)
        printTo(stderr, QStringLiteral("\r\x1b[K"));

    // The path as the user gave it, so that the printed split options can be pasted back.
    SuggestOutcome outcome = job.outcome();
    outcome.path = line.files.first();
    // Tested before the outcome, so a run that got a signal reports the signal and prints no
    // candidates, even if the job had some ready.
    if (stopSignals.received() != 0) {
        complain(QStringLiteral("stopped by signal %1").arg(stopSignals.received()));
        return StopSignals::exitStatus(stopSignals.received());
    }
    if (!outcome.read) {
        complain(QStringLiteral("No suggestion: %1: %2").arg(outcome.path, outcome.reason));
        return 3;
    }
    if (line.json) {
        // toJson() yields UTF-8, and the bytes are written as they are; printTo() would convert
        // them to the local encoding.
        const QByteArray json = suggestionsJson(outcome.candidates, line.explain);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fflush(stdout);
    } else if (!outcome.candidates.isEmpty()) {
        printTo(stdout, suggestionsText(outcome, line.explain));
    }
    // Reached in both formats: with --json an empty "candidates" array has already been printed,
    // and the reason and status 3 follow. Here the file was read but gave no rule, unlike the
    // unread case above.
    if (outcome.candidates.isEmpty()) {
        complain(QStringLiteral("No suggestion: %1").arg(outcome.reason));
        return 3;
    }
    return 0;
}

} // namespace cli
