#include "FileSystem.h"

#include "QxError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qx {

void TByteInput::ReadExact(std::uint64_t pos, void* dst, std::size_t n)
{
    if (ReadAt(pos, dst, n) != n)
        throw QxError(ReadBeyondEndMessage, Name());
}

TMemoryInput::TMemoryInput(const std::uint8_t* data, std::size_t size, std::filesystem::path name)
    : data_(data), size_(size), name_(std::move(name))
{
}

std::size_t TMemoryInput::ReadAt(std::uint64_t pos, void* dst, std::size_t n)
{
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

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class TStdInputFile final : public TByteInput {
public:
    TStdInputFile(FilePtr file, std::uint64_t size, std::filesystem::path name)
        : file_(std::move(file)), size_(size), name_(std::move(name))
    {
    }

    std::uint64_t Size() const override { return size_; }
    const std::filesystem::path& Name() const override { return name_; }

    std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override
    {
        if (pos != next_) {
            // fseek takes a long; a position beyond it is reported as an I/O error.
            if (pos > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
                std::fseek(file_.get(), static_cast<long>(pos), SEEK_SET) != 0)
                ThrowLastIoError(name_);
            next_ = pos;
        }
        errno = 0;
        const std::size_t got = std::fread(dst, 1, n, file_.get());
        if (got < n && std::ferror(file_.get()))
            ThrowLastIoError(name_);
        next_ += got;
        return got;
    }

private:
    FilePtr file_;
    std::uint64_t size_;
    std::uint64_t next_ = 0;
    std::filesystem::path name_;
};

class TStdOutputFile final : public TByteOutput {
public:
    TStdOutputFile(FilePtr file, std::filesystem::path name) : file_(std::move(file)), name_(std::move(name)) {}

    void Write(const void* src, std::size_t n) override
    {
        errno = 0;
        if (std::fwrite(src, 1, n, file_.get()) != n)
            ThrowWriteError();
    }

    void Close() override
    {
        errno = 0;
        const int rc = std::fflush(file_.get());
        std::FILE* f = file_.release();
        if (rc != 0) {
            std::fclose(f);
            ThrowWriteError();
        }
        errno = 0;
        if (std::fclose(f) != 0)
            ThrowWriteError();
    }

    const std::filesystem::path& Name() const override { return name_; }

private:
    // A write that falls short without saying why counts as a full disk.
    [[noreturn]] void ThrowWriteError()
    {
        const int err = errno != 0 ? errno : ENOSPC;
        ThrowIoError(std::error_code(err, std::generic_category()), name_);
    }

    FilePtr file_;
    std::filesystem::path name_;
};

class TRealFileSystem final : public TFileSystem {
public:
    bool Exists(const std::filesystem::path& file) override
    {
        std::error_code ec;
        return std::filesystem::exists(file, ec);
    }

    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) override
    {
        errno = 0;
        FilePtr f(std::fopen(file.string().c_str(), "rb"));
        if (!f)
            ThrowLastIoError(file);
        std::error_code ec;
        if (std::filesystem::is_directory(file, ec))
            ThrowIoError(std::make_error_code(std::errc::permission_denied), file);
        const std::uint64_t size = std::filesystem::file_size(file, ec);
        if (ec)
            ThrowIoError(ec, file);
        return std::make_unique<TStdInputFile>(std::move(f), size, file);
    }

    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& file) override
    {
        errno = 0;
        // "x": create only if nothing of that name exists, links included.
        FilePtr f(std::fopen(file.string().c_str(), "wbx"));
        if (!f)
            ThrowLastIoError(file);
        return std::make_unique<TStdOutputFile>(std::move(f), file);
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        if (ec)
            ThrowIoError(ec, to);
    }

    void Remove(const std::filesystem::path& file) noexcept override
    {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
};

} // namespace

TFileSystem& RealFileSystem()
{
    static TRealFileSystem fs;
    return fs;
}

} // namespace qx
