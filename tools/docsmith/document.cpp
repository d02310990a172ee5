#include "document.h"

#include "outline.h"

#include <qpdf/QPDFNumberTreeObjectHelper.hh>

#include "arguments.h"
#include "blockinputsource.h"

#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QUtil.hh>

#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace docsmith {

namespace {

const char *const inheritableKeys[] = { "/Resources", "/MediaBox", "/CropBox", "/Rotate" };

// A tree deeper than this is damaged or hostile; qpdf's own page list copes with it.
constexpr int maxTreeDepth = 256;

bool isPageTreeNode(QPDFObjectHandle node)
{
    return node.getKey("/Kids").isArray() || node.getKey("/Type").isNameAndEquals("/Pages");
}

bool isAes256(QPDF &pdf)
{
    int r = 0, p = 0, v = 0;
    QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, file = QPDF::e_none;
    return pdf.isEncrypted(r, p, v, stream, string, file) && v >= 5;
}

// Whether fileKey (hex) is the key of pdf, opened with it: /Perms holds the permissions and "adb"
// encrypted with the file key (AES-256, one block). Only such files take a key.
bool opensWithKey(QPDF &pdf, const std::string &fileKey)
{
    if (!isAes256(pdf))
        return false;
    const std::string key = QUtil::hex_decode(fileKey);
    QPDFObjectHandle encrypt = pdf.getTrailer().getKey("/Encrypt");
    QPDFObjectHandle perms = encrypt.isDictionary() ? encrypt.getKey("/Perms") : QPDFObjectHandle();
    if (key.size() != 32 || !perms.isString() || perms.getStringValue().size() < 16)
        return false;
    const std::string sealed = perms.getStringValue();
    auto aes = QPDFCryptoProvider::getImpl();
    // Unused without CBC, but some crypto providers read it all the same.
    unsigned char block[QPDFCryptoImpl::rijndael_buf_size] = {};
    aes->rijndael_init(false, reinterpret_cast<const unsigned char *>(key.data()), key.size(), false, block);
    unsigned char plain[16];
    aes->rijndael_process(reinterpret_cast<unsigned char *>(const_cast<char *>(sealed.data())), plain);
    aes->rijndael_finalize();
    return std::string_view(reinterpret_cast<const char *>(plain) + 9, 3) == "adb";
}

} // namespace

Document::Document(const std::string &path)
    : Document(path, std::string())
{ }

Document::Document(const std::string &path, const std::string &fileKey)
    : filePath(path)
{
    std::string reason;
    source = BlockInputSource::open(path, reason);
    if (!source)
        throw cannotOpen(path, reason);
    if (source->size() == 0)
        throw cannotOpen(path, "file is empty");
    // qpdf repairs a file whose header is missing, so this only chooses the message when it fails.
    char head[1024];
    const size_t headLength = source->read(head, sizeof head);
    source->rewind();
    hasHeader = std::string_view(head, headLength).find("%PDF-") != std::string_view::npos;
    open(fileKey);
    if (!fileKey.empty() && qpdf->isEncrypted() && !opensWithKey(*qpdf, fileKey)) {
        // qpdf takes a key as it is: a wrong one would only show as garbage in the streams.
        if (isAes256(*qpdf))
            throw cannotOpen(path, "the file key handed over does not open it");
        source->rewind();
        open(std::string());
    }
    collectWarnings();
}

void Document::open(const std::string &fileKey)
{
    qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    try {
        if (fileKey.empty()) {
            qpdf->processInputSource(source);
        } else {
            qpdf->setPasswordIsHexKey(true);
            qpdf->processInputSource(source, fileKey.c_str());
        }
        qpdf->getRoot();
    } catch (const std::exception &error) {
        throw failure(error);
    }
}

std::string Document::fileKeyHex() const
{
    return qpdf->isEncrypted() ? QUtil::hex_encode(qpdf->getEncryptionKey()) : std::string();
}

Document::~Document() = default;

Failure Document::failure(const std::exception &error) const
{
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return cannotOpen(filePath, "out of memory");
    if (const auto *qpdfError = dynamic_cast<const QPDFExc *>(&error)) {
        if (qpdfError->getErrorCode() == qpdf_e_password)
            return cannotOpen(filePath, "file is encrypted (a password is needed to open it)");
        if (!hasHeader)
            return cannotOpen(filePath, "not a PDF file");
        return cannotOpen(filePath, "damaged beyond repair (" + oneLine(qpdfError->getMessageDetail()) + ")");
    }
    if (const auto *systemError = dynamic_cast<const QPDFSystemError *>(&error))
        return cannotOpen(filePath, std::strerror(systemError->getErrno()));
    if (!hasHeader)
        return cannotOpen(filePath, "not a PDF file");
    return cannotOpen(filePath, std::string("damaged beyond repair (") + oneLine(error.what()) + ")");
}

