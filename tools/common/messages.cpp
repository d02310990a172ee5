/*
 * Turns paths and error texts into diagnostics that stay on one line. A line break still raw when
 * printMessage() gets the message becomes a blank in oneLine(), while one escaped by quoted()
 * beforehand stays visible as \n.
 */
#include "messages.h"

#include <mutex>

namespace toolcommon {

std::string quoted(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string result = "'";
    result.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A plain char may be signed; UTF-8 bytes from 0x80 up would then be negative, compare
        // below 0x20 and be escaped as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\t') {
            result += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 15];
        } else if (text.compare(i, 3, "\xe2\x80\xa8") == 0 || text.compare(i, 3, "\xe2\x80\xa9") == 0) {
            // Some terminals and log viewers break lines at U+2028 and U+2029.
            result += text[i + 2] == '\xa8' ? "\\x2028" : "\\x2029";
            // Together with the loop's own ++i this passes all three bytes of the separator.
            i += 2;
        } else {
            result += c;
        }
    }
    result += '\'';
    return result;
}

std::string oneLine(std::string text)
{
    for (char &c : text) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void printMessage(FILE *stream, std::string_view tool, std::string_view message)
{
    static std::mutex mutex;
    std::string line;
    line.reserve(tool.size() + message.size() + 3);
    line += tool;
    line += ": ";
    line += oneLine(std::string(message));
    line += '\n';
    std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

} // namespace toolcommon
