#pragma once

#include "textruns.h"

#include <QList>
#include <QString>

#include <memory>

class PDFDoc;

namespace pagescope {

/// A document opened a second time, through poppler's core, to read the words of its pages. The Qt
/// frontend's textList copies the document's cross-reference table for every page, so that each page
/// parses its objects, fonts above all, anew: a third more time on documents with object streams.
/// One reader per thread. A Poppler::Document must live as long as any reader, since the Qt frontend
/// owns poppler's global parameters.
class TextLayerReader
{
public:
    explicit TextLayerReader(const QString &path);
    ~TextLayerReader();
    TextLayerReader(const TextLayerReader &) = delete;
    TextLayerReader &operator=(const TextLayerReader &) = delete;

    bool isOk() const;

    /// The document as poppler's core has it, for other readings of its pages on the same thread.
    PDFDoc &document() { return *m_document; }

    /// The words of page pageNumber (from 1) as the shown page has them, rotation and crop box
    /// applied, in points from its top-left corner; as Poppler::Page::textList gives them. False when
    /// deadlineMs (steady clock) passed first.
    bool words(int pageNumber, qint64 deadlineMs, QList<Word> *words);

private:
    std::unique_ptr<PDFDoc> m_document;
};

} // namespace pagescope
