#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace pdftools {
class ToolRun;
struct ToolResult;
} // namespace pdftools

/// One render of a page by pagescope for the rule editor, without blocking the event loop. The image
/// and layout of an earlier render are removed first, so what the tool leaves is this page's.
/// finished() comes once, from the event loop; a render that is destroyed before has its tool killed
/// and reports nothing.
class PageRender : public QObject
{
    Q_OBJECT

public:
    /// Renders `page` of `pdf` under pdftools::renderName(); a tool still running after `timeoutMs`
    /// is stopped.
    PageRender(const QString &pdf, int page, int timeoutMs, QObject *parent = nullptr);
    ~PageRender() override;

    void start();
    int page() const { return pageNumber; }
    /// The image is rendered at `scale` times the layout's resolution (1 to 4), for a screen of that
    /// pixel ratio; call before start().
    void setImageScale(int scale) { imageScale = scale; }

signals:
    /// `rendered` when the page image is there. Otherwise `reason` says why, as a user can read it:
    /// the tool's own last error line where it wrote one.
    void finished(bool rendered, const QString &reason);

private:
    void report(const QString &failure);
    void toolEnded(const pdftools::ToolResult &result);

    QString pdfPath;
    int pageNumber = 0;
    int timeout = 0;
    std::unique_ptr<pdftools::ToolRun> run;
    bool reported = false;
    bool withOcr = true;
    int imageScale = 1;
};
