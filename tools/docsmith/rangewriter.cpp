#include "rangewriter.h"

#include "document.h"
#include "failure.h"
#include "outline.h"
#include "toolenvironment.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <set>

namespace docsmith {

namespace {

std::string rangeText(const PageRange &range)
{
    if (range.first == range.last)
        return "page " + std::to_string(range.first);
    return "range " + std::to_string(range.first) + "-" + std::to_string(range.last);
}

// Copies a value from another file: indirect objects through qpdf's copier, direct containers
// member by member. Making a direct value indirect in the input first would be simpler, but the
// first new indirect object in a file makes qpdf 11 read every object of it.
QPDFObjectHandle copyValue(QPDF &to, QPDFObjectHandle value, int depth = 0)
{
    if (value.isIndirect())
        return to.copyForeignObject(value);
    if (depth > 32)
        return QPDFObjectHandle::newNull();
    if (value.isArray()) {
        QPDFObjectHandle result = QPDFObjectHandle::newArray();
        for (int i = 0; i < value.getArrayNItems(); ++i)
            result.appendItem(copyValue(to, value.getArrayItem(i), depth + 1));
        return result;
    }
    if (value.isDictionary()) {
        QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
        for (const std::string &key : value.getKeys())
            result.replaceKey(key, copyValue(to, value.getKey(key), depth + 1));
        return result;
    }
    return value.shallowCopy();
}

bool hasFormFields(QPDF &pdf)
{
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary())
        return false;
    QPDFObjectHandle fields = form.getKey("/Fields");
    return fields.isArray() && fields.getArrayNItems() > 0;
}

// The annotations of a page, copied once all pages are: references to copied pages (a link's
// destination, an annotation's /P) then resolve to the copies, references to other pages to null.
QPDFObjectHandle copyAnnotations(QPDF &to, QPDFObjectHandle annots)
{
    QPDFObjectHandle result = QPDFObjectHandle::newArray();
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
        QPDFObjectHandle annotation = annots.getArrayItem(i);
        if (annotation.isIndirect())
            result.appendItem(to.copyForeignObject(annotation));
        else if (annotation.isDictionary())
            result.appendItem(to.makeIndirectObject(copyValue(to, annotation)));
    }
    return result;
}

// Annotations of its own for a second copy of a page: one annotation on two pages confuses viewers.
QPDFObjectHandle privateAnnotations(QPDF &pdf, QPDFObjectHandle annots)
{
    QPDFObjectHandle result = QPDFObjectHandle::newArray();
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
        QPDFObjectHandle annotation = annots.getArrayItem(i);
        if (annotation.isDictionary())
            result.appendItem(pdf.makeIndirectObject(annotation.shallowCopy()));
    }
    return result;
}

// Form-wide settings that the copied fields rely on for their appearance.
void copyFormDefaults(QPDF &from, QPDF &to)
{
    QPDFObjectHandle source = from.getRoot().getKey("/AcroForm");
    QPDFObjectHandle target = to.getRoot().getKey("/AcroForm");
    if (!source.isDictionary() || !target.isDictionary())
        return;
    for (const char *key : { "/DA", "/Q", "/NeedAppearances", "/DR" }) {
        QPDFObjectHandle value = source.getKey(key);
        if (!value.isNull() && !target.hasKey(key))
            target.replaceKey(key, copyValue(to, value));
    }
}

// Takes a page's /Annots away for as long as it lives, so that the page is copied without them,
// and puts them back however the scope is left: the input serves the next output of the run too.
class AnnotationsSetAside
{
public:
    explicit AnnotationsSetAside(QPDFObjectHandle source)
        : page(source)
        , annots(source.getKey("/Annots"))
    {
        if (!annots.isNull())
            page.removeKey("/Annots");
    }
    ~AnnotationsSetAside()
    {
        if (annots.isNull())
            return;
        try {
            page.replaceKey("/Annots", annots);
        } catch (...) {
            // Only an allocation can fail here; the run ends with that error anyway.
        }
    }
    AnnotationsSetAside(const AnnotationsSetAside &) = delete;
    AnnotationsSetAside &operator=(const AnnotationsSetAside &) = delete;

    QPDFObjectHandle annotations() const { return annots; }

private:
    QPDFObjectHandle page;
    QPDFObjectHandle annots;
};

// The input's pages for the ranges, in output order; a page listed twice comes twice.
std::vector<QPDFObjectHandle> selectPages(Document &document, const std::vector<PageRange> &ranges)
{
    const int pageCount = document.pageCount();
    std::vector<int> numbers;
    for (const PageRange &range : ranges) {
        if (range.last > pageCount)
            throw Failure(rangeText(range) + " is outside " + quoted(document.path()) + " (" + std::to_string(pageCount)
                + (pageCount == 1 ? " page)" : " pages)"));
        for (int number = range.first; number <= range.last; ++number)
            numbers.push_back(number);
    }
    return document.pages(numbers);
}

struct CopiedPages
{
    /// The output's page for each source, in the same order.
    std::vector<QPDFObjectHandle> targets;
    /// The annotations of each source page that has any, still in the input.
    std::map<QPDFObjGen, QPDFObjectHandle> annotations;
};

