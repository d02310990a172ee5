#include "textlayer.h"

#include "deadline.h"

#include <Annot.h>
#include <Catalog.h>
#include <ErrorCodes.h>
#include <GfxFont.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <XRef.h>
#include <goo/GooString.h>
#include <goo/gmem.h>
#include <splash/SplashBitmap.h>

#include <QFile>
#include <QHash>

#include <cerrno>
#include <chrono>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagescope {

namespace {

// Whether resources, or those of the forms and patterns they hold, name a font poppler can load; each
// object is looked at once.
bool fontsIn(XRef *xref, Dict *resources, std::set<int> *seen)
{
    const Object fonts = resources->lookup("Font");
    if (fonts.isDict()) {
        Dict *dict = fonts.getDict();
        for (int i = 0; i < dict->getLength(); ++i) {
            const Object &fontRef = dict->getValNF(i);
            const Object font = fontRef.fetch(xref);
            if (!font.isDict())
                continue;
            const std::unique_ptr<GfxFont> made = GfxFont::makeFont(
                xref, dict->getKey(i), fontRef.isRef() ? fontRef.getRef() : Ref::INVALID(), font.getDict());
            if (made && made->isOk())
                return true;
        }
    }
    for (const char *kind : { "XObject", "Pattern" }) {
        const Object objects = resources->lookup(kind);
        if (!objects.isDict())
            continue;
        for (int i = 0; i < objects.dictGetLength(); ++i) {
            Ref objectRef;
            const Object object = objects.getDict()->getVal(i, &objectRef);
            if (objectRef != Ref::INVALID() && !seen->insert(objectRef.num).second)
                continue;
            if (!object.isStream())
                continue;
            Ref resourcesRef;
            const Object own = object.streamGetDict()->lookup("Resources", &resourcesRef);
            if (resourcesRef != Ref::INVALID() && !seen->insert(resourcesRef.num).second)
                continue;
            if (own.isDict() && own.getDict() != resources && fontsIn(xref, own.getDict(), seen))
                return true;
        }
    }
    return false;
}

QRectF charBox(const TextWord *word, int index)
{
    // The caller counts UTF-16 units, which can outnumber poppler's characters: one character
    // beyond the basic plane counts as two. The null box then leaves the word's direction Unknown.
    if (index >= word->getLength())
        return QRectF();
    double xMin, yMin, xMax, yMax;
    word->getCharBBox(index, &xMin, &yMin, &xMax, &yMax);
    return QRectF(xMin, yMin, xMax - xMin, yMax - yMin);
}

// The word's text as TextWord::getText() gives it in poppler's default text encoding, UTF-8 (code
// points past U+10FFFF left out, as poppler's map leaves them), without the global parameters' lock
// that call takes for each word to find the map: fifteen threads queued at it.
QString wordText(const TextWord *word)
{
    QByteArray utf8;
    utf8.reserve(word->getLength() * 2);
    for (int i = 0; i < word->getLength(); ++i) {
        const Unicode u = *word->getChar(i);
        if (u <= 0x7f) {
            utf8 += char(u);
        } else if (u <= 0x7ff) {
            utf8 += char(0xc0 + (u >> 6));
            utf8 += char(0x80 + (u & 0x3f));
        } else if (u <= 0xffff) {
            utf8 += char(0xe0 + (u >> 12));
            utf8 += char(0x80 + ((u >> 6) & 0x3f));
            utf8 += char(0x80 + (u & 0x3f));
        } else if (u <= 0x10ffff) {
            utf8 += char(0xf0 + (u >> 18));
            utf8 += char(0x80 + ((u >> 12) & 0x3f));
            utf8 += char(0x80 + ((u >> 6) & 0x3f));
            utf8 += char(0x80 + (u & 0x3f));
        }
    }
    return QString::fromUtf8(utf8);
}

// The bytes of the regular file at path, or null when it is larger than limit or cannot be read
// whole (poppler then opens it and says why).
std::shared_ptr<const QByteArray> readWhole(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat status;
    std::shared_ptr<QByteArray> bytes;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 && status.st_size <= limit) {
        bytes = std::make_shared<QByteArray>(qsizetype(status.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes->size()) {
            const ssize_t got = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        // A file that shrank meanwhile is read as it is now.
        if (done == 0)
            bytes.reset();
        else
            bytes->truncate(done);
    }
    ::close(fd);
    return bytes;
}

std::unique_ptr<PDFDoc> openDocument(const QString &path, const std::shared_ptr<const QByteArray> &bytes)
{
    if (!bytes)
        return std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).constData()));
    // The document owns the stream; the stream and its copies only point into the bytes.
    return std::make_unique<PDFDoc>(new MemStream(bytes->constData(), 0, Goffset(bytes->size()), Object(objNull)));
}

} // namespace

} // namespace pagescope

