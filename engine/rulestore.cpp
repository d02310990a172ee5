/*
 * Keeps rules in an INI file. A rule consists of a section with its name, a mark in the section of
 * markerGroup and a place in the list at orderKey; the marks decide which rules exist, the list
 * only sorts them. Each operation opens its own QSettings. write(), rename() and remove() collect
 * their edits as a list of Change, and apply() makes them, writes once and undoes them on failure.
 * read() returns a rule even when it reports a problem, so callers must look at the problem before
 * using it. write() tests only whether the name is taken; checkName() and check() are separate
 * calls for the caller.
 */
#include "engine/rulestore.h"

#include "engine/outputname.h"
#include "engine/settings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <optional>

namespace {

// The section whose keys are the rule names. A rule of this name would mix its fields with the
// marks, so checkName() refuses it.
const char markerGroup[] = "tamsel";
// A list of names in the order chosen for them. It may lag behind the marks; orderedNames() evens
// that out.
const char orderKey[] = "ruleorder/names";

// Keys of the app that may share a rule's section; they are no fields of the rule. file/* and
// currule/* are written by earlier releases only.
const QStringList &appKeys()
{
    // A rule named "file" or "ruleorder" shares its section with one of these keys. Listed here,
    // the key is not deleted or moved with the rule, nor reported as an unknown field. A new app
    // setting that could fall into a rule's section belongs in this list too.
    static const QStringList keys { QLatin1String(settingkeys::dirInput), QLatin1String(settingkeys::dirOutput),
        QLatin1String(settingkeys::editorWidth), QLatin1String(settingkeys::editorHeight), QLatin1String(orderKey),
        QStringLiteral("file/file"), QStringLiteral("file/page"), QStringLiteral("currule/rule") };
    return keys;
}

QString markerKey(const QString &name)
{
    // The name becomes part of a key, so a slash in it would open a further group.
    return QLatin1String(markerGroup) + QLatin1Char('/') + name;
}

QString fieldKey(const QString &name, const QString &field)
{
    // `field` may have slashes of its own, as the keys of named fields do: "customer/xpos" below
    // "field" stays one path under the rule's section.
    return name + QLatin1Char('/') + field;
}

// Every key of the rule's section but the app's own, known fields or not.
QStringList sectionFields(QSettings &settings, const QString &name)
{
    // Without a group, allKeys() would list the whole file, and callers delete or move what they
    // get from here.
    if (name.isEmpty())
        return {};
    settings.beginGroup(name);
    // allKeys(), not childKeys(), because the keys of named fields lie deeper, such as
    // field/customer/xpos.
    const QStringList keys = settings.allKeys();
    settings.endGroup();
    QStringList fields;
    for (const QString &key : keys) {
        // The keys come relative to the group, while appKeys() holds full ones, so the name is put
        // back for the comparison.
        if (!appKeys().contains(fieldKey(name, key)))
            fields.append(key);
    }
    return fields;
}

bool isMarked(const QSettings &settings, const QString &name)
{
    // A missing mark reads as "0". Comparing as strings makes no difference between a number and a
    // text in the file.
    return settings.value(markerKey(name), QStringLiteral("0")).toString() == QLatin1String("1");
}

QStringList orderedNames(QSettings &settings)
{
    settings.beginGroup(QLatin1String(markerGroup));
    const QStringList marked = settings.childKeys();
    settings.endGroup();

    QStringList names;
    names.reserve(marked.size());
    // Names without a mark and repeated names are dropped. With the order B, C, B and marks for A
    // and B, this loop gives B and the next one adds A.
    for (const QString &name : settings.value(QLatin1String(orderKey)).toStringList()) {
        if (marked.contains(name) && !names.contains(name))
            names.append(name);
    }
    // Marked rules that the list does not mention come last, so none of them is lost from view.
    for (const QString &name : marked) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// A rule that was marked with something other than "1" by hand still appears among the names, and
// its name is taken.
bool isTaken(QSettings &settings, const QString &name)
{
    return isMarked(settings, name) || orderedNames(settings).contains(name);
}

// One edit of the file: a key to set, or to remove when there is no value. A list of them may name
// the same key twice, as write() does when it clears a leftover field and then sets it, so their
// order counts.
struct Change
{
    QString key;
    std::optional<QVariant> value;
};

std::optional<QVariant> current(const QSettings &settings, const QString &key)
{
    // Tells a missing key from one with an empty value; undoing a change needs to know which it
    // was.
    return settings.contains(key) ? std::optional<QVariant>(settings.value(key)) : std::nullopt;
}

Change orderChange(const QStringList &order)
{
    // When no rule is left the key itself goes, not just its contents.
    return { QLatin1String(orderKey), order.isEmpty() ? std::nullopt : std::optional<QVariant>(order) };
}

// Makes `changes` in order and writes the file. When it cannot be written, every change is undone in
// this settings object too, so that nothing in this run reads a rule that no file holds.
RuleChange apply(QSettings &settings, const QList<Change> &changes)
{
    QList<std::optional<QVariant>> before;
    before.reserve(changes.size());
    for (const Change &change : changes) {
        // Taken right before each change, not for all of them up front: for a key that changes
        // twice, the second entry holds the state after the first change.
        before.append(current(settings, change.key));
        if (change.value)
            settings.setValue(change.key, *change.value);
        else
            settings.remove(change.key);
    }
    // setValue() and remove() work in memory first. Only after sync() does status() tell whether
    // the file could be written.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return RuleChange::Done;
    // Backwards, because a key may occur twice. If xpos was "5", then removed, then set to "9",
    // the saved states are "5" and none; undone from the end, the key is removed and then gets "5"
    // back. From the front it would end up removed.
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        if (before.at(i))
            settings.setValue(changes.at(i).key, *before.at(i));
        else
            settings.remove(changes.at(i).key);
    }
    return RuleChange::NotWritten;
}

int intField(const QSettings &settings, const QString &key)
{
    // A missing or unreadable number gives 0. The caller gets no sign of that, so it must test for
    // problems itself where they matter.
    bool ok = false;
    const int value = settings.value(key).toString().toInt(&ok);
    return ok ? value : 0;
}

// Why the position cannot be used, or an empty string.
QString positionProblem(const QSettings &settings, const QString &name)
{
    for (const char *field : { "xpos", "ypos" }) {
        const QString key = fieldKey(name, QLatin1String(field));
        bool ok = false;
        const int value = settings.value(key).toString().toInt(&ok);
        // Tested before the conversion, since a missing key fails that too and would be reported
        // as "not a number". An empty name has no section and ends here as well.
        if (name.isEmpty() || !settings.contains(key))
            return QStringLiteral("%1 is missing").arg(QLatin1String(field));
        if (!ok)
            return QStringLiteral("%1 is not a number").arg(QLatin1String(field));
        if (value < 0)
            return QStringLiteral("%1 is negative").arg(QLatin1String(field));
        if (value > maxLayoutPixels)
            return QStringLiteral("%1 is larger than any page (at most %2)")
                .arg(QLatin1String(field))
                .arg(maxLayoutPixels);
    }
    // The box may be missing (rules of earlier releases have none) but never out of a page.
    for (const char *field : { "wid", "hei" }) {
        // A missing box reads as 0 by 0, which passes both tests.
        const int value = intField(settings, fieldKey(name, QLatin1String(field)));
        if (value < 0)
            return QStringLiteral("%1 is negative").arg(QLatin1String(field));
        if (value > maxLayoutPixels)
            return QStringLiteral("%1 is larger than any page (at most %2)")
                .arg(QLatin1String(field))
                .arg(maxLayoutPixels);
    }
    return QString();
}

// The optional fields; a rule saved without them keeps the defaults, which split as rules always have.
QString readOptions(const QSettings &settings, Rule &rule)
{
    // Holds the first problem only. Reading goes on after it, so that the rule is filled as far as
    // its keys allow.
    QString found;
    const QString match
        = settings.value(fieldKey(rule.name, QStringLiteral("match")), QStringLiteral("exact")).toString();
    if (!layout::parseMatchMode(match, &rule.match))
        found = QStringLiteral("match must be exact, area, near or anywhere");
    const QString align
        = settings.value(fieldKey(rule.name, QStringLiteral("align")), QStringLiteral("left")).toString();
    // The parser stands left of the test for an earlier problem, so it runs and sets the alignment
    // even when one was found. The lines for `within` follow the same order.
    if (!layout::parseAlign(align, &rule.align) && found.isEmpty())
        found = QStringLiteral("align must be left, right or center");
    const QString withinKey = fieldKey(rule.name, QStringLiteral("within"));
    // Written by hand without quotes, "10,20,300,40" reads as a list.
    const QVariant within = settings.value(withinKey);
    // Puts the commas back that the INI reader took as list separators: the four items 10, 20, 300
    // and 40 become "10,20,300,40" again.
    const QString region
        = within.typeId() == QMetaType::QStringList ? within.toStringList().join(QLatin1Char(',')) : within.toString();
    // Without the key there is nothing to parse; an empty region would otherwise count as a
    // malformed one.
    if (settings.contains(withinKey) && !layout::parseRegion(region, &rule.within) && found.isEmpty())
        found = QStringLiteral("within must be X,Y,W,H");
    const QString toleranceKey = fieldKey(rule.name, QStringLiteral("tolerance"));
    // A missing key leaves the rule's default. Only the conversion is tested here, while the range
    // is left to RuleStore::check().
    if (settings.contains(toleranceKey)) {
        bool ok = false;
        rule.tolerance = settings.value(toleranceKey).toString().toInt(&ok);
        if (!ok && found.isEmpty())
            found = QStringLiteral("tolerance is not a number");
    }
    rule.pattern = settings.value(fieldKey(rule.name, QStringLiteral("pattern"))).toString();
    rule.nameTemplate = settings.value(fieldKey(rule.name, QStringLiteral("name"))).toString();
    rule.safeNames = settings.value(fieldKey(rule.name, QStringLiteral("safe"))).toString() == QLatin1String("1");
    // The rule's own initial values serve as defaults here, so they are set in one place, the Rule
    // type.
    rule.ocr = settings.value(fieldKey(rule.name, QStringLiteral("ocr")), rule.ocr).toString();
    rule.ocrLanguages = settings.value(fieldKey(rule.name, QStringLiteral("ocrlang")), rule.ocrLanguages).toString();
    rule.source = settings.value(fieldKey(rule.name, QStringLiteral("source")), rule.source).toString();
    // The whole rule is checked only when every option could be read; otherwise the more exact
    // message from above stands. The check also looks at position, box and named fields, so read()
    // must have filled them before this call.
    return found.isEmpty() ? RuleStore::check(rule) : found;
}

// Holds the list of the named fields. It gives their order, and the keys of a field that it does
// not list count as unknown.
const char fieldNamesKey[] = "fieldnames";

// A field's keys sit below field/NAME/ in the rule's section: field/customer/xpos=120.
QString subfieldKey(const QString &rule, const QString &field, const char *key)
{
    // One arg() call with both values: in two calls, a "%2" inside the field's name would be
    // replaced as well.
    return fieldKey(rule, QStringLiteral("field/%1/%2").arg(field, QLatin1String(key)));
}

const QStringList &subfields()
{
    // The keys a named field may have. One that write() saves but this list lacks would make
    // read() report the rule as coming from a later release, so a new key needs an entry here
    // besides its lines in readFields() and write().
    static const QStringList keys { QStringLiteral("xpos"), QStringLiteral("ypos"), QStringLiteral("wid"),
        QStringLiteral("hei"), QStringLiteral("match"), QStringLiteral("align"), QStringLiteral("within"),
        QStringLiteral("tolerance"), QStringLiteral("pattern"), QStringLiteral("page"), QStringLiteral("dateorder") };
    return keys;
}

// The key of a section that no field of this release is: neither a rule's own nor one of a listed
// named field's. Empty when every key is known.
QString unknownKey(const QStringList &keys, const QStringList &fieldNames)
{
    for (const QString &key : keys) {
        if (RuleStore::fields().contains(key))
            continue;
        const QStringList parts = key.split(QLatin1Char('/'));
        // For a listed field "customer", field/customer/xpos passes. A key of another field, an
        // unlisted last part or a fourth part is returned as unknown.
        if (parts.size() == 3 && parts.at(0) == QLatin1String("field") && fieldNames.contains(parts.at(1))
            && subfields().contains(parts.at(2)))
            continue;
        return key;
    }
    return QString();
}

// The named fields, in the order of fieldnames; a missing number reads as 0 and is reported.
QString readFields(const QSettings &settings, Rule &rule)
{
    QString found;
    // A single name, which the INI file stores like plain text, becomes a list of one through
    // toStringList().
    const QStringList names = settings.value(fieldKey(rule.name, QLatin1String(fieldNamesKey))).toStringList();
    for (const QString &name : names) {
        RuleField field;
        field.name = name;
        // Filled in step with numberKeys: the first two make the position, the last two the box.
        int numbers[4] = { 0, 0, 0, 0 };
        const char *numberKeys[4] = { "xpos", "ypos", "wid", "hei" };
        for (int i = 0; i < 4; ++i) {
            const QString key = subfieldKey(rule.name, name, numberKeys[i]);
            bool ok = false;
            // The default "0" makes a missing key convert without error, so an absent width or
            // height means no box. The position has a test of its own below.
            numbers[i] = settings.value(key, QStringLiteral("0")).toString().toInt(&ok);
            // Negative numbers are refused with the same message as unreadable ones.
            if ((!ok || numbers[i] < 0) && found.isEmpty())
                found = QStringLiteral("field '%1': %2 is not a number").arg(name, QLatin1String(numberKeys[i]));
            // Only the first two numbers, the position, must be present.
            if (i < 2 && !settings.contains(key) && found.isEmpty())
                found = QStringLiteral("field '%1': %2 is missing").arg(name, QLatin1String(numberKeys[i]));
        }
        field.position = QPoint(numbers[0], numbers[1]);
        field.box = QSize(numbers[2], numbers[3]);
        const QString match = settings.value(subfieldKey(rule.name, name, "match"), QStringLiteral("exact")).toString();
        if (!layout::parseMatchMode(match, &field.match) && found.isEmpty())
            found = QStringLiteral("field '%1': match must be exact, area, near or anywhere").arg(name);
        const QString align = settings.value(subfieldKey(rule.name, name, "align"), QStringLiteral("left")).toString();
        if (!layout::parseAlign(align, &field.align) && found.isEmpty())
            found = QStringLiteral("field '%1': align must be left, right or center").arg(name);
        const QString withinKey = subfieldKey(rule.name, name, "within");
        const QVariant within = settings.value(withinKey);
        const QString region = within.typeId() == QMetaType::QStringList ? within.toStringList().join(QLatin1Char(','))
                                                                         : within.toString();
        // The parser comes first in the condition, so the region is read even after an earlier
        // problem.
        if (settings.contains(withinKey) && !layout::parseRegion(region, &field.within) && found.isEmpty())
            found = QStringLiteral("field '%1': within must be X,Y,W,H").arg(name);
        const QString toleranceKey = subfieldKey(rule.name, name, "tolerance");
        if (settings.contains(toleranceKey)) {
            bool ok = false;
            field.tolerance = settings.value(toleranceKey).toString().toInt(&ok);
            // Unlike the rule's own tolerance, a field's is tested for its range right here, so
            // that the message can name the field.
            if ((!ok || field.tolerance < 0 || field.tolerance > maxTolerance) && found.isEmpty())
                found = QStringLiteral("field '%1': tolerance must be 0 to %2").arg(name).arg(maxTolerance);
        }
        field.pattern = settings.value(subfieldKey(rule.name, name, "pattern")).toString();
        // A missing key reads as "first", and the date order below as "dmy". write() leaves out
        // values that equal the defaults of RuleField, so these words must agree with them.
        if (!parseFieldPage(
                settings.value(subfieldKey(rule.name, name, "page"), QStringLiteral("first")).toString(), &field.page)
            && found.isEmpty())
            found = QStringLiteral("field '%1': page must be first or any").arg(name);
        if (!parseDateOrder(settings.value(subfieldKey(rule.name, name, "dateorder"), QStringLiteral("dmy")).toString(),
                &field.dateOrder)
            && found.isEmpty())
            found = QStringLiteral("field '%1': dateorder must be dmy or mdy").arg(name);
        // Added even when a problem was found, so the fields keep the order and number of the
        // listed names.
        rule.fields.append(field);
    }
    return found;
}

} // namespace