void Document::collectWarnings()
{
    const std::vector<QPDFExc> found = qpdf->getWarnings();
    if (!found.empty() && warnings == 0)
        first = oneLine(found.front().getMessageDetail());
    warnings += found.size();
}

size_t Document::warningCount() const
{
    return warnings;
}

std::string Document::firstWarning() const
{
    return first;
}

bool Document::isSameFile(const std::string &path) const
{
    struct stat other
    {
    };
    return ::stat(path.c_str(), &other) == 0 && other.st_dev == source->device() && other.st_ino == source->inode();
}

void Document::addWarnings(size_t more, const std::string &firstOfThem)
{
    if (warnings == 0 && more > 0)
        first = firstOfThem;
    warnings += more;
}

int Document::pageCount()
{
    if (count >= 0)
        return count;
    QPDFObjectHandle pages;
    try {
        pages = qpdf->getRoot().getKey("/Pages");
        if (countIsPlausible(pages)) {
            count = int(pages.getKey("/Count").getIntValue());
        } else {
            useQpdfPageList();
        }
    } catch (const std::exception &error) {
        // qpdf gives up on some trees whose counts are still usable (a node listed as its own
        // kid beside a real page): then the count is the best there is, and the walk by counts
        // may still find the pages.
        QPDFObjectHandle value = pages.isDictionary() ? pages.getKey("/Count") : QPDFObjectHandle();
        if (!value.isInteger() || value.getIntValue() < 0 || value.getIntValue() > INT_MAX)
            throw failure(error);
        count = int(value.getIntValue());
    }
    collectWarnings();
    return count;
}

bool Document::countIsPlausible(QPDFObjectHandle pages)
{
    if (!pages.isDictionary() || !pages.isIndirect())
        return false;
    QPDFObjectHandle kids = pages.getKey("/Kids");
    QPDFObjectHandle value = pages.getKey("/Count");
    if (!kids.isArray() || !value.isInteger())
        return false;
    const long long pagesCounted = value.getIntValue();
    const long long kidCount = kids.getArrayNItems();
    // Each page needs at least a reference in the file, and each kid holds at least one page
    // unless it is an empty subtree, which real files do not have.
    return pagesCounted >= 0 && pagesCounted <= INT_MAX && pagesCounted <= source->size() && kidCount <= pagesCounted
        && (pagesCounted == 0) == (kidCount == 0);
}

void Document::useQpdfPageList()
{
    if (pageListIsStale) {
        qpdf->updateAllPagesCache();
        pageListIsStale = false;
    }
    qpdf->pushInheritedAttributesToPage();
    pageList = qpdf->getAllPages();
    usingPageList = true;
    count = pageList.size() > size_t(INT_MAX) ? INT_MAX : int(pageList.size());
}

std::vector<QPDFObjectHandle> Document::pages(const std::vector<int> &numbers)
{
    if (treeLost)
        throw Failure("the page tree of " + quoted(filePath) + " was lost in an earlier error");
    std::vector<QPDFObjectHandle> result;
    result.reserve(numbers.size());
    try {
        if (!usingPageList) {
            for (int number : numbers) {
                QPDFObjectHandle found = findByCounts(number);
                if (!found.isInitialized())
                    break;
                result.push_back(found);
            }
            if (result.size() == numbers.size()) {
                collectWarnings();
                return result;
            }
        }
    } catch (const std::exception &) {
        // The counts led into damaged objects: qpdf's repaired list below has the last word.
    }
    // Numbers from a tree that does not add up may not match qpdf's list, so take all from it.
    result.clear();
    try {
        if (!usingPageList)
            useQpdfPageList();
    } catch (const std::exception &error) {
        throw failure(error);
    }
    collectWarnings();
    for (int number : numbers) {
        if (number < 1 || size_t(number) > pageList.size())
            throw Failure("page " + std::to_string(number) + " is outside " + quoted(filePath) + " ("
                + std::to_string(pageList.size()) + " pages)");
        result.push_back(pageList[size_t(number - 1)]);
    }
    return result;
}