// poppler builds a page's attributes (its boxes and rotation merged with those its parents pass on)
// inside its catalog only and exports neither the constructor nor the destructor, so the two are
// defined here as poppler defines them; the page that takes them destroys them with poppler's own.
PageAttrs::PageAttrs(PageAttrs *attrs, Dict *dict)
{
    if (attrs) {
        mediaBox = attrs->mediaBox;
        cropBox = attrs->cropBox;
        haveCropBox = attrs->haveCropBox;
        rotate = attrs->rotate;
        // A copy, since the parent node keeps its own resources for its other kids.
        resources = attrs->resources.copy();
    } else {
        // US Letter, for files that give no media box at all.
        mediaBox = PDFRectangle(0, 0, 612, 792);
        haveCropBox = false;
        rotate = 0;
    }
    PDFRectangle box;
    if (readBox(dict, "MediaBox", &box))
        mediaBox = box;
    // Read straight into cropBox: readBox writes on success alone, so an inherited crop box
    // survives a missing or malformed entry.
    if (readBox(dict, "CropBox", &cropBox))
        haveCropBox = true;
    // Without a crop box here or above, the crop box follows this level's media box, not the
    // parent's.
    if (!haveCropBox)
        cropBox = mediaBox;
    // Tree nodes keep their crop box unclamped, as a page below may bring a larger media box.
    // Width and height are tested apart: a crop box from x -10 to 700 over a media box from 0 to
    // 612 is 710 wide, so its x range becomes 0 to 612 while y stays.
    if (dict->is("Page")) {
        // A crop box never exceeds the media box.
        if (cropBox.x2 - cropBox.x1 > mediaBox.x2 - mediaBox.x1) {
            cropBox.x1 = mediaBox.x1;
            cropBox.x2 = mediaBox.x2;
        }
        if (cropBox.y2 - cropBox.y1 > mediaBox.y2 - mediaBox.y1) {
            cropBox.y1 = mediaBox.y1;
            cropBox.y2 = mediaBox.y2;
        }
    }
    // These three boxes are not inherited; each starts from the final crop box, so this must
    // follow the clamping.
    bleedBox = cropBox;
    readBox(dict, "BleedBox", &bleedBox);
    trimBox = cropBox;
    readBox(dict, "TrimBox", &trimBox);
    artBox = cropBox;
    readBox(dict, "ArtBox", &artBox);
    const Object rotation = dict->lookup("Rotate");
    if (rotation.isInt())
        rotate = rotation.getInt();
    // Brings the angle into 0 to 359, which read() relies on when it compares with 90 and 270: 450
    // gives 90, and -90 stays -90 here, then becomes 270.
    rotate %= 360;
    if (rotate < 0)
        rotate += 360;
    lastModified = dict->lookup("LastModified");
    boxColorInfo = dict->lookup("BoxColorInfo");
    group = dict->lookup("Group");
    metadata = dict->lookup("Metadata");
    pieceInfo = dict->lookup("PieceInfo");
    separationInfo = dict->lookup("SeparationInfo");
    // A node's own resources replace the inherited ones whole; the two are not merged.
    Object ownResources = dict->lookup("Resources");
    if (ownResources.isDict())
        resources = std::move(ownResources);
}

PageAttrs::~PageAttrs() = default;

