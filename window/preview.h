#pragma once

#include "engine/splitrequest.h"

#include <QDialog>

#include <memory>

namespace Ui {
class Preview;
}

/// What a split would write, shown before anything is written: one row per output of every input,
/// and one per input that cannot be split. "Split" accepts the dialog, "Close" rejects it.
class Preview : public QDialog
{
    Q_OBJECT

public:
    explicit Preview(const QList<FileOutcome> &outcomes, QWidget *parent = nullptr);
    ~Preview() override;

private:
    std::unique_ptr<Ui::Preview> ui;
};
