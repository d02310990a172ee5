#pragma once

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <array>

// Fixture makers for the tests: every PDF a test needs is drawn at test time.
namespace fixtures {

/// One text run drawn by QPdfWriter. x and y are in points from the page's top-left corner;
/// y is the baseline.
struct TextItem
{
    QString text;
    qreal x = 72;
    qreal y = 72;
    qreal pointSize = 12;
    bool bold = false;
    QString family = QStringLiteral("DejaVu Sans");
};

struct Page
{
    QList<TextItem> items;
    QPageSize size = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

/// Writes a PDF with one page per entry through QPdfWriter + QPainter. Returns false on failure.
bool writePdf(const QString &path, const QList<Page> &pages);

/// A page made from a hand-written content stream. The resources offer /F1 (Helvetica) and
/// /F2 (Helvetica-Bold), both WinAnsi-encoded and not embedded, so the reader draws them with
/// whatever font the machine substitutes; and /F3 when writeRawPdf is given an embedded font.
/// Sizes are in points.
struct RawPage
{
    QByteArray content;
    double width = 612;
    double height = 792;
    int rotate = 0;
};

/// A TrueType font for raw pages, embedded whole, so that every machine draws the same glyphs.
/// Metrics are in thousandths of an em, as the PDF's font descriptor states them; poppler sizes
/// a word's box from `ascent` and `descent`.
struct EmbeddedFont
{
    QByteArray name;
    QByteArray data;
    /// The advances of the characters 32 to 126.
    QList<int> widths;
    int ascent = 0;
    int descent = 0;
    int capHeight = 0;
    /// The bounding box as the descriptor's FontBBox: left, bottom, right, top.
    std::array<int, 4> box {};
    bool isNull() const { return data.isEmpty(); }
};

/// DejaVu Sans from the machine's fonts (fonts-dejavu-core), or a null font when it is not there.
/// Needs a QGuiApplication: the font is measured with QRawFont.
EmbeddedFont dejaVuSans();

/// Writes a PDF through qpdf from hand-made content streams; with a font, the pages can show ASCII
/// text in it as /F3. Returns false on failure.
bool writeRawPdf(const QString &path, const QList<RawPage> &pages, const EmbeddedFont &font = {});

/// A content stream that shows text at (x, y) in PDF user space (origin bottom-left, y = baseline).
QByteArray showText(const QByteArray &text, double x, double y, double size = 12, bool bold = false);
/// The same in the font resource `font` ("F3" for the embedded font).
QByteArray showTextIn(const QByteArray &font, const QByteArray &text, double x, double y, double size);

/// A PDF of n pages where page k shows "<prefix> k" and the given per-page text at a fixed place
/// (none for an empty text), so an output tells by its labels which pages of which input it holds.
bool writeTextPerPage(const QString &path, const QStringList &texts, const QByteArray &prefix = "Page");

/// How a run of one of the built tools ended.
struct ToolRun
{
    int exitCode = -1;
    /// Ended by a signal, or killed after the time limit.
    bool crashed = false;
    QByteArray standardError;
};

/// How a run of a program the tests start ended: its exit code (-1 when it crashed or ran out of
/// time) and what it wrote.
struct CommandRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

/// Waits at most `timeoutMs` for the started `process`, killing it then, and reads how it ended.
CommandRun finishCommand(QProcess &process, int timeoutMs);

/// Runs `program` in `folder` as a command line does on a machine without a display: a platform
/// plug-in that does not exist (a program that reached for a window would die of it), no DISPLAY,
/// and its data under `folder`/data. Waits at most `timeoutMs`.
CommandRun runHeadless(
    const QString &program, const QStringList &arguments, const QString &folder, int timeoutMs = 300000);

/// Runs the built tool `name` ("pagescope", "docsmith") and waits at most `timeoutMs`.
ToolRun runTool(const QString &name, const QStringList &arguments, int timeoutMs = 60000,
    const QProcessEnvironment &environment = QProcessEnvironment());

/// Copies the running test binary into `folder` and returns the copy's path (empty on failure). The
/// app looks for its tools beside its executable, so the copy is an app with whatever tools the
/// folder holds.
QString copyTestBinary(const QString &folder);

/// Runs a copy made by copyTestBinary offscreen, with `variable`=`value` in its environment, and
/// waits at most `timeoutMs`. True when it exited with 0 and its output holds `passLine`;
/// `output` receives everything it printed.
bool runTestCopy(const QString &copy, const QStringList &arguments, const QString &variable, const QString &value,
    const QString &passLine, int timeoutMs, QString *output);

/// Folder that holds scindex, pagescope and docsmith of this build.
QString binDir();
/// Full path of one of the built executables ("pagescope", "docsmith", "scindex").
QString toolPath(const QString &name);
/// Folder of the robustness corpus (odd and damaged PDFs), or empty when it is not there.
QString corpusDir();

} // namespace fixtures
