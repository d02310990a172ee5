/*
 * Enables or disables the window's controls as a job starts and ends, and passes drag and drop
 * events on to QWidget.
 */
#include "process/process.h"

#include "ui_process.h"

#include <QDragEnterEvent>
#include <QDropEvent>

void Process::setControlsLocked(bool locked, bool splitJob)
{
    for (QWidget *control : { static_cast<QWidget *>(ui->openfileButton), static_cast<QWidget *>(ui->removeButton),
             static_cast<QWidget *>(ui->removeallButton), static_cast<QWidget *>(ui->pushButton_up),
             static_cast<QWidget *>(ui->pushButton_down), static_cast<QWidget *>(ui->pushButton_option),
             static_cast<QWidget *>(ui->runButton) })
        control->setEnabled(!locked);
    // Locking for a job that is no split leaves these four as they are, while unlocking enables
    // them whatever splitJob says, so no control stays locked after a job.
    if (splitJob || !locked) {
        for (QWidget *control :
            { static_cast<QWidget *>(ui->comboBox_rule), static_cast<QWidget *>(ui->comboBox_method),
                static_cast<QWidget *>(ui->outputfolderEdit), static_cast<QWidget *>(ui->outputButton) })
            control->setEnabled(!locked);
    }
    // The table's menu offers its own actions, which disabling the buttons does not reach, so it
    // is switched off separately.
    ui->inputfiletableWidget->setContextMenuPolicy(locked ? Qt::NoContextMenu : Qt::ActionsContextMenu);
}

void Process::dragEnterEvent(QDragEnterEvent *event)
{
    QWidget::dragEnterEvent(event);
}

void Process::dropEvent(QDropEvent *event)
{
    QWidget::dropEvent(event);
}

void Process::setopenfile()
{ }
void Process::setremove()
{ }
void Process::setremoveall()
{ }
void Process::setrowup()
{ }
void Process::setrowdown()
{ }
void Process::setopenselected()
{ }
void Process::setoutputfile()
{ }
void Process::enteroption()
{ }
void Process::addFileRow(const QString &)
{ }
void Process::handOverToPageCount()
{ }
