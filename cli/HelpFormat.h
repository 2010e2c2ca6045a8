#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace qx {

// Breaks a text into lines of at most `width` characters at spaces (a word longer than a line stands
// alone on its own), the first line indented by `first` spaces and the others by `rest`. Newlines in
// the text are kept.
std::string WrapText(const std::string& text, std::size_t width, std::size_t first = 0, std::size_t rest = 0);

// Every word of `text` (between spaces) longer than `longest` characters shortened to its first and last
// characters about an ellipsis: a name typed 60 000 characters long is said in a line. UTF-8 stays whole.
std::string ShortenLongWords(const std::string& text, std::size_t longest = 60);

// A message as standard error says it after "qxfont: ", within `columns`: each line too wide broken at
// blanks, the lines it goes on to indented by two and as wide as the columns; a file name, which has no
// blanks, stays whole.
std::string WrapMessage(const std::string& text, std::size_t columns);

// CLI11's help laid out within a width: descriptions wrapped beside their option at word boundaries,
// the usage line from the definitions (hidden positionals left out), "COMMAND" for a subcommand.
class THelpFormatter : public CLI::Formatter {
public:
    explicit THelpFormatter(std::size_t width);

    std::string make_option(const CLI::Option* opt, bool isPositional) const override;
    std::string make_subcommand(const CLI::App* sub) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_footer(const CLI::App* app) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

private:
    std::string Entry(const std::string& name, const std::string& description) const;
    std::size_t width_;
};

} // namespace qx
