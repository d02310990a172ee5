#pragma once

class QString;
class QTextEdit;

/// Appends `line` to the pane as a new paragraph of plain text: markup in file names or page texts
/// ("<b>", "&lt;", an image tag) shows as written and is never rendered or loaded.
void appendPlainLine(QTextEdit *pane, const QString &line);
