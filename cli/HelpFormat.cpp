/*
 * Fits help pages and error messages into a given width. WrapText does the line breaking for
 * WrapMessage and for the parts of THelpFormatter that hold running text. The base class's
 * make_help calls the other overrides to build a page, and they share the width set by the
 * constructor. ShortenLongWords works apart from these and cuts where a UTF-8 character starts.
 */
#include "HelpFormat.h"

#include "formats/Text.h"

#include <algorithm>
#include <sstream>

namespace qx {

namespace {

// The column at which descriptions start; the constructor gives it to the base class too, so both
// lay out to the same column.
constexpr std::size_t NameColumn = 26;

} // namespace

namespace {

// The byte offset of character `n` of a UTF-8 text (its size when it has fewer).
std::size_t CharOffset(const std::string& text, std::size_t n)
{
    std::size_t chars = 0;
    // A byte of the form 10xxxxxx continues a character and is not counted. In the bytes C3 A9 31,
    // character 1 is at offset 2.
    for (std::size_t k = 0; k < text.size(); ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80 && chars++ == n)
            return k;
    return text.size();
}

} // namespace

std::string ShortenLongWords(const std::string& text, std::size_t longest)
{
    std::string out;
    std::size_t from = 0;
    // The test is <= so that a text ending in a space yields one last empty word, which keeps that
    // space.
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find(' ', from), text.size());
        const std::string word = text.substr(from, end - from);
        const std::size_t chars = Utf8Chars(word);
        // With longest at 60, 29 characters stay at either end, which makes 59 with the ellipsis.
        // The subtraction is unsigned, so longest must be at least 2.
        const std::size_t keep = longest / 2 - 1;
        if (chars > longest)
            out +=
                word.substr(0, CharOffset(word, keep)) + "\xE2\x80\xA6" + word.substr(CharOffset(word, chars - keep));
        else
            out += word;
        if (end == text.size())
            break;
        out += ' ';
        from = end + 1;
    }
    return out;
}

std::string WrapText(const std::string& text, std::size_t width, std::size_t first, std::size_t rest)
{
    std::string out;
    std::size_t indent = first;
    std::istringstream lines(text);
    std::string line;
    bool firstLine = true;
    while (std::getline(lines, line)) {
        if (!firstLine)
            out += '\n';
        std::size_t column = 0;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            // column > indent means that the line already has a word; without this test a word too
            // long for any line would leave an empty line before it. At width 10, "hello world"
            // breaks, since 5 + 1 + 5 is 11.
            if (column > indent && column + 1 + word.size() > width) {
                out += '\n';
                column = 0;
                indent = rest;
            }
            // The indent is written when a word arrives, so an empty line gets no trailing spaces.
            if (column == 0) {
                out.append(indent, ' ');
                column = indent;
            } else {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
        }
        indent = rest;
        firstLine = false;
    }
    return out;
}

std::string WrapMessage(const std::string& text, std::size_t columns)
{
    constexpr std::size_t Prefix = 8; // "qxfont: "
    std::string out;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        // The line is measured as if the prefix stood before it: with 80 columns, 72 characters
        // pass and 73 are wrapped. WrapText's first indent holds the prefix's place and is cut off
        // again below.
        const std::string wrapped = Prefix + Utf8Chars(line) > columns ? WrapText(line, columns, Prefix, 2) : "";
        out += wrapped.size() > Prefix ? wrapped.substr(Prefix) : line; // a line of blanks alone stays as it is
        if (end == std::string::npos)
            return out;
        out += '\n';
        from = end + 1;
    }
}

THelpFormatter::THelpFormatter(std::size_t width) : width_(width)
{
    column_width(NameColumn);
    label("SUBCOMMAND", "COMMAND");
    label("Positionals", "Arguments");
}

std::string THelpFormatter::Entry(const std::string& name, const std::string& description) const
{
    std::string out = "  " + name;
    if (description.empty())
        return out + "\n";
    // At least two spaces must part the name from its description: a name of 22 characters still
    // fits beside it, and one of 23 puts the description on the next line.
    if (out.size() + 2 > NameColumn)
        out += "\n" + std::string(NameColumn, ' ');
    else
        out.append(NameColumn - out.size(), ' ');
    // The padding for the first line is already in `out`, so the indent WrapText puts there is
    // removed.
    return out + WrapText(description, width_, NameColumn, NameColumn).substr(NameColumn) + "\n";
}

std::string THelpFormatter::make_option(const CLI::Option* opt, bool isPositional) const
{
    return Entry(make_option_name(opt, isPositional) + make_option_opts(opt), make_option_desc(opt));
}

std::string THelpFormatter::make_subcommand(const CLI::App* sub) const
{
    return Entry(sub->get_display_name(true), sub->get_description());
}

std::string THelpFormatter::make_description(const CLI::App* app) const
{
    const std::string& description = app->get_description();
    return description.empty() ? std::string() : WrapText(description, width_) + "\n";
}

std::string THelpFormatter::make_footer(const CLI::App* app) const
{
    // Lines that start with a space (examples) are kept as they are; the others are paragraphs.
    std::istringstream lines(app->get_footer());
    std::string out, line;
    while (std::getline(lines, line))
        out += (line.empty() || line[0] == ' ' ? line : WrapText(line, width_)) + "\n";
    return out;
}

std::string THelpFormatter::make_usage(const CLI::App* app, std::string name) const
{
    std::string usage = get_label("Usage") + ": " + name;
    if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty())
        usage += " [" + get_label("OPTIONS") + "]";
    for (const CLI::Option* o :
         app->get_options([](const CLI::Option* o) { return o->get_positional() && !o->get_group().empty(); }))
        usage += " " + make_option_usage(o);
    if (!app->get_subcommands({}).empty())
        usage += " " + get_label("SUBCOMMAND") + " ...";
    // Further lines start under the text that follows "Usage: ", seven columns in when the label
    // is "Usage".
    return WrapText(usage, width_, 0, get_label("Usage").size() + 2) + "\n";
}

std::string THelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const
{
    // One empty line between the parts, however each part ends.
    std::string help = CLI::Formatter::make_help(app, std::move(name), mode);
    // One newline goes at a time, so four in a row become two after two passes.
    for (std::size_t p; (p = help.find("\n\n\n")) != std::string::npos;)
        help.erase(p, 1);
    return help;
}

} // namespace qx
