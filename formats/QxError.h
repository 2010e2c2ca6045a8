#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qx {

// The one error type of the core. Its message is the text a user sees; File() names the file it
// concerns (empty when it concerns no file). Front ends show "<file>: <message>".
class QxError : public std::runtime_error {
public:
    QxError(const std::string& message, std::filesystem::path file = {}, std::error_code code = {},
            std::string action = {})
        : std::runtime_error(message), file_(std::move(file)), code_(code), action_(std::move(action))
    {
    }

    const std::filesystem::path& File() const noexcept { return file_; }
    // The platform's error behind an I/O failure; empty for a fault in the data.
    const std::error_code& Code() const noexcept { return code_; }
    // What was being done to the file when it failed ("cannot create"); empty when the message says it.
    const std::string& Action() const noexcept { return action_; }

    // The same error about another file (the output a temporary file stands for).
    QxError WithFile(std::filesystem::path file) const { return QxError(what(), std::move(file), code_, action_); }

    // "<action> <file>: <message>", "<file>: <message>", or the message alone when no file is named. The
    // file name is shown with its control characters escaped, as font names are.
    std::string Describe() const;

private:
    std::filesystem::path file_;
    std::error_code code_;
    std::string action_;
};

// The user-facing text for a failed file operation: "File not found", "Invalid filename",
// "Too many open files", "File access denied", "Disk full", or the platform's own words for any other
// error ("Input/output error", "Too many levels of symbolic links"), never a bare number.
std::string IoErrorMessage(std::error_code ec);
// The platform's words for an error, in lower case, for use inside a sentence ("permission denied").
std::string IoErrorWords(std::error_code ec);

inline constexpr const char* ReadBeyondEndMessage = "Read beyond end of file";

// `action` says what was being done to the file ("cannot create"); empty for reads of a named input.
[[noreturn]] void ThrowIoError(std::error_code ec, const std::filesystem::path& file, std::string action = {});
// Throws for the current errno of the C library call that just failed.
[[noreturn]] void ThrowLastIoError(const std::filesystem::path& file, std::string action = {});

} // namespace qx
