/*
 * Turns failed file operations into QxError exceptions and builds the text shown for them. A
 * failed C library call enters through ThrowLastIoError, which passes its errno to ThrowIoError;
 * that takes the wording from IoErrorMessage, and Describe later joins it with the file name and
 * action.
 */
#include "QxError.h"

#include "FileSystem.h"

#include "Text.h"

#include <cctype>
#include <cerrno>

namespace qx {

// A message that already opens with the raw path has that prefix swapped for the escaped name and
// drops the action, so the file is not named twice.
std::string QxError::Describe() const
{
    std::string message = what();
    const std::string raw = PathText(file_);
    const std::string name = EscapeControls(raw);
    if (raw.empty())
        return message;
    // Some messages name the file themselves ("x.qx is not a QX file: ...").
    if (message.compare(0, raw.size(), raw) == 0)
        return name + message.substr(raw.size());
    if (!action_.empty())
        return action_ + " " + name + ": " + message;
    return name + ": " + message;
}

std::string IoErrorWords(std::error_code ec)
{
    std::string words = ec.default_error_condition().message();
    // A capital in second place marks an acronym, which keeps its first letter. The casts matter:
    // isupper and tolower are undefined for negative char values.
    if (words.size() > 1 && std::isupper(static_cast<unsigned char>(words[0])) &&
        !std::isupper(static_cast<unsigned char>(words[1])))
        words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

std::string IoErrorMessage(std::error_code ec)
{
    const auto cond = ec.default_error_condition();
    if (cond == std::errc::no_such_file_or_directory)
        return "File not found";
    if (cond == std::errc::not_a_directory)
        return "Invalid filename";
    if (cond == std::errc::filename_too_long)
        return "Invalid filename (file name too long)";
    if (cond == std::errc::too_many_files_open || cond == std::errc::too_many_files_open_in_system)
        return "Too many open files";
    if (cond == std::errc::permission_denied || cond == std::errc::operation_not_permitted)
        return "File access denied";
    if (cond == std::errc::read_only_file_system)
        return "File access denied (read-only file system)";
    if (cond == std::errc::no_space_on_device || cond == std::errc::file_too_large)
        return "Disk full";
#ifdef EDQUOT
    // std::errc has no name for this value, so category and number are compared directly.
    if (cond.category() == std::generic_category() && cond.value() == EDQUOT)
        return "Disk full (quota exceeded)";
#endif
    return cond.message();
}

void ThrowIoError(std::error_code ec, const std::filesystem::path& file, std::string action)
{
    // A path whose directory is missing fails like a missing file on most systems; tell them apart.
    if (ec.default_error_condition() == std::errc::no_such_file_or_directory && file.has_parent_path()) {
        // With "a/b.qx", a missing "a" gives "Invalid filename" and an existing one "File not
        // found". The error_code overload keeps a failing check from throwing its own exception;
        // it then counts as no directory.
        std::error_code ignored;
        if (!std::filesystem::is_directory(file.parent_path(), ignored))
            throw QxError("Invalid filename", file, ec, std::move(action));
    }
    throw QxError(IoErrorMessage(ec), file, ec, std::move(action));
}

void ThrowLastIoError(const std::filesystem::path& file, std::string action)
{
    // Saved first, before another call can change errno; 0 becomes EIO so the exception never
    // carries a success code.
    const int err = errno;
    ThrowIoError(std::error_code(err != 0 ? err : EIO, std::generic_category()), file, std::move(action));
}

} // namespace qx
