// Generate works on the job as it was imported, or refuses: a QX file that no longer holds the imported
// image, or a font data file rewritten or replaced since, stops the run before anything is written; a font
// data file changed while the run reads it fails the run with nothing written.
#include "WatchedFileSystem.h"
#include "support/Fixtures.h"

#include "editor/Import.h"
#include "editor/JobOnDisk.h"
#include "generate/Generate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace qx::test {
namespace {

TQxImage BaseImage(std::int32_t rowWords = 1)
{
    TImageBuilder b;
    b.UniformFont(1, "Base", rowWords, 0, 1);
    return b.Build();
}

// Moves a file's modification time on by a second, its bytes unchanged.
void Touch(const std::filesystem::path& file)
{
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
}

TEST(JobOnDisk, ChangesAfterImportAreRefusedBeforeAnythingIsWritten)
{
    struct TCase {
        std::string Name;
        std::function<void(const TTempDir&)> Change;
        std::string ChangedFile; // empty: the job is still the one imported
    };
    const std::vector<TCase> cases = {
        {"nothing changed", [](const TTempDir&) {}, ""},
        {"the QX file touched, its bytes the same", [](const TTempDir& d) { Touch(d / "job.qx"); }, ""},
        {"another job's QX file copied over it",
         [](const TTempDir& d) {
             const TQxImage other = BaseImage(2);
             WriteFile(d / "job.qx", std::vector<std::uint8_t>(other.Raw().begin(), other.Raw().end()));
         },
         "job.qx"},
        {"the QX file gone", [](const TTempDir& d) { std::filesystem::remove(d / "job.qx"); }, "job.qx"},
        {"the font data rewritten in place, same size",
         [](const TTempDir& d) {
             WriteFile(d / "job.fnt", WordsToBytes(CountingWords(256, 7)));
             Touch(d / "job.fnt");
         },
         "job.fnt"},
        {"the font data replaced by another file of the same bytes",
         [](const TTempDir& d) {
             WriteFile(d / "other.fnt", ReadFile(d / "job.fnt"));
             std::filesystem::rename(d / "other.fnt", d / "job.fnt");
         },
         "job.fnt"},
        {"the font data only touched", [](const TTempDir& d) { Touch(d / "job.fnt"); }, "job.fnt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const auto qx = WriteJob(dir, BaseImage(), CountingWords(256));
        TEditorState state;
        ImportQxFile(state, qx);
        // A file system that knows no inodes tells a replaced file by its size and time alone, and a copy
        // made within the same clock tick has the same: only where it knows them is that case checked.
        if (c.Name.find("replaced") != std::string::npos && state.ImportedFntIdentity &&
            state.ImportedFntIdentity->Inode == 0)
            continue;
        c.Change(dir);
        if (c.ChangedFile.empty()) {
            EXPECT_NO_THROW(CheckJobOnDisk(state, RealFileSystem()));
            Generate(state, ProjectOutput(state));
            EXPECT_TRUE(std::filesystem::exists(dir / "job_t.qx"));
            continue;
        }
        for (int run = 0; run < 2; ++run) { // the check alone, then Generate, which makes it too
            try {
                if (run == 0)
                    CheckJobOnDisk(state, RealFileSystem());
                else
                    Generate(state, ProjectOutput(state));
                ADD_FAILURE() << "the change went unnoticed";
            } catch (const QxChangedOnDisk& e) {
                EXPECT_EQ(e.File(), dir / c.ChangedFile);
                EXPECT_STREQ(e.what(), ChangedSinceImportMessage);
            }
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "job_t.qx"));
        EXPECT_FALSE(std::filesystem::exists(dir / "job_t.fnt"));
    }
}

// The font data file rewritten in place, or replaced, while the pass reads it: the run fails at its end
// and the earlier outputs stay.
TEST(JobOnDisk, FontDataChangedDuringTheRunFailsIt)
{
    const std::vector<std::pair<std::string, std::function<void(const TTempDir&)>>> changes = {
        {"rewritten in place", [](const TTempDir& d) { Touch(d / "job.fnt"); }},
        {"replaced",
         [](const TTempDir& d) {
             WriteFile(d / "other.fnt", ReadFile(d / "job.fnt"));
             std::filesystem::rename(d / "other.fnt", d / "job.fnt");
         }},
        {"removed", [](const TTempDir& d) { std::filesystem::remove(d / "job.fnt"); }},
        // Reads past the new end before the run's end: the same fault, not "Read beyond end of file".
        {"cut short", [](const TTempDir& d) { std::filesystem::resize_file(d / "job.fnt", 16); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        TTempDir dir;
        // 4 MiB of glyphs: more than the reader and the writer hold, so a cut is read past.
        const auto qx =
            WriteJob(dir, TImageBuilder().UniformFont(1, "Base", 1, 0, 4096).Build(), CountingWords(256 * 4096));
        TEditorState state;
        ImportQxFile(state, qx);
        if (name == "replaced" && state.ImportedFntIdentity && state.ImportedFntIdentity->Inode == 0)
            continue; // as above: without inodes a copy may look the same
        WriteFile(dir / "job_t.fnt", {1, 2, 3, 4});
        WriteFile(dir / "job_t.qx", {5, 6, 7, 8});
        TWatchedFileSystem fs;
        bool changed = false;
        fs.OnCheck = [&, &change = change] {
            if (!changed)
                change(dir);
            changed = true;
            return 0;
        };
        try {
            Generate(state, ProjectOutput(state), {}, fs);
            ADD_FAILURE() << "the change went unnoticed";
        } catch (const QxChangedOnDisk& e) {
            EXPECT_EQ(e.File(), dir / "job.fnt");
            EXPECT_STREQ(e.what(), ChangedWhileReadMessage);
        }
        EXPECT_TRUE(changed);
        EXPECT_EQ(dir.Files().size(), name == "removed" ? 4u : 5u); // no temporary left
        EXPECT_EQ(ReadFile(dir / "job_t.fnt"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
        EXPECT_EQ(ReadFile(dir / "job_t.qx"), (std::vector<std::uint8_t>{5, 6, 7, 8}));
    }
}

} // namespace
} // namespace qx::test
