#include "window/mainwindow.h"

#include "engine/rulelogic.h"
#include "engine/rulestore.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QInputDialog>
#include <QMessageBox>

void MainWindow::setupRuleChooser()
{
    QComboBox *chooser = ui->comboBox_rule;
    chooser->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *renameAction = new QAction(tr("Rename Rule..."), chooser);
    auto *deleteAction = new QAction(tr("Delete Rule"), chooser);
    connect(renameAction, &QAction::triggered, this, &MainWindow::setrenamerule);
    connect(deleteAction, &QAction::triggered, this, &MainWindow::setdeleterule);
    chooser->addActions({ renameAction, deleteAction });
    // Both act on the rule on show; with no rule there is nothing to act on.
    auto update = [chooser, renameAction, deleteAction] {
        const bool any = chooser->currentIndex() >= 0;
        renameAction->setEnabled(any);
        deleteAction->setEnabled(any);
    };
    connect(chooser, &QComboBox::currentIndexChanged, this, update);
    update();
}

void MainWindow::fillRuleChooser(const QString &current)
{
    QComboBox *chooser = ui->comboBox_rule;
    chooser->clear();
    chooser->addItems(RuleStore().names());
    chooser->setCurrentIndex(qMax(0, chooser->findText(current)));
}

void MainWindow::setrenamerule()
{
    const QString from = ui->comboBox_rule->currentText();
    if (ui->comboBox_rule->currentIndex() < 0)
        return;
    bool ok = false;
    const QString to = QInputDialog::getText(
        this, tr("Rename Rule"), tr("New name of the rule %1:").arg(from), QLineEdit::Normal, from, &ok);
    if (!ok || to == from)
        return;
    const rulelogic::NameWarning warning = rulelogic::nameWarning(RuleStore::checkName(to));
    if (!warning.title.isEmpty()) {
        QMessageBox::warning(this, warning.title, warning.text);
        return;
    }
    switch (RuleStore().rename(from, to)) {
    case RuleChange::Done:
        fillRuleChooser(to);
        return;
    case RuleChange::NameTaken: {
        const rulelogic::NameWarning taken = rulelogic::nameTakenWarning();
        QMessageBox::warning(this, taken.title, taken.text);
        return;
    }
    case RuleChange::NoSuchRule:
        // Another instance in the same folder removed it; show what the file holds now.
        fillRuleChooser(QString());
        return;
    case RuleChange::NotWritten:
        QMessageBox::warning(this, tr("Rule Not Renamed"),
            tr("setting.ini could not be written, Please check that the working folder is writable"));
        return;
    }
}

void MainWindow::setdeleterule()
{
    const int index = ui->comboBox_rule->currentIndex();
    if (index < 0)
        return;
    const QString name = ui->comboBox_rule->currentText();
    if (QMessageBox::question(this, tr("Delete Rule"), tr("Delete the rule %1?").arg(name)) != QMessageBox::Yes)
        return;
    switch (RuleStore().remove(name)) {
    case RuleChange::Done:
    case RuleChange::NoSuchRule:
    case RuleChange::NameTaken: {
        // The rule that took its place in the list comes on show.
        const QStringList names = RuleStore().names();
        fillRuleChooser(names.value(qMin(index, int(names.size()) - 1)));
        return;
    }
    case RuleChange::NotWritten:
        QMessageBox::warning(this, tr("Rule Not Deleted"),
            tr("setting.ini could not be written, Please check that the working folder is writable"));
        return;
    }
}
