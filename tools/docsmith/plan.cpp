/*
 * Turns the text of a plan into a list of outputs or a single error. parsePlan() hands over its
 * text in one piece and readPlan() in blocks of 64 KiB; both go through LineReader, which joins
 * the pieces into lines and passes each non-empty one to addLine(). The first bad line ends the
 * reading and clears the entries gathered so far, so a plan holds entries or an error, not both.
 * finish() must follow the last feed(), and only when every feed() returned true.
 */
#include "plan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace docsmith {

namespace {

// Checks one line and appends its entry; returns the reason when the line is bad.
std::string addLine(Plan &plan, std::string_view line, size_t number, bool titled)
{
    // A zero byte is valid UTF-8, so isUtf8() would let it pass.
    if (line.find('\0') != std::string_view::npos)
        return "holds a zero byte";
    if (!isUtf8(line))
        return "is not UTF-8";
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return "has no tab between the page ranges and the output path";
    PlanEntry entry;
    entry.line = number;
    const std::string_view ranges = line.substr(0, tab);
    // Blanks in a row give empty pieces, which are skipped: in "1-2  5" the pieces are "1-2", ""
    // and "5". After the last piece start is past the end, which ends the loop.
    for (size_t start = 0; start < ranges.size();) {
        size_t end = ranges.find(' ', start);
        if (end == std::string_view::npos)
            end = ranges.size();
        if (end > start) {
            const std::string_view text = ranges.substr(start, end - start);
            const auto range = parsePageRange(text);
            if (!range)
                return "has the invalid page range " + quoted(text)
                    + " (a page \"n\" or pages \"a-b\" with 1 <= a <= b)";
            entry.ranges.push_back(*range);
        }
        start = end + 1;
    }
    if (entry.ranges.empty())
        return "has no page range before the tab";
    // Only the tabs looked for here separate fields; a later one stays part of the path.
    std::string_view rest = line.substr(tab + 1);
    if (titled) {
        const size_t titleEnd = rest.find('\t');
        if (titleEnd == std::string_view::npos)
            return "has no tab between the title and the output path";
        entry.title = std::string(rest.substr(0, titleEnd));
        rest.remove_prefix(titleEnd + 1);
    }
    entry.output = std::string(rest);
    if (entry.output.empty())
        return "has no output path after the tab";
    plan.entries.push_back(std::move(entry));
    return {};
}

// Splits text into lines for addLine(); text may end inside a line when more is to come.
class LineReader
{
public:
    LineReader(Plan &target, std::string_view planName, bool titledLines)
        : plan(target)
        , name(planName)
        , titled(titledLines)
    { }

    // False once a line was bad; plan.error then says why.
    bool feed(std::string_view text)
    {
        while (!text.empty()) {
            const size_t end = text.find('\n');
            if (end == std::string_view::npos) {
                pending.append(text);
                // Checked before the line is complete too, or input without line breaks would grow
                // pending without bound. finishLine() has not counted this line yet, hence number
                // + 1.
                if (pending.size() > maxPlanLineBytes)
                    return fail(number + 1, tooLong());
                return true;
            }
            pending.append(text.substr(0, end));
            text.remove_prefix(end + 1);
            if (!finishLine())
                return false;
        }
        return true;
    }

    // Takes a last line that has no "\n" and turns a plan without entries into an error.
    bool finish()
    {
        if (!pending.empty() && !finishLine())
            return false;
        if (plan.entries.empty()) {
            plan.error = "plan " + quoted(name) + " lists no outputs";
            return false;
        }
        return true;
    }

private:
    bool finishLine()
    {
        ++number;
        if (pending.size() > maxPlanLineBytes)
            return fail(number, tooLong());
        // An empty line is counted but not parsed, so the numbers in messages match the file.
        if (!pending.empty()) {
            const std::string reason = addLine(plan, pending, number, titled);
            if (!reason.empty())
                return fail(number, reason);
        }
        pending.clear();
        return true;
    }

    static std::string tooLong() { return "is longer than " + std::to_string(maxPlanLineBytes) + " bytes"; }

    bool fail(size_t line, const std::string &reason)
    {
        plan.error = "plan " + quoted(name) + " line " + std::to_string(line) + " " + reason;
        plan.entries.clear();
        return false;
    }

    Plan &plan;
    // A view: the caller's name must outlive the reader.
    std::string_view name;
    bool titled;
    std::string pending;
    size_t number = 0;
};

} // namespace

bool isUtf8(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned min = 0;
        unsigned value = 0;
        if ((lead & 0xe0) == 0xc0) {
            length = 2;
            min = 0x80;
            value = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            min = 0x800;
            value = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            min = 0x10000;
            value = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its bytes are read.
        if (size - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (bytes[i + k] & 0x3f);
        }
        // The bytes C0 80 give 0, below the minimum 0x80 for two bytes, so they are overlong; ED
        // A0 80 gives the surrogate 0xD800.
        if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

Plan parsePlan(std::string_view text, std::string_view name, bool titled)
{
    Plan plan;
    LineReader reader(plan, name, titled);
    // After a failed feed() the bad line may still be pending, and finish() would report it again
    // under the next number.
    if (reader.feed(text))
        reader.finish();
    return plan;
}

Plan readPlan(const std::string &path, bool titled)
{
    Plan plan;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        plan.error = "cannot read plan " + quoted(path) + ": " + std::strerror(errno);
        return plan;
    }
    LineReader reader(plan, path, titled);
    char buffer[64 * 1024];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        if (got > 0 && !reader.feed(std::string_view(buffer, got)))
            return plan;
        // A short read means the end or an error; a full block means another read, which gets 0
        // bytes when the file ended exactly there.
        if (got < sizeof buffer) {
            if (std::ferror(file.get())) {
                // Lines read before the error may already have added entries.
                plan.entries.clear();
                plan.error = "cannot read plan " + quoted(path) + ": " + std::strerror(errno ? errno : EIO);
                return plan;
            }
            if (std::feof(file.get()))
                break;
        }
    }
    reader.finish();
    return plan;
}

} // namespace docsmith
