#include "window/progresspane.h"

#include <QScrollBar>
#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>

void appendPlainLine(QTextEdit *pane, const QString &line)
{
    appendPlainLines(pane, QStringList { line });
}

void appendPlainLines(QTextEdit *pane, const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    QScrollBar *bar = pane->verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    // One change for all new paragraphs and their text: the pane then lays out once, not once per line.
    cursor.beginEditBlock();
    if (!pane->document()->isEmpty())
        cursor.insertBlock();
    // One insertion: the paragraph separators make the blocks.
    cursor.insertText(lines.join(QChar::ParagraphSeparator));
    cursor.endEditBlock();
    // Like append(): follow the new line unless the user scrolled up to read.
    if (atBottom)
        bar->setValue(bar->maximum());
}
