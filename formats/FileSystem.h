#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace qx {

// A readable file of bytes with a known size. Reads name the file in their errors.
class TByteInput {
public:
    virtual ~TByteInput() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to n bytes at byte offset pos; returns how many were read (fewer only at the end).
    virtual std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) = 0;
    virtual const std::filesystem::path& Name() const = 0;
    // The platform's descriptor of the open file, for calls that work on it directly; -1 when there is
    // none (bytes in memory, or a stream that must see every read itself).
    virtual int NativeHandle() const { return -1; }

    // Reads exactly n bytes or throws "Read beyond end of file".
    void ReadExact(std::uint64_t pos, void* dst, std::size_t n);
};

// A writable file of bytes. Close() must be called to complete it; a failed write or close throws.
class TByteOutput {
public:
    virtual ~TByteOutput() = default;
    virtual void Write(const void* src, std::size_t n) = 0;
    virtual void Close() = 0;
    virtual const std::filesystem::path& Name() const = 0;
    // As for TByteInput: -1 when every byte must go through Write().
    virtual int NativeHandle() const { return -1; }
};

// Bytes held in memory, as a readable file.
class TMemoryInput final : public TByteInput {
public:
    TMemoryInput(const std::uint8_t* data, std::size_t size, std::filesystem::path name = "memory");
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override;
    const std::filesystem::path& Name() const override { return name_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::filesystem::path name_;
};

// A writable file that collects its bytes in memory.
class TMemoryOutput final : public TByteOutput {
public:
    explicit TMemoryOutput(std::filesystem::path name = "memory") : name_(std::move(name)) {}
    void Write(const void* src, std::size_t n) override;
    void Close() override { closed_ = true; }
    const std::filesystem::path& Name() const override { return name_; }
    const std::vector<std::uint8_t>& Bytes() const noexcept { return bytes_; }
    bool Closed() const noexcept { return closed_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::filesystem::path name_;
    bool closed_ = false;
};

// What a name stands for, the name itself not followed if it is a link.
enum class TFileKind { Missing, Regular, Directory, Link, Other };

// The file operations the tool needs. Everything the core does on disk goes through one of these,
// so tests can put a failing or read-only file system in its place.
class TFileSystem {
public:
    virtual ~TFileSystem() = default;
    virtual bool Exists(const std::filesystem::path& file) = 0;
    virtual TFileKind Kind(const std::filesystem::path& file) = 0;
    // Opens a regular file (a link to one is followed). Anything else is refused at once, without
    // blocking on it: "<file> is a directory", "<file> is not a regular file".
    virtual std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) = 0;
    // Creates a new file; fails if anything, a link included, already has that name.
    virtual std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& file) = 0;
    // Replaces `to` with `from`.
    virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Removes a file if it is there; never throws.
    virtual void Remove(const std::filesystem::path& file) noexcept = 0;

    // Refuses an output name that a directory, a FIFO, a socket or a device holds ("... is a directory",
    // "... is not a regular file"). A missing name, a regular file and a link are fine: outputs replace
    // the name, never write through it.
    void CheckOutputName(const std::filesystem::path& file);
};

// The machine's own file system.
TFileSystem& RealFileSystem();

// Appends n bytes of `in`, from byte `pos` on, to `out` inside the kernel, when both are files of the
// platform that it can copy between (copy_file_range). Returns how many bytes it copied: all, some, or
// none (memory streams, another platform, file systems that refuse, a failure of any kind). The caller
// copies the rest with reads and writes, which report any real error themselves.
std::uint64_t CopyInKernel(TByteInput& in, std::uint64_t pos, TByteOutput& out, std::uint64_t n) noexcept;

} // namespace qx
