#include "OutputFiles.h"

#include "editor/JobNames.h"
#include "formats/QxError.h"
#include "formats/Text.h"

#include <cstdint>
#include <map>

namespace qx {

namespace {

constexpr int CreateAttempts = 32;
constexpr std::size_t HexDigits = 16;
constexpr const char* RunFilePrefix = ".qx-";
constexpr const char* NewSuffix = ".new";
constexpr const char* OldSuffix = ".old";

// A file's device and inode, or nothing where the file system cannot tell files apart (0 and 0).
std::optional<std::pair<std::uint64_t, std::uint64_t>> DeviceAndInode(TFileSystem& fs, const std::filesystem::path& p)
{
    const auto id = fs.Identity(p);
    if (!id || (id->Device == 0 && id->Inode == 0))
        return std::nullopt;
    return std::pair{id->Device, id->Inode};
}

std::string Hex16(std::uint64_t bits)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string s(HexDigits, '0');
    for (std::size_t k = HexDigits; k-- > 0; bits >>= 4)
        s[k] = Hex[bits & 15];
    return s;
}

bool IsHex16(const std::string& s, std::size_t pos)
{
    if (s.size() < pos + HexDigits)
        return false;
    for (std::size_t k = pos; k < pos + HexDigits; ++k)
        if (!((s[k] >= '0' && s[k] <= '9') || (s[k] >= 'a' && s[k] <= 'f')))
            return false;
    return true;
}

std::string NewRunId() { return Hex16(RandomBits()); }

std::filesystem::path Beside(const std::filesystem::path& target, const std::string& run, TRunFileRole role)
{
    return target.parent_path() / RunFileName(target, run, role);
}

std::string Shown(const std::filesystem::path& file) { return EscapeControls(PathText(file)); }

std::filesystem::path FolderOf(const std::filesystem::path& file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A file name that imitates a run's: the form earlier versions used (`<output>.tmp-…`, `<output>.old-…`),
// which people also give their own copies, or a run's name with something changed.
bool LooksLikeRunFile(const std::string& name, const std::filesystem::path& target)
{
    const std::string base = PathText(target.filename());
    for (const char* tag : {".tmp-", ".old-"})
        if (name.rfind(base + tag, 0) == 0)
            return true;
    return name.rfind(RunFilePrefix + OutputKey(target) + "-", 0) == 0;
}

// Passes everything on, naming the output in its errors; closing flushes to the device first when asked.
class TTargetOutput final : public TByteOutput {
public:
    TTargetOutput(std::unique_ptr<TByteOutput> out, std::filesystem::path target, bool sync)
        : out_(std::move(out)), target_(std::move(target)), sync_(sync)
    {
    }
    void Write(const void* src, std::size_t n) override
    {
        Naming([&] { out_->Write(src, n); });
    }
    void Close() override
    {
        Naming([&] {
            if (sync_)
                out_->Sync();
            out_->Close();
        });
    }
    const std::filesystem::path& Name() const override { return target_; }
    int NativeHandle() const override { return out_->NativeHandle(); }
    void Sync() override
    {
        Naming([&] { out_->Sync(); });
    }
    void WriteBack(std::uint64_t bytes) override
    {
        if (sync_) // an output that is not flushed in the end need not go to the device early either
            Naming([&] { out_->WriteBack(bytes); });
    }
    void SetStopCheck(const std::function<void()>& check) override { out_->SetStopCheck(check); }
    std::vector<std::string> SetAttributes(const TFileAttributes& a) override
    {
        std::vector<std::string> notes;
        Naming([&] { notes = out_->SetAttributes(a); });
        return notes;
    }

private:
    template <typename F>
    void Naming(F f)
    {
        try {
            f();
        } catch (const QxError& e) {
            throw e.WithFile(target_);
        }
    }

    std::unique_ptr<TByteOutput> out_;
    std::filesystem::path target_;
    bool sync_;
};

// Hard links keep a file's data under a second name without copying it. A folder that refuses them
// (no hard links on this file system, or another user's file under the kernel's link protection) says
// so with one of these; the font data is then moved aside instead.
bool LinkRefused(const std::error_code& ec)
{
    const auto c = ec.default_error_condition();
    return c == std::errc::operation_not_permitted || c == std::errc::operation_not_supported ||
           c == std::errc::function_not_supported || c == std::errc::too_many_links ||
           c == std::errc::permission_denied || c == std::errc::cross_device_link;
}

// The swap of ReplaceOutputs, step by step. Each step, and each step of the undo, leaves a state from
// which the next run's recovery puts back one whole pair.
class TSwap {
public:
    TSwap(TFileSystem& fs, TOutputRun& run, bool sync)
        : fs_(fs), fnt_(run.Fnt()), qx_(run.Qx()), companion_(run.Companion()), run_(run.Id()), sync_(sync)
    {
    }

    void KeepEarlierPairAside()
    {
        const bool fntThere = fs_.Kind(fnt_.Target()) != TFileKind::Missing;
        const bool linked = fntThere && LinkEarlierFontData();
        if (fs_.Kind(qx_.Target()) != TFileKind::Missing)
            qxBackup_ = MoveAside(qx_.Target());
        if (fntThere && !linked)
            fntBackup_ = MoveAside(fnt_.Target());
        FlushFolder();
    }

    void PutNewPairIn()
    {
        if (!fntLinked_ || !ExchangeFontData())
            PutIn(fnt_, fntIn_);
        FlushFolder();
        PutIn(qx_, qxIn_);
        FlushFolder();
    }

    // The earlier companion keeps a second name (or, where the folder refuses links, is moved aside) until
    // the new one is in, so that an undo, or the next run's recovery, can put it back.
    void PutCompanionIn()
    {
        if (companion_ == nullptr)
            return;
        const std::filesystem::path& target = companion_->Target();
        if (fs_.Kind(target) != TFileKind::Missing) {
            const auto backup = Beside(target, run_, TRunFileRole::Old);
            try {
                fs_.Link(target, backup);
                companionBackup_ = backup;
                companionLinked_ = true;
            } catch (const QxError& e) {
                if (!LinkRefused(e.Code()))
                    throw;
            }
            if (!companionLinked_)
                companionBackup_ = MoveAside(target);
        }
        fs_.Rename(companion_->Path(), target);
        companionIn_ = true;
        companion_->Release();
        if (sync_)
            fs_.SyncDirectory(FolderOf(target));
    }

    std::vector<std::string> RemoveBackups()
    {
        std::vector<std::string> notes;
        for (const auto* backup : {&fntBackup_, &qxBackup_, &companionBackup_})
            if (!backup->empty())
                if (const std::error_code ec = fs_.Remove(*backup))
                    notes.push_back(Shown(*backup) + ": could not remove this backup of the earlier output (" +
                                    IoErrorWords(ec) + "); the next run on the job removes it");
        return notes;
    }

    // Puts the earlier pair back. Best effort while another error is on its way to the user: it stops
    // at the first step that fails, and what it leaves, the next run's recovery finishes.
    void Undo() noexcept
    {
        try {
            PutEarlierCompanionBack();
            TakeNewFilesOut();
            PutEarlierFontDataBack();
            PutEarlierQxBack();
            FlushFolder();
        } catch (...) {
        }
    }

private:
    // True when the font data has its second name; false when the folder refuses the link.
    bool LinkEarlierFontData()
    {
        const auto backup = Beside(fnt_.Target(), run_, TRunFileRole::Old);
        try {
            fs_.Link(fnt_.Target(), backup);
        } catch (const QxError& e) {
            if (!LinkRefused(e.Code()))
                throw;
            return false;
        }
        fntBackup_ = backup;
        fntLinked_ = true;
        return true;
    }

    // A placeholder of our own takes the backup name first, so the move never replaces another file.
    std::filesystem::path MoveAside(const std::filesystem::path& target)
    {
        auto backup = Beside(target, run_, TRunFileRole::Old);
        auto placeholder = fs_.CreateExclusive(backup);
        try {
            placeholder->Close();
            placeholder.reset();
            fs_.Rename(target, backup);
        } catch (...) {
            placeholder.reset();
            fs_.Remove(backup);
            throw;
        }
        return backup;
    }

    // The earlier font data has its second name already: the new one takes the output's name by an
    // exchange of the two names where the folder allows it, and the new file's name, which then holds
    // the earlier font data, goes (a name of a file that keeps its backup name: nothing is freed). An
    // exchange is never the rename over a file that makes some file systems write the new one back first.
    // Until that name goes, it and the backup are one file: recovery tells it so.
    bool ExchangeFontData()
    {
        if (!fs_.Exchange(fnt_.Path(), fnt_.Target()))
            return false;
        fntIn_ = true;
        if (const std::error_code ec = fs_.Remove(fnt_.Path()))
            ThrowIoError(ec, fnt_.Target()); // undone: the new file's name goes with the run's files
        fnt_.Release();
        return true;
    }

    void PutIn(TTempOutput& temp, bool& in)
    {
        fs_.Rename(temp.Path(), temp.Target());
        in = true;
        temp.Release();
    }

    void FlushFolder()
    {
        if (sync_)
            fs_.SyncDirectory(qx_.Target().parent_path());
    }

    // The new QX goes first, in place or not: the new font data in place with no new QX beside it is
    // what recovery reads as "put the earlier pair back" (a new QX still there would read "finish").
    void TakeNewFilesOut()
    {
        fs_.Remove(qxIn_ ? qx_.Target() : qx_.Path());
        qxIn_ = false;
        qx_.Release();
        if (fntIn_ && fntBackup_.empty()) {
            fs_.Remove(fnt_.Target()); // there was no earlier font data
            fntIn_ = false;
        }
    }

    void PutEarlierFontDataBack()
    {
        if (fntBackup_.empty())
            return;
        // A link whose file is still in place needs no move (renaming one name of a file onto another
        // does nothing): the second name just goes.
        if (fntIn_ || !fntLinked_)
            fs_.Rename(fntBackup_, fnt_.Target());
        fntIn_ = false;
        fs_.Remove(fntBackup_);
        fntBackup_.clear();
    }

    void PutEarlierCompanionBack()
    {
        if (companion_ == nullptr)
            return;
        const std::filesystem::path& target = companion_->Target();
        if (!companionBackup_.empty() && (companionIn_ || !companionLinked_))
            fs_.Rename(companionBackup_, target); // the earlier one back over the new one, or into its name
        else if (!companionBackup_.empty())
            fs_.Remove(companionBackup_); // a second name of the file still in place
        else if (companionIn_)
            fs_.Remove(target); // there was none before
        companionBackup_.clear();
        companionIn_ = false;
    }

    void PutEarlierQxBack()
    {
        if (qxBackup_.empty())
            return;
        fs_.Rename(qxBackup_, qx_.Target());
        qxBackup_.clear();
    }

    TFileSystem& fs_;
    TTempOutput& fnt_;
    TTempOutput& qx_;
    TTempOutput* companion_;
    const std::string& run_;
    bool sync_;
    std::filesystem::path fntBackup_;
    std::filesystem::path qxBackup_;
    std::filesystem::path companionBackup_;
    bool companionLinked_ = false;
    bool companionIn_ = false;
    bool fntLinked_ = false;
    bool fntIn_ = false;
    bool qxIn_ = false;
};

// The files one run left beside the two outputs: [0] font data, [1] QX.
struct TRunLeftovers {
    std::filesystem::path New[2];
    std::filesystem::path Old[2];
    std::int64_t Owner[2][2] = {{-1, -1}, {-1, -1}}; // [role][output]
    bool Kept = false;                               // left alone: it cannot be told apart from another run
};

// What RecoverOutputs does, step by step.
class TRecovery {
public:
    TRecovery(TFileSystem& fs, const std::filesystem::path& fnt, const std::filesystem::path& qx, bool sync)
        : fs_(fs), targets_{fnt, qx}, keys_{OutputKey(fnt), OutputKey(qx)}, dir_(qx.parent_path()), sync_(sync)
    {
    }

    void SortOutTheFolder()
    {
        for (const std::string& name : fs_.List(dir_))
            for (int k = 0; k < 2; ++k)
                Consider(name, k);
        DropSecondNames();
        DropWhatIsNotOurs();
    }

    // With the QX name missing, a swap may have stopped half-way: finish it, or put the earlier pair back,
    // from the files of one run only.
    void FinishOrUndoInterruptedSwap()
    {
        if (runs_.empty() || fs_.Kind(targets_[1]) != TFileKind::Missing)
            return;
        // A run that had moved the QX aside, or whose QX is ready, is the one that stopped; a font data
        // backup alone (where there was no earlier QX) counts only when no run is one of those.
        TRunLeftovers* chosen = nullptr;
        int count = 0;
        for (const bool strong : {true, false}) {
            for (auto& [id, run] : runs_)
                if (strong ? CanComplete(run) || !run.Old[1].empty() : CanRestore(run)) {
                    chosen = &run;
                    ++count;
                }
            if (count > 0)
                break;
        }
        if (count == 0)
            return;
        if (count > 1) {
            notes_.push_back(Shown(targets_[1]) + " is missing and " + std::to_string(count) +
                             " interrupted runs left their files beside it: which pair to put back cannot be "
                             "told; their files are left alone");
            for (auto& [id, run] : runs_)
                run.Kept = true;
            return;
        }
        if (CanComplete(*chosen))
            Complete(*chosen);
        else
            Restore(*chosen);
        if (sync_)
            fs_.SyncDirectory(dir_);
    }

    // The QX new files before the font data ones: a QX new file without the font data one beside it
    // would be taken for a swap to finish.
    void RemoveLeftovers()
    {
        const auto remove = [&](std::filesystem::path& file) {
            if (file.empty())
                return;
            if (const std::error_code ec = fs_.Remove(file))
                notes_.push_back(Shown(file) + ": could not remove this leftover of an interrupted run (" +
                                 IoErrorWords(ec) + ")");
            file.clear();
        };
        for (auto& [id, run] : runs_)
            if (!run.Kept)
                remove(run.New[1]);
        for (auto& [id, run] : runs_)
            if (!run.Kept)
                for (auto* file : {&run.New[0], &run.Old[0], &run.Old[1]})
                    remove(*file);
    }

    std::vector<std::string> TakeNotes() { return std::move(notes_); }

private:
    void Consider(const std::string& name, int k)
    {
        const std::filesystem::path path = dir_ / name;
        const auto parsed = ParseRunFileName(name);
        if (!parsed || parsed->Key != keys_[k]) {
            if (LooksLikeRunFile(name, targets_[k]))
                LeaveAlone(path, "its name looks like a leftover of a run on this job, but no run made it");
            return;
        }
        if (fs_.Kind(path) != TFileKind::Regular) {
            LeaveAlone(path, "not a regular file, so no run made it");
            return;
        }
        const auto attributes = fs_.Attributes(path);
        TRunLeftovers& run = runs_[parsed->Run];
        const int role = parsed->Role == TRunFileRole::New ? 0 : 1;
        (role == 0 ? run.New : run.Old)[k] = path;
        run.Owner[role][k] = attributes ? attributes->Owner : -1;
    }

    // A run that put its font data in by exchanging names and stopped before the new file's name went
    // left that name on the earlier font data, beside its backup name: one file of two names. The new
    // font data is in; the name goes, losing nothing.
    void DropSecondNames()
    {
        for (auto& [id, run] : runs_) {
            if (run.New[0].empty() || run.Old[0].empty())
                continue;
            const auto a = DeviceAndInode(fs_, run.New[0]);
            if (!a || a != DeviceAndInode(fs_, run.Old[0]))
                continue;
            if (const std::error_code ec = fs_.Remove(run.New[0]))
                notes_.push_back(Shown(run.New[0]) + ": could not remove this leftover of an interrupted run (" +
                                 IoErrorWords(ec) + ")");
            run.New[0].clear();
        }
    }

    // A run's files are ours when this user made one of them: its new files are always made by the run
    // itself. Its backups are the earlier outputs, whoever owns them; in a sticky folder, where only a
    // file's owner may move it, only files of this user count.
    void DropWhatIsNotOurs()
    {
        const std::int64_t user = fs_.CurrentUser();
        const bool sticky = fs_.StickyFolder(dir_);
        for (auto it = runs_.begin(); it != runs_.end();) {
            TRunLeftovers& run = it->second;
            bool ours = false;
            for (const auto& owners : run.Owner)
                for (const std::int64_t owner : owners)
                    ours = ours || owner == user;
            for (int role = 0; role < 2; ++role)
                for (int k = 0; k < 2; ++k) {
                    std::filesystem::path& file = (role == 0 ? run.New : run.Old)[k];
                    if (file.empty() || run.Owner[role][k] == user || (ours && !sticky))
                        continue;
                    LeaveAlone(file, "another user's file");
                    file.clear();
                }
            const bool empty = run.New[0].empty() && run.New[1].empty() && run.Old[0].empty() && run.Old[1].empty();
            it = empty ? runs_.erase(it) : std::next(it);
        }
    }

    void LeaveAlone(const std::filesystem::path& file, const std::string& why)
    {
        notes_.push_back(Shown(file) + ": left alone (" + why + ")");
    }

    bool FntThere() const { return fs_.Kind(targets_[0]) != TFileKind::Missing; }

    // The run's new font data went in (its new file is gone) and its QX new file is ready.
    bool CanComplete(const TRunLeftovers& run) const { return !run.New[1].empty() && run.New[0].empty() && FntThere(); }

    bool EarlierFontDataToPutBack(const TRunLeftovers& run) const
    {
        return !run.Old[0].empty() && (run.New[0].empty() || !FntThere());
    }

    bool CanRestore(const TRunLeftovers& run) const { return !run.Old[1].empty() || EarlierFontDataToPutBack(run); }

    void Complete(TRunLeftovers& run)
    {
        fs_.Rename(run.New[1], targets_[1]);
        run.New[1].clear();
    }

    void Restore(TRunLeftovers& run)
    {
        if (EarlierFontDataToPutBack(run)) {
            fs_.Rename(run.Old[0], targets_[0]);
            fs_.Remove(run.Old[0]); // still there when it was a second name of the file in place
            run.Old[0].clear();
        } else if (run.Old[0].empty() && run.New[0].empty() && FntThere()) {
            fs_.Remove(targets_[0]); // the run's new font data, where there was none before
        }
        if (!run.Old[1].empty()) {
            fs_.Rename(run.Old[1], targets_[1]);
            run.Old[1].clear();
        }
    }

    TFileSystem& fs_;
    std::filesystem::path targets_[2];
    std::string keys_[2];
    std::filesystem::path dir_;
    bool sync_;
    std::map<std::string, TRunLeftovers> runs_;
    std::vector<std::string> notes_;
};

} // namespace

std::string OutputKey(const std::filesystem::path& target)
{
    // FNV-1a, 64 bits.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : PathText(target.filename())) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return Hex16(h);
}

std::filesystem::path JobLockFile(const std::filesystem::path& qxTarget)
{
    std::filesystem::path lock = LockFileName(PathText(qxTarget));
    if (PathText(lock.filename()).size() <= MaxFileNameLength)
        return lock;
    return qxTarget.parent_path() / (RunFilePrefix + OutputKey(qxTarget) + ".lock");
}

std::filesystem::path CompanionLockFile(const std::filesystem::path& file)
{
    return file.parent_path() / (RunFilePrefix + OutputKey(file) + ".lock");
}

std::string RunFileName(const std::filesystem::path& target, const std::string& run, TRunFileRole role)
{
    return RunFilePrefix + OutputKey(target) + "-" + run + (role == TRunFileRole::New ? NewSuffix : OldSuffix);
}

std::optional<TRunFileName> ParseRunFileName(const std::string& name)
{
    const std::size_t prefix = std::char_traits<char>::length(RunFilePrefix);
    const std::size_t suffix = std::char_traits<char>::length(NewSuffix);
    if (name.size() != prefix + HexDigits + 1 + HexDigits + suffix || name.rfind(RunFilePrefix, 0) != 0 ||
        !IsHex16(name, prefix) || name[prefix + HexDigits] != '-' || !IsHex16(name, prefix + HexDigits + 1))
        return std::nullopt;
    const std::string end = name.substr(name.size() - suffix);
    if (end != NewSuffix && end != OldSuffix)
        return std::nullopt;
    return TRunFileName{name.substr(prefix, HexDigits), name.substr(prefix + HexDigits + 1, HexDigits),
                        end == NewSuffix ? TRunFileRole::New : TRunFileRole::Old};
}

bool IsRunFileOf(const std::string& name, const std::filesystem::path& target)
{
    const auto parsed = ParseRunFileName(name);
    return parsed && parsed->Key == OutputKey(target);
}

TTempOutput::TTempOutput(TFileSystem& fs, std::filesystem::path target, std::filesystem::path path,
                         std::unique_ptr<TByteOutput> out, bool sync)
    : fs_(fs), target_(std::move(target)), path_(std::move(path)),
      out_(std::make_unique<TTargetOutput>(std::move(out), target_, sync))
{
}

TTempOutput::TTempOutput(TFileSystem& fs, const std::filesystem::path& target, bool sync)
    : TTempOutput(fs, target, {}, nullptr, sync)
{
    for (int attempt = 1;; ++attempt) {
        const auto path = Beside(target, NewRunId(), TRunFileRole::New);
        try {
            out_ = std::make_unique<TTargetOutput>(fs.CreateExclusive(path), target_, sync);
            path_ = path; // only now ours to remove
            return;
        } catch (const QxError& e) {
            if (e.Code() != std::errc::file_exists || attempt == CreateAttempts)
                throw e.WithFile(target);
        }
    }
}

TTempOutput::~TTempOutput()
{
    out_.reset();
    if (owned_ && !path_.empty())
        fs_.Remove(path_);
}

void TTempOutput::Close() { out_->Close(); }

TOutputRun::TOutputRun(TFileSystem& fs, const std::filesystem::path& fntTarget, const std::filesystem::path& qxTarget,
                       bool sync, const std::optional<std::filesystem::path>& companion)
{
    const auto create = [&](const std::filesystem::path& target) {
        const auto path = Beside(target, id_, TRunFileRole::New);
        try {
            return std::make_unique<TTempOutput>(fs, target, path, fs.CreateExclusive(path), sync);
        } catch (const QxError& e) {
            throw e.WithFile(target);
        }
    };
    // A name taken already (by chance, or planted by someone who saw a run's names) means a fresh identity.
    for (int attempt = 1;; ++attempt) {
        id_ = NewRunId();
        try {
            fnt_ = create(fntTarget);
            qx_ = create(qxTarget);
            if (companion)
                companion_ = create(*companion);
            return;
        } catch (const QxError& e) {
            companion_.reset();
            qx_.reset();
            fnt_.reset();
            if (e.Code() != std::errc::file_exists || attempt == CreateAttempts)
                throw;
        }
    }
}

std::vector<std::string> ReplaceOutputs(TFileSystem& fs, TOutputRun& run, bool sync,
                                        const std::function<bool()>& stopping)
{
    TSwap swap(fs, run, sync);
    try {
        swap.KeepEarlierPairAside();
        swap.PutNewPairIn();
        swap.PutCompanionIn();
    } catch (...) {
        swap.Undo();
        throw;
    }
    if (stopping && stopping())
        return {"the backups of the earlier outputs are left for the next run on the job to remove: the run "
                "was stopped as it ended"};
    return swap.RemoveBackups();
}

std::vector<std::string> RecoverOutputs(TFileSystem& fs, const std::filesystem::path& fnt,
                                        const std::filesystem::path& qx, bool sync)
{
    TRecovery recovery(fs, fnt, qx, sync);
    recovery.SortOutTheFolder();
    recovery.FinishOrUndoInterruptedSwap();
    recovery.RemoveLeftovers();
    return recovery.TakeNotes();
}

std::vector<std::string> RecoverCompanion(TFileSystem& fs, const std::filesystem::path& file, bool sync)
{
    std::vector<std::string> notes;
    const std::filesystem::path dir = FolderOf(file);
    const std::string key = OutputKey(file);
    const std::int64_t user = fs.CurrentUser();
    std::vector<std::filesystem::path> news, olds;
    for (const std::string& name : fs.List(dir)) {
        const auto parsed = ParseRunFileName(name);
        if (!parsed || parsed->Key != key)
            continue;
        const std::filesystem::path path = dir / name;
        const auto attributes = fs.Kind(path) == TFileKind::Regular ? fs.Attributes(path) : std::nullopt;
        if (!attributes || attributes->Owner != user) {
            notes.push_back(Shown(path) + ": left alone (" +
                            (attributes ? "another user's file" : "not a regular file, so no run made it") + ")");
            continue;
        }
        (parsed->Role == TRunFileRole::New ? news : olds).push_back(path);
    }
    const auto remove = [&](const std::filesystem::path& leftover) {
        if (const std::error_code ec = fs.Remove(leftover))
            notes.push_back(Shown(leftover) + ": could not remove this leftover of an interrupted run (" +
                            IoErrorWords(ec) + ")");
    };
    for (const auto& leftover : news)
        remove(leftover);
    bool restored = false;
    for (const auto& backup : olds) {
        if (!restored && fs.Kind(file) == TFileKind::Missing) {
            fs.Rename(backup, file); // a run stopped with the earlier file moved aside
            restored = true;
        } else {
            remove(backup);
        }
    }
    if (restored && sync)
        fs.SyncDirectory(dir);
    return notes;
}

namespace {

// What one name stands for, as far as the file system tells: its path (absolute, normal), its folder's
// identity with its own name, and the file's own identity when it exists.
struct TFileKey {
    std::filesystem::path Path;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> Folder;
    std::string Name;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> File;

