#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AboutDialog;
}

/// The About dialog: name and version, a legal notice, the web page and the support mail link.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

public slots:
    void openMainpage(const QString &url);
    void openMailpage(const QString &mail);

private:
    std::unique_ptr<Ui::AboutDialog> ui;
};
