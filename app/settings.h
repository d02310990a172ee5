#pragma once

#include "engine/splitrequest.h"

#include <QSettings>
#include <QString>
#include <QStringList>

// setting.ini in the working directory holds what the app keeps between runs. Each operation opens
// its own short-lived QSettings:  QSettings settings = openSettings();
namespace settingkeys {
inline constexpr const char dirInput[] = "dir/input";
inline constexpr const char dirOutput[] = "dir/output";
inline constexpr const char fileFile[] = "file/file";
inline constexpr const char filePage[] = "file/page";
inline constexpr const char currentRule[] = "currule/rule";
/// Group whose keys are the names of the saved rules.
inline constexpr const char ruleGroup[] = "tamsel";
} // namespace settingkeys

inline QSettings openSettings()
{
    return QSettings(QStringLiteral("setting.ini"), QSettings::IniFormat);
}

/// The names of the saved rules, in the order the settings reader lists the keys of "tamsel".
QStringList savedRuleNames();

/// Marker key of a rule: "tamsel/" + name.
QString ruleMarkerKey(const QString &name);
/// Key of one field of a rule: "Invoice", "xpos" gives "Invoice/xpos".
QString ruleFieldKey(const QString &name, const char *field);

/// A settings file other than the working folder's setting.ini, in the same format.
inline QSettings openSettingsFile(const QString &path)
{
    return QSettings(path, QSettings::IniFormat);
}

/// The names of the saved rules of `settings`, in the same order as savedRuleNames().
QStringList savedRuleNames(QSettings &settings);

/// The fields of the rule `name`: xpos and ypos as the position, wid and hei as the box, and text.
/// A missing field, or one that is not a decimal number, reads as 0. When `problem` is given, it gets
/// why the rule cannot be used ("xpos is not a number"): a position that is missing, not a decimal
/// number, or negative; empty when the rule is usable.
Rule ruleFromSettings(const QSettings &settings, const QString &name, QString *problem = nullptr);

/// An int setting: `fallback` when the key is missing, 0 when its text is not a decimal number.
int intSetting(const QSettings &settings, const QString &key, int fallback = 0);
