/*
 * Hands each call to the same-named method of the file system that RealFileSystem() gives, with
 * arguments, results and exceptions unchanged. The forwarding goes to a separate object, so an
 * override in a derived class sees the calls made on the wrapper, not those the real file system
 * makes on itself.
 */
#pragma once

#include "formats/FileSystem.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx::test {

// The machine's file system, every file operation passed straight on: a test's file system derives from
// it and overrides only what it watches or changes. Interrupts are not caught (TFileSystem's default).
class TPassThroughFileSystem : public TFileSystem {
public:
    bool Exists(const std::filesystem::path& f) override { return real_.Exists(f); }
    TFileKind Kind(const std::filesystem::path& f) override { return real_.Kind(f); }
    // The caller gets the real input itself: an override sees the opening, and must return a
    // wrapper of its own to see the reads.
    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& f) override { return real_.OpenRead(f); }
    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& f) override
    {
        return real_.CreateExclusive(f);
    }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override { real_.Rename(from, to); }
    // Failure comes back as the error code; an override must be noexcept too, and an exception
    // leaving it would end the program.
    std::error_code Remove(const std::filesystem::path& f) noexcept override { return real_.Remove(f); }
    void Link(const std::filesystem::path& from, const std::filesystem::path& to) override { real_.Link(from, to); }
    std::vector<std::string> List(const std::filesystem::path& dir) override { return real_.List(dir); }
    std::optional<TFileAttributes> Attributes(const std::filesystem::path& f) override { return real_.Attributes(f); }
    std::optional<TFileIdentity> Identity(const std::filesystem::path& f) override { return real_.Identity(f); }
    std::int64_t CurrentUser() override { return real_.CurrentUser(); }
    bool StickyFolder(const std::filesystem::path& dir) override { return real_.StickyFolder(dir); }
    bool SharedFolder(const std::filesystem::path& dir) override { return real_.SharedFolder(dir); }
    std::optional<std::int64_t> Owner(const std::filesystem::path& f) override { return real_.Owner(f); }
    void SyncDirectory(const std::filesystem::path& dir) override { real_.SyncDirectory(dir); }
    std::unique_ptr<TFileLock> Lock(const std::filesystem::path& f, bool wait,
                                    const std::function<void()>& onWaiting) override
    {
        return real_.Lock(f, wait, onWaiting);
    }
    std::unique_ptr<TFileLock> LockShared(const std::filesystem::path& f) override { return real_.LockShared(f); }

protected:
    // For overrides that still want the real operation: calling their own method again would
    // recurse without end.
    TFileSystem& Real() { return real_; }

private:
    // Not owned: bound at construction, it must outlive this object.
    TFileSystem& real_ = RealFileSystem();
};

} // namespace qx::test
