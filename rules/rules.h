#pragma once

#include <QDialog>

/// The rule editor: renders a page of the first listed file and lets the user take one text item's
/// position as a rule.
class Rules : public QDialog
{
    Q_OBJECT

public:
    explicit Rules(QWidget *parent = nullptr);

public slots:
    void setIniImage();
};