RuleStore::RuleStore()
    : file(QStringLiteral("setting.ini"))
{ }

RuleStore::RuleStore(const QString &fileName)
    : file(fileName)
{ }

QString RuleStore::fileName() const
{
    // A relative file name is resolved against the current directory.
    return QFileInfo(file).absoluteFilePath();
}

QStringList RuleStore::names() const
{
    QSettings settings(settingsPathFor(file), QSettings::IniFormat);
    return orderedNames(settings);
}

Rule RuleStore::read(const QString &name, QString *problem) const
{
    QSettings settings(settingsPathFor(file), QSettings::IniFormat);
    // Starts with the defaults, which stay in place for whatever the file does not hold.
    Rule rule;
    rule.name = name;
    QString found;
    // A field of a later release changes how the rule splits; without it the split would differ.
    const QString unknown = unknownKey(sectionFields(settings, name),
        name.isEmpty() ? QStringList() : settings.value(fieldKey(name, QLatin1String(fieldNamesKey))).toStringList());
    if (!unknown.isEmpty())
        found = QStringLiteral("field '%1' is not known to this release").arg(unknown);
    // The first problem found is the one reported: unknown keys, then the position, then named
    // fields, then options. An unknown key hides the others, since the rule cannot be fully
    // understood anyway.
    if (found.isEmpty())
        found = positionProblem(settings, name);
    // For an empty name, positionProblem() has already reported a missing xpos, and the rule is
    // returned with its defaults.
    if (!name.isEmpty()) {
        // The box first: whether the options can be used may depend on it (a right anchor needs it).
        rule.position = QPoint(intField(settings, fieldKey(name, QStringLiteral("xpos"))),
            intField(settings, fieldKey(name, QStringLiteral("ypos"))));
        rule.box = QSize(intField(settings, fieldKey(name, QStringLiteral("wid"))),
            intField(settings, fieldKey(name, QStringLiteral("hei"))));
        rule.text = settings.value(fieldKey(name, QStringLiteral("text"))).toString();
        // Before the options, because readOptions() ends by checking the whole rule, and its name
        // template may refer to these fields.
        const QString fieldsFound = readFields(settings, rule);
        const QString optionsProblem = readOptions(settings, rule);
        if (found.isEmpty())
            found = fieldsFound.isEmpty() ? optionsProblem : fieldsFound;
    }
    // The pointer may be null. Otherwise it is set in every case, to an empty string when the rule
    // can be used.
    if (problem)
        *problem = found;
    return rule;
}

