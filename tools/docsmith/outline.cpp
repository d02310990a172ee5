#include "outline.h"

#include "atomicfile.h"
#include "document.h"
#include "failure.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <functional>
#include <map>
#include <numeric>
#include <set>

namespace docsmith {

namespace {

// qpdf follows no outline deeper than this, and neither do we.
constexpr int maxDepth = 50;

// A named destination: a name in the catalog's /Dests, a string in its /Names /Dests tree; the
// destination itself, or the /D of a dictionary that holds it. Null when there is none.
QPDFObjectHandle namedDestination(QPDF &pdf, QPDFObjectHandle name)
{
    QPDFObjectHandle found = QPDFObjectHandle::newNull();
    QPDFObjectHandle root = pdf.getRoot();
    if (name.isName()) {
        QPDFObjectHandle dests = root.getKey("/Dests");
        if (dests.isDictionary())
            found = dests.getKey(name.getName());
    } else if (name.isString()) {
        QPDFObjectHandle names = root.getKey("/Names");
        QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
        if (tree.isDictionary())
            QPDFNameTreeObjectHelper(tree, pdf).findObject(name.getUTF8Value(), found);
        // Older files name destinations by strings in /Dests too.
        QPDFObjectHandle dests = root.getKey("/Dests");
        if (found.isNull() && dests.isDictionary())
            found = dests.getKey("/" + name.getStringValue());
    }
    if (found.isDictionary())
        found = found.getKey("/D");
    return found.isArray() ? found : QPDFObjectHandle::newNull();
}

// An entry's destination as an array: its /Dest or its GoTo action's /D, named or not; null when it
// has none.
QPDFObjectHandle destinationOf(QPDF &pdf, QPDFObjectHandle item)
{
    QPDFObjectHandle destination = item.getKey("/Dest");
    if (destination.isNull()) {
        QPDFObjectHandle action = item.getKey("/A");
        if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
            destination = action.getKey("/D");
    }
    if (destination.isName() || destination.isString())
        destination = namedDestination(pdf, destination);
    return destination.isArray() ? destination : QPDFObjectHandle::newNull();
}

// The page object an entry points to, or null.
QPDFObjectHandle pageOf(QPDF &pdf, QPDFObjectHandle item)
{
    QPDFObjectHandle destination = destinationOf(pdf, item);
    if (destination.isArray() && destination.getArrayNItems() > 0) {
        QPDFObjectHandle page = destination.getArrayItem(0);
        if (page.isIndirect())
            return page;
    }
    return QPDFObjectHandle::newNull();
}

std::string titleOf(QPDFObjectHandle item)
{
    QPDFObjectHandle value = item.getKey("/Title");
    std::string title = value.isString() ? value.getUTF8Value() : std::string();
    for (char &c : title) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return title;
}

// Calls visit(item, level) for the entries from first on along their /Next, each before the entries
// below it. qpdf's outline helper follows a /Next that loops back for good, so the walk is ours: it
// stops at an entry seen before and below maxDepth levels.
void walk(QPDFObjectHandle first, int level, std::set<QPDFObjGen> &seen,
    const std::function<void(QPDFObjectHandle, int)> &visit)
{
    if (level > maxDepth)
        return;
    for (QPDFObjectHandle item = first; item.isDictionary(); item = item.getKey("/Next")) {
        if (item.isIndirect() && !seen.insert(item.getObjGen()).second)
            return;
        visit(item, level);
        walk(item.getKey("/First"), level + 1, seen, visit);
    }
}

QPDFObjectHandle firstEntry(QPDF &pdf)
{
    QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
    return outlines.isDictionary() ? outlines.getKey("/First") : QPDFObjectHandle::newNull();
}

// An entry of the output's outline, before it is written.
struct Node
{
    QPDFObjectHandle title;
    QPDFObjectHandle destination;
    bool open = false;
    std::vector<Node> kids;
};

// The entry's destination made to point at target: the page replaced, the view (/XYZ left top zoom,
// /Fit, ...) kept where it is plain numbers and names.
QPDFObjectHandle retargeted(QPDFObjectHandle source, const QPDFObjectHandle &target)
{
    QPDFObjectHandle destination = QPDFObjectHandle::newArray();
    destination.appendItem(target);
    if (!source.isArray() || source.getArrayNItems() < 2) {
        destination.appendItem(QPDFObjectHandle::newName("/Fit"));
        return destination;
    }
    for (int i = 1; i < source.getArrayNItems(); ++i) {
        QPDFObjectHandle part = source.getArrayItem(i);
        if (part.isName())
            destination.appendItem(QPDFObjectHandle::newName(part.getName()));
        else if (part.isInteger())
            destination.appendItem(QPDFObjectHandle::newInteger(part.getIntValue()));
        else if (part.isReal())
            destination.appendItem(QPDFObjectHandle::newReal(part.getRealValue()));
        else
            destination.appendItem(QPDFObjectHandle::newNull());
    }
    return destination;
}

// The entries shown below nodes when they are shown: each, and below each open one its own.
int visibleCount(const std::vector<Node> &nodes)
{
    int count = 0;
    for (const Node &node : nodes)
        count += 1 + (node.open ? visibleCount(node.kids) : 0);
    return count;
}

// Writes nodes as the children of parent, linked both ways, with /First, /Last and /Count on parent.
void writeNodes(QPDF &output, const std::vector<Node> &nodes, QPDFObjectHandle parent, bool parentOpen)
{
    QPDFObjectHandle previous;
    for (const Node &node : nodes) {
        QPDFObjectHandle item = output.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", node.title);
        item.replaceKey("/Parent", parent);
        item.replaceKey("/Dest", node.destination);
        if (previous.isInitialized()) {
            previous.replaceKey("/Next", item);
            item.replaceKey("/Prev", previous);
        } else {
            parent.replaceKey("/First", item);
        }
        previous = item;
        if (!node.kids.empty())
            writeNodes(output, node.kids, item, node.open);
    }
    parent.replaceKey("/Last", previous);
    const int shown = parentOpen ? visibleCount(nodes) : -visibleCount(nodes);
    parent.replaceKey("/Count", QPDFObjectHandle::newInteger(shown));
}

} // namespace

std::vector<OutlineEntry> readOutline(Document &document)
{
    std::vector<int> numbers(size_t(document.pageCount()));
    std::iota(numbers.begin(), numbers.end(), 1);
    const std::vector<QPDFObjectHandle> pages = document.pages(numbers);
    std::map<QPDFObjGen, int> pageNumbers;
    for (size_t i = 0; i < pages.size(); ++i)
        pageNumbers.emplace(pages[i].getObjGen(), int(i) + 1);
    std::vector<OutlineEntry> entries;
    QPDF &pdf = document.pdf();
    try {
        std::set<QPDFObjGen> seen;
        walk(firstEntry(pdf), 1, seen, [&](QPDFObjectHandle item, int level) {
            QPDFObjectHandle page = pageOf(pdf, item);
            const auto found = page.isIndirect() ? pageNumbers.find(page.getObjGen()) : pageNumbers.end();
            entries.push_back({ level, titleOf(item), found == pageNumbers.end() ? 0 : found->second });
        });
    } catch (const std::exception &error) {
        throw document.failure(error);
    }
    return entries;
}

std::string outlineText(const std::vector<OutlineEntry> &entries)
{
    std::string text;
    for (const OutlineEntry &entry : entries)
        text += std::to_string(entry.level) + '\t' + std::to_string(entry.page) + '\t' + entry.title + '\n';
    return text;
}

void writeOutlineList(Document &document, const std::string &path)
{
    if (document.isSameFile(path))
        throw cannotWrite(path, "it is the input PDF");
    const std::string text = outlineText(readOutline(document));
    std::string reason;
    if (!toolcommon::writeFileAtomically(path, text, { ".docsmith-", toolcommon::Existing::Replace }, &reason))
        throw cannotWrite(path, reason);
}

OutlineIndex indexOutline(QPDF &input)
{
    OutlineIndex index;
    std::vector<int> lastAtLevel;
    std::set<QPDFObjGen> seen;
    walk(firstEntry(input), 1, seen, [&](QPDFObjectHandle item, int level) {
        OutlineIndex::Entry entry;
        lastAtLevel.resize(size_t(level - 1));
        entry.parent = level > 1 ? lastAtLevel.back() : -1;
        QPDFObjectHandle title = item.getKey("/Title");
        entry.title = title.isString() ? title.getStringValue() : std::string();
        entry.destination = destinationOf(input, item);
        QPDFObjectHandle count = item.getKey("/Count");
        entry.open = count.isInteger() && count.getIntValue() > 0;
        const QPDFObjectHandle page = entry.destination.isArray() && entry.destination.getArrayNItems() > 0
            ? entry.destination.getArrayItem(0)
            : QPDFObjectHandle::newNull();
        const size_t at = index.entries.size();
        if (page.isIndirect())
            index.byPage.emplace(page.getObjGen(), at);
        lastAtLevel.push_back(int(at));
        index.entries.push_back(std::move(entry));
    });
    return index;
}

void copyOutline(const OutlineIndex &index, QPDF &output, const std::vector<QPDFObjectHandle> &sources,
    const std::vector<QPDFObjectHandle> &targets)
{
    // The kept entries and the page each points to in the output: the first copy of its page.
    std::map<size_t, QPDFObjectHandle> kept;
    for (size_t i = 0; i < sources.size() && i < targets.size(); ++i) {
        const auto [begin, end] = index.byPage.equal_range(sources[i].getObjGen());
        for (auto found = begin; found != end; ++found)
            kept.emplace(found->second, targets[i]);
    }
    if (kept.empty())
        return;
    // Each kept entry goes below its nearest kept ancestor, in reading order; -1 is the top.
    std::map<long, std::vector<size_t>> below;
    for (const auto &[entry, target] : kept) {
        long parent = index.entries[entry].parent;
        while (parent >= 0 && !kept.count(size_t(parent)))
            parent = index.entries[size_t(parent)].parent;
        below[parent].push_back(entry);
    }
    const std::function<std::vector<Node>(long)> nodesBelow = [&](long parent) {
        std::vector<Node> nodes;
        const auto found = below.find(parent);
        if (found == below.end())
            return nodes;
        for (const size_t entry : found->second) {
            const OutlineIndex::Entry &source = index.entries[entry];
            Node node;
            node.title = QPDFObjectHandle::newString(source.title);
            node.destination = retargeted(source.destination, kept.at(entry));
            node.open = source.open;
            node.kids = nodesBelow(long(entry));
            nodes.push_back(std::move(node));
        }
        return nodes;
    };
    QPDFObjectHandle root = output.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    writeNodes(output, nodesBelow(-1), root, true);
    output.getRoot().replaceKey("/Outlines", root);
}

void copyOutline(QPDF &input, QPDF &output, const std::vector<QPDFObjectHandle> &sources,
    const std::vector<QPDFObjectHandle> &targets)
{
    copyOutline(indexOutline(input), output, sources, targets);
}

} // namespace docsmith
