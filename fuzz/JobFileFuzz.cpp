// libFuzzer target for the job file's reader: any bytes either read as a job file or fail with the one
// error type, naming the line (or saying it is no job file at all); what reads is written back to the
// same choices and the same bytes; and matching it with an image never fails.
#include "FuzzCheck.h"

#include "formats/QxError.h"
#include "job/JobFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace qx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > JobFileMaxBytes)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TJobFile job;
    try {
        job = ParseJobFile(text, "fuzz.qxjob");
    } catch (const QxError& e) {
        const std::string message = e.what();
        // A fault names its line, but for bytes on the first line that no text file holds: no job file at all.
        FUZZ_CHECK(message.rfind("line ", 0) == 0 || message.rfind("not a job file: ", 0) == 0);
        FUZZ_CHECK(e.File() == "fuzz.qxjob");
        for (const char ch : message)
            FUZZ_CHECK(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F);
        return 0;
    }

    for (std::size_t k = 0; k < job.Fonts.size(); ++k) {
        FUZZ_CHECK(job.Fonts[k].Index >= 1 && job.Fonts[k].Index <= FontCount);
        FUZZ_CHECK(k == 0 || job.Fonts[k - 1].Index < job.Fonts[k].Index);
    }
    FUZZ_CHECK(!job.Capacity || (*job.Capacity > 0 && *job.Capacity % 4 == 0));

    const std::string written = JobFileText(job, "fuzz.qx");
    const TJobFile again = ParseJobFile(written, "written.qxjob");
    FUZZ_CHECK(again == job);
    FUZZ_CHECK(JobFileText(again, "fuzz.qx") == written);

    // An image whose big fonts are drawn from the input, named as the job names them where Latin-1 can.
    TEditorState state;
    for (int i = 1; i <= FontCount; ++i)
        state.BigFont[i] = size > static_cast<std::size_t>(i) && (data[i] & 1) != 0;
    for (const TJobFont& f : job.Fonts)
        if (f.Name.size() < 40 &&
            f.Name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ") ==
                std::string::npos)
            state.QxImage.SetFontName(f.Index, f.Name);
    const TJobMatch match = MatchJob(job, state);
    ApplyJob(state, match);
    FUZZ_CHECK(!ChoicesDiffer(state, job));
    for (const TJobFont& f : job.Fonts)
        if (match.Listed[f.Index])
            FUZZ_CHECK(state.Choice[f.Index].Groups == f.Spec.GroupsFrom(DefaultGroups(false)));
    return 0;
}