RuleChange RuleStore::write(const Rule &rule)
{
    QSettings settings(settingsPathFor(file), QSettings::IniFormat);
    const QString &name = rule.name;
    // Only adds rules: an existing one of the same name is left as it is.
    if (isTaken(settings, name))
        return RuleChange::NameTaken;

    // Options equal to these are not stored, so a rule that uses none of them has just the five
    // keys below. If a default changes, stored rules without that key change with it.
    const Rule defaults;
    QList<Change> fieldChanges {
        { QStringLiteral("xpos"), QString::number(rule.position.x()) },
        { QStringLiteral("ypos"), QString::number(rule.position.y()) },
        { QStringLiteral("wid"), QString::number(rule.box.width()) },
        { QStringLiteral("hei"), QString::number(rule.box.height()) },
        { QStringLiteral("text"), rule.text },
    };
    // Adds an entry for the option in either case: an unset one becomes a removal, so the key is
    // certain to be absent afterwards.
    const auto optional = [&fieldChanges](const char *field, bool set, const QString &value) {
        fieldChanges.append({ QLatin1String(field), set ? std::optional<QVariant>(value) : std::nullopt });
    };
    optional("match", rule.match != defaults.match, layout::matchModeName(rule.match));
    optional("align", rule.align != defaults.align, layout::alignName(rule.align));
    optional("within", !rule.within.isEmpty(), layout::regionText(rule.within));
    optional("tolerance", rule.tolerance != defaults.tolerance, QString::number(rule.tolerance));
    optional("pattern", !rule.pattern.isEmpty(), rule.pattern);
    optional("name", !rule.nameTemplate.isEmpty(), rule.nameTemplate);
    optional("safe", rule.safeNames, QStringLiteral("1"));
    optional("ocr", rule.ocr != defaults.ocr, rule.ocr);
    optional("ocrlang", rule.ocrLanguages != defaults.ocrLanguages, rule.ocrLanguages);
    optional("source", rule.source != defaults.source, rule.source);
    QStringList fieldNames;
    const RuleField fieldDefaults;
    for (const RuleField &field : rule.fields) {
        fieldNames.append(field.name);
        // Relative to the rule's section; the rule's name is put in front when the changes are
        // collected below.
        const QString prefix = QStringLiteral("field/%1/").arg(field.name);
        const auto sub = [&](const char *key, bool set, const QString &value) {
            fieldChanges.append({ prefix + QLatin1String(key), set ? std::optional<QVariant>(value) : std::nullopt });
        };
        // Written even when 0, because readFields() reports a missing position as a problem.
        sub("xpos", true, QString::number(field.position.x()));
        sub("ypos", true, QString::number(field.position.y()));
        sub("wid", true, QString::number(field.box.width()));
        sub("hei", true, QString::number(field.box.height()));
        sub("match", field.match != fieldDefaults.match, layout::matchModeName(field.match));
        sub("align", field.align != fieldDefaults.align, layout::alignName(field.align));
        sub("within", !field.within.isEmpty(), layout::regionText(field.within));
        sub("tolerance", field.tolerance != fieldDefaults.tolerance, QString::number(field.tolerance));
        sub("pattern", !field.pattern.isEmpty(), field.pattern);
        sub("page", field.page != fieldDefaults.page, fieldPageName(field.page));
        sub("dateorder", field.dateOrder != fieldDefaults.dateOrder, dateOrderName(field.dateOrder));
    }
    // The list ties the fields' keys to the rule; without it, reading would find no named fields
    // and call their keys unknown.
    fieldChanges.append(
        { QLatin1String(fieldNamesKey), fieldNames.isEmpty() ? std::nullopt : std::optional<QVariant>(fieldNames) });

    // The order of this list matters: mark, removal of leftovers, new values. With the removals
    // last, a leftover xpos would take the new xpos with it.
    QList<Change> changes { { markerKey(name), QStringLiteral("1") } };
    // Whatever an earlier, unmarked section of this name left must not become part of the new rule.
    for (const QString &field : sectionFields(settings, name))
        changes.append({ fieldKey(name, field), std::nullopt });
    for (const Change &change : std::as_const(fieldChanges))
        changes.append({ fieldKey(name, change.key), change.value });
    // Nothing has been applied yet, so the new name is not among these and goes to the end once.
    QStringList order = orderedNames(settings);
    order.append(name);
    changes.append(orderChange(order));
    return apply(settings, changes);
}

