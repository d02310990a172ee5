/*
 * Lets the user rename or delete the rule on show, from the chooser's context menu or from two
 * buttons. Both ways end in setrenamerule or setdeleterule, which change the stored rules through
 * RuleStore and then refill the chooser from it. The chooser holds only names, so a change made
 * elsewhere shows up at the next refill.
 */
#include "window/mainwindow.h"

#include "engine/rulelogic.h"
#include "engine/rulestore.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QInputDialog>
#include <QMessageBox>

#include <functional>

namespace {

// The rename dialog stays open on a name it cannot take, with the reason under the question, so the
// user corrects the name instead of starting over.
class RenameDialog : public QInputDialog
{
public:
    // The attempt does the renaming itself, not just a check: an empty answer lets the dialog
    // close, any other text is the refusal to show.
    RenameDialog(const QString &prompt, std::function<QString(const QString &)> attempt, QWidget *parent)
        : QInputDialog(parent)
        , question(prompt)
        , rename(std::move(attempt))
    {
        setLabelText(question);
    }

    // Accepting a dialog passes through done(), so returning without the base call keeps it open.
    // Cancelling skips the attempt.
    void done(int result) override
    {
        if (result == QDialog::Accepted) {
            const QString refusal = rename(textValue());
            if (!refusal.isEmpty()) {
                // Built from the original question each time, so a second refusal replaces the
                // first instead of piling up below it.
                setLabelText(question + QStringLiteral("\n\n") + refusal);
                return;
            }
        }
        QInputDialog::done(result);
    }

private:
    QString question;
    std::function<QString(const QString &)> rename;
};

} // namespace

void MainWindow::setupRuleChooser()
{
    QComboBox *chooser = ui->comboBox_rule;
    chooser->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *renameAction = new QAction(tr("Rename Rule..."), chooser);
    auto *deleteAction = new QAction(tr("Delete Rule"), chooser);
    connect(renameAction, &QAction::triggered, this, &MainWindow::setrenamerule);
    connect(deleteAction, &QAction::triggered, this, &MainWindow::setdeleterule);
    chooser->addActions({ renameAction, deleteAction });
    connect(ui->renameRuleButton, &QPushButton::clicked, this, &MainWindow::setrenamerule);
    connect(ui->deleteRuleButton, &QPushButton::clicked, this, &MainWindow::setdeleterule);
    // All act on the rule on show; with no rule there is nothing to act on.
    auto update = [this, chooser, renameAction, deleteAction] {
        // The index is -1 when the chooser is empty. The buttons also follow the chooser's own
        // enabled state, but only as it is when this runs.
        const bool any = chooser->currentIndex() >= 0;
        renameAction->setEnabled(any);
        deleteAction->setEnabled(any);
        ui->renameRuleButton->setEnabled(any && chooser->isEnabled());
        ui->deleteRuleButton->setEnabled(any && chooser->isEnabled());
    };
    connect(chooser, &QComboBox::currentIndexChanged, this, update);
    // Sets the starting state, as the signal comes only with a change of index.
    update();
}

void MainWindow::fillRuleChooser(const QString &current)
{
    QComboBox *chooser = ui->comboBox_rule;
    chooser->clear();
    chooser->addItems(RuleStore().names());
    // A name that is not in the list gives -1 from findText, and the first rule is shown instead.
    chooser->setCurrentIndex(qMax(0, chooser->findText(current)));
}

void MainWindow::setrenamerule()
{
    const QString from = ui->comboBox_rule->currentText();
    if (ui->comboBox_rule->currentIndex() < 0)
        return;
    QString renamed;
    // The references to from and renamed hold because exec() below returns before these locals go
    // out of scope.
    auto rename = [this, &from, &renamed](const QString &to) -> QString {
        // An unchanged name closes the dialog without touching the store; the check after exec()
        // then skips the refill too.
        if (to == from)
            return QString();
        const rulelogic::NameWarning warning = rulelogic::nameWarning(RuleStore::checkName(to));
        if (!warning.title.isEmpty())
            return warning.text;
        switch (RuleStore().rename(from, to)) {
        case RuleChange::Done:
            renamed = to;
            return QString();
        case RuleChange::NameTaken:
            return rulelogic::nameTakenWarning().text;
        case RuleChange::NoSuchRule:
            // Another instance in the same folder removed it; the chooser shows what the file holds now.
            return QString();
        case RuleChange::NotWritten:
            return tr("setting.ini could not be written, Please check that the working folder is writable");
        }
        return QString();
    };
    RenameDialog dialog(tr("New name of the rule %1:").arg(from), rename, this);
    dialog.setWindowTitle(tr("Rename Rule"));
    dialog.setTextValue(from);
    if (dialog.exec() != QDialog::Accepted || dialog.textValue() == from)
        return;
    // If the rule had vanished, renamed is still empty and the chooser falls back to the first
    // rule.
    fillRuleChooser(renamed);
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
        // Deleting index 2 of three rules leaves two names, so min(2, 1) shows the new last one;
        // deleting index 0 shows the former second. After the last rule is gone the index is -1,
        // and value() gives an empty name instead of failing.
        fillRuleChooser(names.value(qMin(index, int(names.size()) - 1)));
        return;
    }
    case RuleChange::NotWritten:
        // Nothing was removed, so the chooser keeps its list and selection.
        QMessageBox::warning(this, tr("Rule Not Deleted"),
            tr("setting.ini could not be written, Please check that the working folder is writable"));
        return;
    }
}