// Copies the pages without their annotations into output's page tree, so that when the
// annotations are copied every page already has its copy: links between copied pages and each
// annotation's /P then point at the copies instead of becoming null.
CopiedPages copyPages(QPDF &output, const std::vector<QPDFObjectHandle> &sources)
{
    CopiedPages result;
    std::map<QPDFObjGen, QPDFObjectHandle> copies;
    for (const QPDFObjectHandle &source : sources) {
        const QPDFObjGen id = source.getObjGen();
        if (copies.count(id))
            continue;
        AnnotationsSetAside aside(source);
        QPDFObjectHandle annots = aside.annotations();
        if (annots.isArray() && annots.getArrayNItems() > 0)
            result.annotations[id] = annots;
        copies[id] = output.copyForeignObject(source);
    }

    QPDFPageDocumentHelper outputPages(output);
    std::set<QPDFObjGen> placed;
    for (const QPDFObjectHandle &source : sources) {
        QPDFObjectHandle target = copies[source.getObjGen()];
        // A page listed again must be an object of its own: one object twice in the page tree is
        // a damaged file.
        if (!placed.insert(source.getObjGen()).second)
            target = output.makeIndirectObject(target.shallowCopy());
        outputPages.addPage(QPDFPageObjectHelper(target), false);
        result.targets.push_back(target);
    }
    return result;
}

// Gives each output page the annotations of its source, and the form fields their widgets belong to.
void copyAnnotationsAndForms(
    QPDF &input, QPDF &output, const std::vector<QPDFObjectHandle> &sources, const CopiedPages &copied)
{
    if (copied.annotations.empty())
        return;
    if (hasFormFields(input)) {
        // qpdf's form helper gives every copy of a page its own annotations and makes new fields
        // for its widgets, so a page listed twice does not share one field between two places.
        // It costs a read of every object of the input, so only forms pay it.
        QPDFAcroFormDocumentHelper inputForm(input);
        QPDFAcroFormDocumentHelper outputForm(output);
        for (size_t i = 0; i < sources.size(); ++i) {
            if (copied.annotations.count(sources[i].getObjGen()))
                outputForm.fixCopiedAnnotations(copied.targets[i], sources[i], inputForm);
        }
        copyFormDefaults(input, output);
    } else {
        std::map<QPDFObjGen, QPDFObjectHandle> firstCopy;
        for (size_t i = 0; i < sources.size(); ++i) {
            const auto found = copied.annotations.find(sources[i].getObjGen());
            if (found == copied.annotations.end())
                continue;
            auto [earlier, isFirst] = firstCopy.emplace(sources[i].getObjGen(), QPDFObjectHandle());
            if (isFirst)
                earlier->second = copyAnnotations(output, found->second);
            QPDFObjectHandle target = copied.targets[i];
            target.replaceKey("/Annots", isFirst ? earlier->second : privateAnnotations(output, earlier->second));
        }
    }
    for (QPDFObjectHandle target : copied.targets) {
        QPDFObjectHandle annots = target.getKey("/Annots");
        for (int k = 0; annots.isArray() && k < annots.getArrayNItems(); ++k) {
            QPDFObjectHandle annotation = annots.getArrayItem(k);
            if (annotation.isDictionary() && annotation.hasKey("/P"))
                annotation.replaceKey("/P", target);
        }
    }
}

// A label continued from `label` for a page `offset` pages after its first: its /St moved on.
QPDFObjectHandle labelFrom(const QPDFObjectHandle &label, long long offset)
{
    QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
    for (const char *key : { "/S", "/P" }) {
        QPDFObjectHandle value = QPDFObjectHandle(label).getKey(key);
        if (value.isName())
            copy.replaceKey(key, QPDFObjectHandle::newName(value.getName()));
        else if (value.isString())
            copy.replaceKey(key, QPDFObjectHandle::newString(value.getStringValue()));
    }
    QPDFObjectHandle start = QPDFObjectHandle(label).getKey("/St");
    copy.replaceKey("/St", QPDFObjectHandle::newInteger((start.isInteger() ? start.getIntValue() : 1) + offset));
    return copy;
}

