#include "operations.h"

#include "atomicfile.h"
#include "document.h"
#include "failure.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <unistd.h>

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

// Formatted before the alarm is set: a signal handler may not format.
char giveUpMessage[64];

void giveUp(int)
{
    removePendingTemporary();
    ssize_t ignored = write(STDERR_FILENO, giveUpMessage, std::strlen(giveUpMessage));
    (void)ignored;
    _exit(2);
}

} // namespace

std::string infoText(Document &document)
{
    QPDF &pdf = document.pdf();
    std::string text = "NumberOfPages: " + std::to_string(document.pageCount()) + "\n";
    text += "PDFVersion: " + oneLine(pdf.getPDFVersion()) + "\n";
    text += std::string("Encrypted: ") + (pdf.isEncrypted() ? "yes" : "no") + "\n";
    try {
        QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
        if (info.isDictionary()) {
            for (const char *key :
                { "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate" }) {
                QPDFObjectHandle value = info.getKey(std::string("/") + key);
                if (value.isString())
                    text += std::string(key) + ": " + oneLine(value.getUTF8Value()) + "\n";
            }
        }
    } catch (const std::exception &) {
        // Document information is optional; a damaged /Info does not cost the page count.
    }
    return text;
}

void writeInfo(Document &document, const std::string &path)
{
    if (document.isSameFile(path))
        throw cannotWrite(path, "it is the input PDF");
    const std::string text = infoText(document);
    AtomicFile file(path);
    if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size())
        throw cannotWrite(path, "write error");
    file.commit();
}

void writeRanges(Document &document, const std::vector<PageRange> &ranges, const std::string &path)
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
    const std::vector<QPDFObjectHandle> sources = document.pages(numbers);
    QPDF &input = document.pdf();
    document.limitPageTreeTo(sources);

    AtomicFile file(path);
    QPDF output;
    output.setSuppressWarnings(true);
    try {
        output.emptyPDF();
        // First the pages without their annotations, so that when the annotations are copied
        // every page already has its copy: links between copied pages and each annotation's /P
        // then point at the copies instead of becoming null.
        std::map<QPDFObjGen, QPDFObjectHandle> copies;
        std::map<QPDFObjGen, QPDFObjectHandle> annotations;
        for (QPDFObjectHandle source : sources) {
            const QPDFObjGen id = source.getObjGen();
            if (copies.count(id))
                continue;
            QPDFObjectHandle annots = source.getKey("/Annots");
            if (annots.isArray() && annots.getArrayNItems() > 0)
                annotations[id] = annots;
            source.removeKey("/Annots");
            copies[id] = output.copyForeignObject(source);
            if (!annots.isNull())
                source.replaceKey("/Annots", annots);
        }

        QPDFPageDocumentHelper outputPages(output);
        std::set<QPDFObjGen> placed;
        std::vector<QPDFObjectHandle> targets;
        for (const QPDFObjectHandle &source : sources) {
            QPDFObjectHandle target = copies[source.getObjGen()];
            // A page listed again must be an object of its own: one object twice in the page
            // tree is a damaged file.
            if (!placed.insert(source.getObjGen()).second)
                target = output.makeIndirectObject(target.shallowCopy());
            outputPages.addPage(QPDFPageObjectHelper(target), false);
            targets.push_back(target);
        }

        if (!annotations.empty()) {
            if (hasFormFields(input)) {
                // qpdf's form helper gives every copy of a page its own annotations and makes new
                // fields for its widgets, so a page listed twice does not share one field between
                // two places. It costs a read of every object of the input, so only forms pay it.
                QPDFAcroFormDocumentHelper inputForm(input);
                QPDFAcroFormDocumentHelper outputForm(output);
                for (size_t i = 0; i < sources.size(); ++i) {
                    if (annotations.count(sources[i].getObjGen()))
                        outputForm.fixCopiedAnnotations(targets[i], sources[i], inputForm);
                }
                copyFormDefaults(input, output);
            } else {
                std::map<QPDFObjGen, QPDFObjectHandle> firstCopy;
                for (size_t i = 0; i < sources.size(); ++i) {
                    const auto found = annotations.find(sources[i].getObjGen());
                    if (found == annotations.end())
                        continue;
                    auto [earlier, isFirst] = firstCopy.emplace(sources[i].getObjGen(), QPDFObjectHandle());
                    if (isFirst)
                        earlier->second = copyAnnotations(output, found->second);
                    targets[i].replaceKey(
                        "/Annots", isFirst ? earlier->second : privateAnnotations(output, earlier->second));
                }
            }
            for (QPDFObjectHandle &target : targets) {
                QPDFObjectHandle copied = target.getKey("/Annots");
                for (int k = 0; copied.isArray() && k < copied.getArrayNItems(); ++k) {
                    QPDFObjectHandle annotation = copied.getArrayItem(k);
                    if (annotation.isDictionary() && annotation.hasKey("/P"))
                        annotation.replaceKey("/P", target);
                }
            }
        }
        document.restorePageTree();

        QPDFWriter writer(output);
        writer.setOutputFile(file.temporaryPath().c_str(), file.stream(), false);
        // Copy stream data as it is: no decoding, no recompression, no object streams.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setMinimumPDFVersion(input.getPDFVersion());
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
    file.commit();
    document.collectWarnings();
}

int run(const ParseResult &parsed, FILE *err, Ending ending)
{
    if (!parsed.arguments) {
        std::fprintf(err, "docsmith: %s (see docsmith --help)\n", parsed.error.c_str());
        return 2;
    }
    const Arguments &arguments = *parsed.arguments;
    if (arguments.operation == Operation::Help) {
        std::fputs(usageText().c_str(), err);
        return 2;
    }
    if (ending == Ending::EndProcess) {
        std::snprintf(giveUpMessage, sizeof giveUpMessage, "docsmith: gave up after %u seconds\n", timeLimitSeconds);
        signal(SIGALRM, giveUp);
        alarm(timeLimitSeconds);
    }
    try {
        auto document = std::make_unique<Document>(arguments.input);
        if (arguments.operation == Operation::GetInfo)
            writeInfo(*document, arguments.outfile);
        else
            writeRanges(*document, arguments.ranges, arguments.outfile);
        if (document->warningCount() > 0)
            std::fprintf(err, "docsmith: warning: %s is damaged and was repaired (%zu qpdf warnings, first: %s)\n",
                quoted(arguments.input).c_str(), document->warningCount(), document->firstWarning().c_str());
        if (ending == Ending::EndProcess) {
            std::fflush(err);
            _exit(0);
        }
        return 0;
    } catch (const Failure &failure) {
        std::fprintf(err, "docsmith: %s\n", failure.what());
    } catch (const std::bad_alloc &) {
        std::fprintf(err, "docsmith: out of memory\n");
    } catch (const std::exception &error) {
        std::fprintf(err, "docsmith: %s\n", oneLine(error.what()).c_str());
    }
    return 2;
}

} // namespace docsmith
