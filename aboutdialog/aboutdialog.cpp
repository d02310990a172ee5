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
    // A desktop style sheet would paint its own background behind the dark texts and links; the
    // dialog's own sheet keeps the picture and the texts' colour together.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("AboutDialog { border-image: url(:/iconoption/icons/graybackgr.png) 0 0 0 0 stretch "
                                 "stretch; } QLabel { background: transparent; color: #202624; }"));

    const QString mail = QString::fromLatin1(contact::supportMail);
    ui->label_mail->setText(QStringLiteral("<a href=\"mailto:%1\"> %1</a>").arg(mail.toHtmlEscaped()));
}

AboutDialog::~AboutDialog() = default;
