/*
 * Reads saved rules out of an INI settings store. Rule names are the keys of one marker group,
 * while a rule's fields sit in a group named after the rule, so a listed name does not prove that
 * its fields exist. A caller lists the names, then passes one to ruleFromSettings, which reads the
 * numbers through intSetting and can report why the position is unusable.
 */
#include "app/settings.h"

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
    // The fallback takes the same route through text as a stored value. A stored "12.5" fails
    // toInt and gives 0, not the fallback.
    const int value = settings.value(key, fallback).toString().toInt(&ok);
    return ok ? value : 0;
}

QStringList savedRuleNames(QSettings &settings)
{
    // The group is closed again before returning, because the caller's settings object would
    // otherwise keep prefixing later keys.
    settings.beginGroup(QLatin1String(settingkeys::ruleGroup));
    const QStringList names = settings.childKeys();
    settings.endGroup();
    return names;
}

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
            // Absence is tested before the conversion result, since a missing value fails to
            // convert too.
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
    rule.position
        = QPoint(intSetting(settings, ruleFieldKey(name, "xpos")), intSetting(settings, ruleFieldKey(name, "ypos")));
    rule.box = QSize(intSetting(settings, ruleFieldKey(name, "wid")), intSetting(settings, ruleFieldKey(name, "hei")));
    rule.text = settings.value(ruleFieldKey(name, "text")).toString();
    return rule;
}
