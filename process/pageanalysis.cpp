/*
 * Walks the pages of one input by a chain of signals instead of a loop: getAlltheText requests a
 * page's layout and returns, gethtm takes the finished reply, and getTextPosition stores the
 * page's text and calls getAlltheText again. When pageNo passes pageCount, pageTexts is turned
 * into ranges and splitpdffile is called.
 */
#include "process/process.h"

#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"
#include "process/ranges.h"
#include "ui_process.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

void Process::getAlltheText()
{
    pageCount = jobCellText(fileIndex, 1).toInt();
    if (pageNo <= pageCount) {
        layoutReply = layoutReader->get(QNetworkRequest(QUrl::fromLocalFile(pdftools::splitLayoutPage(pageNo))));
        appendProgress(tr("Analyzing page ") + QString::number(pageNo));
        ++pageNo;
        connect(layoutReply, &QNetworkReply::finished, this, &Process::gethtm);
        return;
    }
    pageNo = 1;
    const RangeSet ranges = buildRanges(pageTexts, ui->comboBox_method->currentIndex());
    rangeList = ranges.ranges;
    rangeTexts = ranges.texts;
    splitpdffile();
}

void Process::gethtm()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    // sender() is null when this is called directly and not by a signal.
    if (!reply)
        reply = layoutReply;
    QByteArray body;
    if (reply) {
        // A missing or unreadable page reads as an empty layout.
        if (reply->error() == QNetworkReply::NoError)
            body = reply->readAll();
        reply->deleteLater();
    }
    getTextPosition(layout::decodeLayout(body));
}

void Process::getTextPosition(const QString &sxml)
{
    QString text = noTextMarker;
    const QStringList lines = layout::layoutLines(sxml);
    for (const QString &line : lines) {
        if (layout::getpos(QStringLiteral("left"), line) == ruleXpos
            && layout::getpos(QStringLiteral("top"), line) == ruleYpos) {
            text = layout::gettext(line);
            break;
        }
    }
    // One entry per page, noTextMarker included, keeps the texts in step with the page numbers.
    pageTexts.append(text);
    getAlltheText();
}
