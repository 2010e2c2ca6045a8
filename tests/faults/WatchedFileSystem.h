#pragma once

#include "formats/FileSystem.h"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx::test {

// Passes every operation to the machine's file system, and lets a test watch a run from inside: it counts
// the bytes read from inputs, knows the files created, and is asked at each of the run's stop checks
// (the interrupt scope's Pending): `OnCheck` may change files there, or answer a signal to stop the run.
// Inputs keep their descriptors, so copies inside the kernel happen as they would.
class TWatchedFileSystem final : public TFileSystem {
public:
    std::function<int()> OnCheck;
    std::uint64_t BytesRead = 0;
    std::vector<std::filesystem::path> Created;

    bool Exists(const std::filesystem::path& f) override { return real_.Exists(f); }
    TFileKind Kind(const std::filesystem::path& f) override { return real_.Kind(f); }
    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& f) override
    {
        return std::make_unique<TInput>(*this, real_.OpenRead(f));
    }
    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& f) override
    {
        Created.push_back(f);
        return real_.CreateExclusive(f);
    }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override { real_.Rename(from, to); }
    std::error_code Remove(const std::filesystem::path& f) noexcept override { return real_.Remove(f); }
    void Link(const std::filesystem::path& from, const std::filesystem::path& to) override { real_.Link(from, to); }
    std::vector<std::string> List(const std::filesystem::path& dir) override { return real_.List(dir); }
    std::optional<TFileAttributes> Attributes(const std::filesystem::path& f) override { return real_.Attributes(f); }
    std::optional<TFileIdentity> Identity(const std::filesystem::path& f) override { return real_.Identity(f); }
    std::int64_t CurrentUser() override { return real_.CurrentUser(); }
    bool StickyFolder(const std::filesystem::path& dir) override { return real_.StickyFolder(dir); }
    void SyncDirectory(const std::filesystem::path& dir) override { real_.SyncDirectory(dir); }
    std::unique_ptr<TFileLock> Lock(const std::filesystem::path& f, bool wait,
                                    const std::function<void()>& onWaiting) override
    {
        return real_.Lock(f, wait, onWaiting);
    }
    std::unique_ptr<TInterruptScope> CatchInterrupts() override { return std::make_unique<TScope>(*this); }

private:
    class TInput final : public TByteInput {
    public:
        TInput(TWatchedFileSystem& fs, std::unique_ptr<TByteInput> real) : fs_(fs), real_(std::move(real)) {}
        std::uint64_t Size() const override { return real_->Size(); }
        std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override
        {
            const std::size_t got = real_->ReadAt(pos, dst, n);
            fs_.BytesRead += got;
            return got;
        }
        const std::filesystem::path& Name() const override { return real_->Name(); }
        int NativeHandle() const override { return real_->NativeHandle(); }
        std::optional<TFileIdentity> Identity() const override { return real_->Identity(); }

    private:
        TWatchedFileSystem& fs_;
        std::unique_ptr<TByteInput> real_;
    };

    // Nothing is caught and nothing raised: the test answers in place of the signals.
    class TScope final : public TInterruptScope {
    public:
        explicit TScope(TWatchedFileSystem& fs) : fs_(fs) {}
        int Pending() const override { return fs_.OnCheck ? fs_.OnCheck() : 0; }

    private:
        TWatchedFileSystem& fs_;
    };

    TFileSystem& real_ = RealFileSystem();
};

} // namespace qx::test
