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
    const int value = settings.value(key, fallback).toString().toInt(&ok);
    return ok ? value : 0;
}
