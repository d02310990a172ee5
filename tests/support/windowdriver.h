#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QTableWidget;
class QWidget;

// Driving the main window as a user would: drags and drops as real events, the table and the
// progress pane read back by object name, modal dialogs answered from the event loop.
namespace windowdriver {

/// Sends a drag-enter with `urls` as "text/uri-list" and, when the window accepts it, the drop,
/// as the toolkit does. Returns whether the drag was accepted.
bool dragAndDrop(QWidget *window, const QList<QUrl> &urls);
/// Local-file URLs of `paths`.
QList<QUrl> fileUrls(const QStringList &paths);

QTableWidget *table(QWidget *window);
/// Texts of one column, top to bottom; a cell without an item reads as "<none>".
QStringList columnTexts(QWidget *window, int column);
/// The lines of the progress pane.
QStringList paneLines(QWidget *window);
/// How many times "Finished." stands in the progress pane.
int finishedCount(QWidget *window);

/// The seven controls a page-count queue locks, by object name.
QStringList queueLockedControls();
/// Names of those of `names` that are disabled.
QStringList disabledOf(QWidget *window, const QStringList &names);

/// Calls `answer` from the event loop with the first modal widget that opens; a dialog it leaves
/// open is rejected.
/// Modal widgets for which `wanted` returns false are rejected and waited past.
void answerNextModal(std::function<void(QWidget *)> answer, std::function<bool(QWidget *)> wanted = {});

} // namespace windowdriver