    bool None = false; // no file: never the same as another

    bool SameAs(const TFileKey& o) const
    {
        if (None || o.None)
            return false;
        return Path == o.Path || (Folder && Folder == o.Folder && Name == o.Name) || (File && File == o.File);
    }
};

// The folders of the names KeyOf was given: a job's files mostly share one, which is then asked for its
// absolute path and its identity once.
struct TFolderKey {
    std::filesystem::path Absolute; // empty where it could not be worked out
    std::optional<std::pair<std::uint64_t, std::uint64_t>> Identity;
};
using TFolderKeys = std::map<std::filesystem::path, TFolderKey>;

TFileKey KeyOf(TFileSystem& fs, const std::string& name, TFolderKeys& folders)
{
    if (name.empty())
        return TFileKey{{}, std::nullopt, {}, std::nullopt, true};
    const std::filesystem::path given(name);
    const std::filesystem::path folder = FolderOf(given);
    auto at = folders.find(folder);
    if (at == folders.end()) {
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
        if (ec)
            absolute.clear();
        at = folders.emplace(folder, TFolderKey{std::move(absolute), DeviceAndInode(fs, folder)}).first;
    }
    // The name's absolute path: its folder's, and the last part of the name.
    std::filesystem::path path = at->second.Absolute.empty() ? given : at->second.Absolute / given.filename();
    path = path.lexically_normal();
    TFileKey key{path, at->second.Identity, PathText(path.filename()), DeviceAndInode(fs, name)};
    return key;
}

// "X, which one job reads, is Y, which the other replaces", or as it reads for one job or one name.
std::string InputIsOutput(const std::string& input, const std::string& output, bool oneJob)
{
    std::string message = input;
    if (oneJob)
        message.append(", which the job reads, is ").append(output).append(", which it replaces");
    else if (input == output)
        message.append(" is read by one job and replaced by the other");
    else
        message.append(", which one job reads, is ").append(output).append(", which the other replaces");
    return message;
}

} // namespace

namespace {

struct TJobKeys {
    TFileKey Qx, Fnt, FntOut, QxOut, Lock, JobFile;
};

// Whether a file name is one that runs give their own files: a temporary file of a pair or a job file, or
// the lock of a job file.
bool RunsOwnName(const std::string& name)
{
    const std::size_t prefix = std::char_traits<char>::length(RunFilePrefix);
    const bool companionLock = name.size() == prefix + HexDigits + 5 && name.rfind(RunFilePrefix, 0) == 0 &&
                               IsHex16(name, prefix) && name.compare(prefix + HexDigits, 5, ".lock") == 0;
    return companionLock || ParseRunFileName(name);
}

// A job file to save that is one of the files of a job of the call (its own or another's): the save would
// write over an input or an output, or over a run's lock or temporary files.
std::optional<TJobConflict> FindJobFileOfARun(const std::vector<TJobFiles>& jobs, const std::vector<TJobKeys>& keys)
{
    for (std::size_t a = 0; a < jobs.size(); ++a) {
        if (jobs[a].JobFile.empty())
            continue;
        const std::string shown = Shown(jobs[a].JobFile);
        if (RunsOwnName(PathText(std::filesystem::path(jobs[a].JobFile).filename())))
            return TJobConflict{jobs[a].Qx, jobs[a].Qx,
                                "the job file to save, " + shown +
                                    ", has the name runs give their temporary and lock files; --save-job takes "
                                    "another name"};
        for (std::size_t b = 0; b < jobs.size(); ++b) {
            const std::string whose = a == b ? "the job's " : "another job's ";
            const std::pair<const TFileKey*, std::string> files[] = {
                {&keys[b].Qx, whose + "QX file"},
                {&keys[b].Fnt, whose + "font data file"},
                {&keys[b].FntOut, whose + "output " + Shown(jobs[b].FntOut)},
                {&keys[b].QxOut, whose + "output " + Shown(jobs[b].QxOut)},
                {&keys[b].Lock, whose + "lock file"}};
            for (const auto& [key, what] : files)
                if (keys[a].JobFile.SameAs(*key))
                    return TJobConflict{jobs[a].Qx, jobs[b].Qx,
                                        std::string("the job file to save, ")
                                            .append(shown)
                                            .append(", is ")
                                            .append(what)
                                            .append("; --save-job would write over it")};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<TJobConflict> FindJobConflict(TFileSystem& fs, const std::vector<TJobFiles>& jobs)
{
    using TKeys = TJobKeys;
    std::vector<TKeys> keys;
    keys.reserve(jobs.size());
    TFolderKeys folders;
    for (const TJobFiles& j : jobs)
        keys.push_back({KeyOf(fs, j.Qx, folders), KeyOf(fs, j.Fnt, folders), KeyOf(fs, j.FntOut, folders),
                        KeyOf(fs, j.QxOut, folders),
                        KeyOf(fs, j.QxOut.empty() ? std::string() : PathText(JobLockFile(j.QxOut)), folders),
                        KeyOf(fs, j.JobFile, folders)});
    if (auto conflict = FindJobFileOfARun(jobs, keys))
        return conflict;
    // Where the outputs are only named (a dry run that saves job files), they are no file a job replaces.
    std::vector<TKeys> written = keys;
    for (std::size_t k = 0; k < jobs.size(); ++k)
        if (!jobs[k].WritesPair)
            written[k].FntOut = written[k].QxOut = KeyOf(fs, "", folders);
    for (std::size_t a = 0; a < jobs.size(); ++a)
        for (std::size_t b = a + 1; b < jobs.size(); ++b) {
            if (keys[a].Qx.SameAs(keys[b].Qx))
                return TJobConflict{jobs[a].Qx, jobs[b].Qx, "the same job is given twice"};
            for (const auto& [out, name] :
                 {std::pair{&TKeys::FntOut, &TJobFiles::FntOut}, std::pair{&TKeys::QxOut, &TJobFiles::QxOut}})
                if ((written[a].*out).SameAs(written[b].*out))
                    return TJobConflict{jobs[a].Qx, jobs[b].Qx,
                                        "both jobs write " + Shown(jobs[b].*name) +
                                            ", the one output overwriting the other"};
            if (keys[a].JobFile.SameAs(keys[b].JobFile))
                return TJobConflict{jobs[a].Qx, jobs[b].Qx,
                                    "both jobs save their choices to " + Shown(jobs[b].JobFile) +
                                        ", the one job file overwriting the other"};
        }
    // An input that some job replaces, its own job included: the run would read, or leave behind, data it
    // destroys.
    for (std::size_t a = 0; a < jobs.size(); ++a)
        for (std::size_t b = 0; b < jobs.size(); ++b)
            for (const auto& [in, inName] :
                 {std::pair{&TKeys::Qx, &TJobFiles::Qx}, std::pair{&TKeys::Fnt, &TJobFiles::Fnt}})
                for (const auto& [out, outName] :
                     {std::pair{&TKeys::FntOut, &TJobFiles::FntOut}, std::pair{&TKeys::QxOut, &TJobFiles::QxOut}})
                    if ((keys[a].*in).SameAs(written[b].*out))
                        return TJobConflict{jobs[a].Qx, jobs[b].Qx,
                                            InputIsOutput(Shown(jobs[a].*inName), Shown(jobs[b].*outName), a == b)};
    return std::nullopt;
}

} // namespace qx
