/*
 * Checks RuleStore against the setting.ini it reads and writes. The tests place bytes in a
 * temporary directory or let the store write there, then compare the store's answers, the raw file
 * or a separate QSettings view with what is expected. RuleStore is given no path, so init() makes
 * that directory current before a test builds a store. Fields of rules share the file with keys of
 * the app, sometimes within one section, and a change to a rule must leave the app's keys alone.
 */
#include "engine/rulestore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// setting.ini as the release before this store wrote it: three rules saved in the editor (one with
// every optional field of its time, one made on a scan), a rule named like the app's own "dir"
// section, the keys through which that release handed the editor its file, and the editor's size.
const char earlierRelease[] = R"([Invoice]
hei=20
text=Invoice No: INV-2026-0101
wid=220
xpos=453
ypos=138

[Scan%20letters]
hei=40
match=area
ocr=auto
ocrlang=eng+deu
text=Kunde Müller
tolerance=8
wid=30
xpos=10
ypos=20

[currule]
rule=Scan letters

[dir]
hei=12
input=/home/ann/in
match=area
name={text}-{n}
pattern=No: (\\S+)
safe=1
text="Total, net"
tolerance=12
wid=90
xpos=40
ypos=700

[file]
file=/home/ann/in/a.pdf
page=3

[ruleeditor]
height=700
width=900

[ruleorder]
names=Invoice, dir, Scan letters

[tamsel]
Invoice=1
Scan%20letters=1
dir=1
)";

// Gives an empty array for a file that cannot be opened, so a missing setting.ini fails the
// comparison with the expected text.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstRuleStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readsWhatTheEarlierReleaseWrote();
    void roundTripKeepsTheFileByteForByte();
    void renameAndRemoveKeepTheOrderAndTheAppsKeys();
    void renameAndRemoveCarryUnknownFields();
    void unknownFieldMakesTheRuleDamaged_data();
    void unknownFieldMakesTheRuleDamaged();
    void everyFieldWrittenIsReadBack();
    void aRuleWithoutNewFieldsWritesNone();

private:
    void writeFile(const QByteArray &bytes);
    // Dereferences work, so it may be called between init() and cleanup() and not outside them.
    QString iniPath() const { return work->filePath(QStringLiteral("setting.ini")); }
    std::unique_ptr<QTemporaryDir> work;
};

void TstRuleStore::initTestCase()
{
    // Sends QStandardPaths lookups to test locations, so settings the user keeps in the standard
    // places stay out of the tests.
    QStandardPaths::setTestModeEnabled(true);
}

void TstRuleStore::init()
{
    work = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs without its
    // directory.
    QVERIFY(work->isValid());
    QVERIFY(QDir::setCurrent(work->path()));
}

void TstRuleStore::cleanup()
{
    // The process must leave the directory before it is deleted: Windows refuses to remove a
    // current directory, and elsewhere the process would be left in one that no longer exists.
    QDir::setCurrent(QDir::tempPath());
    work.reset();
}

