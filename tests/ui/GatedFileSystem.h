#pragma once

#include "formats/FileSystem.h"
#include "support/PassThroughFileSystem.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

namespace qx::ui::test {

// The machine's file system, with reads of font data files held at a gate the test opens: a run then
// stays in its pass for as long as the test needs, at a known point. Everything else passes straight on.
class TGatedFileSystem final : public qx::test::TPassThroughFileSystem {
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

    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& f) override
    {
        auto input = Real().OpenRead(f);
        if (f.extension() != ".fnt")
            return input;
        return std::make_unique<TGatedInput>(*this, std::move(input));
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

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    std::atomic<bool> held_{false};
};

} // namespace qx::ui::test
