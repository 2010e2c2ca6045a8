#include "OutputFiles.h"

#include "formats/QxError.h"

#include <random>
#include <vector>

namespace qx {

namespace {

constexpr int CreateAttempts = 32;
constexpr int SuffixDigits = 12;
constexpr const char* TempTag = ".tmp-";
constexpr const char* BackupTag = ".old-";

std::mt19937_64 SeededRng()
{
    std::random_device rd;
    return std::mt19937_64((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
}

std::filesystem::path UniqueNameBeside(const std::filesystem::path& target, const char* tag, std::mt19937_64& rng)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string suffix = tag;
    std::uint64_t bits = rng();
    for (int k = 0; k < SuffixDigits; ++k, bits >>= 4)
        suffix += Hex[bits & 15];
    std::filesystem::path p = target;
    p += suffix;
    return p;
}

// Makes a new name beside `target` with `make` (which fails with "file exists" when the name is taken),
// trying fresh names until one is free. Returns the name made.
template <typename Make>
std::filesystem::path MakeBeside(const std::filesystem::path& target, const char* tag, Make make)
{
    auto rng = SeededRng();
    for (int attempt = 1;; ++attempt) {
        std::filesystem::path path = UniqueNameBeside(target, tag, rng);
        try {
            make(path);
            return path;
        } catch (const QxError& e) {
            if (e.Code() != std::errc::file_exists || attempt == CreateAttempts)
                throw;
        }
    }
}

// Passes everything on; closing flushes to the device first when asked to.
class TSyncOnClose final : public TByteOutput {
public:
    TSyncOnClose(std::unique_ptr<TByteOutput> out, bool sync) : out_(std::move(out)), sync_(sync) {}
    void Write(const void* src, std::size_t n) override { out_->Write(src, n); }
    void Close() override
    {
        if (sync_)
            out_->Sync();
        out_->Close();
    }
    const std::filesystem::path& Name() const override { return out_->Name(); }
    int NativeHandle() const override { return out_->NativeHandle(); }
    void Sync() override { out_->Sync(); }
    void SetAttributes(const TFileAttributes& a) override { out_->SetAttributes(a); }

private:
    std::unique_ptr<TByteOutput> out_;
    bool sync_;
};

// Hard links are a way to keep a file's data under a second name without copying it. A file system
// that has none says so with one of these; the swap then goes on without a backup of the font data.
bool LinksUnsupported(const std::error_code& ec)
{
    const auto c = ec.default_error_condition();
    return c == std::errc::operation_not_permitted || c == std::errc::operation_not_supported ||
           c == std::errc::function_not_supported || c == std::errc::too_many_links ||
           c == std::errc::permission_denied || c == std::errc::cross_device_link;
}

} // namespace

TTempOutput::TTempOutput(TFileSystem& fs, const std::filesystem::path& target, bool sync) : fs_(fs), target_(target)
{
    std::unique_ptr<TByteOutput> out;
    path_ = MakeBeside(target, TempTag, [&](const std::filesystem::path& p) { out = fs.CreateExclusive(p); });
    out_ = std::make_unique<TSyncOnClose>(std::move(out), sync);
}

TTempOutput::~TTempOutput()
{
    out_.reset();
    if (owned_)
        fs_.Remove(path_);
}

void TTempOutput::Close() { out_->Close(); }

bool IsLeftoverName(const std::string& name, const std::filesystem::path& target)
{
    const std::string base = target.filename().string();
    const std::size_t tagLength = std::char_traits<char>::length(TempTag);
    if (name.size() != base.size() + tagLength + SuffixDigits || name.compare(0, base.size(), base) != 0)
        return false;
    const std::string tag = name.substr(base.size(), tagLength);
    if (tag != TempTag && tag != BackupTag)
        return false;
    for (std::size_t k = base.size() + tagLength; k < name.size(); ++k)
        if (!((name[k] >= '0' && name[k] <= '9') || (name[k] >= 'a' && name[k] <= 'f')))
            return false;
    return true;
}

void ReplaceOutputs(TFileSystem& fs, TTempOutput& fnt, TTempOutput& qx, bool sync)
{
    const std::filesystem::path dir = qx.Target().parent_path();
    const auto syncDir = [&] {
        if (sync)
            fs.SyncDirectory(dir);
    };
    const std::filesystem::path qxTemp = qx.Path();
    std::filesystem::path fntBackup;
    std::filesystem::path qxBackup;
    bool fntIn = false;
    bool qxIn = false;

    // Undoes what was done, each step leaving a state the next run's recovery reads right. Best effort
    // while another error is on its way to the user: it stops at the first step that fails, and what it
    // leaves, the next run cleans up.
    const auto undo = [&]() noexcept {
        try {
            if (fntIn) {
                if (qxIn)
                    fs.Rename(qx.Target(), qxTemp); // the new QX goes back under its temporary name
                if (fntBackup.empty())
                    fs.Remove(fnt.Target()); // while the new QX is still there to complete the pair
                fs.Remove(qxTemp);
                if (!fntBackup.empty()) {
                    fs.Rename(fntBackup, fnt.Target());
                    fntBackup.clear();
                }
            }
            if (!qxBackup.empty()) {
                fs.Rename(qxBackup, qx.Target());
                qxBackup.clear();
            }
            if (!fntBackup.empty())
                fs.Remove(fntBackup);
            syncDir();
        } catch (...) {
        }
    };

    try {
        if (fs.Kind(fnt.Target()) != TFileKind::Missing) {
            try {
                fntBackup = MakeBeside(fnt.Target(), BackupTag,
                                       [&](const std::filesystem::path& p) { fs.Link(fnt.Target(), p); });
            } catch (const QxError& e) {
                if (!LinksUnsupported(e.Code()))
                    throw;
            }
        }
        if (fs.Kind(qx.Target()) != TFileKind::Missing) {
            // A placeholder of our own takes the name first, so the move never replaces another file.
            const auto placeholder = MakeBeside(qx.Target(), BackupTag, [&](const std::filesystem::path& p) {
                auto out = fs.CreateExclusive(p);
                try {
                    out->Close();
                } catch (...) {
                    out.reset();
                    fs.Remove(p);
                    throw;
                }
            });
            try {
                fs.Rename(qx.Target(), placeholder);
            } catch (...) {
                fs.Remove(placeholder);
                throw;
            }
            qxBackup = placeholder;
        }
        syncDir();
        fs.Rename(fnt.Path(), fnt.Target());
        fntIn = true;
        fnt.Release();
        syncDir();
        fs.Rename(qx.Path(), qx.Target());
        qxIn = true;
        qx.Release();
        syncDir();
    } catch (...) {
        undo();
        throw;
    }
    if (!fntBackup.empty())
        fs.Remove(fntBackup);
    if (!qxBackup.empty())
        fs.Remove(qxBackup);
}

void RecoverOutputs(TFileSystem& fs, const std::filesystem::path& fnt, const std::filesystem::path& qx, bool sync)
{
    const std::filesystem::path dir = qx.parent_path();
    struct TFound {
        std::vector<std::filesystem::path> Temps, Backups;
    } found[2];
    bool any = false;
    for (const std::string& name : fs.List(dir)) {
        for (int k = 0; k < 2; ++k) {
            const std::filesystem::path& target = k == 0 ? fnt : qx;
            if (!IsLeftoverName(name, target))
                continue;
            const std::filesystem::path path = dir / name;
            if (fs.Kind(path) != TFileKind::Regular)
                continue; // a run of ours only ever makes regular files
            const bool temp = name.compare(target.filename().string().size(), 5, TempTag) == 0;
            (temp ? found[k].Temps : found[k].Backups).push_back(path);
            any = true;
        }
    }
    if (!any)
        return;
    TFound& f = found[0];
    TFound& q = found[1];

    // With the QX name missing, a swap may have stopped half-way.
    if (fs.Kind(qx) == TFileKind::Missing) {
        if (f.Temps.empty() && !q.Temps.empty()) {
            // The new font data is in place and the QX file beside it is complete: finish the swap.
            fs.Rename(q.Temps.front(), qx);
            q.Temps.erase(q.Temps.begin());
        } else {
            // Put the earlier pair back: its font data, if it had been replaced, then its QX file.
            if (f.Temps.empty() && !f.Backups.empty()) {
                fs.Rename(f.Backups.front(), fnt);
                f.Backups.erase(f.Backups.begin());
            }
            if (!q.Backups.empty()) {
                fs.Rename(q.Backups.front(), qx);
                q.Backups.erase(q.Backups.begin());
            }
        }
        if (sync)
            fs.SyncDirectory(dir);
    }
    // The QX temporaries before the font data ones: a QX temporary without font data beside it would be
    // taken for a swap to finish.
    for (const auto* list : {&q.Temps, &f.Temps, &f.Backups, &q.Backups})
        for (const auto& path : *list)
            fs.Remove(path);
}

} // namespace qx
