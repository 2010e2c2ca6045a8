#include "OutputFiles.h"

#include "formats/QxError.h"

#include <random>

namespace qx {

namespace {

constexpr int CreateAttempts = 32;

std::filesystem::path UniqueNameBeside(const std::filesystem::path& target, std::mt19937_64& rng)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string suffix = ".tmp-";
    std::uint64_t bits = rng();
    for (int k = 0; k < 12; ++k, bits >>= 4)
        suffix += Hex[bits & 15];
    std::filesystem::path p = target;
    p += suffix;
    return p;
}

std::mt19937_64 SeededRng()
{
    std::random_device rd;
    return std::mt19937_64((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
}

// Creates a new file of a fresh name beside `target`; a name already taken is never opened.
std::unique_ptr<TByteOutput> CreateBeside(TFileSystem& fs, const std::filesystem::path& target,
                                          std::filesystem::path& path)
{
    auto rng = SeededRng();
    for (int attempt = 1;; ++attempt) {
        path = UniqueNameBeside(target, rng);
        try {
            return fs.CreateExclusive(path);
        } catch (const QxError& e) {
            if (e.Code() != std::errc::file_exists || attempt == CreateAttempts)
                throw;
        }
    }
}

} // namespace

TTempOutput::TTempOutput(TFileSystem& fs, const std::filesystem::path& target) : fs_(fs), target_(target)
{
    out_ = CreateBeside(fs, target, path_);
}

TTempOutput::~TTempOutput()
{
    out_.reset();
    if (owned_)
        fs_.Remove(path_);
}

void TTempOutput::Close() { out_->Close(); }

void ReplaceOutputs(TFileSystem& fs, TTempOutput& first, TTempOutput& second)
{
    // Keep what the first target holds under a name of our own until the second move has succeeded.
    std::filesystem::path backup;
    if (fs.Exists(first.Target())) {
        auto placeholder = CreateBeside(fs, first.Target(), backup);
        try {
            placeholder->Close();
            fs.Rename(first.Target(), backup);
        } catch (...) {
            placeholder.reset();
            fs.Remove(backup);
            throw;
        }
    }
    // Best effort while another error is on its way to the user.
    auto restore = [&]() noexcept {
        if (backup.empty())
            return;
        try {
            fs.Rename(backup, first.Target());
        } catch (...) {
        }
    };

    try {
        fs.Rename(first.Path(), first.Target());
    } catch (...) {
        restore();
        throw;
    }
    first.Release();
    try {
        fs.Rename(second.Path(), second.Target());
    } catch (...) {
        if (backup.empty())
            fs.Remove(first.Target());
        else
            restore();
        throw;
    }
    second.Release();
    if (!backup.empty())
        fs.Remove(backup);
}

} // namespace qx
