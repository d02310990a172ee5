#pragma once

#include "engine/settingsfile.h"
#include "engine/splitrequest.h"

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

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
/// The saved rules' names in the order they were saved, a list in a section of its own; the keys of
/// "tamsel" are the rule names themselves and cannot carry an order.
inline constexpr const char ruleOrderGroup[] = "ruleorder";
inline constexpr const char ruleOrder[] = "ruleorder/names";
/// The rule editor's window size, in pixels.
inline constexpr const char editorWidth[] = "ruleeditor/width";
inline constexpr const char editorHeight[] = "ruleeditor/height";
} // namespace settingkeys

inline QSettings openSettings()
{
    return QSettings(settingsPathFor(QStringLiteral("setting.ini")), QSettings::IniFormat);
}

/// The names of the saved rules, in their kept order: first the names of ruleorder/names that are
/// keys of "tamsel", then the other keys of "tamsel" in the order the settings reader lists them. A file
/// without ruleorder/names thus lists in the reader's order.
QStringList savedRuleNames();
QStringList savedRuleNames(QSettings &settings);

/// Marker key of a rule: "tamsel/" + name.
QString ruleMarkerKey(const QString &name);
/// Key of one field of a rule: "Invoice", "xpos" gives "Invoice/xpos".
QString ruleFieldKey(const QString &name, const char *field);
/// The fields a rule keeps in its own section: xpos, ypos, wid, hei, text, and the optional match,
/// tolerance, pattern, name and safe. A rename moves them all, a delete removes them all.
QList<const char *> ruleFields();

/// A settings file other than the working folder's setting.ini, in the same format.
inline QSettings openSettingsFile(const QString &path)
{
    return QSettings(settingsPathFor(path), QSettings::IniFormat);
}

/// The fields of the rule `name`: xpos and ypos as the position, wid and hei as the box, and text.
/// A missing field, or one that is not a decimal number, reads as 0. When `problem` is given, it gets
/// why the rule cannot be used ("xpos is not a number"): a position that is missing, not a decimal
/// number, or negative, or an optional field (match, tolerance, pattern, name, safe) that cannot be
/// used; empty when the rule is usable.
Rule ruleFromSettings(const QSettings &settings, const QString &name, QString *problem = nullptr);

/// Why a rule's optional fields cannot be used (a tolerance out of range, an invalid pattern, an unknown
/// placeholder in the name template), or an empty string.
QString ruleOptionsProblem(const Rule &rule);

/// An int setting: `fallback` when the key is missing, 0 when its text is not a decimal number.
int intSetting(const QSettings &settings, const QString &key, int fallback = 0);

/// One change of a setting: the key gets `value`, or is removed when there is none.
struct SettingChange
{
    QString key;
    std::optional<QVariant> value;
};

/// The value ruleorder/names takes for `order`: none (the key is removed) for an empty list.
std::optional<QVariant> orderValue(const QStringList &order);

/// Makes `changes` in order and writes the file. When it cannot be written, every change is undone
/// in this run too (another settings object would otherwise still see them) and false is returned.
bool applySettingChanges(QSettings &settings, const QList<SettingChange> &changes);

enum class RuleChange { Done, NameTaken, NoSuchRule, NotWritten };

/// Gives the rule `from` the name `to`: its marker, its five fields and its place in the order move,
/// and currule/rule follows when it named `from`. NameTaken when `to` is marked already. The name
/// checks of saving (empty, "/", ...) are the caller's.
RuleChange renameRule(const QString &from, const QString &to);
/// Removes the rule's marker, its five fields (its section goes with them unless something else
/// lives there) and its place in the order; currule/rule is removed when it named the rule.
RuleChange deleteRule(const QString &name);
