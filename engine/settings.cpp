#include "engine/settings.h"

#include <QRegularExpression>

namespace {

bool isMarked(const QSettings &settings, const QString &name)
{
    return settings.value(ruleMarkerKey(name), QStringLiteral("0")).toString() == QLatin1String("1");
}

std::optional<QVariant> currentValue(const QSettings &settings, const QString &key)
{
    return settings.contains(key) ? std::optional<QVariant>(settings.value(key)) : std::nullopt;
}

// A rule that was marked with something other than "1" by hand still appears among the names; only
// that name can be moved or removed.
bool isListed(QSettings &settings, const QString &name)
{
    return savedRuleNames(settings).contains(name);
}

} // namespace

QStringList savedRuleNames()
{
    QSettings settings = openSettings();
    return savedRuleNames(settings);
}

QStringList savedRuleNames(QSettings &settings)
{
    settings.beginGroup(QLatin1String(settingkeys::ruleGroup));
    const QStringList marked = settings.childKeys();
    settings.endGroup();

    QStringList names;
    names.reserve(marked.size());
    for (const QString &name : settings.value(QLatin1String(settingkeys::ruleOrder)).toStringList()) {
        if (marked.contains(name) && !names.contains(name))
            names.append(name);
    }
    for (const QString &name : marked) {
        if (!names.contains(name))
            names.append(name);
    }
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

QList<const char *> ruleFields()
{
    return { "xpos", "ypos", "wid", "hei", "text", "match", "align", "within", "tolerance", "pattern", "name", "safe",
        "ocr", "ocrlang" };
}

int intSetting(const QSettings &settings, const QString &key, int fallback)
{
    bool ok = false;
    const int value = settings.value(key, fallback).toString().toInt(&ok);
    return ok ? value : 0;
}

std::optional<QVariant> orderValue(const QStringList &order)
{
    return order.isEmpty() ? std::nullopt : std::optional<QVariant>(order);
}

bool applySettingChanges(QSettings &settings, const QList<SettingChange> &changes)
{
    QList<std::optional<QVariant>> before;
    before.reserve(changes.size());
    for (const SettingChange &change : changes) {
        before.append(currentValue(settings, change.key));
        if (change.value)
            settings.setValue(change.key, *change.value);
        else
            settings.remove(change.key);
    }
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        if (before.at(i))
            settings.setValue(changes.at(i).key, *before.at(i));
        else
            settings.remove(changes.at(i).key);
    }
    return false;
}

RuleChange renameRule(const QString &from, const QString &to)
{
    QSettings settings = openSettings();
    if (!isListed(settings, from))
        return RuleChange::NoSuchRule;
    if (from == to)
        return RuleChange::Done;
    if (isMarked(settings, to) || isListed(settings, to))
        return RuleChange::NameTaken;

    QStringList order = savedRuleNames(settings);
    order.replace(order.indexOf(from), to);
    QList<SettingChange> changes { { ruleMarkerKey(to), QStringLiteral("1") }, { ruleMarkerKey(from), std::nullopt } };
    for (const char *field : ruleFields()) {
        // A field the old rule lacks must not be supplied by an earlier, unmarked section of the new name.
        changes.append({ ruleFieldKey(to, field), currentValue(settings, ruleFieldKey(from, field)) });
        changes.append({ ruleFieldKey(from, field), std::nullopt });
    }
    changes.append({ QLatin1String(settingkeys::ruleOrder), orderValue(order) });
    if (settings.value(QLatin1String(settingkeys::currentRule)).toString() == from)
        changes.append({ QLatin1String(settingkeys::currentRule), to });
    return applySettingChanges(settings, changes) ? RuleChange::Done : RuleChange::NotWritten;
}

RuleChange deleteRule(const QString &name)
{
    QSettings settings = openSettings();
    if (!isListed(settings, name))
        return RuleChange::NoSuchRule;

    QStringList order = savedRuleNames(settings);
    order.removeAll(name);
    QList<SettingChange> changes { { ruleMarkerKey(name), std::nullopt } };
    // Field by field, not the whole group: a rule may share its section with settings of the app
    // (a rule named "dir" keeps its fields beside dir/input).
    for (const char *field : ruleFields())
        changes.append({ ruleFieldKey(name, field), std::nullopt });
    changes.append({ QLatin1String(settingkeys::ruleOrder), orderValue(order) });
    if (settings.value(QLatin1String(settingkeys::currentRule)).toString() == name)
        changes.append({ QLatin1String(settingkeys::currentRule), std::nullopt });
    return applySettingChanges(settings, changes) ? RuleChange::Done : RuleChange::NotWritten;
}

QString ruleOptionsProblem(const Rule &rule)
{
    if (rule.ocr != QLatin1String("never") && rule.ocr != QLatin1String("auto") && rule.ocr != QLatin1String("always"))
        return QStringLiteral("ocr must be never, auto or always");
    // Handed to pagescope as one argument; its own check gives the message for a missing language.
    static const QRegularExpression languages(
        QStringLiteral("^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?(\\+[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?)*$"));
    if (!languages.match(rule.ocrLanguages).hasMatch())
        return QStringLiteral("OCR languages must be names like eng or eng+deu");
    if (rule.tolerance < 0 || rule.tolerance > maxTolerance)
        return QStringLiteral("tolerance must be 0 to %1").arg(maxTolerance);
    if (rule.match == layout::MatchMode::Anywhere && rule.pattern.isEmpty())
        return QStringLiteral("match anywhere needs a pattern: the text to look for");
    if (rule.match == layout::MatchMode::Near && rule.align != layout::Align::Left
        && (rule.box.width() <= 0 || rule.box.height() <= 0))
        return QStringLiteral("align %1 needs the item's box (its width and height)")
            .arg(layout::alignName(rule.align));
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
    if (!layout::parseMatchMode(match, &rule.match))
        found = QStringLiteral("match must be exact, area, near or anywhere");
    const QString align = settings.value(ruleFieldKey(rule.name, "align"), QStringLiteral("left")).toString();
    if (!layout::parseAlign(align, &rule.align) && found.isEmpty())
        found = QStringLiteral("align must be left, right or center");
    const QString withinKey = ruleFieldKey(rule.name, "within");
    if (settings.contains(withinKey) && !layout::parseRegion(settings.value(withinKey).toString(), &rule.within)
        && found.isEmpty())
        found = QStringLiteral("within must be X,Y,W,H");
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
    rule.ocr = settings.value(ruleFieldKey(rule.name, "ocr"), QStringLiteral("never")).toString();
    rule.ocrLanguages = settings.value(ruleFieldKey(rule.name, "ocrlang"), QStringLiteral("eng")).toString();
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