RuleChange RuleStore::rename(const QString &from, const QString &to)
{
    QSettings settings(settingsPathFor(file), QSettings::IniFormat);
    QStringList order = orderedNames(settings);
    // Comes before the comparison of the two names, so renaming an unknown rule to itself still
    // gives NoSuchRule.
    if (!order.contains(from))
        return RuleChange::NoSuchRule;
    if (from == to)
        return RuleChange::Done;
    if (isTaken(settings, to))
        return RuleChange::NameTaken;

    // Replaced where it stands, so the rule keeps its place in the order.
    order.replace(order.indexOf(from), to);
    QList<Change> changes { { markerKey(to), QStringLiteral("1") }, { markerKey(from), std::nullopt } };
    // Clears what an unmarked section of the new name may hold, before the rule's own fields are
    // put there.
    for (const QString &field : sectionFields(settings, to))
        changes.append({ fieldKey(to, field), std::nullopt });
    for (const QString &field : sectionFields(settings, from)) {
        // The value is read now, while the old key still exists, and stored as it is. As
        // sectionFields() returns keys of later releases too, those move along unchanged.
        changes.append({ fieldKey(to, field), current(settings, fieldKey(from, field)) });
        changes.append({ fieldKey(from, field), std::nullopt });
    }
    changes.append(orderChange(order));
    return apply(settings, changes);
}

