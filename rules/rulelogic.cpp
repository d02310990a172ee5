/*
 * Works out zoom factors, pixel sizes, button states, preview strings and settings entries from
 * plain values, and keeps no state: even the wheel remainder belongs to the caller. Page units
 * become pixels through one truncating helper, so image sizes, frames and fit-to-width factors
 * round alike. A zoom step is computed first, then judged by the scaled size it would give, and
 * the old factor comes back when that size is out of bounds. Saving a rule takes two steps: the
 * name is checked, then turned into key and value pairs that the caller writes.
 */
#include "rules/rulelogic.h"

#include "app/settings.h"
#include "engine/outputname.h"
#include "layout/match.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace rulelogic {

namespace {

// Stored in a float before truncation, so no wider intermediate decides the result.
int scaled(int value, float zoom)
{
    const float product = float(value) * zoom;
    return int(product);
}

// One side past the bound is enough; a side of exactly 16384 still passes.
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
    // Rounded to float once, after the double product, so a step down from 1.25 lands on exactly
    // 1.0.
    return float(double(zoom) * 0.8);
}

QSize scaledSize(QSize image, float zoom)
{
    return QSize(scaled(image.width(), zoom), scaled(image.height(), zoom));
}

bool showable(QSize scaled)
{
    // isEmpty() is true when either side is 0 or less: a 600 × 1 image at 0.8 truncates to 480 × 0
    // and cannot be shown.
    return !scaled.isEmpty() && !tooLarge(scaled);
}