// The labels the pages have in the input, for their places in the output: each range starts with
// the label its first page has (one that only continues the label before it is left out), and takes
// the input's entries that start inside it. A first page without a label gets one that numbers it
// as a new file would. The input's entries are read once per run (Document::pageLabels).
void copyPageLabels(Document &document, QPDF &output, const std::vector<PageRange> &ranges)
{
    const std::vector<std::pair<long long, QPDFObjectHandle>> &labels = document.pageLabels();
    if (labels.empty())
        return;
    const auto byIndex
        = [](long long index, const std::pair<long long, QPDFObjectHandle> &entry) { return index < entry.first; };
    QPDFObjectHandle nums = QPDFObjectHandle::newArray();
    long long lastIndex = -1;
    long long lastStart = 0;
    std::string lastStyle;
    std::string lastPrefix;
    long long index = 0;
    for (const PageRange &range : ranges) {
        const long long first = range.first - 1;
        const long long last = range.last - 1;
        auto next = std::upper_bound(labels.begin(), labels.end(), first, byIndex);
        QPDFObjectHandle label = next == labels.begin()
            ? labelFrom(QPDFObjectHandle::newDictionary(), index)
            : labelFrom(std::prev(next)->second, first - std::prev(next)->first);
        const std::string style = label.getKey("/S").unparse();
        const std::string prefix = label.getKey("/P").unparse();
        const long long start = label.getKey("/St").getIntValue();
        if (!(lastIndex >= 0 && style == lastStyle && prefix == lastPrefix && start - lastStart == index - lastIndex)) {
            nums.appendItem(QPDFObjectHandle::newInteger(index));
            nums.appendItem(label);
            lastIndex = index;
            lastStart = start;
            lastStyle = style;
            lastPrefix = prefix;
        }
        for (; next != labels.end() && next->first <= last; ++next) {
            const long long at = index + next->first - first;
            QPDFObjectHandle own = labelFrom(next->second, 0);
            nums.appendItem(QPDFObjectHandle::newInteger(at));
            nums.appendItem(own);
            lastIndex = at;
            lastStart = own.getKey("/St").getIntValue();
            lastStyle = own.getKey("/S").unparse();
            lastPrefix = own.getKey("/P").unparse();
        }
        index += last - first + 1;
    }
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", nums);
    output.getRoot().replaceKey("/PageLabels", tree);
}

std::string xmlEscaped(const std::string &text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            // Control characters are not allowed in XML 1.0, even escaped.
            escaped += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
        }
    }
    return escaped;
}

// The title in both places viewers read it from: the information dictionary and dc:title of an XMP
// packet on the catalog. The output is a new file, so neither holds anything of the input's.
void setTitle(QPDF &output, const std::string &title)
{
    QPDFObjectHandle info = output.makeIndirectObject(QPDFObjectHandle::newDictionary());
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
    output.getTrailer().replaceKey("/Info", info);
    const std::string xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
        + xmlEscaped(title)
        + "</rdf:li></rdf:Alt></dc:title>\n"
          "</rdf:Description>\n"
          "</rdf:RDF>\n"
          "</x:xmpmeta>\n"
          "<?xpacket end=\"w\"?>";
    QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&output, xmp);
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    output.getRoot().replaceKey("/Metadata", metadata);
}

void setUpWriter(QPDFWriter &writer, toolcommon::AtomicFile &file, QPDF &input)
{
    writer.setOutputFile(file.temporaryPath().c_str(), file.stream(), false);
    // Copy stream data as it is: no decoding, no recompression, no object streams.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setMinimumPDFVersion(input.getPDFVersion());
}

} // namespace

void writeRanges(Document &document, const std::vector<PageRange> &ranges, const std::string &path,
    toolcommon::Existing existing, bool keepOutline, const OutputExtras &extras,
    const std::function<void(unsigned long long, unsigned long long)> &beforePlacing)
{
    const std::vector<QPDFObjectHandle> sources = selectPages(document, ranges);
    if (existing == toolcommon::Existing::Replace && document.isSameFile(path))
        throw cannotWrite(path, "it is the input PDF");
    QPDF &input = document.pdf();
    LimitedPageTree limited(document, sources);

    toolcommon::AtomicFileOptions options { ".docsmith-", existing };
    options.unnamed = true;
    // The app checked that each output's folder is no link; one planted since must not take its outputs.
    options.refuseLinkedFolder = std::getenv(toolcommon::noLinkedFoldersVariable) != nullptr;
    toolcommon::AtomicFile file(path, options);
    file.setBeforePlacing(beforePlacing);
    std::string reason;
    if (!file.open(&reason))
        throw cannotWrite(path, reason);
    QPDF output;
    output.setSuppressWarnings(true);
    try {
        output.emptyPDF();
        const CopiedPages copied = copyPages(output, sources);
        copyAnnotationsAndForms(input, output, sources, copied);
        if (keepOutline)
            copyOutline(document.outlineIndex(), output, sources, copied.targets);
        if (extras.keepLabels)
            copyPageLabels(document, output, ranges);
        if (!extras.title.empty())
            setTitle(output, extras.title);
        limited.restore();

        QPDFWriter writer(output);
        setUpWriter(writer, file, input);
        // The open input's parameters, key included: no new key is derived for each output.
        if (extras.keepEncryption && input.isEncrypted())
            writer.copyEncryptionParameters(input);
        writer.write();
    } catch (const QPDFExc &error) {
        // Reading the input goes on during the write (stream data is copied lazily), so an
        // error may come from either file.
        if (error.getFilename() == document.path())
            throw document.failure(error);
        throw cannotWrite(path, error.getMessageDetail());
    } catch (const Failure &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw cannotWrite(path, "out of memory");
    } catch (const std::exception &error) {
        throw cannotWrite(path, error.what());
    }
    if (!file.commit(&reason))
        throw cannotWrite(path, reason);
    document.collectWarnings();
}

} // namespace docsmith
