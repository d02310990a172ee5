#include "rules/rulelogic.h"

#include "app/settings.h"

#include <cmath>

namespace rulelogic {

namespace {

// Stored in a float before truncation, so no wider intermediate decides the result.
int scaled(int value, float zoom)
{
    const float product = float(value) * zoom;
    return int(product);
}

bool tooLarge(QSize scaled)
{
    return scaled.width() > maxScaledSide || scaled.height() > maxScaledSide;
}

} // namespace

float enlarged(float zoom)
{
    const float result = zoom * 1.25f;
    return result;
}

float shrunk(float zoom)
{
    return float(double(zoom) * 0.8);
}

QSize scaledSize(QSize image, float zoom)
{
    return QSize(scaled(image.width(), zoom), scaled(image.height(), zoom));
}

bool showable(QSize scaled)
{
    return !scaled.isEmpty() && !tooLarge(scaled);
}

float zoomAfterEnlarge(QSize image, float zoom)
{
    if (image.isEmpty())
        return zoom;
    const float next = enlarged(zoom);
    return tooLarge(scaledSize(image, next)) ? zoom : next;
}

float zoomAfterShrink(QSize image, float zoom)
{
    if (image.isEmpty())
        return zoom;
    const float next = shrunk(zoom);
    return scaledSize(image, next).isEmpty() ? zoom : next;
}

float fittedZoom(QSize image, float zoom)
{
    if (image.isEmpty() || !std::isfinite(zoom) || zoom <= 0)
        return 0;
    // A factor that overshoots one way cannot be mended by going the other: a page too long and
    // too narrow for both bounds at once has no factor.
    for (int step = 0; step < 1000; ++step) {
        const QSize size = scaledSize(image, zoom);
        if (showable(size))
            return zoom;
        const bool wasTooLarge = tooLarge(size);
        zoom = wasTooLarge ? shrunk(zoom) : enlarged(zoom);
        const QSize next = scaledSize(image, zoom);
        if (wasTooLarge ? next.isEmpty() : tooLarge(next))
            return 0;
    }
    return 0;
}

QRect frameGeometry(const Subtext &item, float zoom)
{
    return QRect(scaled(item.left, zoom), scaled(item.top, zoom), scaled(item.width, zoom), scaled(item.height, zoom));
}

int pageCountFromLabel(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char('/'));
    bool ok = false;
    const int count = digits.toInt(&ok);
    return ok ? count : 0;
}

PagingButtons pagingButtons(int pageCount, int value)
{
    if (pageCount == 0)
        return {};
    return { value != 0 && value != 1, value < pageCount };
}

int takeWheelSteps(int &remainder, int angleDeltaY)
{
    if (angleDeltaY == 0)
        return 0;
    if ((remainder < 0) != (angleDeltaY < 0))
        remainder = 0;
    remainder += angleDeltaY;
    const int steps = remainder / 120;
    remainder -= steps * 120;
    return steps;
}

QString ruleContent(const Subtext &item)
{
    // The multi-argument arg() fills all five in one pass, so a "%1" in the text stays as it is.
    return QStringLiteral("(%1 %2 %3 %4)=%5")
        .arg(QString::number(item.left), QString::number(item.top), QString::number(item.width),
            QString::number(item.height), item.text);
}

NameCheck checkRuleName(const QString &name)
{
    if (name.isEmpty())
        return NameCheck::Empty;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(settingkeys::ruleGroup))
        return NameCheck::Invalid;
    return NameCheck::Usable;
}

QList<QPair<QString, QString>> ruleEntries(const QString &name, const Subtext &item)
{
    return {
        { ruleMarkerKey(name), QStringLiteral("1") },
        { QLatin1String(settingkeys::currentRule), name },
        { ruleFieldKey(name, "xpos"), QString::number(item.left) },
        { ruleFieldKey(name, "ypos"), QString::number(item.top) },
        { ruleFieldKey(name, "wid"), QString::number(item.width) },
        { ruleFieldKey(name, "hei"), QString::number(item.height) },
        { ruleFieldKey(name, "text"), item.text },
    };
}

} // namespace rulelogic
