// Pictures of the rule editor on an invoice page, to check by eye that the frames sit on the text:
// at zoom 1.0 and 1.5625, each with the frame of "Total" clicked (tooltip and "Make it be the rule"
// showing), and once after the rule was taken.
//   rules_grab <output folder>      (under xcb the whole screen is grabbed too, with the tooltip)
#include "benchpdfs.h"

#include "app/settings.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"
#include "rules/rulelogic.h"
#include "rules/rules.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QList<Subtext> currentItems()
{
    QFile file(pdftools::renderLayout());
    return file.open(QIODevice::ReadOnly) ? layout::parseLayout(file.readAll()) : QList<Subtext>();
}

bool waitForFrames(QLabel *page, qsizetype expected)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        if (page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size() - 1 == expected)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

// The clicked frame and its surroundings, three times enlarged pixel by pixel.
QRect closeUp;

bool grabAll(Rules &rules, const QString &folder, const QString &name)
{
    bool ok = rules.grab().save(folder + QLatin1Char('/') + name + QStringLiteral("-dialog.png"));
    if (!closeUp.isEmpty())
        ok = rules.grab(closeUp)
                 .scaled(closeUp.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                 .save(folder + QLatin1Char('/') + name + QStringLiteral("-closeup.png"))
            && ok;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        ok = QGuiApplication::primaryScreen()->grabWindow(0).save(
                 folder + QLatin1Char('/') + name + QStringLiteral("-screen.png"))
            && ok;
    return ok;
}

bool clickItem(Rules &rules, QLabel *page, QScrollArea *scroll, const QString &text)
{
    for (const Subtext &item : currentItems()) {
        if (item.text != text)
            continue;
        const QRect geometry = rulelogic::frameGeometry(item, rules.zoomFactor());
        auto *frame = qobject_cast<QPushButton *>(page->childAt(geometry.center()));
        if (!frame || frame->geometry() != geometry)
            return false;
        scroll->ensureWidgetVisible(frame, 250, 150);
        wait(100);
        QCursor::setPos(frame->mapToGlobal(frame->rect().center()));
        wait(100);
        frame->click();
        wait(800);
        const QRect inDialog(frame->mapTo(&rules, QPoint(0, 0)), frame->size());
        std::printf("%s: item %d %d %d %d, frame %d %d %d %d, button at %d %d\n", qPrintable(text), item.left, item.top,
            item.width, item.height, geometry.x(), geometry.y(), geometry.width(), geometry.height(),
            page->findChild<QPushButton *>(QStringLiteral("pushButton_makerule"))->x(),
            page->findChild<QPushButton *>(QStringLiteral("pushButton_makerule"))->y());
        closeUp = inDialog.adjusted(-40, -30, 160, 30).intersected(rules.rect());
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: rules_grab <output folder>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return 1;
    const QString invoice = work.filePath(QStringLiteral("invoice.pdf"));
    if (!benchpdfs::writeInvoice(invoice))
        return 1;
    {
        QSettings settings = openSettings();
        settings.setValue(settingkeys::fileFile, invoice);
        settings.setValue(settingkeys::filePage, QStringLiteral("3"));
    }

    Rules rules;
    rules.setIniImage();
    rules.show();
    wait(500);
    auto *scroll = rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
    auto *page = qobject_cast<QLabel *>(scroll->widget());

    bool ok = waitForFrames(page, currentItems().size());
    ok = clickItem(rules, page, scroll, QStringLiteral("Total")) && ok;
    ok = grabAll(rules, folder, QStringLiteral("zoom-1.0")) && ok;

    rules.setZoomout();
    rules.setZoomout();
    ok = waitForFrames(page, currentItems().size()) && ok;
    ok = clickItem(rules, page, scroll, QStringLiteral("Tax 20%")) && ok;
    ok = grabAll(rules, folder, QStringLiteral("zoom-1.5625")) && ok;

    rules.findChild<QPushButton *>(QStringLiteral("pushButton_makerule"))->click();
    wait(300);
    ok = grabAll(rules, folder, QStringLiteral("zoom-1.5625-taken")) && ok;
    std::printf("zoom %g, %s\n", double(rules.zoomFactor()), ok ? "all pictures taken" : "something failed");
    return ok ? 0 : 1;
}
