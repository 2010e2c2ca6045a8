// An import whose QX file cannot be read changes nothing of the editor state: what the last successful
// import left stays, down to the last byte of the image.
#include "FaultFileSystem.h"
#include "support/Fixtures.h"

#include "editor/Import.h"
#include "formats/QxError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::test {
namespace {

TEST(ImportFaults, UnreadableQxFileChangesNothing)
{
    struct TCase {
        std::errc Error;
        std::string Message;
    };
    const std::vector<TCase> cases = {
        {std::errc::permission_denied, "File access denied"},
        {std::errc::too_many_files_open, "Too many open files"},
        {std::errc::too_many_files_open_in_system, "Too many open files"},
        {std::errc::io_error, "Input/output error"},
    };
    TTempDir dir;
    TImageBuilder first;
    first.UniformFont(1, "First", 12, 0, 1).FillUninterpreted();
    const auto firstQx = WriteJob(dir, first.Build(), CountingWords(4000), "first");
    TImageBuilder second;
    second.UniformFont(1, "Second", 2, 0, 1).Entry(2, 3, 5, 0xFE);
    const auto secondQx = WriteJob(dir, second.Build(), CountingWords(600), "second");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        TEditorState state;
        ImportQxFile(state, firstQx);
        const TEditorState before = state;
        TFaultFileSystem fs;
        fs.FailOperation(1, c.Error);
        try {
            ImportQxFile(state, secondQx, fs);
            ADD_FAILURE() << "the import went through";
        } catch (const QxError& e) {
            EXPECT_EQ(e.what(), c.Message);
            EXPECT_EQ(e.File(), secondQx);
        }
        ExpectSameState(state, before);
    }
}

} // namespace
} // namespace qx::test
