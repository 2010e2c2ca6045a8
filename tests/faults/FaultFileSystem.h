#pragma once

#include "formats/FileSystem.h"
#include "formats/QxError.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace qx::test {

// Passes every operation to a real file system, and makes chosen ones fail the way the machine would:
//  - outputs that take only so many bytes each (a full disk: the part that fits is written);
//  - file creation refused with a chosen error;
//  - the first rename onto a chosen name refused;
//  - or simply the k-th operation that can fail (open, create, write, close, rename), counted from 1.
class TFaultFileSystem final : public TFileSystem {
public:
    explicit TFaultFileSystem(TFileSystem& real = RealFileSystem()) : real_(real) {}

    // Files whose name begins with `prefix` take at most `bytesPerFile` bytes.
    void LimitOutputs(std::size_t bytesPerFile, std::string prefix = "")
    {
        outputLimit_ = bytesPerFile;
        limitPrefix_ = std::move(prefix);
    }
    // Creating a file whose name begins with `prefix` fails with `error`.
    void FailCreate(std::errc error, std::string prefix = "")
    {
        createError_ = error;
        createPrefix_ = std::move(prefix);
    }
    void FailRenameOnto(std::string fileName, std::errc error = std::errc::io_error)
    {
        renameOnto_ = std::move(fileName);
        renameError_ = error;
    }
    void FailOperation(int k, std::errc error = std::errc::io_error)
    {
        failAt_ = k;
        failError_ = error;
    }

    // Operations that could have failed so far.
    int Operations() const { return count_; }

    bool Exists(const std::filesystem::path& file) override { return real_.Exists(file); }
    TFileKind Kind(const std::filesystem::path& file) override { return real_.Kind(file); }

    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) override
    {
        Step(file);
        return real_.OpenRead(file);
    }

    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& file) override
    {
        Step(file);
        if (createError_ && StartsWith(file, createPrefix_))
            ThrowIoError(std::make_error_code(*createError_), file);
        auto out = real_.CreateExclusive(file);
        if (outputLimit_ && StartsWith(file, limitPrefix_))
            return std::make_unique<TOutput>(*this, std::move(out), *outputLimit_);
        return std::make_unique<TOutput>(*this, std::move(out), std::nullopt);
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        Step(to);
        if (renameOnto_ && to.filename() == *renameOnto_) {
            renameOnto_.reset();
            ThrowIoError(std::make_error_code(renameError_), to);
        }
        real_.Rename(from, to);
    }

    void Remove(const std::filesystem::path& file) noexcept override { real_.Remove(file); }

private:
    class TOutput final : public TByteOutput {
    public:
        TOutput(TFaultFileSystem& fs, std::unique_ptr<TByteOutput> real, std::optional<std::size_t> limit)
            : fs_(fs), real_(std::move(real)), limit_(limit)
        {
        }

        void Write(const void* src, std::size_t n) override
        {
            fs_.Step(Name());
            if (limit_ && written_ + n > *limit_) {
                const std::size_t fits = *limit_ - written_;
                real_->Write(src, fits);
                written_ += fits;
                ThrowIoError(std::make_error_code(std::errc::no_space_on_device), Name());
            }
            real_->Write(src, n);
            written_ += n;
        }
        void Close() override
        {
            fs_.Step(Name());
            real_->Close();
        }
        const std::filesystem::path& Name() const override { return real_->Name(); }

    private:
        TFaultFileSystem& fs_;
        std::unique_ptr<TByteOutput> real_;
        std::optional<std::size_t> limit_;
        std::size_t written_ = 0;
    };

    static bool StartsWith(const std::filesystem::path& file, const std::string& prefix)
    {
        return file.filename().string().compare(0, prefix.size(), prefix) == 0;
    }

    void Step(const std::filesystem::path& file)
    {
        if (++count_ == failAt_)
            ThrowIoError(std::make_error_code(failError_), file);
    }

    TFileSystem& real_;
    std::optional<std::size_t> outputLimit_;
    std::string limitPrefix_;
    std::optional<std::errc> createError_;
    std::string createPrefix_;
    std::optional<std::string> renameOnto_;
    std::errc renameError_ = std::errc::io_error;
    int failAt_ = 0;
    std::errc failError_ = std::errc::io_error;
    int count_ = 0;
};

} // namespace qx::test
