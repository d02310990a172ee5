#pragma once

#include "engine/splitrequest.h"

#include <QString>
#include <QStringList>

// How a rule sits in setting.ini, known here and nowhere else:
//
//   [tamsel]            Invoice=1            the marker: the rule exists
//   [ruleorder]         names=Invoice, Total the order the rules were saved in
//   [Invoice]           xpos=453 ypos=138 wid=220 hei=20 text=...   and the optional fields
//
// A rule's section is named after the rule, so it may be shared with settings of the app ("dir" holds
// dir/input). The optional fields are written only where they differ from their defaults, so a rule
// saved without a newer field stays readable by the releases before it; a rule whose section holds a
// field this release does not know is refused as damaged, never split by the fields it does know.

enum class RuleChange { Done, NameTaken, NoSuchRule, NotWritten };

enum class NameCheck { Usable, Empty, Invalid };

class RuleStore
{
public:
    /// The rules of setting.ini in the working folder.
    RuleStore();
    /// The rules of another settings file in the same format.
    explicit RuleStore(const QString &fileName);

    /// The settings file's absolute path.
    QString fileName() const;

    /// The saved rules' names in their kept order: first the names of ruleorder/names that are marked,
    /// then the other marked names in the order the settings reader lists them.
    QStringList names() const;

    /// The rule `name`. A missing field, or one that is not a decimal number, reads as 0. When `problem`
    /// is given, it gets why the rule cannot be used ("xpos is not a number", "unknown field 'colour'"),
    /// or an empty string when it can.
    Rule read(const QString &name, QString *problem = nullptr) const;

    /// Saves `rule` under rule.name, last in the order: its five fields of position, box and text, and
    /// each optional field that differs from its default. NameTaken when a rule has that name already.
    /// The caller checks the name (checkName) and the rule (check) first. Nothing changes when the
    /// file cannot be written.
    RuleChange write(const Rule &rule);

    /// Gives the rule `from` the name `to`: its marker, its place in the order and every field its
    /// section holds, known or not, move. NameTaken when `to` is a rule already.
    RuleChange rename(const QString &from, const QString &to);

    /// Removes the rule's marker, its place in the order and every field of its section, known or not;
    /// settings of the app that share the section stay.
    RuleChange remove(const QString &name);

    /// Empty names and names the settings file cannot keep as a rule: a "/" or "\" nests groups, and
    /// "tamsel" would put the rule's fields among the markers. ("ruleorder" may be a name: its fields
    /// sit beside the order's one key, which is no field name.)
    static NameCheck checkName(const QString &name);

    /// Why the rule's optional fields cannot be used ("tolerance must be 0 to 200", "invalid pattern:
    /// missing closing parenthesis at offset 4", an unknown placeholder in the name, anywhere matching
    /// without a pattern, a right or centre anchor without a box), or an empty string.
    static QString check(const Rule &rule);

    /// Every field a rule of this release may have in its section.
    static QStringList fields();

private:
    QString file;
};
