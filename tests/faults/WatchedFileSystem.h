#pragma once

#include "formats/FileSystem.h"
#include "support/PassThroughFileSystem.h"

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
class TWatchedFileSystem final : public TPassThroughFileSystem {
public:
    std::function<int()> OnCheck;
    std::uint64_t BytesRead = 0;
    std::vector<std::filesystem::path> Created;

    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& f) override
    {
        return std::make_unique<TInput>(*this, Real().OpenRead(f));
    }
    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& f) override
    {
        Created.push_back(f);
        return Real().CreateExclusive(f);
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
};

} // namespace qx::test
