/*
 * Gives TFileSystem the behaviour that does not depend on the platform, along with the in-memory
 * streams and the helpers in filesystem_detail. The checks on names and links are built on virtual
 * calls such as Kind, Owner and SharedFolder, so a file system put in place of the real one steers
 * them too. The stream readers and ReadLink go straight to the standard library unless they are
 * overridden.
 */
#include "FileSystem.h"

#include "FileSystemCommon.h"
#include "QxError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

// The parts of the file system every platform shares. The machine's own file system is in
// FileSystemPosix.cpp or FileSystemWin32.cpp, the one the build chooses.

namespace qx {

std::unique_ptr<TFileLock> TFileSystem::LockShared(const std::filesystem::path& file)
{
    // Lock creates a missing file, so Exists is asked first.
    if (!Exists(file))
        return nullptr;
    return Lock(file, false, {});
}

namespace filesystem_detail {

void ThrowNotRegular(const std::filesystem::path& file, bool directory)
{
    if (directory)
        throw QxError(PathText(file) + " is a directory", file, std::make_error_code(std::errc::is_a_directory));
    throw QxError(PathText(file) + " is not a regular file", file, std::make_error_code(std::errc::invalid_argument));
}

void ThrowWriteError(const std::filesystem::path& file, const char* action)
{
    // The caller must set errno to 0 before its write, or a value left by an earlier call would be
    // reported as the cause.
    const int err = errno != 0 ? errno : ENOSPC;
    ThrowIoError(std::error_code(err, std::generic_category()), file, action);
}

std::vector<std::string> ListNames(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
    // A failure midway also ends the loop, and the check after it throws, so a partial list is
    // never returned.
    for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec)
        ThrowIoError(ec, where, "cannot list the folder");
    return names;
}

std::vector<std::string> ArgumentsAsGiven(int argc, char** argv)
{
    std::vector<std::string> values;
    values.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int k = 0; k < argc; ++k)
        values.emplace_back(argv[k] != nullptr ? argv[k] : "");
    return values;
}

} // namespace filesystem_detail

void TByteInput::ReadExact(std::uint64_t pos, void* dst, std::size_t n)
{
    if (ReadAt(pos, dst, n) != n)
        throw QxError(ReadBeyondEndMessage, Name());
}

// The bytes are not copied: the caller keeps them alive and in place as long as this object is
// read.
TMemoryInput::TMemoryInput(const std::uint8_t* data, std::size_t size, std::filesystem::path name)
    : data_(data), size_(size), name_(std::move(name))
{
}

std::size_t TMemoryInput::ReadAt(std::uint64_t pos, void* dst, std::size_t n)
{
    // Keeps the unsigned size_ - pos below from wrapping. With 10 bytes held, a read of 4 at 8
    // gives 2, and one at 10 gives 0.
    if (pos >= size_)
        return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - pos));
    if (count > 0)
        std::memcpy(dst, data_ + pos, count);
    return count;
}

void TMemoryOutput::Write(const void* src, std::size_t n)
{
    const auto* bytes = static_cast<const std::uint8_t*>(src);
    bytes_.insert(bytes_.end(), bytes, bytes + n);
}

namespace {

// What a file name's length is measured in against the limit: bytes on POSIX systems (NAME_MAX), UTF-16
// units on Windows.
std::size_t NameLength(const std::string& utf8)
{
#if defined(_WIN32)
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, so the two bytes C3 A9 count as one unit, and
        // a four-byte character starting with F0 counts as two.
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1; // a character past U+FFFF takes two
    }
    return units;
#else
    return utf8.size();
#endif
}

#if defined(_WIN32)
constexpr const char* NameLengthUnit = " characters";
#else
constexpr const char* NameLengthUnit = " bytes";
#endif

} // namespace

void TFileSystem::CheckOutputName(const std::filesystem::path& file)
{
    // Refused before any work: the name could never be created, and the pass would run for nothing.
    if (const std::size_t length = NameLength(PathText(file.filename())); length > MaxFileNameLength)
        throw QxError("the name is " + std::to_string(length) + NameLengthUnit +
                          " long, longer than a file name may be (" + std::to_string(MaxFileNameLength) + ")",
                      file, std::make_error_code(std::errc::filename_too_long));
    // This cannot stand in for the length check: on POSIX a failed lookup, an overlong name
    // included, comes back as Missing and passes.
    const TFileKind kind = Kind(file);
    if (kind == TFileKind::Directory || kind == TFileKind::Other)
        filesystem_detail::ThrowNotRegular(file, kind == TFileKind::Directory);
}

std::optional<std::string> TFileSystem::ReadStream(const std::filesystem::path& file, std::uint64_t most)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || status.type() == std::filesystem::file_type::regular ||
        status.type() == std::filesystem::file_type::directory ||
        status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(most) + 1, '\0');
    std::ifstream in(file, std::ios::binary);
    if (in)
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A stream shorter than the buffer sets the fail bit as well as the end bit, so only a failure
    // without the end bit is an error.
    if (!in && !in.eof())
        throw QxError("cannot read it", file);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string TFileSystem::ReadStandardInput(std::uint64_t most, const std::filesystem::path& name)
{
    std::string text(static_cast<std::size_t>(most) + 1, '\0');
    std::size_t got = 0;
    // The starting n = 1 only lets the loop begin; fread replaces it before it is added. With
    // `most` 4 and 3 bytes piped in, got goes 0, 3, 3 and the loop ends. A read error also gives
    // 0, hence the ferror check afterwards.
    for (std::size_t n = 1; n > 0 && got < text.size(); got += n)
        n = std::fread(text.data() + got, 1, text.size() - got, stdin);
    if (std::ferror(stdin) != 0)
        throw QxError("cannot read it", name);
    text.resize(got);
    return text;
}

std::filesystem::path TFileSystem::ReadLink(const std::filesystem::path& link)
{
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (ec)
        ThrowIoError(ec, link, "cannot read the link");
    return target;
}

std::filesystem::path TFileSystem::FileBehindLinks(const std::filesystem::path& file)
{
    constexpr int MaxLinks = 40; // as the kernel follows them
    std::filesystem::path at = file;
    for (int k = 0; Kind(at) == TFileKind::Link; ++k) {
        // k counts the links already followed, so a chain of 40 resolves and a 41st link throws.
        if (k == MaxLinks)
            ThrowIoError(std::make_error_code(std::errc::too_many_symbolic_link_levels), file);
        const std::filesystem::path dir = at.has_parent_path() ? at.parent_path() : std::filesystem::path(".");
        if (SharedFolder(dir)) {
            const std::optional<std::int64_t> owner = Owner(at);
            const std::int64_t user = CurrentUser();
            // For user 1000 in a folder owned by 0, links owned by 1000 or 0 are followed and one
            // owned by 1001 is refused. Owner does not follow links, so the "." makes it look at
            // the folder itself even where `dir` is a link to it.
            if (owner && user >= 0 && *owner != user && owner != Owner(dir / "."))
                throw QxError("a symbolic link of another user's in a folder others may write; it is not followed, "
                              "as it could lead to any file of yours: remove it, or name another file",
                              at, std::make_error_code(std::errc::permission_denied));
        }
        const std::filesystem::path target = ReadLink(at);
        // A relative target counts from the link's own folder: "../c" in /a/b becomes /a/../c. The
        // ".." stays, as dropping it textually would go wrong where a folder on the way is a link.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return at;
}

} // namespace qx
