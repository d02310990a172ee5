#include "aboutdialog/aboutdialog.h"

#include "aboutdialog/contact.h"
#include "ui_aboutdialog.h"
#include "window/resourceinit.h"

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AboutDialog>())
{
    initAppResources();
    ui->setupUi(this);
    setFixedSize(size());

    const QString web = QString::fromLatin1(contact::webAddress);
    ui->label_homepage->setText(QStringLiteral("<a href=\"%1\"> %1</a>").arg(web.toHtmlEscaped()));

    QPalette backgroundPalette = palette();
    backgroundPalette.setBrush(QPalette::Window,
        QPixmap(QStringLiteral(":/iconoption/icons/graybackgr.png"))
            .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The background stays light under a dark desktop palette, so the text must stay dark.
    backgroundPalette.setColor(QPalette::WindowText, QColor(0x20, 0x26, 0x24));
    backgroundPalette.setColor(QPalette::Text, QColor(0x20, 0x26, 0x24));
    backgroundPalette.setColor(QPalette::Link, QColor(0x1a, 0x4f, 0xa0));
    setPalette(backgroundPalette);
    setAutoFillBackground(true);

    const QString mail = QString::fromLatin1(contact::supportMail);
    ui->label_mail->setText(QStringLiteral("<a href=\"mailto:%1\"> %1</a>").arg(mail.toHtmlEscaped()));
}

AboutDialog::~AboutDialog() = default;
