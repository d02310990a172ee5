/*
 * Works out the texts that the editor shows for a rule that may not be saved yet: warnings about
 * its name, the result of its pattern and an example of an output name. The functions depend only
 * on their arguments and read no stored rules. fieldTexts() collects the values that nameExample()
 * takes as its last argument.
 */
#include "engine/rulelogic.h"

#include "engine/outputname.h"
#include "layout/match.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace rulelogic {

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

QString patternPreview(const QString &pattern, const QString &text)
{
    if (pattern.isEmpty())
        return QString();
    Rule rule;
    rule.pattern = pattern;
    // The check for whole rules gives the message for an invalid pattern, so the expression below
    // is valid once it is built.
    const QString problem = RuleStore::check(rule);
    if (!problem.isEmpty())
        return problem;
    const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    const QString found = layout::patternText(expression, text);
    // Null means no match. A match of no characters is empty but not null and shows as the bare
    // arrow.
    return found.isNull() ? QCoreApplication::translate("Rules", "no match") : QStringLiteral("\u2192 ") + found;
}

QString nameExample(
    const Rule &rule, const QString &itemText, const QString &inputPath, const QMap<QString, QString> &fieldTexts)
{
    QString text = itemText;
    if (!rule.pattern.isEmpty()) {
        const QRegularExpression expression(rule.pattern, QRegularExpression::UseUnicodePropertiesOption);
        // An invalid pattern and one that finds nothing both end as null, and the example then
        // uses the marker for a page without text.
        text = expression.isValid() ? layout::patternText(expression, itemText) : QString();
        if (text.isNull())
            text = noTextMarker;
    }
    const QString base = outputBaseName(inputPath);
    QString path;
    // Safe names need the template path even when the rule has no template; the default template
    // stands in there.
    if (rule.nameTemplate.isEmpty() && !rule.safeNames) {
        path = outputFilePath(QString(), base, 1, text, QStringLiteral("1"), SplitMethod::TextChanges);
    } else {
        const QString nameTemplate
            = rule.nameTemplate.isEmpty() ? defaultNameTemplate(SplitMethod::TextChanges) : rule.nameTemplate;
        QStringList fieldNames;
        for (const RuleField &field : rule.fields)
            fieldNames.append(field.name);
        // An unusable template gives no example instead of a misleading one.
        if (!nameTemplateProblem(nameTemplate, fieldNames).isEmpty())
            return QString();
        NameFields fields;
        fields.text = text;
        fields.baseName = base;
        fields.range = QStringLiteral("1");
        setFieldValues(fields, rule.fields, fieldTexts);
        // Below the input's own subfolder, which the example leaves out.
        return templatedRelativePath(QString(), nameTemplate, fields, rule.safeNames).mid(base.size() + 1);
    }
    return path.section(QLatin1Char('/'), -1);
}

QMap<QString, QString> fieldTexts(const Rule &rule, const QList<Subtext> &items)
{
    QMap<QString, QString> texts;
    for (const RuleField &field : rule.fields)
        texts.insert(field.name, fieldText(items, field));
    return texts;
}

} // namespace rulelogic
