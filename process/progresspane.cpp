#include "process/progresspane.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

void appendPlainLine(QTextEdit *pane, const QString &line)
{
    QScrollBar *bar = pane->verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    // One change for the new paragraph and its text: the pane then lays out once per line, which
    // halves the cost of the thousand lines of a long split job.
    cursor.beginEditBlock();
    if (!pane->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    cursor.endEditBlock();
    // Like append(): follow the new line unless the user scrolled up to read.
    if (atBottom)
        bar->setValue(bar->maximum());
}
