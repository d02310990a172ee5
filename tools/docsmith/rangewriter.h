#pragma once

#include "arguments.h"
#include "atomicfile.h"

#include <functional>
#include <string>
#include <vector>

namespace docsmith {

class Document;

/// What an output keeps of the input beyond its pages, and its own title.
struct OutputExtras
{
    /// The page labels of its pages, counted on where a run of them continues.
    bool keepLabels = false;
    /// The input's encryption: the same passwords and permissions.
    bool keepEncryption = false;
    /// The document title in the information dictionary and the XMP metadata; none when empty.
    std::string title;
};

/// Writes the pages of ranges, in that order, to path as a new PDF, with their annotations, links
/// and form fields. Throws Failure for a range outside the document, an output path that names
/// the input (with Existing::Replace; with Keep it "exists" like any other file), an input that
/// cannot be read and an output that cannot be written. The destination is then left as it was,
/// and the document in any case as it was before, ready for the next output of the same run. With
/// keepOutline the output has the entries of the input's outline that point to its pages (copyOutline).
/// beforePlacing is told the complete output's device and inode just before it is put in place.
void writeRanges(Document &document, const std::vector<PageRange> &ranges, const std::string &path,
    toolcommon::Existing existing, bool keepOutline = false, const OutputExtras &extras = {},
    const std::function<void(unsigned long long device, unsigned long long inode)> &beforePlacing = {});

} // namespace docsmith
