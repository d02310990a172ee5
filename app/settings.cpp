#include "app/settings.h"

#include <QRegularExpression>

QStringList savedRuleNames()
{
    QSettings settings = openSettings();
    settings.beginGroup(QLatin1String(settingkeys::ruleGroup));
    const QStringList names = settings.childKeys();
    settings.endGroup();
    return names;
}

QString ruleMarkerKey(const QString &name)
{
    return QLatin1String(settingkeys::ruleGroup) + QLatin1Char('/') + name;
}

QString ruleFieldKey(const QString &name, const char *field)
{
    return name + QLatin1Char('/') + QLatin1String(field);
}

int intSetting(const QSettings &settings, const QString &key, int fallback)
{
    bool ok = false;
    const int value = settings.value(key, fallback).toString().toInt(&ok);
    return ok ? value : 0;
}

QStringList savedRuleNames(QSettings &settings)
{
    settings.beginGroup(QLatin1String(settingkeys::ruleGroup));
    const QStringList names = settings.childKeys();
    settings.endGroup();
    return names;
}

QString ruleOptionsProblem(const Rule &rule)
{
    if (rule.tolerance < 0 || rule.tolerance > maxTolerance)
        return QStringLiteral("tolerance must be 0 to %1").arg(maxTolerance);
    if (!rule.pattern.isEmpty()) {
        const QRegularExpression pattern(rule.pattern, QRegularExpression::UseUnicodePropertiesOption);
        if (!pattern.isValid())
            return QStringLiteral("invalid pattern: %1 at offset %2")
                .arg(pattern.errorString())
                .arg(pattern.patternErrorOffset());
    }
    return nameTemplateProblem(rule.nameTemplate);
}

namespace {

// The optional fields; a rule saved without them keeps the defaults, which split as rules always have.
void readRuleOptions(const QSettings &settings, Rule &rule, QString *problem)
{
    QString found;
    const QString match = settings.value(ruleFieldKey(rule.name, "match"), QStringLiteral("exact")).toString();
    if (match == QLatin1String("area"))
        rule.area = true;
    else if (match != QLatin1String("exact"))
        found = QStringLiteral("match must be exact or area");
    const QString toleranceKey = ruleFieldKey(rule.name, "tolerance");
    if (settings.contains(toleranceKey)) {
        bool ok = false;
        rule.tolerance = settings.value(toleranceKey).toString().toInt(&ok);
        if (!ok && found.isEmpty())
            found = QStringLiteral("tolerance is not a number");
    }
    rule.pattern = settings.value(ruleFieldKey(rule.name, "pattern")).toString();
    rule.nameTemplate = settings.value(ruleFieldKey(rule.name, "name")).toString();
    rule.safeNames = settings.value(ruleFieldKey(rule.name, "safe")).toString() == QLatin1String("1");
    if (found.isEmpty())
        found = ruleOptionsProblem(rule);
    if (problem && problem->isEmpty())
        *problem = found;
}

} // namespace

Rule ruleFromSettings(const QSettings &settings, const QString &name, QString *problem)
{
    Rule rule;
    rule.name = name;
    if (problem) {
        problem->clear();
        for (const char *field : { "xpos", "ypos" }) {
            const QString key = ruleFieldKey(name, field);
            bool ok = false;
            const int value = settings.value(key).toString().toInt(&ok);
            if (name.isEmpty() || !settings.contains(key))
                *problem = QStringLiteral("%1 is missing").arg(QLatin1String(field));
            else if (!ok)
                *problem = QStringLiteral("%1 is not a number").arg(QLatin1String(field));
            else if (value < 0)
                *problem = QStringLiteral("%1 is negative").arg(QLatin1String(field));
            if (!problem->isEmpty())
                break;
        }
    }
    if (name.isEmpty())
        return rule;
    readRuleOptions(settings, rule, problem);
    rule.position
        = QPoint(intSetting(settings, ruleFieldKey(name, "xpos")), intSetting(settings, ruleFieldKey(name, "ypos")));
    rule.box = QSize(intSetting(settings, ruleFieldKey(name, "wid")), intSetting(settings, ruleFieldKey(name, "hei")));
    rule.text = settings.value(ruleFieldKey(name, "text")).toString();
    return rule;
}
