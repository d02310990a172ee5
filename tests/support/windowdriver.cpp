/*
 * Drives a window from test code: it sends drag events straight to the widget, reads the table and
 * the text pane back through findChild, and answers modal dialogs from a timer. The readers look
 * their child up by object name on each call and use the result at once, so the named table and
 * pane must exist in the window.
 */
#include "windowdriver.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

namespace windowdriver {

bool dragAndDrop(QWidget *window, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() returns after the handler has run, so the mime data can live on the stack; a
    // posted event would outlive it.
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return true;
}

QList<QUrl> fileUrls(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

QTableWidget *table(QWidget *window)
{
    return window->findChild<QTableWidget *>(QStringLiteral("inputfiletableWidget"));
}

QStringList columnTexts(QWidget *window, int column)
{
    const QTableWidget *files = table(window);
    QStringList texts;
    for (int row = 0; row < files->rowCount(); ++row) {
        const QTableWidgetItem *item = files->item(row, column);
        texts.append(item ? item->text() : QStringLiteral("<none>"));
    }
    return texts;
}

QStringList paneLines(QWidget *window)
{
    const QString text = window->findChild<QTextEdit *>(QStringLiteral("textEdit_process"))->toPlainText();
    // Splitting an empty string gives one empty entry, so an empty pane is caught here and counts
    // as no lines.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

int finishedCount(QWidget *window)
{
    // Compares whole lines: a line with more text around the word does not count.
    return int(paneLines(window).count(QStringLiteral("Finished.")));
}

QStringList queueLockedControls()
{
    return { "openfileButton", "removeButton", "removeallButton", "pushButton_up", "pushButton_down",
        "pushButton_option", "runButton" };
}

QStringList disabledOf(QWidget *window, const QStringList &names)
{
    QStringList disabled;
    for (const QString &name : names) {
        const QWidget *control = window->findChild<QWidget *>(name);
        if (control && !control->isEnabled())
            disabled.append(name);
    }
    return disabled;
}

void answerNextModal(std::function<void(QWidget *)> answer, std::function<bool(QWidget *)> wanted)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QElapsedTimer clock;
    clock.start();
    // The clock is copied while already running, so the copy keeps the start time.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, wanted, clock]() {
        QWidget *modal = QApplication::activeModalWidget();
        // A dialog that never opens must not leave a poller behind to answer a later test's dialog.
        if (!modal && clock.hasExpired(30000)) {
            poll->stop();
            poll->deleteLater();
        }
        if (!modal)
            return;
        // The poll stays active here, so the next dialog is looked at on a later tick.
        if (wanted && !wanted(modal)) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            return;
        }
        // Stopped before the answer runs, because an answer may spin the event loop and a further
        // tick would call it again.
        poll->stop();
        poll->deleteLater();
        answer(modal);
        // An answer that failed half-way must not leave the test waiting on an open dialog.
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}

} // namespace windowdriver
