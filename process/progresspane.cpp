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
    if (!pane->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    // Like append(): follow the new line unless the user scrolled up to read.
    if (atBottom)
        bar->setValue(bar->maximum());
}