// Replaces setting.ini whole. A failed check returns from this helper and not from the calling
// test, though the failure is recorded. The QFile closes on return, so the bytes are in the file
// before the caller builds a store.
void TstRuleStore::writeFile(const QByteArray &bytes)
{
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TstRuleStore::readsWhatTheEarlierReleaseWrote()
{
    writeFile(earlierRelease);
    const RuleStore store;
    // The order is that of ruleorder/names. The sections stand otherwise in the file, where Scan
    // letters comes before dir.
    QCOMPARE(store.names(), QStringList({ "Invoice", "dir", "Scan letters" }));
    QString problem;
    const Rule invoice = store.read(QStringLiteral("Invoice"), &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(invoice.position, QPoint(453, 138));
    QCOMPARE(invoice.box, QSize(220, 20));
    QCOMPARE(invoice.text, QStringLiteral("Invoice No: INV-2026-0101"));
    // [Invoice] has no match, tolerance or ocr key, so these three checks are of the values that
    // stand in for a missing key.
    QCOMPARE(invoice.match, layout::MatchMode::Exact);
    QCOMPARE(invoice.tolerance, Rule().tolerance);
    QCOMPARE(invoice.ocr, QStringLiteral("never"));

    // The app's dir/input beside the rule's fields is no field of the rule.
    const Rule dir = store.read(QStringLiteral("dir"), &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(dir.match, layout::MatchMode::Area);
    QCOMPARE(dir.tolerance, 12);
    // The raw literal above puts two backslashes in the file, the INI format reads them as one,
    // and this C++ literal also means one.
    QCOMPARE(dir.pattern, QStringLiteral("No: (\\S+)"));
    QCOMPARE(dir.nameTemplate, QStringLiteral("{text}-{n}"));
    QVERIFY(dir.safeNames);
    // The quotes in the file keep QSettings from splitting the value at its comma into a list;
    // they are not part of the text.
    QCOMPARE(dir.text, QStringLiteral("Total, net"));

    const Rule scan = store.read(QStringLiteral("Scan letters"), &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(scan.ocr, QStringLiteral("auto"));
    QCOMPARE(scan.ocrLanguages, QStringLiteral("eng+deu"));
    QCOMPARE(scan.text, QString::fromUtf8("Kunde Müller"));
}

void TstRuleStore::roundTripKeepsTheFileByteForByte()
{
    writeFile(earlierRelease);
    RuleStore store;
    // Each rule read, removed and written again, in its order: every field goes out and comes back.
    for (const QString &name : store.names()) {
        QString problem;
        // The rule has to be read before remove(): afterwards its fields are no longer in the
        // store, and write() can restore no more than read() returned.
        const Rule rule = store.read(name, &problem);
        QCOMPARE(problem, QString());
        QCOMPARE(store.remove(name), RuleChange::Done);
        QVERIFY(!store.names().contains(name));
        QCOMPARE(store.write(rule), RuleChange::Done);
    }
    // This also covers what no rule owns, such as [file], [ruleeditor] and dir/input, and the
    // order of the names. With each written rule put last, the order goes from Invoice, dir, Scan
    // letters through two rotations and is back where it began after the third rule.
    QCOMPARE(QString::fromUtf8(fileBytes(iniPath())), QString::fromUtf8(earlierRelease));
}

void TstRuleStore::renameAndRemoveKeepTheOrderAndTheAppsKeys()
{
    writeFile(earlierRelease);
    RuleStore store;
    // The two refused calls must change nothing: the third still finds dir, and the order checked
    // below still has three names.
    QCOMPARE(store.rename(QStringLiteral("dir"), QStringLiteral("Invoice")), RuleChange::NameTaken);
    QCOMPARE(store.rename(QStringLiteral("Missing"), QStringLiteral("X")), RuleChange::NoSuchRule);
    QCOMPARE(store.rename(QStringLiteral("dir"), QStringLiteral("Totals")), RuleChange::Done);
    // The renamed rule keeps its place in the order and every field; dir/input stays where it was.
    QCOMPARE(store.names(), QStringList({ "Invoice", "Totals", "Scan letters" }));
    // Nothing here syncs the store, so rename() must have brought the file up to date by the time
    // it returns.
    const QByteArray text = fileBytes(iniPath());
    // With input straight after the header and a blank line straight after input, no rule field
    // can be left in [dir].
    QVERIFY2(text.contains("[dir]\ninput=/home/ann/in\n\n"), text.constData());
    QVERIFY2(text.contains("[ruleorder]\nnames=Invoice, Totals, Scan letters\n"), text.constData());
    QString problem;
    const Rule totals = store.read(QStringLiteral("Totals"), &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(totals.position, QPoint(40, 700));
    QCOMPARE(totals.nameTemplate, QStringLiteral("{text}-{n}"));
    QVERIFY(totals.safeNames);

    QCOMPARE(store.remove(QStringLiteral("Invoice")), RuleChange::Done);
    QCOMPARE(store.remove(QStringLiteral("Invoice")), RuleChange::NoSuchRule);
    QCOMPARE(store.names(), QStringList({ "Totals", "Scan letters" }));
    // A view of the file apart from the store. It stays open while the store goes on changing the
    // file.
    QSettings settings(iniPath(), QSettings::IniFormat);
    QVERIFY(!settings.childGroups().contains(QStringLiteral("Invoice")));
    QCOMPARE(settings.value(QStringLiteral("ruleeditor/width")).toString(), QStringLiteral("900"));

    QCOMPARE(store.remove(QStringLiteral("Totals")), RuleChange::Done);
    QCOMPARE(store.remove(QStringLiteral("Scan letters")), RuleChange::Done);
    QCOMPARE(store.names(), QStringList());
    // Takes in what the store wrote since this object was opened; without it the checks below
    // could see older values.
    settings.sync();
    // The last rule gone, the order goes too.
    QVERIFY(!settings.contains(QStringLiteral("ruleorder/names")));
    QCOMPARE(settings.value(QStringLiteral("dir/input")).toString(), QStringLiteral("/home/ann/in"));
}

// A field this release cannot interpret still belongs to its rule: rename() has to move it and
// remove() has to delete it, or it would be lost or left behind.
void TstRuleStore::renameAndRemoveCarryUnknownFields()
{
    writeFile("[A]\nxpos=1\nypos=2\nbarcode=qr\n\n[B]\nxpos=99\n\n[ruleorder]\nnames=A\n\n[tamsel]\nA=1\n");
    RuleStore store;
    // B's section is no rule: its leftover field must not become part of the renamed rule.
    QCOMPARE(store.rename(QStringLiteral("A"), QStringLiteral("B")), RuleChange::Done);
    QSettings settings(iniPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("B/barcode")).toString(), QStringLiteral("qr"));
    // 1 is the value from A; 99 would mean that the leftover xpos in section B had outlived the
    // rename.
    QCOMPARE(settings.value(QStringLiteral("B/xpos")).toString(), QStringLiteral("1"));
    QVERIFY(!settings.childGroups().contains(QStringLiteral("A")));
    QString problem;
    // The returned rule is dropped, as the problem text is what counts. The removal below must
    // work even for a rule that read() complains about.
    store.read(QStringLiteral("B"), &problem);
    QCOMPARE(problem, QStringLiteral("field 'barcode' is not known to this release"));

    QCOMPARE(store.remove(QStringLiteral("B")), RuleChange::Done);
    settings.sync();
    QVERIFY(!settings.childGroups().contains(QStringLiteral("B")));
}

// Each row gives the lines of section [R] and the problem read() must report. An empty problem
// means that the rule reads without complaint, so the table catches a check that refuses too much
// as well as one that refuses too little.
void TstRuleStore::unknownFieldMakesTheRuleDamaged_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a field of a later release")
        << QByteArray("xpos=1\nypos=2\nbarcode=qr\n") << "field 'barcode' is not known to this release";
    // The file gets zone\left. QSettings takes the backslash as a group separator, so the key
    // becomes zone/left, the form the message uses.
    QTest::newRow("a field nested in a group")
        << QByteArray("xpos=1\nypos=2\nzone\\left=4\n") << "field 'zone/left' is not known to this release";
    // Two things are wrong here, and the message fixes which comes first: the unknown key is
    // reported ahead of the unreadable xpos.
    QTest::newRow("before a position that cannot be read")
        << QByteArray("xpos=abc\nypos=2\nbarcode=qr\n") << "field 'barcode' is not known to this release";
    QTest::newRow("known fields only") << QByteArray("xpos=1\nypos=2\nmatch=area\nsource=barcode\n") << QString();
    QTest::newRow("a source that is neither")
        << QByteArray("xpos=1\nypos=2\nsource=qr\n") << "source must be text or barcode";
    QTest::newRow("named fields") << QByteArray(
        "xpos=1\nypos=2\nfieldnames=customer, date\nfield\\customer\\xpos=3\nfield\\customer\\ypos=4\n"
        "field\\date\\xpos=5\nfield\\date\\ypos=6\nfield\\date\\page=any\nname={date:yyyy}/{customer}\n")
                                  << QString();
    QTest::newRow("a key of a named field this release does not know") << QByteArray(
        "xpos=1\nypos=2\nfieldnames=customer\nfield\\customer\\xpos=3\nfield\\customer\\ypos=4\n"
        "field\\customer\\source=qr\n") << "field 'field/customer/source' is not known to this release";
    // Without fieldnames, keys that would be right for a declared field belong to nothing and
    // count as unknown.
    QTest::newRow("a named field that is not listed")
        << QByteArray("xpos=1\nypos=2\nfield\\customer\\xpos=3\nfield\\customer\\ypos=4\n")
        << "field 'field/customer/xpos' is not known to this release";
    QTest::newRow("a named field without its position")
        << QByteArray("xpos=1\nypos=2\nfieldnames=customer\nfield\\customer\\xpos=3\n")
        << "field 'customer': ypos is missing";
    QTest::newRow("a field name that is no identifier")
        << QByteArray("xpos=1\nypos=2\nfieldnames=2nd\nfield\\2nd\\xpos=3\nfield\\2nd\\ypos=4\n")
        << "'2nd' is no field name: use letters, digits and _, starting with a letter";
    QTest::newRow("a name naming a field the rule lacks")
        << QByteArray("xpos=1\nypos=2\nname={customer}\n") << "unknown placeholder {customer}";
    QTest::newRow("a bad page of a field")
        << QByteArray("xpos=1\nypos=2\nfieldnames=d\nfield\\d\\xpos=3\nfield\\d\\ypos=4\nfield\\d\\page=last\n")
        << "field 'd': page must be first or any";
    QTest::newRow("near at the right edge")
        << QByteArray("xpos=1\nypos=2\nwid=40\nhei=10\nmatch=near\nalign=right\n") << QString();
    // Four backslashes in C++ are two in the file and one in the pattern. The value of within is
    // unquoted, so QSettings hands it over as a list of four strings, which must still be taken as
    // X,Y,W,H.
    QTest::newRow("anywhere in a region")
        << QByteArray("xpos=0\nypos=0\nmatch=anywhere\npattern=No: (\\\\S+)\nwithin=10,20,300,40\n") << QString();
    QTest::newRow("a mode of another word")
        << QByteArray("xpos=1\nypos=2\nmatch=nearby\n") << "match must be exact, area, near or anywhere";
    QTest::newRow("an alignment of another word")
        << QByteArray("xpos=1\nypos=2\nmatch=near\nalign=middle\n") << "align must be left, right or center";
    QTest::newRow("a region of three numbers")
        << QByteArray("xpos=1\nypos=2\nmatch=anywhere\npattern=x\nwithin=1,2,3\n") << "within must be X,Y,W,H";
    QTest::newRow("anywhere without a pattern")
        << QByteArray("xpos=1\nypos=2\nmatch=anywhere\n") << "match anywhere needs a pattern: the text to look for";
    // The mode and alignment are those of the row at the right edge, but wid and hei are missing,
    // and without a width there is no right edge to measure from.
    QTest::newRow("a right anchor without a box") << QByteArray("xpos=1\nypos=2\nmatch=near\nalign=right\n")
                                                  << "align right needs the item's box (its width and height)";
}

void TstRuleStore::unknownFieldMakesTheRuleDamaged()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, problem);
    writeFile("[R]\n" + section + "\n[tamsel]\nR=1\n");
    QString found;
    RuleStore().read(QStringLiteral("R"), &found);
    // found starts as a null string, which QCOMPARE takes as equal to an empty one, so a read that
    // reports nothing matches the rows without a problem.
    QCOMPARE(found, problem);
}

void TstRuleStore::everyFieldWrittenIsReadBack()
{
    Rule rule;
    rule.name = QStringLiteral("Full");
    rule.position = QPoint(7, 8);
    rule.box = QSize(9, 10);
    rule.text = QStringLiteral("a, b");
    rule.match = layout::MatchMode::Anywhere;
    rule.align = layout::Align::Right;
    rule.within = QRect(1, 2, 30, 40);
    rule.tolerance = 20;
    rule.pattern = QStringLiteral("(\\d+)");
    rule.nameTemplate = QStringLiteral("{text}");
    rule.safeNames = true;
    rule.ocr = QStringLiteral("always");
    rule.ocrLanguages = QStringLiteral("deu");
    RuleField customer;
    customer.name = QStringLiteral("customer");
    customer.position = QPoint(40, 50);
    customer.box = QSize(60, 12);
    customer.match = layout::MatchMode::Near;
    customer.align = layout::Align::Right;
    customer.within = QRect(5, 6, 70, 80);
    customer.tolerance = 9;
    customer.pattern = QStringLiteral("To: (.+)");
    customer.page = FieldPage::Any;
    customer.dateOrder = DateOrder::MonthFirst;
    // date sets a name and a position and nothing else, as the counterpart of customer, which sets
    // the optional values too.
    RuleField date;
    date.name = QStringLiteral("date");
    date.position = QPoint(1, 2);
    rule.fields = { customer, date };
    // The placeholders have to resolve, {customer} and {date:yyyy-MM} to the fields above, or
    // read() would report an unknown placeholder.
    rule.nameTemplate = QStringLiteral("{customer}/{date:yyyy-MM}/{text}");
    rule.source = QStringLiteral("barcode");
    RuleStore store;
    QCOMPARE(store.write(rule), RuleChange::Done);
    // A second write under the same name is refused and not taken as an update.
    QCOMPARE(store.write(rule), RuleChange::NameTaken);
    QSettings settings(iniPath(), QSettings::IniFormat);
    settings.beginGroup(rule.name);
    // childKeys() lists the keys directly in a group and not those of groups inside it, so the
    // keys of the named fields are fetched from their own groups below.
    QStringList written = settings.childKeys();
    settings.beginGroup(QStringLiteral("field/customer"));
    QStringList subfields = settings.childKeys();
    // One endGroup() undoes one beginGroup(), even for the two levels of field/customer, so the
    // next group again starts from the rule's own.
    settings.endGroup();
    settings.beginGroup(QStringLiteral("field/date"));
    // A field at its defaults keeps only its position and box.
    QCOMPARE(settings.childKeys().size(), 4);
    settings.endGroup();
    settings.endGroup();
    subfields.sort();
    QCOMPARE(subfields,
        (QStringList {
            "align", "dateorder", "hei", "match", "page", "pattern", "tolerance", "wid", "within", "xpos", "ypos" }));
    written.sort();
    // A key written that fields() lacks fails the comparison, and so does a name in fields() that
    // was not written.
    QStringList known = RuleStore::fields();
    known.sort();
    QCOMPARE(written, known);

    QString problem;
    const Rule read = store.read(rule.name, &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(read.position, rule.position);
    QCOMPARE(read.box, rule.box);
    QCOMPARE(read.text, rule.text);
    QCOMPARE(read.match, rule.match);
    QCOMPARE(read.align, rule.align);
    QCOMPARE(read.within, rule.within);
    QCOMPARE(read.tolerance, rule.tolerance);
    QCOMPARE(read.pattern, rule.pattern);
    QCOMPARE(read.nameTemplate, rule.nameTemplate);
    QCOMPARE(read.safeNames, rule.safeNames);
    QCOMPARE(read.ocr, rule.ocr);
    QCOMPARE(read.ocrLanguages, rule.ocrLanguages);
    // Checked ahead of the loop, because at() needs an index that exists.
    QCOMPARE(read.fields.size(), 2);
    // The fields are compared by index, so their order must survive too: customer, then date.
    for (int i = 0; i < 2; ++i) {
        const RuleField &saved = rule.fields.at(i);
        const RuleField &back = read.fields.at(i);
        QCOMPARE(back.name, saved.name);
        QCOMPARE(back.position, saved.position);
        QCOMPARE(back.box, saved.box);
        QCOMPARE(back.match, saved.match);
        QCOMPARE(back.align, saved.align);
        QCOMPARE(back.within, saved.within);
        QCOMPARE(back.tolerance, saved.tolerance);
        QCOMPARE(back.pattern, saved.pattern);
        QCOMPARE(back.page, saved.page);
        QCOMPARE(back.dateOrder, saved.dateOrder);
    }
    QCOMPARE(read.source, rule.source);
}

void TstRuleStore::aRuleWithoutNewFieldsWritesNone()
{
    Rule rule;
    rule.name = QStringLiteral("Plain");
    rule.position = QPoint(1, 2);
    rule.box = QSize(30, 12);
    // text is written even though it is empty, while values such as match and tolerance, left at
    // their defaults, give no key. The store is a temporary that is gone after this statement,
    // before the file is read.
    QCOMPARE(RuleStore().write(rule), RuleChange::Done);
    // Only the five fields every release reads.
    QCOMPARE(fileBytes(iniPath()),
        QByteArray(
            "[Plain]\nhei=12\ntext=\nwid=30\nxpos=1\nypos=2\n\n[ruleorder]\nnames=Plain\n\n[tamsel]\nPlain=1\n"));
}

// A QCoreApplication is enough here, so the tests need no display. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstRuleStore)
#include "tst_rulestore.moc"
