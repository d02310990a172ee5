#pragma once

#include <QStringList>

class QTextEdit;

/// Appends `line` to the pane as a new paragraph of plain text: markup in file names or page texts
/// ("<b>", "&lt;", an image tag) shows as written and is never rendered or loaded.
void appendPlainLine(QTextEdit *pane, const QString &line);

/// Appends every line of `lines` the same way, as one change of the pane's document.
void appendPlainLines(QTextEdit *pane, const QStringList &lines);
