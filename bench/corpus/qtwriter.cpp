// Draws the corpus's page model (makecorpus.py) with Qt's QPdfWriter: texts at baselines in points
// from the top left, aligned left, right or centred on their x.
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: corpus_qtwriter MODEL.json OUT.pdf\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return 2;
    const QJsonObject model = QJsonDocument::fromJson(in.readAll()).object();
    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    // At 72 dots per inch one device unit is one point, so the model's coordinates can be drawn
    // without scaling.
    writer.setResolution(72);
    writer.setPageSize(
        QPageSize(QSizeF(model.value("width").toDouble(), model.value("height").toDouble()), QPageSize::Point));
    // Without margins the painter's origin is the corner of the sheet. Size and margins are set
    // before the painter starts, so they hold from the first page.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QJsonArray pages = model.value("pages").toArray();
    for (qsizetype p = 0; p < pages.size(); ++p) {
        // The writer already begins on a first page, so a new one is needed only between pages.
        if (p > 0)
            writer.newPage();
        for (const QJsonValue &value : pages.at(p).toArray()) {
            const QJsonArray text = value.toArray();
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSizeF(text.at(2).toDouble());
            font.setBold(text.at(3).toBool());
            painter.setFont(font);
            const QString body = text.at(5).toString();
            // Measuring against the writer gives the width in the same units as the x position.
            const double width = QFontMetricsF(font, &writer).horizontalAdvance(body);
            const QString align = text.at(4).toString();
            // For a text 80 wide at x 500, "r" starts drawing at 420, "c" at 460 and other values
            // at 500.
            const double shift = align == QLatin1String("r") ? width : align == QLatin1String("c") ? width / 2 : 0;
            painter.drawText(QPointF(text.at(0).toDouble() - shift, text.at(1).toDouble()), body);
        }
    }
    return painter.end() ? 0 : 1;
}
