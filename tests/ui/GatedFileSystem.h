#pragma once

#include "formats/FileSystem.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

namespace qx::ui::test {

// The machine's file system, with reads of font data files held at a gate the test opens: a run then
// stays in its pass for as long as the test needs, at a known point. Everything else passes straight on.
class TGatedFileSystem final : public TFileSystem {
public:
    // Reads wait while the gate is shut.
    void Shut()
    {
        const std::lock_guard lock(mutex_);
        open_ = false;
    }
    void Open()
    {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // A read is waiting at the gate.
    bool Held() const { return held_; }

    bool Exists(const std::filesystem::path& f) override { return real_.Exists(f); }
    TFileKind Kind(const std::filesystem::path& f) override { return real_.Kind(f); }
    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& f) override
    {
        auto input = real_.OpenRead(f);
        if (f.extension() != ".fnt")
            return input;
        return std::make_unique<TGatedInput>(*this, std::move(input));
    }
    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& f) override
    {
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

private:
    // Every byte goes through ReadAt (no descriptor for copies inside the kernel), each read past the gate.
    class TGatedInput final : public TByteInput {
    public:
        TGatedInput(TGatedFileSystem& fs, std::unique_ptr<TByteInput> real) : fs_(fs), real_(std::move(real)) {}
        std::uint64_t Size() const override { return real_->Size(); }
        std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override
        {
            fs_.Pass();
            return real_->ReadAt(pos, dst, n);
        }
        const std::filesystem::path& Name() const override { return real_->Name(); }
        std::optional<TFileIdentity> Identity() const override { return real_->Identity(); }

    private:
        TGatedFileSystem& fs_;
        std::unique_ptr<TByteInput> real_;
    };

    void Pass()
    {
        std::unique_lock lock(mutex_);
        held_ = !open_;
        changed_.wait(lock, [this] { return open_; });
        held_ = false;
    }

    TFileSystem& real_ = RealFileSystem();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    std::atomic<bool> held_{false};
};

} // namespace qx::ui::test
