#include "QxError.h"

#include <cerrno>

namespace qx {

std::string QxError::Describe() const
{
    const std::string message = what();
    const std::string name = file_.string();
    // Some messages name the file themselves ("x.qx is not a QX file: ...").
    if (name.empty() || message.compare(0, name.size(), name) == 0)
        return message;
    return name + ": " + message;
}

std::string IoErrorMessage(std::error_code ec)
{
    const auto cond = ec.default_error_condition();
    if (cond == std::errc::no_such_file_or_directory)
        return "File not found";
    if (cond == std::errc::not_a_directory || cond == std::errc::filename_too_long)
        return "Invalid filename";
    if (cond == std::errc::too_many_files_open || cond == std::errc::too_many_files_open_in_system)
        return "Too many open files";
    if (cond == std::errc::permission_denied || cond == std::errc::operation_not_permitted ||
        cond == std::errc::read_only_file_system)
        return "File access denied";
    if (cond == std::errc::no_space_on_device || cond == std::errc::file_too_large)
        return "Disk full";
    return "I/O error " + std::to_string(ec.value());
}

void ThrowIoError(std::error_code ec, const std::filesystem::path& file)
{
    // A path whose directory is missing fails like a missing file on most systems; tell them apart.
    if (ec.default_error_condition() == std::errc::no_such_file_or_directory && file.has_parent_path()) {
        std::error_code ignored;
        if (!std::filesystem::is_directory(file.parent_path(), ignored))
            throw QxError("Invalid filename", file, ec);
    }
    throw QxError(IoErrorMessage(ec), file, ec);
}

void ThrowLastIoError(const std::filesystem::path& file)
{
    const int err = errno;
    ThrowIoError(std::error_code(err != 0 ? err : EIO, std::generic_category()), file);
}

} // namespace qx
