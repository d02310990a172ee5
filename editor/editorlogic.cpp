#include "editor/editorlogic.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace editorlogic {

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

float fitWidthZoom(int imageWidth, int viewWidth)
{
    if (imageWidth <= 0 || viewWidth <= 0)
        return 0;
    float zoom = float(viewWidth) / float(imageWidth);
    // The quotient may be off by a hair either way, and the truncated width one pixel off with it.
    while (zoom > 0 && scaled(imageWidth, zoom) > viewWidth)
        zoom = std::nextafter(zoom, 0.0f);
    const float infinity = HUGE_VALF;
    while (scaled(imageWidth, std::nextafter(zoom, infinity)) <= viewWidth)
        zoom = std::nextafter(zoom, infinity);
    return zoom;
}

float fitWidthZoom(QSize image, QSize view, int scrollBar)
{
    const float zoom = fitWidthZoom(image.width(), view.width());
    if (scaled(image.height(), zoom) <= view.height())
        return zoom;
    return fitWidthZoom(image.width(), view.width() - scrollBar);
}

OpeningSize openingSize(QSize image, QSize chrome, int scrollBar, QSize screen)
{
    const int maxWidth = screen.width() * 9 / 10;
    const int maxHeight = screen.height() * 9 / 10;
    OpeningSize result;
    const bool verticalBar = image.height() + chrome.height() > maxHeight;
    const int height = std::min(image.height() + chrome.height(), maxHeight);
    const int width = image.width() + chrome.width() + (verticalBar ? scrollBar : 0);
    if (width <= maxWidth) {
        result.window = QSize(width, height);
        return result;
    }
    // At Fit width the page is smaller; it may then need less height than the screen allows.
    result.fitWidth = true;
    const QSize view(maxWidth - chrome.width(), maxHeight - chrome.height());
    const int fitted = scaled(image.height(), fitWidthZoom(image, view, scrollBar)) + chrome.height();
    result.window = QSize(maxWidth, std::min(fitted, maxHeight));
    return result;
}

QRect frameGeometry(const Subtext &item, float zoom)
{
    return QRect(scaled(item.left, zoom), scaled(item.top, zoom), scaled(item.width, zoom), scaled(item.height, zoom));
}

QPoint ruleButtonPosition(const QRect &frame, QSize button, QSize page)
{
    // std::clamp needs lo <= hi; a page narrower or lower than the button pins it at 0.
    auto within = [](int value, int room) { return std::max(0, std::min(value, room)); };
    const int roomX = page.width() - button.width();
    const int roomY = page.height() - button.height();
    const int right = frame.x() + frame.width();
    if (right <= roomX)
        return QPoint(right, within(frame.y(), roomY));
    const int left = frame.x() - button.width();
    if (left >= 0)
        return QPoint(left, within(frame.y(), roomY));
    const int below = frame.y() + frame.height();
    const int y = below <= roomY ? below : frame.y() - button.height();
    return QPoint(within(frame.x(), roomX), within(y, roomY));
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

QString itemPosition(const Subtext &item)
{
    return QStringLiteral("at %1, %2 (%3 \u00d7 %4)")
        .arg(QString::number(item.left), QString::number(item.top), QString::number(item.width),
            QString::number(item.height));
}

QString ruleContent(const Subtext &item)
{
    // Joined, not arg()-ed: a "%1" in the text must stay as it is.
    const QString position = itemPosition(item);
    return item.text.isEmpty() ? position : item.text + QLatin1Char(' ') + position;
}

QString itemToolTip(const Subtext &item)
{
    // Rich text always, so a text that looks like markup is shown as the text it is.
    const QString barcode = item.barcode ? QCoreApplication::translate("Rules", "Barcode: ") : QString();
    return QStringLiteral("<qt>") + barcode.toHtmlEscaped() + item.text.toHtmlEscaped() + QStringLiteral("<br>")
        + itemPosition(item) + QStringLiteral("</qt>");
}

} // namespace editorlogic