void Document::limitPageTreeTo(const std::vector<QPDFObjectHandle> &pages)
{
    if (usingPageList || realPageTree.isInitialized())
        return;
    std::set<QPDFObjGen> seen;
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (const QPDFObjectHandle &page : pages) {
        if (seen.insert(page.getObjGen()).second)
            kids.appendItem(page);
    }
    // A direct dictionary: the first new indirect object in a file makes qpdf 11 read every
    // object of it, which is what this is meant to avoid.
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    tree.replaceKey("/Kids", kids);
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(kids.getArrayNItems()));
    QPDFObjectHandle root = qpdf->getRoot();
    realPageTree = root.getKey("/Pages");
    root.replaceKey("/Pages", tree);
    // qpdf keeps the page list it built first; in a run of several outputs that was the tree of
    // an earlier one, and the copy would not know these pages as pages.
    if (pageListIsStale) {
        try {
            qpdf->updateAllPagesCache();
        } catch (...) {
            restorePageTree();
            throw;
        }
    }
    pageListIsStale = true;
}

void Document::restorePageTree()
{
    if (!realPageTree.isInitialized())
        return;
    try {
        qpdf->getRoot().replaceKey("/Pages", realPageTree);
    } catch (...) {
        treeLost = true;
    }
    realPageTree = QPDFObjectHandle();
}

LimitedPageTree::LimitedPageTree(Document &limited, const std::vector<QPDFObjectHandle> &pages)
    : document(limited)
{
    document.limitPageTreeTo(pages);
}

LimitedPageTree::~LimitedPageTree()
{
    restore();
}

void LimitedPageTree::restore()
{
    document.restorePageTree();
}

// Walks down from the root, choosing at each node the kid whose /Count covers the page. A node
// whose /Count equals its number of kids holds only pages (no subtree is empty), so the page is
// picked by index without reading its siblings: in the flat trees most producers write that is
// one object read instead of one per page before it. Returns an uninitialized handle when the
// tree does not add up.
QPDFObjectHandle Document::findByCounts(int number)
{
    std::map<std::string, QPDFObjectHandle> inherited;
    std::set<QPDFObjGen> seen;
    QPDFObjectHandle node = qpdf->getRoot().getKey("/Pages");
    long long remaining = number;

    auto finish = [&](QPDFObjectHandle leaf) -> QPDFObjectHandle {
        if (!leaf.isIndirect() || !leaf.isDictionary())
            return {};
        for (auto &[key, value] : inherited) {
            if (!leaf.hasKey(key))
                leaf.replaceKey(key, value.isIndirect() ? value : value.shallowCopy());
        }
        return leaf;
    };

    for (int depth = 0; depth < maxTreeDepth; ++depth) {
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
            return {};
        for (const char *key : inheritableKeys) {
            QPDFObjectHandle value = node.getKey(key);
            if (!value.isNull())
                inherited[key] = value;
        }
        QPDFObjectHandle kids = node.getKey("/Kids");
        QPDFObjectHandle nodeCount = node.getKey("/Count");
        if (!kids.isArray() || !nodeCount.isInteger() || remaining > nodeCount.getIntValue())
            return {};
        const int kidCount = kids.getArrayNItems();
        if (kidCount == nodeCount.getIntValue()) {
            QPDFObjectHandle candidate = kids.getArrayItem(int(remaining - 1));
            if (candidate.isDictionary() && !isPageTreeNode(candidate))
                return finish(candidate);
        }
        QPDFObjectHandle next;
        for (int i = 0; i < kidCount && !next.isInitialized(); ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (!kid.isDictionary())
                return {};
            if (!isPageTreeNode(kid)) {
                if (remaining == 1)
                    return finish(kid);
                --remaining;
                continue;
            }
            QPDFObjectHandle kidPages = kid.getKey("/Count");
            if (!kidPages.isInteger() || kidPages.getIntValue() < 0)
                return {};
            if (remaining <= kidPages.getIntValue())
                next = kid;
            else
                remaining -= kidPages.getIntValue();
        }
        if (!next.isInitialized())
            return {};
        node = next;
    }
    return {};
}

const std::vector<std::pair<long long, QPDFObjectHandle>> &Document::pageLabels()
{
    if (labels)
        return *labels;
    labels.emplace();
    QPDFObjectHandle tree = qpdf->getRoot().getKey("/PageLabels");
    if (!tree.isDictionary())
        return *labels;
    for (auto entry : QPDFNumberTreeObjectHelper(tree, *qpdf)) {
        if (entry.second.isDictionary())
            labels->emplace_back(entry.first, entry.second);
    }
    return *labels;
}

const OutlineIndex &Document::outlineIndex()
{
    if (!outline)
        outline = std::make_shared<OutlineIndex>(indexOutline(*qpdf));
    return *outline;
}

} // namespace docsmith
