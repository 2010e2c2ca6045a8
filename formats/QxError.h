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
    QxError(std::string message, std::filesystem::path file = {}, std::error_code code = {})
        : std::runtime_error(std::move(message)), file_(std::move(file)), code_(code)
    {
    }

    const std::filesystem::path& File() const noexcept { return file_; }
    // The platform's error behind an I/O failure; empty for a fault in the data.
    const std::error_code& Code() const noexcept { return code_; }

    // "<file>: <message>", or the message alone when no file is named.
    std::string Describe() const;

private:
    std::filesystem::path file_;
    std::error_code code_;
};

// The user-facing text for a failed file operation: "File not found", "Invalid filename",
// "Too many open files", "File access denied", "Disk full", or "I/O error N".
std::string IoErrorMessage(std::error_code ec);

inline constexpr const char* ReadBeyondEndMessage = "Read beyond end of file";

[[noreturn]] void ThrowIoError(std::error_code ec, const std::filesystem::path& file);
// Throws for the current errno of the C library call that just failed.
[[noreturn]] void ThrowLastIoError(const std::filesystem::path& file);

} // namespace qx
