#include "engine/rulelogic.h"

#include "engine/outputname.h"
#include "engine/settings.h"
#include "layout/match.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace rulelogic {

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
    return found.isNull() ? QCoreApplication::translate("Rules", "no match") : QStringLiteral("\u2192 ") + found;
}

QString nameExample(const Rule &rule, const QString &itemText, const QString &inputPath)
{
    QString text = itemText;
    if (!rule.pattern.isEmpty()) {
        const QRegularExpression expression(rule.pattern, QRegularExpression::UseUnicodePropertiesOption);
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
        if (!nameTemplateProblem(nameTemplate).isEmpty())
            return QString();
        path = templatedFilePath(QString(), nameTemplate, { 1, text, base, QStringLiteral("1") }, rule.safeNames);
    }
    return path.section(QLatin1Char('/'), -1);
}

layout::TextRule textRule(const Rule &rule)
{
    layout::TextRule textRule;
    textRule.position = rule.position;
    textRule.box = rule.box;
    textRule.match = rule.match;
    textRule.align = rule.align;
    textRule.tolerance = rule.tolerance;
    textRule.within = rule.within;
    textRule.pattern = QRegularExpression(rule.pattern, QRegularExpression::UseUnicodePropertiesOption);
    return textRule;
}

QList<SettingChange> ruleOptionEntries(const QString &name, const Rule &rule)
{
    const Rule defaults;
    const auto entry = [&name](const char *field, bool set, const QString &value) {
        return SettingChange { ruleFieldKey(name, field), set ? std::optional<QVariant>(value) : std::nullopt };
    };
    return {
        entry("match", rule.match != defaults.match, layout::matchModeName(rule.match)),
        entry("align", rule.align != defaults.align, layout::alignName(rule.align)),
        entry("within", !rule.within.isEmpty(), layout::regionText(rule.within)),
        entry("tolerance", rule.tolerance != defaults.tolerance, QString::number(rule.tolerance)),
        entry("pattern", !rule.pattern.isEmpty(), rule.pattern),
        entry("name", !rule.nameTemplate.isEmpty(), rule.nameTemplate),
        entry("safe", rule.safeNames, QStringLiteral("1")),
        entry("ocr", rule.ocr != defaults.ocr, rule.ocr),
        entry("ocrlang", rule.ocrLanguages != defaults.ocrLanguages, rule.ocrLanguages),
    };
}

} // namespace rulelogic