float zoomAfterEnlarge(QSize image, float zoom)
{
    // An empty image never scales past the bound, so without this check the factor would keep
    // growing while no page is shown.
    if (image.isEmpty())
        return zoom;
    const float next = enlarged(zoom);
    // A 10000 pixel side may reach 1.5625 (15625 pixels), but the next step would give 19531, so
    // the factor stays at 1.5625.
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
    // Multiplying cannot bring a zero, negative or non-finite factor into range. The 0 returned
    // here is also the answer for "no factor fits", so callers need one test.
    if (image.isEmpty() || !std::isfinite(zoom) || zoom <= 0)
        return 0;
    // A factor that overshoots one way cannot be mended by going the other: a page too long and
    // too narrow for both bounds at once has no factor.
    for (int step = 0; step < 1000; ++step) {
        const QSize size = scaledSize(image, zoom);
        if (showable(size))
            return zoom;
        // A size past the bound shrinks, an empty one grows. A 20000 × 100 image at 1.0 is too
        // large, and one step down gives 16000 × 80, which is returned.
        const bool wasTooLarge = tooLarge(size);
        zoom = wasTooLarge ? shrunk(zoom) : enlarged(zoom);
        const QSize next = scaledSize(image, zoom);
        // Jumping from too large straight to empty, or the reverse, ends the search: 20000 × 1 at
        // 1.0 would become 16000 × 0.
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
    // Climbs to the largest float whose truncated width still fits. For 600 in 800 that is just
    // under 801/600 = 1.335, not 1.3333.
    while (scaled(imageWidth, std::nextafter(zoom, infinity)) <= viewWidth)
        zoom = std::nextafter(zoom, infinity);
    return zoom;
}

float fitWidthZoom(QSize image, QSize view, int scrollBar)
{
    // Tries the full width first, as if no vertical scroll bar were needed. Only when the height
    // at that factor overflows the view is the width fitted again without the bar's share: 600 ×
    // 800 in 900 × 1000 would be about 1200 high, so a bar of 20 leaves 880 to fit.
    const float zoom = fitWidthZoom(image.width(), view.width());
    if (scaled(image.height(), zoom) <= view.height())
        return zoom;
    return fitWidthZoom(image.width(), view.width() - scrollBar);
}

OpeningSize openingSize(QSize image, QSize chrome, int scrollBar, QSize screen)
{
    // Nine tenths of the screen, multiplied before dividing so that little is lost to integer
    // division: 1080 gives 972.
    const int maxWidth = screen.width() * 9 / 10;
    const int maxHeight = screen.height() * 9 / 10;
    OpeningSize result;
    const bool verticalBar = image.height() + chrome.height() > maxHeight;
    const int height = std::min(image.height() + chrome.height(), maxHeight);
    // A page too tall for the window gets a vertical bar, whose width must be added or the page
    // would not fit across.
    const int width = image.width() + chrome.width() + (verticalBar ? scrollBar : 0);
    if (width <= maxWidth) {
        result.window = QSize(width, height);
        return result;
    }
    // At Fit width the page is smaller; it may then need less height than the screen allows.
    result.fitWidth = true;
    // The chrome is taken off to get the room for the page, and its height is added back to the
    // fitted page below.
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
    // The largest x and y that keep the whole button on the page; negative when the page is
    // smaller than the button.
    const int roomX = page.width() - button.width();
    const int roomY = page.height() - button.height();
    // Places are tried in order: right of the frame, left, below, above. On a page 600 wide with a
    // button 141 wide, roomX is 459; a frame at 500 with width 50 ends at 550, so the button goes
    // left, to 359.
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
    // Turning back drops the pending part: after 80 and 80 one step is made and 40 remains, and a
    // following -30 leaves -30, not 10.
    if ((remainder < 0) != (angleDeltaY < 0))
        remainder = 0;
    remainder += angleDeltaY;
    // Division truncates toward zero, so -150 makes one step down and keeps -30.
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
    // Gives "Total at 120, 340 (56 × 12)", or the position alone for an item without text.
    return item.text.isEmpty() ? position : item.text + QLatin1Char(' ') + position;
}

QString itemToolTip(const Subtext &item)
{
    // Rich text always, so a text that looks like markup is shown as the text it is.
    return QStringLiteral("<qt>") + item.text.toHtmlEscaped() + QStringLiteral("<br>") + itemPosition(item)
        + QStringLiteral("</qt>");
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

NameWarning nameWarning(NameCheck check)
{
    switch (check) {
    case NameCheck::Empty:
        return { QCoreApplication::translate("Rules", "Empty Rule Name"),
            QCoreApplication::translate("Rules", "Please input rule name") };
    case NameCheck::Invalid:
        return { QCoreApplication::translate("Rules", "Invalid Rule Name"),
            QCoreApplication::translate(
                "Rules", "A rule name cannot contain / or \\ or be tamsel, Please input another one") };
    case NameCheck::Usable:
        break;
    }
    return {};
}

NameWarning nameTakenWarning()
{
    return { QCoreApplication::translate("Rules", "Existed Rule Name"),
        QCoreApplication::translate("Rules", "The rule name has been used, Please input another one") };
}

QList<QPair<QString, QString>> ruleEntries(const QString &name, const Subtext &item)
{
    // The numbers are the item's own, not scaled by the zoom, so a rule comes out the same at
    // every factor.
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

QString patternPreview(const QString &pattern, const QString &text)
{
    if (pattern.isEmpty())
        return QString();
    const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    if (!expression.isValid())
        return QCoreApplication::translate("Rules", "invalid pattern: %1").arg(expression.errorString());
    const QString found = layout::patternText(expression, text);
    // Null means no match; an empty but non-null result counts as a match and shows the arrow
    // alone.
    return found.isNull() ? QCoreApplication::translate("Rules", "no match") : QStringLiteral("\u2192 ") + found;
}

QString nameExample(const Rule &rule, const QString &itemText, const QString &inputPath)
{
    QString text = itemText;
    if (!rule.pattern.isEmpty()) {
        const QRegularExpression expression(rule.pattern, QRegularExpression::UseUnicodePropertiesOption);
        // An invalid pattern is treated like one that does not match: both leave a null text,
        // which becomes the marker.
        text = expression.isValid() ? layout::patternText(expression, itemText) : QString();
        if (text.isNull())
            text = noTextMarker;
    }
    const QString base = outputBaseName(inputPath);
    QString path;
    if (rule.nameTemplate.isEmpty() && !rule.safeNames) {
        path = outputFilePath(QString(), base, 1, text, QStringLiteral("1"), SplitMethod::TextChanges);
    } else {
        const QString nameTemplate
            = rule.nameTemplate.isEmpty() ? defaultNameTemplate(SplitMethod::TextChanges) : rule.nameTemplate;
        // A template with a problem yields an empty string instead of an example.
        if (!nameTemplateProblem(nameTemplate).isEmpty())
            return QString();
        path = templatedFilePath(QString(), nameTemplate, { 1, text, base, QStringLiteral("1") }, rule.safeNames);
    }
    return path.section(QLatin1Char('/'), -1);
}

QList<SettingChange> ruleOptionEntries(const QString &name, const Rule &rule)
{
    const Rule defaults;
    const auto entry = [&name](const char *field, bool set, const QString &value) {
        // Each option stays in the list even when unset; nullopt then tells it apart from a stored
        // value. A tolerance equal to the default, for instance, comes without a value.
        return SettingChange { ruleFieldKey(name, field), set ? std::optional<QVariant>(value) : std::nullopt };
    };
    return {
        entry("match", rule.area, QStringLiteral("area")),
        entry("tolerance", rule.tolerance != defaults.tolerance, QString::number(rule.tolerance)),
        entry("pattern", !rule.pattern.isEmpty(), rule.pattern),
        entry("name", !rule.nameTemplate.isEmpty(), rule.nameTemplate),
        entry("safe", rule.safeNames, QStringLiteral("1")),
        entry("ocr", rule.ocr != defaults.ocr, rule.ocr),
        entry("ocrlang", rule.ocrLanguages != defaults.ocrLanguages, rule.ocrLanguages),
    };
}

} // namespace rulelogic
