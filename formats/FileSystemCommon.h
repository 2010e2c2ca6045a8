#pragma once
// What the file system halves (POSIX, Win32) share: the faults they say alike.
// Private to formats/.

#include "FileSystem.h"

#include <filesystem>
#include <mutex>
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

// A process-wide handling (of interrupts) that the runs going on at once share: the first to enter puts
// it in place (Handling::Install), the last to leave takes it away (Handling::Remove); Handling::Pending()
// names what arrived meanwhile.
template <typename Handling>
class TSharedHandling {
public:
    static TSharedHandling& Get()
    {
        static TSharedHandling shared;
        return shared;
    }

    void Enter()
    {
        const std::lock_guard hold(mutex_);
        if (users_++ == 0)
            handling_.Install();
    }

    void Leave()
    {
        const std::lock_guard hold(mutex_);
        if (--users_ == 0)
            handling_.Remove();
    }

private:
    std::mutex mutex_;
    int users_ = 0;
    Handling handling_;
};

// One run's share of the handling: alive, the run is one of those that the handling serves.
template <typename Handling>
class TSharedInterruptScope final : public TInterruptScope {
public:
    TSharedInterruptScope() { TSharedHandling<Handling>::Get().Enter(); }
    ~TSharedInterruptScope() override { TSharedHandling<Handling>::Get().Leave(); }
    TSharedInterruptScope(const TSharedInterruptScope&) = delete;
    TSharedInterruptScope& operator=(const TSharedInterruptScope&) = delete;

    int Pending() const override { return Handling::Pending(); }
};

} // namespace qx::filesystem_detail
