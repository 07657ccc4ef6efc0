/*
 * Reduces a build's whole output to one displayable line. The text is stripped of colour escapes,
 * turned into plain ASCII and cut into lines, which are then tried in order against a compiler, a
 * CMake and a linker pattern. The earliest line that fits any of them decides the result,
 * whichever tool wrote it.
 */
#include "build_errors.h"

#include <regex>
#include <vector>

namespace dev {

namespace fs = std::filesystem;

namespace {

// `text` in the PC's font, which has no UTF-8: the compilers' quotation
// marks as ASCII's, any other character as '?'.
std::string ascii(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out += text[at++];
            continue;
        }
        // The lead byte gives the length, so a three-byte quotation mark becomes one character,
        // not three. A stray continuation byte counts as one; a sequence cut off at the end is
        // clipped by substr and ends the loop.
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        const std::string character = text.substr(at, length);
        at += length;
        out += character == "\u2018" || character == "\u2019"   ? '\''
               : character == "\u201c" || character == "\u201d" ? '"'
                                                                : '?';
    }
    return out;
}

} // namespace

std::string first_error(const std::string& output, const fs::path& project) {
    // Colours, where a tool was told to give them anyway.
    static const std::regex escape("\x1b\\[[0-9;]*[A-Za-z]");
    static const std::regex compiler("^(.+?):([0-9]+):(?:[0-9]+:)? (?:fatal )?error: (.*)$");
    static const std::regex cmake("^CMake Error at (.+?):([0-9]+) \\(.*\\):?$");
    static const std::regex linker(
        "^(?:.*: )?(undefined reference to .*|multiple definition of .*)$");
    const std::string text = ascii(std::regex_replace(output, escape, ""));
    auto named = [&](const std::string& file) {
        const fs::path path(file);
        // With project /p, /p/src/a.cpp becomes src/a.cpp, while /usr/x.h would begin with ".."
        // and so keeps its full path.
        const fs::path relative = path.lexically_relative(project);
        return path.is_absolute() && !relative.empty() && *relative.begin() != ".."
                   ? relative.string()
                   : file;
    };
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        // A '.' in these patterns does not match a carriage return, so one left at the end would
        // make regex_match fail.
        if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
        at = end + 1;
    }
    std::smatch m;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // "a.cpp:12:5: error: x" gives "a.cpp:12: x"; the column is dropped.
        if (std::regex_match(lines[i], m, compiler))
            return named(m[1]) + ":" + m[2].str() + ": " + m[3].str();
        if (std::regex_match(lines[i], m, cmake)) {
            // Its message is the next line that holds anything.
            std::string message;
            for (std::size_t j = i + 1; j < lines.size() && message.empty(); ++j) {
                const std::size_t first = lines[j].find_first_not_of(" \t");
                if (first != std::string::npos) message = lines[j].substr(first);
            }
            return named(m[1]) + ":" + m[2].str() + ": " + message;
        }
        if (std::regex_match(lines[i], m, linker)) return m[1];
    }
    return {};
}

} // namespace dev