RuleChange RuleStore::remove(const QString &name)
{
    QSettings settings(settingsPathFor(file), QSettings::IniFormat);
    QStringList order = orderedNames(settings);
    if (!order.contains(name))
        return RuleChange::NoSuchRule;

    order.removeAll(name);
    // Without its mark the rule is gone from names(). Its fields are removed as well, so that they
    // do not stay behind in a section no rule owns.
    QList<Change> changes { { markerKey(name), std::nullopt } };
    // Field by field, not the whole group: a rule may share its section with settings of the app
    // (a rule named "dir" keeps its fields beside dir/input).
    for (const QString &field : sectionFields(settings, name))
        changes.append({ fieldKey(name, field), std::nullopt });
    // Saves the shortened list; after the last rule the key disappears.
    changes.append(orderChange(order));
    return apply(settings, changes);
}

NameCheck RuleStore::checkName(const QString &name)
{
    if (name.isEmpty())
        return NameCheck::Empty;
    // A slash would turn one section into nested groups. Whether another rule has the name is not
    // tested here, since that needs the file; write() and rename() see to it.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(markerGroup))
        return NameCheck::Invalid;
    return NameCheck::Usable;
}

QString RuleStore::check(const Rule &rule)
{
    // A rule without a box has QSize()'s -1 by -1; setting.ini's negative sizes are refused when read.
    const auto onPage = [](int value) { return value >= 0 && value <= maxLayoutPixels; };
    // The position must lie within both limits, while width and height are held only to the upper
    // one.
    if (!onPage(rule.position.x()) || !onPage(rule.position.y()) || rule.box.width() > maxLayoutPixels
        || rule.box.height() > maxLayoutPixels)
        return QStringLiteral("position and box must be 0 to %1 layout pixels").arg(maxLayoutPixels);
    if (rule.ocr != QLatin1String("never") && rule.ocr != QLatin1String("auto") && rule.ocr != QLatin1String("always"))
        return QStringLiteral("ocr must be never, auto or always");
    if (rule.source != QLatin1String("text") && rule.source != QLatin1String("barcode"))
        return QStringLiteral("source must be text or barcode");
    // Handed to pagescope as one argument; its own check gives the message for a missing language.
    static const QRegularExpression languages(
        QStringLiteral("^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?(\\+[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?)*$"));
    // Passes "eng", "eng+deu" and "script/Latin"; an empty text, "eng+" or "eng deu" does not. A
    // leading dash is refused too, so the argument cannot be taken for an option.
    if (!languages.match(rule.ocrLanguages).hasMatch())
        return QStringLiteral("OCR languages must be names like eng or eng+deu");
    if (rule.tolerance < 0 || rule.tolerance > maxTolerance)
        return QStringLiteral("tolerance must be 0 to %1").arg(maxTolerance);
    if (rule.match == layout::MatchMode::Anywhere && rule.pattern.isEmpty())
        return QStringLiteral("match anywhere needs a pattern: the text to look for");
    // The right edge or the centre of an item follows from its left edge and its width, so these
    // anchors need a real box. A left anchor needs only the position.
    if (rule.match == layout::MatchMode::Near && rule.align != layout::Align::Left
        && (rule.box.width() <= 0 || rule.box.height() <= 0))
        return QStringLiteral("align %1 needs the item's box (its width and height)")
            .arg(layout::alignName(rule.align));
    if (!rule.pattern.isEmpty()) {
        // Built with the same option as in rulelogic, so that a pattern means the same in the
        // editor's preview as in this check.
        const QRegularExpression pattern(rule.pattern, QRegularExpression::UseUnicodePropertiesOption);
        if (!pattern.isValid())
            return QStringLiteral("invalid pattern: %1 at offset %2")
                .arg(pattern.errorString())
                .arg(pattern.patternErrorOffset());
    }
    const QString fieldsFound = fieldsProblem(rule.fields);
    if (!fieldsFound.isEmpty())
        return fieldsFound;
    // The template may use the names of the rule's fields as placeholders, so it is checked
    // against them, and only after the fields themselves have passed.
    QStringList fieldNames;
    for (const RuleField &field : rule.fields)
        fieldNames.append(field.name);
    return nameTemplateProblem(rule.nameTemplate, fieldNames);
}

QStringList RuleStore::fields()
{
    // All keys directly in a rule's section that this release knows. unknownKey() compares against
    // them, so a new key that write() stores must be added here, or read() reports each rule that
    // has it.
    return { QStringLiteral("xpos"), QStringLiteral("ypos"), QStringLiteral("wid"), QStringLiteral("hei"),
        QStringLiteral("text"), QStringLiteral("match"), QStringLiteral("align"), QStringLiteral("within"),
        QStringLiteral("tolerance"), QStringLiteral("pattern"), QStringLiteral("name"), QStringLiteral("safe"),
        QStringLiteral("ocr"), QStringLiteral("ocrlang"), QStringLiteral("source"), QLatin1String(fieldNamesKey) };
}
