#pragma once
// What the file system halves (POSIX, standard library, Win32) share: the faults they say alike.
// Private to formats/.

#include <filesystem>
#include <string>
#include <vector>

namespace qx::filesystem_detail {

// A name that exists but is no regular file is refused before a byte is read or written.
[[noreturn]] void ThrowNotRegular(const std::filesystem::path& file, bool directory);

// A write that falls short without saying why (errno 0) counts as a full disk. `action` says what was
// being done ("cannot write", "cannot flush").
[[noreturn]] void ThrowWriteError(const std::filesystem::path& file, const char* action = "cannot write");

// The names of the entries of a directory (not "." and ".."); the current folder for an empty path.
std::vector<std::string> ListNames(const std::filesystem::path& dir);

// argv as it is: where main() already gets UTF-8.
std::vector<std::string> ArgumentsAsGiven(int argc, char** argv);

} // namespace qx::filesystem_detail
