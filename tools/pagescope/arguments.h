#pragma once

#include "barcodes.h"
#include "blank.h"

#include <QRect>
#include <QString>
#include <QStringList>

namespace pagescope {

/// The resolution of every page image, and so the unit of every layout number.
constexpr int imageDpi = 96;

/// When text comes from OCR: never; only where a page (or the OCR area) has no text item; on every page,
/// in place of the text layer.
enum class OcrMode { Never, Auto, Always };

/// One conversion as the command line asks for it.
struct Options
{
    QString input;
    QString output;
    /// First and last page as given; 0 means "from the first" / "to the last" page.
    int first = 0;
    int last = 0;
    OcrMode ocr = OcrMode::Never;
    /// Tesseract's language list, "eng" or "eng+deu".
    QString ocrLanguages = QStringLiteral("eng");
    /// The part of each page to OCR, in layout pixels; empty means the whole page.
    QRect ocrArea;
    BarcodeOptions barcodes;
    BlankOptions blank;
    /// All layouts go to one stream (see layoutstream.h) named by output, "-" for standard output,
    /// in place of a file per page; no images are made.
    bool stream = false;
};

struct ParsedArguments
{
    enum Action { Convert, Help, Error };
    Action action = Error;
    Options options;
    /// For Error: why, as one line without the "pagescope: " prefix.
    QString error;
};

/// Parses the arguments that follow the program name. The last two are always the input PDF and the
/// output name, so either may begin with a dash; before them stand "-htmlformat" (required) and
/// optionally "-f N", "-l N", "-ocr MODE", "-ocr-lang LIST", "-ocr-area X,Y,W,H", "-stream" and those
/// of takeScanOption, each once, in any order, and an optional "--".
/// Example: {"-htmlformat", "-f", "7", "-l", "7", "in.pdf", "/tmp/text.xml"} converts page 7 alone.
ParsedArguments parseArguments(const QStringList &arguments);

/// The languages of a list as Tesseract names them: "eng+deu" gives {"eng", "deu"}; a list with an
/// empty or odd name ("eng+", "../x", "a b") gives nothing.
QStringList ocrLanguageList(const QString &languages);

/// An area "X,Y,W,H" in whole non-negative pixels, W and H above 0: "10,20,300,40"; anything else
/// gives an empty rectangle.
QRect parseOcrArea(const QString &text);

/// An argument or path as an error message shows it, quoted and on one line: control characters are
/// written as \n, \t or \xHH. Example: "a\nb.pdf" gives "'a\\nb.pdf'".
QString quotedForMessage(const QString &text);

/// The text that --help prints.
QString helpText();

/// Page numbers [from, to] that a conversion covers in a document of pageCount pages, or an error.
/// Example: first 0, last 0 in 12 pages gives 1-12; first 5, last 0 gives 5-12; first 13 is an error.
struct PageRange
{
    int from = 0;
    int to = 0;
    QString error;
};
PageRange resolvePageRange(int first, int last, int pageCount);

/// Output name less a final ".xml": "/tmp/split.xml" gives "/tmp/split"; other names stay as they are.
QString outputBase(const QString &output);

/// Name of the k-th converted page's file: ("/tmp/split", 3, "htm") gives "/tmp/split_pg_0003.htm";
/// k grows past four digits ("_pg_12001").
QString pageFileName(const QString &base, int k, const char *extension);

} // namespace pagescope