// Leaves *box untouched whenever it returns false, so callers can preset it with a default or an
// inherited value.
bool PageAttrs::readBox(Dict *dict, const char *key, PDFRectangle *box)
{
    const Object array = dict->lookup(key);
    if (!array.isArray() || array.arrayGetLength() != 4)
        return false;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const Object value = array.arrayGet(i);
        if (!value.isNum())
            return false;
        values[i] = value.getNum();
    }
    // The corners may come in either order: [612 792 0 0] is read as 0, 0, 612, 792.
    PDFRectangle read(
        qMin(values[0], values[2]), qMin(values[1], values[3]), qMax(values[0], values[2]), qMax(values[1], values[3]));
    if (values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0)
        return false;
    *box = read;
    return true;
}

namespace pagescope {

TextLayer::TextLayer(const QString &path, qint64 inMemory)
    : m_bytes(readWhole(path, inMemory))
    , m_document(openDocument(path, m_bytes))
{
    if (!m_document->isOk())
        return;
    m_form = m_document->getCatalog()->getForm();
    auto list = std::make_shared<PageList>();
    if (listPages(list.get())) {
        m_list = std::move(list);
        m_useCatalog = !buildNodes();
    } else {
        m_useCatalog = true;
    }
    if (m_useCatalog) {
        m_list.reset();
        m_nodes.clear();
    }
}

TextLayer::TextLayer(const QString &path, const TextLayer &first)
    : m_bytes(first.m_bytes)
    , m_document(openDocument(path, m_bytes))
    , m_list(first.m_list)
    , m_useCatalog(first.m_useCatalog)
{
    if (!m_document->isOk())
        return;
    m_form = m_document->getCatalog()->getForm();
    if (!m_useCatalog && (m_document->getNumPages() != first.pageCount() || !buildNodes())) {
        m_useCatalog = true;
        m_nodes.clear();
    }
}

TextLayer::~TextLayer() = default;

bool TextLayer::isOk() const
{
    return m_document->isOk();
}

bool TextLayer::isLocked() const
{
    return !m_document->isOk() && m_document->getErrorCode() == errEncrypted;
}

int TextLayer::pageCount() const
{
    return m_useCatalog ? m_document->getNumPages() : int(m_list->pages.size());
}

bool TextLayer::isEncrypted() const
{
    return m_document->isEncrypted();
}

qint64 TextLayer::tableBytes() const
{
    return qint64(m_document->getXRef()->getNumObjects()) * qint64(sizeof(XRefEntry));
}

// The leaves of the page tree in order, as poppler's catalog finds them: a kid is a page when its
// type says so or when it has no kids of its own.
bool TextLayer::listPages(PageList *list)
{
    XRef *xref = m_document->getXRef();
    const Object catalog = xref->getCatalog();
    if (!catalog.isDict())
        return false;
    const Object &rootRef = catalog.dictLookupNF("Pages");
    const Object root = catalog.dictLookup("Pages");
    if (!rootRef.isRef() || !root.isDict() || root.isDict("Page"))
        return false;
    // One flag per object number. A second visit means a loop or a shared kid, and either ends the
    // walk with false.
    std::vector<bool> seen(size_t(qMax(0, xref->getNumObjects())));
    const auto firstVisit = [&seen](const Ref ref) {
        if (ref.num < 0 || size_t(ref.num) >= seen.size() || seen[size_t(ref.num)])
            return false;
        seen[size_t(ref.num)] = true;
        return true;
    };
    if (!firstVisit(rootRef.getRef()))
        return false;
    struct Node
    {
        Object kids;
        int index;
        int next;
    };
    std::vector<Node> stack;
    list->nodes.push_back({ rootRef.getRef().num, rootRef.getRef().gen, -1 });
    stack.push_back({ root.dictLookup("Kids"), 0, 0 });
    while (!stack.empty()) {
        // A reference into the stack, which the push below may move; it must not be used after
        // that push.
        Node &node = stack.back();
        if (!node.kids.isArray())
            return false;
        if (node.next >= node.kids.arrayGetLength()) {
            stack.pop_back();
            continue;
        }
        // Advanced before descending, so the walk resumes at the next kid once the subtree is
        // popped.
        const Object &kidRef = node.kids.arrayGetNF(node.next++);
        if (!kidRef.isRef() || !firstVisit(kidRef.getRef()))
            return false;
        const Ref ref = kidRef.getRef();
        const Object kid = xref->fetch(ref);
        if (!kid.isDict())
            return false;
        const int parent = node.index;
        if (kid.isDict("Page") || !kid.getDict()->hasKey("Kids")) {
            list->pages.push_back({ ref.num, ref.gen, parent });
        } else {
            // Nodes are listed before their kids. A root with kids A and P3, where A holds P1 and
            // P2, gives nodes root, A and pages P1, P2 (parent 1), P3 (parent 0).
            list->nodes.push_back({ ref.num, ref.gen, parent });
            stack.push_back({ kid.dictLookup("Kids"), int(list->nodes.size()) - 1, 0 });
        }
    }
    // Page numbers are positions in this list, so its length has to agree with poppler's own
    // count.
    return !list->pages.empty() && int(list->pages.size()) == m_document->getNumPages();
}

// Each node's attributes over its parent's; parents come before their children in the list.
bool TextLayer::buildNodes()
{
    XRef *xref = m_document->getXRef();
    m_nodes.clear();
    for (const NodeEntry &entry : m_list->nodes) {
        const Object dict = xref->fetch(Ref { entry.objectNumber, entry.generation });
        if (!dict.isDict())
            return false;
        m_nodes.push_back(std::make_unique<PageAttrs>(
            entry.parent < 0 ? nullptr : m_nodes[size_t(entry.parent)].get(), dict.getDict()));
    }
    const PageEntry &first = m_list->pages.front();
    const Object firstDict = xref->fetch(Ref { first.objectNumber, first.generation });
    if (!firstDict.isDict())
        return false;
    m_firstRotation = PageAttrs(m_nodes[size_t(first.node)].get(), firstDict.getDict()).getRotate();
    return true;
}

std::unique_ptr<Page> TextLayer::makePage(int pageNumber)
{
    const PageEntry &entry = m_list->pages[size_t(pageNumber - 1)];
    const Ref ref { entry.objectNumber, entry.generation };
    Object dict = m_document->getXRef()->fetch(ref);
    if (!dict.isDict())
        return nullptr;
    // The page owns its attributes.
    auto *attrs = new PageAttrs(m_nodes[size_t(entry.node)].get(), dict.getDict());
    // A page's annotations look their page up by its number in the catalog, which then keeps every
    // page up to that one, for good, in each opening of the file: gigabytes on long files whose pages
    // carry links. They take nothing from that page but its rotation (to keep some upright), so a
    // page that turns as page 1 does goes to poppler as page 1. Nothing else of a reading uses the
    // number.
    const int number = attrs->getRotate() == m_firstRotation ? 1 : pageNumber;
    auto page = std::make_unique<Page>(m_document.get(), number, std::move(dict), ref, attrs, m_form);
    return page->isOk() ? std::move(page) : nullptr;
}

Page *TextLayer::pageFor(int pageNumber, std::unique_ptr<Page> *own)
{
    if (pageNumber < 1 || pageNumber > pageCount())
        return nullptr;
    if (m_useCatalog)
        return m_document->getPage(pageNumber);
    *own = makePage(pageNumber);
    return own->get();
}

bool TextLayer::display(OutputDev *device, int pageNumber, bool (*abort)(void *), void *abortData)
{
    std::unique_ptr<Page> own;
    Page *page = pageFor(pageNumber, &own);
    if (!page)
        return false;
    page->displaySlice(
        device, 72, 72, 0, false, true, -1, -1, -1, -1, false, abort, abortData, nullptr, nullptr, false);
    return true;
}

QImage TextLayer::render(int pageNumber, double dpi, const QRect &pixels, bool (*abort)(void *), void *abortData)
{
    std::unique_ptr<Page> own;
    Page *page = pageFor(pageNumber, &own);
    if (!page)
        return QImage();
    SplashColor paper;
    paper[0] = paper[1] = paper[2] = 255;
    SplashOutputDev device(splashModeXBGR8, 4, false, paper, true, splashThinLineDefault, false);
    device.setFontAntialias(true);
    device.setVectorAntialias(true);
    device.setFreeTypeHinting(false, false);
    device.startDoc(m_document.get());
    const QRect part = pixels.isEmpty() ? QRect(-1, -1, -1, -1) : pixels;
    page->displaySlice(&device, dpi, dpi, 0, false, true, part.x(), part.y(), part.width(), part.height(), false, abort,
        abortData, nullptr, nullptr, true);
    if (abort && abort(abortData))
        return QImage();
    SplashBitmap *bitmap = device.getBitmap();
    if (!bitmap || !bitmap->convertToXBGR(SplashBitmap::conversionOpaque))
        return QImage();
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    const int rowBytes = bitmap->getRowSize();
    unsigned char *data = bitmap->takeData();
    QImage image(data, width, height, rowBytes, QImage::Format_RGB32, gfree, data);
    if (image.isNull())
        gfree(data);
    return image;
}

bool TextLayer::hasFonts(int pageNumber)
{
    std::unique_ptr<Page> own;
    Page *page = pageFor(pageNumber, &own);
    if (!page)
        return false;
    XRef *xref = m_document->getXRef();
    std::set<int> seen;
    if (Dict *resources = page->getResourceDict(); resources && fontsIn(xref, resources, &seen))
        return true;
    for (Annot *annot : page->getAnnots()->getAnnots()) {
        const Object resources = annot->getAppearanceResDict();
        if (resources.isDict() && fontsIn(xref, resources.getDict(), &seen))
            return true;
    }
    return false;
}

TextLayer::Read TextLayer::read(int pageNumber, qint64 deadlineMs, QSizeF *size, QList<Word> *words)
{
    std::unique_ptr<Page> own;
    Page *page = pageFor(pageNumber, &own);
    if (!page)
        return Read::NoPage;
    const int rotate = page->getRotate();
    *size = rotate == 90 || rotate == 270 ? QSizeF(page->getCropHeight(), page->getCropWidth())
                                          : QSizeF(page->getCropWidth(), page->getCropHeight());
    if (!words)
        return Read::Done;
    words->clear();
    TextOutputDev device(nullptr, false, 0, false, false);
    page->displaySlice(
        &device, 72, 72, 0, false, false, -1, -1, -1, -1, false, pastDeadline, &deadlineMs, nullptr, nullptr, false);
    if (nowMs() > deadlineMs)
        return Read::TooLong;
    const std::unique_ptr<TextWordList> list = device.makeWordList();
    const int count = list->getLength();
    QHash<const TextWord *, int> index;
    index.reserve(count);
    for (int i = 0; i < count; ++i)
        index.insert(list->get(i), i);
    words->reserve(count);
    for (int i = 0; i < count; ++i) {
        const TextWord *textWord = list->get(i);
        Word word;
        word.text = wordText(textWord);
        double xMin, yMin, xMax, yMax;
        textWord->getBBox(&xMin, &yMin, &xMax, &yMax);
        word.box = QRectF(xMin, yMin, xMax - xMin, yMax - yMin);
        word.spaceAfter = textWord->hasSpaceAfter();
        word.next = textWord->nextWord() ? index.value(textWord->nextWord(), -1) : -1;
        // Which way the letters run, from the first and the last character (counted as Qt counts them,
        // so that the layouts stay those the Qt frontend's boxes gave).
        const int last = int(word.text.size()) - 1;
        if (last > 0) {
            const QRectF first = charBox(textWord, 0);
            const QRectF end = charBox(textWord, last);
            if (!first.isNull() && !end.isNull() && first.center() != end.center()) {
                const QPointF d = end.center() - first.center();
                word.direction = qAbs(d.x()) >= qAbs(d.y()) ? Direction::Across : Direction::Down;
            }
        }
        words->append(word);
    }
    return Read::Done;
}

} // namespace pagescope
