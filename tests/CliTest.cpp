// qxfont as a user runs it: exit status, what it prints, what it writes.
#include "Commands.h"
#include "GlyphText.h"
#include "Streams.h"
#include "editor/Choice.h"
#include "editor/Import.h"
#include "formats/FileSystem.h"
#include "formats/QxImage.h"
#include "formats/Text.h"
#include "generate/MemoryUsage.h"
#include "generate/OutputFiles.h"
#include "generate/Projection.h"
#include "job/JobFile.h"
#include "sample/SampleJob.h"
#include "support/Fixtures.h"
#ifdef _WIN32
#include "support/WindowsCommandLine.h"
#endif

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace qx {
namespace {

// The status stays -1 when the program could not be started, so a test that expects any real exit
// status fails then.
struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32
// `args` split as a POSIX shell splits words: blanks part them, single quotes keep what they enclose whole,
// and \' outside them is a quote (as ShellWord writes one). Other backslashes stay, as Windows paths hold them.
std::vector<std::string> ShellWords(const std::string& args)
{
    // A small state machine over the bytes: `quoted` says whether blanks are text, `inWord`
    // whether a word has begun. For example, 'a b' c gives the two words \"a b\" and \"c\", and
    // 'it'\\''s' gives it's.
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        // Looked at before the plain quote below, or the quote after the backslash would open a
        // quoted part. Inside quotes a backslash is an ordinary character, as in a POSIX shell.
        if (!quoted && c == '\\' && i + 1 < args.size() && args[i + 1] == '\'') {
            word += '\'';
            inWord = true;
            ++i;
        } else if (quoted) {
            if (c == '\'')
                quoted = false;
            else
                word += c;
        } else if (c == '\'') {
            // Marking the word as begun here is what lets '' give an empty argument; the usage
            // tests pass such arguments to -o, --job, info and sample.
            quoted = inWord = true;
        } else if (c == ' ') {
            // Several blanks in a row end one word and add no empty ones.
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::wstring Utf16(const std::string& utf8)
{
    // The first call gets no buffer and returns the length needed, the second fills it. The size
    // is passed explicitly, so no terminating zero is counted; an empty string has length 0 and
    // stays empty.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// All that can be read from a pipe, in text mode: a carriage return before a line feed left out, as a
// Windows program writes each line feed of its text streams.
std::string ReadText(HANDLE pipe)
{
    // ReadFile stops succeeding when the last write end of the pipe is closed, which is how the
    // loop ends. The bytes are gathered whole before the line ends are changed, because a carriage
    // return and its line feed may arrive in different reads.
    std::string bytes;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0)
        bytes.append(buf, n);
    std::string text;
    for (std::size_t k = 0; k < bytes.size(); ++k)
        if (!(bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n'))
            text += bytes[k];
    return text;
}

// Runs qxfont.exe (beside this program) with `args` (shell words, as on POSIX), in the folder `cwd` when
// one is given; its standard input is NUL.
TRun Qxfont(const std::string& args, const test::TTempDir&, const std::filesystem::path& cwd = {})
{
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path program =
        std::filesystem::path(std::wstring(self, length)).parent_path() / "qxfont.exe";
    // The program's own path comes first, as argument 0. Each word is then quoted for the way
    // Windows programs split their command line, which differs from the shell quoting that
    // ShellWords has just undone.
    std::wstring line = test::CommandLineArgument(program.wstring());
    for (const std::string& word : ShellWords(args))
        line += L" " + test::CommandLineArgument(Utf16(word));

    TRun r;
    // Handles made with these attributes can be inherited by the child. The read ends have that
    // taken away again below, so the child gets just the ends it writes to.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherited, 0) || !::CreatePipe(&errRead, &errWrite, &inherited, 0))
        return r;
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul =
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // Inheriting handles must be on for the three standard handles to reach the child. The command
    // line is passed as a writable buffer because CreateProcessW may change it in place.
    const bool started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    ::CloseHandle(nul);
    // This process has closed its copies of the write ends by now. If it still held one, the reads
    // below would wait for an end that does not come, even after the child has exited.
    if (started) {
        // Standard error is drained on a second thread while this one drains standard output.
        // Reading one after the other could hang: a child blocked on a full error pipe would not
        // close its output. The join comes before `r` is returned, since the thread writes into
        // it.
        std::thread errReader([&] { r.err = ReadText(errRead); });
        r.out = ReadText(outRead);
        errReader.join();
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (::GetExitCodeProcess(process.hProcess, &code))
            r.status = static_cast<int>(code);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return r;
}
#else
// Runs qxfont with `args` (shell words), in the folder `cwd` when one is given.
TRun Qxfont(const std::string& args, const test::TTempDir& scratch, const std::filesystem::path& cwd = {})
{
    // The error file lies beside the scratch folder, not in it, so tests that list the folder do
    // not see it. Its name comes from the folder's, so two calls running at once need different
    // scratch folders if both look at standard error.
    const auto errFile = scratch.Path().parent_path() / (scratch.Path().filename().string() + ".err");
    // The arguments go to the shell as they stand, so a test may add redirections, pipes or
    // further commands. The error redirection added at the end then belongs to the last of those
    // commands, which is why some tests send the program's own messages to a file.
    const std::string command = (cwd.empty() ? "" : "cd '" + cwd.string() + "' && ") + "'" + QXFONT_PATH + "' " + args +
                                " 2>'" + errFile.string() + "'";
    TRun r;
    // popen starts a shell, and its standard output is the pipe read here; reading to the end
    // before pclose keeps the command from blocking on a full pipe.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        r.out.append(buf, n);
    const int rc = pclose(pipe);
    // A command that ended by a signal has no exit status and counts as -1. Tests that send a
    // signal therefore let the shell print the status it saw.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    const auto err = test::ReadFile(errFile);
    r.err.assign(err.begin(), err.end());
    std::filesystem::remove(errFile);
    return r;
}
#endif

// The names in a folder, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    // Sorted because a directory iterator gives names in no set order, and the tests compare the
    // list with fixed ones or with another folder's.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fits paths that hold no single quote, as those the tests build; text that may hold one goes
// through ShellWord.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Any text as one word of the shell, quotes in it too.
std::string ShellWord(const std::string& text)
{
    // A quote cannot stand inside single quotes, so the word is closed, an escaped quote added and
    // the word opened again: it's becomes 'it'\\''s'.
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text)
{
    // A line feed at the end adds no empty last line, while empty lines in between are kept.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A message wrapped onto indented lines, on one line again.
std::string Unwrapped(std::string text)
{
    // Each pass replaces a line feed and two blanks by one blank, so the text gets shorter and the
    // loop ends. A line indented by more than two keeps the rest of its indentation, and a line
    // feed followed by text at the margin stays, so separate messages remain apart.
    for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;)
        text.replace(at, 3, " ");
    return text;
}

// Standard error without the notes of the fonts whose rows lose set bits in the conversion (the sample
// job's Large font draws into them), for the tests about other notes; the notes left are each on one
// line again.
std::string WithoutLostBitNotes(const std::string& wrapped)
{
    // Unwrapping comes first: the phrase looked for may be split over two lines, and a note must
    // be dropped together with its continuation lines.
    const std::string err = Unwrapped(wrapped);
    std::string kept;
    std::size_t from = 0;
    while (from < err.size()) {
        // With a line feed found, `end` is one past it. Without one, find gives the largest value,
        // the minimum picks the last character and `end` becomes the size, so a last line without
        // a line feed is still looked at and the loop ends.
        const std::size_t end = std::min(err.find('\n', from), err.size() - 1) + 1;
        const std::string line = err.substr(from, end - from);
        if (line.find("have set bits the conversion drops") == std::string::npos)
            kept += line;
        from = end;
    }
    return kept;
}

// The text is written as the bytes given, line feeds included, so messages that count lines,
// columns or bytes can be checked exactly.
void WriteJobFileText(const std::filesystem::path& file, const std::string& text)
{
    test::WriteFile(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Each test gets a fresh folder with the sample pair demo.qx and demo.fnt in it, so what one test
// writes does not reach another. Tests that compare the folder's whole list of files rely on those
// two being there and nothing else.
struct CliTest : ::testing::Test {
    test::TTempDir dir;
    std::filesystem::path qx;

    void SetUp() override { qx = WriteSampleJob(dir.Path(), 64 * 1024); }

    // The sample job as an import leaves it (its usual choices), its glyphs read.
    TEditorState Sample() const
    {
        // The rows that lose bits are read after the import, on the state it filled; the count of
        // fonts that lose bits is taken from a projection of this state.
        TEditorState state;
        ImportQxFile(state, qx);
        ReadLostRows(state);
        return state;
    }
    // The size of its output, as the reports write it (as "221,800").
    std::string SampleOutputBytes() const { return GroupedNumber(ProjectOutput(Sample()).Memory.Bytes); }
    // The number of its fonts whose kept glyphs have rows that lose set bits: one note each.
    std::size_t SampleFontsLosingBits() const
    {
        // Computed from the sample itself, so a changed sample moves the expectation along with
        // the program's notes.
        const TProjection p = ProjectOutput(Sample());
        return static_cast<std::size_t>(
            std::count_if(p.Fonts.begin(), p.Fonts.end(), [](const TFontProjection& f) { return f.LostRows > 0; }));
    }
};

// The JSON list has 16 entries, one for each font, and counts from 0 while fonts are numbered from
// 1, so entry 10 is font 11. The same shift applies wherever the tests below index \"fonts\".
TEST_F(CliTest, InfoShowsTheAnalysis)
{
    const TRun r = Qxfont("info " + Quote(qx), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Large"), std::string::npos);
    EXPECT_NE(r.out.find("   -2  yes"), std::string::npos) << "the negative start is shown as such\n" << r.out;

    const TRun j = Qxfont("info " + Quote(qx) + " --json", dir);
    ASSERT_EQ(j.status, 0) << j.err;
    const auto doc = nlohmann::json::parse(j.out);
    ASSERT_EQ(doc["fonts"].size(), 16u);
    EXPECT_EQ(doc["fonts"][10]["name"], "Large");
    EXPECT_EQ(doc["fonts"][10]["start"], -2);
    EXPECT_EQ(doc["fonts"][10]["big"], true);
    EXPECT_EQ(doc["bitmaps"].size(), 3u);
}

TEST_F(CliTest, LongLatin1NamesKeepTheirRowsWhole)
{
    // Each 0xE9 of the name becomes two bytes of UTF-8, so 79 characters take 158 bytes. A column
    // laid out by bytes, or a name cut in the middle of a character, would break the row looked
    // for below.
    test::TImageBuilder b;
    b.UniformFont(1, std::string(79, '\xE9'), 1, 0).UniformFont(2, "Next", 1, 0);
    const auto job = test::WriteJob(dir, b.Build(), test::CountingWords(256), "names");
    const TRun r = Qxfont("info --wide " + Quote(job), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string e79;
    for (int k = 0; k < 79; ++k)
        e79 += "\xC3\xA9";
    EXPECT_NE(r.out.find("\n   1  " + e79 + "  yes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n   2  Next  "), std::string::npos) << r.out;
}

TEST_F(CliTest, GenerateWritesThePairAndDryRunWritesNothing)
{
    // The dry run comes first, while the folder holds just the job, so the list of files shows
    // that neither an output nor a lock file was made.
    const TRun dry = Qxfont("generate " + Quote(qx) + " --dry-run", dir);
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("Memory usage: "), std::string::npos);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx"}));

    const TRun r = Qxfont("generate " + Quote(qx), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx", "demo_t.fnt", "demo_t.lock", "demo_t.qx"}));
    // The size of the file on disk must equal the figure in the report, which ties the projected
    // size to the bytes written.
    const auto bytes = std::filesystem::file_size(dir / "demo_t.fnt");
    EXPECT_NE(r.out.find("Memory usage: " + GroupedNumber(bytes) + " bytes of 32,505,856 (0%)"), std::string::npos)
        << r.out;
    // The two reports may differ only from their closing part on, \"Dry run\" in one and \"Wrote\"
    // in the other; all before it, tables and figures, must be the same text.
    EXPECT_EQ(dry.out.substr(0, dry.out.find("Dry run")), r.out.substr(0, r.out.find("Wrote")));
}

TEST_F(CliTest, OutputDirGetsTheSameOutputsAsBesideTheInput)
{
    // A job file beside the input still gives the choices.
    WriteJobFileText(dir / "demo.qxjob",
                     "version = 1\n[[font]]\nindex = 11\nname = \"Large\"\nkeep = [\"digits\", \"lower\"]\n");
    // The folder is made by the test because the program does not create it, as the missing folder
    // further down shows.
    std::filesystem::create_directory(dir / "out");
    // Run in the job's folder with relative names, so the report must show the paths as they were
    // typed. The lock file goes with the outputs into the folder given, not beside the input.
    const TRun into = Qxfont("generate -o out demo.qx", dir, dir.Path());
    ASSERT_EQ(into.status, 0) << into.err;
    EXPECT_NE(into.out.find("Wrote out/demo_t.fnt\n      out/demo_t.qx\n"), std::string::npos) << into.out;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx", "demo.qxjob", "out"}));
    EXPECT_EQ(FilesIn(dir / "out"), (std::vector<std::string>{"demo_t.fnt", "demo_t.lock", "demo_t.qx"}));

    const auto json =
        nlohmann::json::parse(Qxfont("generate --json --output-dir " + Quote(dir / "out/") + " " + Quote(qx), dir).out);
    EXPECT_EQ(json["outputs"]["qx"], (dir / "out/demo_t.qx").string());

    // Runs the same job without an output folder and compares both files byte by byte, so the
    // place written to must leave no trace in the bytes.
    const TRun beside = Qxfont("generate " + Quote(qx), dir);
    ASSERT_EQ(beside.status, 0) << beside.err;
    for (const std::string name : {"demo_t.fnt", "demo_t.qx"})
        EXPECT_EQ(test::ReadFile(dir / "out" / name), test::ReadFile(dir / name)) << name;

    // A folder that is missing or not one is an error naming it, and nothing is written.
    test::WriteFile(dir / "plain", std::vector<std::uint8_t>{1});
    std::filesystem::remove_all(dir / "out");
    for (const auto& [folder, fault] :
         {std::pair<std::string, std::string>{"missing", "does not exist"}, {"plain", "is not a directory"}}) {
        // The folder follows the file here and precedes it above; both orders must work.
        const TRun r = Qxfont("generate demo.qx -o " + folder, dir, dir.Path());
        EXPECT_EQ(r.status, 1) << folder;
        EXPECT_NE(r.err.find(folder + ": the output folder " + fault), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST_F(CliTest, SeveralJobsSayOneLineEachAndExitWithTheWorst)
{
    // Three jobs: the second's font data file is missing.
    for (const std::string name : {"b", "c"}) {
        // b.qx is copied without its font data, c.qx with it, so a failing job stands between two
        // that work. The third must still run and be reported.
        std::filesystem::copy_file(dir / "demo.qx", dir / (name + ".qx"));
        if (name == "c")
            std::filesystem::copy_file(dir / "demo.fnt", dir / (name + ".fnt"));
    }
    // The report goes in the order given: two lines each for the first and the third job, because
    // their figures do not fit on the first line, and one for the job that failed. That makes the
    // five lines expected below.
    const TRun r = Qxfont("generate demo.qx b.qx c.qx", dir, dir.Path());
    EXPECT_EQ(r.status, 1) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> said;
    for (std::string line; std::getline(lines, line);)
        said.push_back(line);
    // A line wider than 80 columns has its figure on the next line.
    ASSERT_EQ(said.size(), 5u) << r.out;
    EXPECT_EQ(said[0], "demo.qx: wrote demo_t.fnt and demo_t.qx");
    // The size is worked out through the library, in the form the report uses, and is used for
    // both good jobs since they are copies of one another.
    const std::string bytes = SampleOutputBytes();
    EXPECT_EQ(said[1].rfind("  " + bytes + " bytes of 32,505,856 (0%), ", 0), 0u) << said[1];
    EXPECT_EQ(said[2], "b.qx: failed (exit status 1)");
    EXPECT_EQ(said[3], "c.qx: wrote c_t.fnt and c_t.qx");
    for (const std::string& line : said)
        EXPECT_LE(Utf8Chars(line), 80u) << line;
    const TRun wide = Qxfont("generate --wide demo.qx c.qx", dir, dir.Path());
    EXPECT_EQ(wide.out.rfind("demo.qx: wrote demo_t.fnt and demo_t.qx; " + bytes + " bytes of 32,505,856 (0%), ", 0),
              0u)
        << "--wide: one line a job\n"
        << wide.out;
    EXPECT_NE(r.err.find("b.fnt"), std::string::npos) << "the fault is on standard error\n" << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "c_t.fnt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b_t.qx"));

    // Over the capacity is less bad than an error; info says its faults in its line.
    const TRun over = Qxfont("generate --dry-run --capacity 1KiB demo.qx c.qx", dir, dir.Path());
    // Both jobs are over the capacity and none failed, so the call ends with 3, where the call
    // above with a failed job ended with 1.
    EXPECT_EQ(over.status, 3) << over.err;
    EXPECT_NE(over.out.find("c.qx: dry run, nothing written\n  " + bytes + " bytes of 1,024 "), std::string::npos)
        << over.out;
    EXPECT_NE(over.out.find("does not fit"), std::string::npos) << over.out;
    // info stays at status 0 here and gives one line for each job in place of the tables.
    const TRun info = Qxfont("info demo.qx c.qx", dir, dir.Path());
    EXPECT_EQ(info.status, 0) << info.err;
    // Each job's notes name it, as its faults do.
    const TRun notes = Qxfont("generate --dry-run demo.qx c.qx --keep 1=all", dir, dir.Path());
    for (const std::string job : {"demo.qx", "c.qx"})
        EXPECT_NE(notes.err.find("qxfont: " + job + ": note: font 1 (Tiny) is not big"), std::string::npos)
            << notes.err;
    EXPECT_EQ(info.out.find("Font  Name"), std::string::npos) << "no tables\n" << info.out;
    EXPECT_NE(info.out.find("c.qx: no fault found; "), std::string::npos) << info.out;
    // One job alone keeps its full report; -q says nothing.
    EXPECT_NE(Qxfont("info demo.qx", dir, dir.Path()).out.find("Font  Name"), std::string::npos);
    EXPECT_EQ(Qxfont("info -q demo.qx c.qx", dir, dir.Path()).out, "");
}

// --check compares the pair on disk with what the run would write: 0 when current, 6 when not, naming the
// first difference; nothing is written or created, the lock file included.
TEST_F(CliTest, CheckComparesThePairOnDiskAndWritesNothing)
{
    // Makes a current pair to start from. Its bytes are kept in memory, and each case below begins
    // by putting them back.
    ASSERT_EQ(Qxfont("generate -q " + Quote(qx), dir).status, 0);
    const auto fnt = test::ReadFile(dir / "demo_t.fnt");
    const auto qxOut = test::ReadFile(dir / "demo_t.qx");
    // The input image tells where a glyph lies in demo.fnt, the output image where the same glyph
    // lies in demo_t.fnt. The two offsets must be taken from their own image, since the conversion
    // moves the glyphs.
    const TQxImage in = ReadQxFile(RealFileSystem(), qx);
    const TQxImage out = ReadQxFile(RealFileSystem(), dir / "demo_t.qx");
    // Flips the byte at `pos` of `file`.
    const auto flip = [](const std::filesystem::path& file, std::size_t pos) {
        auto bytes = test::ReadFile(file);
        // Flipping all eight bits is sure to change the byte, whatever it was, and at() throws if
        // the position lies outside the file.
        bytes.at(pos) ^= 0xFF;
        test::WriteFile(file, bytes);
    };
    // Glyph offsets count words of four bytes, so the byte position is four times the offset.
    const std::size_t tinyA = 4 * static_cast<std::size_t>(in.GlyphOffset(1, 'A'));
    struct Case {
        std::string name;
        std::function<void()> change; // after the pair and the input are put back
        std::string options;
        int status;
        std::string said; // in the report
        std::string err;  // on standard error
    };
    const std::string word = " (font 1, code 65)";
    // Each change is described in the unit its file is reported in: words for the font data, bytes
    // for the QX file. Cutting demo_t.fnt to 400 bytes therefore ends it at word 100, and four
    // bytes too many put the difference at the word after the last good one.
    const Case cases[] = {
        {"current", [] {}, "", 0, "Current: " + (dir / "demo_t.fnt").string() + " ", ""}, // a line each
        {"stale by choice", [] {}, "--keep 11=all", 6, "demo_t.fnt: differs at word ", "(font 11, code 97)"},
        {"stale by input", [&] { flip(dir / "demo.fnt", tinyA); }, "", 6,
         "demo_t.fnt: differs at word " + std::to_string(out.GlyphOffset(1, 'A')) + word, "not what this job makes"},
        {"an output changed", [&] { flip(dir / "demo_t.qx", TQxImage::BitmapPos(1)); }, "", 6,
         "demo_t.qx: differs at byte " + std::to_string(TQxImage::BitmapPos(1)) + " (bitmap 1)", ""},
        {"an output cut short", [&] { std::filesystem::resize_file(dir / "demo_t.fnt", 400); }, "", 6,
         "demo_t.fnt: ends early, at word 100", ""},
        {"an output too long",
         [&] {
             test::WriteFile(dir / "demo_t.fnt", [&] {
                 auto b = fnt;
                 b.resize(b.size() + 4);
                 return b;
             }());
         },
         "", 6, "demo_t.fnt: goes on past its end, at word " + std::to_string(fnt.size() / 4), ""},
        {"the QX output missing", [&] { std::filesystem::remove(dir / "demo_t.qx"); }, "", 6, "demo_t.qx: missing",
         "demo_t.qx: missing"},
        {"both missing, no lock file",
         [&] {
             for (const std::string name : {"demo_t.fnt", "demo_t.qx", "demo_t.lock"})
                 std::filesystem::remove(dir / name);
         },
         "", 6, "demo_t.fnt: missing", ""},
    };
    const auto input = test::ReadFile(dir / "demo.fnt");
    // Everything is put back before each change, the input too, because one case alters demo.fnt
    // and others remove files. The lock file is rewritten empty for the same reason: its absence
    // is a case of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(dir / "demo.fnt", input);
        test::WriteFile(dir / "demo_t.fnt", fnt);
        test::WriteFile(dir / "demo_t.qx", qxOut);
        test::WriteFile(dir / "demo_t.lock", {});
        c.change();
        // Taken after the change, so the comparison below sees just what the check itself did.
        // Names and bytes are both recorded, which would show a new file, a removed one or an
        // altered one.
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> before;
        for (const std::string& name : dir.Files())
            before.emplace_back(name, test::ReadFile(dir / name));

        const TRun r = Qxfont("generate --check " + c.options + " " + Quote(qx), dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(Unwrapped(r.out).find(c.said), std::string::npos) << r.out;
        // An empty expectation is found in any text, so for such a row this line demands nothing;
        // the status and the report carry the case.
        EXPECT_NE(Unwrapped(r.err).find(c.err), std::string::npos) << r.err;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> after;
        for (const std::string& name : dir.Files())
            after.emplace_back(name, test::ReadFile(dir / name));
        EXPECT_TRUE(before == after) << "nothing written or created";

        // JSON: the verdict and the same difference.
        const TRun j = Qxfont("generate --check --json " + c.options + " " + Quote(qx), dir);
        EXPECT_EQ(j.status, c.status) << j.err;
        const auto doc = nlohmann::json::parse(j.out);
        EXPECT_EQ(doc["written"], false);
        // The JSON run repeats the check on the same files, which also shows that the first check
        // left the result unchanged. A difference is given exactly when the pair is not current.
        EXPECT_EQ(doc["check"]["current"], c.status == 0);
        EXPECT_EQ(doc["check"]["difference"].is_null(), c.status == 0);
    }
    test::WriteFile(dir / "demo_t.fnt", fnt);
    test::WriteFile(dir / "demo_t.qx", qxOut);
    // The pair is current again here. With the defaults font 11 keeps digits and upper, so keeping
    // all of it first shows at code 97, 'a'; the place belongs to a font, and the bitmap is
    // therefore null.
    const auto doc = nlohmann::json::parse(Qxfont("generate --check --json --keep 11=all " + Quote(qx), dir).out);
    const auto& d = doc["check"]["difference"];
    EXPECT_EQ(d["file"], (dir / "demo_t.fnt").string());
    EXPECT_EQ(d["font"], 11);
    EXPECT_EQ(d["code"], 97);
    EXPECT_TRUE(d["bitmap"].is_null());
    EXPECT_TRUE(d["wordOffset"].is_number());
    // Several jobs: one line each, the worst status; --check writes nothing, so --dry-run and --save-job
    // contradict it.
    const TRun two = Qxfont("generate --check --keep 11=all " + Quote(qx) + " " + Quote(qx), dir);
    // The same job is named twice, which a check accepts; a run that writes refuses it, as a later
    // test shows.
    EXPECT_EQ(two.status, 6);
    EXPECT_NE(two.out.find(": stale, "), std::string::npos) << two.out;
    for (const std::string other : {"--dry-run", "--save-job"})
        EXPECT_EQ(Qxfont("generate --check " + other + " " + Quote(qx), dir).status, 2) << other;
}

// A check waits for a run that holds the job's lock, or with --no-wait says so at once (exit 5).
TEST_F(CliTest, CheckWaitsForARunThatHoldsTheLock)
{
    ASSERT_EQ(Qxfont("generate -q " + Quote(qx), dir).status, 0);
    // The test takes the lock through the same file system layer that the program uses, so the
    // program meets it as it would meet another run's.
    auto held = RealFileSystem().Lock(dir / "demo_t.lock", false, {});
    const TRun busy = Qxfont("generate --check --no-wait " + Quote(qx), dir);
    EXPECT_EQ(busy.status, 5) << busy.err;
    EXPECT_NE(Unwrapped(busy.err).find("another run on this job holds its lock"), std::string::npos) << busy.err;
#ifndef _WIN32
    // -q says nothing of the wait.
    {
        // Three steps must come in this order: the check starts and waits, the lock is released,
        // the check ends. The pause gives it time to reach the lock; the result is read after the
        // join, since the thread fills it in. The lock is then taken again for the part that
        // follows.
        TRun quiet;
        std::thread check([&] { quiet = Qxfont("generate --check -q demo.qx", dir, dir.Path()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.reset();
        check.join();
        EXPECT_EQ(quiet.status, 0) << quiet.err;
        EXPECT_EQ(quiet.err, "");
        held = RealFileSystem().Lock(dir / "demo_t.lock", false, {});
    }
    // The program's messages go to the file `err` so that this thread can watch for them while the
    // other is still inside the call. Standard output is thrown away, and what remains to be read
    // is the line with the status.
    TRun waited;
    std::thread check(
        [&] { waited = Qxfont("generate --check demo.qx >/dev/null 2>err; echo status=$?", dir, dir.Path()); });
    // Standard error says "waiting for another run ..." once it waits (the bound only keeps a fault from
    // hanging the suite).
    for (int k = 0; k < 6000 && (!std::filesystem::exists(dir / "err") || test::ReadFile(dir / "err").empty()); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Released after the message has appeared, or after 6000 pauses of 10 ms, about a minute.
    // Releasing it earlier could let the check finish without having waited, and its empty error
    // file would fail the last line.
    held.reset();
    check.join();
    EXPECT_EQ(waited.out, "status=0\n");
    EXPECT_NE(test::ReadFile(dir / "err").size(), 0u);
#endif
}

// A --keep that cannot apply to one job of a call is a usage error found before any job runs: exit 2
// means nothing was done, also when an earlier job of the call would have written its pair.
TEST_F(CliTest, EveryJobsChoicesAreCheckedBeforeAnyJobRuns)
{
    // The second job has a single font, named \"Other\", so --keep Large=all fits demo.qx and not
    // other.qx.
    test::TImageBuilder b;
    b.UniformFont(1, "Other", 1, 0);
    test::WriteJob(dir, b.Build(), test::CountingWords(256), "other");
    // Both orders are tried, one job at a time and two at once. With demo.qx first, a check made
    // job by job would have written demo_t.fnt before coming to the fault.
    for (const std::string order : {"demo.qx other.qx", "other.qx demo.qx"}) {
        SCOPED_TRACE(order);
        for (const std::string more : {"", " -j 2"}) {
            const TRun r = Qxfont("generate --no-sync" + more + " --keep Large=all " + order, dir, dir.Path());
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(Unwrapped(r.err).find("other.qx: --keep names font \"Large\""), std::string::npos) << r.err;
            EXPECT_NE(Unwrapped(r.err).find("no job was run"), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir / "demo_t.fnt")) << "nothing written";
            EXPECT_FALSE(std::filesystem::exists(dir / "demo_t.lock"));
        }
    }
}

// The job file --save-job writes is checked with the outputs before any job runs: one that is a file of
// the run itself (an input, an output, the lock, a temporary file's name) is refused with that reason, and
// so are two jobs of one call whose job files are one file (by a link), as for their outputs.
TEST_F(CliTest, AJobFileToSaveThatIsARunsOwnFileIsRefused)
{
    // The pair and its lock file are made first, so the names in the table belong to files that
    // exist and could be overwritten.
    ASSERT_EQ(Qxfont("generate -q --no-sync demo.qx", dir, dir.Path()).status, 0);
    struct Case {
        std::string job, said;
    };
    const Case cases[] = {
        {"demo_t.lock", "is the job's lock file"},
        {"demo_t.fnt", "is the job's output demo_t.fnt"},
        {"demo_t.qx", "is the job's output demo_t.qx"},
        {"demo.qx", "is the job's QX file"},
        {"demo.fnt", "is the job's font data file"},
        {".qx-0123456789abcdef-0123456789abcdef.new", "has the name runs give their temporary and lock files"},
        {".qx-0123456789abcdef.lock", "has the name runs give their temporary and lock files"},
    };
    // Names and bytes are recorded once for the whole table. No case may change anything, so one
    // comparison at the end covers them all.
    const auto before = dir.Files();
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const std::string& name : before)
        bytes.push_back(test::ReadFile(dir / name));
    for (const Case& c : cases)
        for (const std::string dry : {"", " --dry-run"}) {
            // Tried with --dry-run too, because --save-job writes its file in a dry run as well.
            SCOPED_TRACE(c.job + dry);
            const TRun r =
                Qxfont("generate --no-sync" + dry + " demo.qx --job " + c.job + " --save-job", dir, dir.Path());
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(Unwrapped(r.err).find("the job file to save, " + c.job + ", " + c.said), std::string::npos)
                << r.err;
        }
    EXPECT_EQ(dir.Files(), before);
    for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(test::ReadFile(dir / before[k]), bytes[k]) << before[k];
#ifndef _WIN32
    // Two jobs whose job files are one file.
    std::filesystem::copy_file(dir / "demo.qx", dir / "b.qx");
    // b is a full copy of the demo job, and its job file is a link to demo's. The paths differ
    // while the file is one, so comparing names would not notice.
    std::filesystem::copy_file(dir / "demo.fnt", dir / "b.fnt");
    WriteJobFileText(dir / "demo.qxjob", "version = 1\n");
    std::filesystem::create_symlink("demo.qxjob", dir / "b.qxjob");
    for (const std::string dry : {"", " --dry-run"}) {
        const TRun both = Qxfont("generate --no-sync" + dry + " demo.qx b.qx --save-job", dir, dir.Path());
        EXPECT_EQ(both.status, 2) << both.err;
        EXPECT_NE(Unwrapped(both.err).find("demo.qx and b.qx: both jobs save their choices to "), std::string::npos)
            << both.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "b_t.qx"));
    }
    // Reading one job file from two jobs is allowed; it is saving to it from both that is refused.
    EXPECT_EQ(Qxfont("generate -q --no-sync demo.qx b.qx", dir, dir.Path()).status, 0) << "without --save-job";
#endif
}

// A job file no one may write (0444) was made so to keep it: --save-job does not replace it, says why,
// and writes nothing, the pair included.
TEST_F(CliTest, SaveJobDoesNotReplaceAReadOnlyJobFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are POSIX; Windows refuses to replace a read-only file itself";
#else
    WriteJobFileText(dir / "demo.qxjob", "version = 1\n");
    // All write bits are taken away and reading stays allowed, so the job file can still be read
    // and the refusal concerns replacing it.
    std::filesystem::permissions(dir / "demo.qxjob", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
    for (const std::string dry : {"", " --dry-run"}) {
        SCOPED_TRACE(dry);
        const TRun r = Qxfont("generate --no-sync --save-job --keep 11=all" + dry + " demo.qx", dir, dir.Path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(Unwrapped(r.err).find("demo.qxjob: read-only (no one may write it), so it is not replaced"),
                  std::string::npos)
            << r.err;
        // The bytes are compared as well as the message, and the missing QX output shows that the
        // refusal came before the pair was written.
        const auto text = test::ReadFile(dir / "demo.qxjob");
        EXPECT_EQ(std::string(text.begin(), text.end()), "version = 1\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "demo_t.qx"));
    }
#endif
}

// --against compares the choice in effect with an older job file's on the same image: the fonts whose
// choice changed (every used font with --all) with what each keeps before and after as --keep items and
// its words, and the total against the capacity. The figures before are those a run with the old job
// file gives; exit 3 when the new choice does not fit.
TEST_F(CliTest, AgainstSaysWhatAChangeOfTheChoiceCosts)
{
    ASSERT_EQ(
        Qxfont("generate -q --dry-run --save-job --job old.qxjob --keep 11=digits demo.qx", dir, dir.Path()).status, 0);
    // Three kinds of change against the old file: font 11 gains groups and a code, font 2, which
    // is not big, loses six codes, and font 13 loses its groups. The rest of the fonts must count
    // as unchanged.
    const std::string now = " --keep 11=all,+0x3A --keep 2=-65-70 --keep 13=none";
    // Two separate runs give the figures for the old and the new choice. The comparison must
    // repeat them exactly, with the difference being new minus old.
    const auto old = nlohmann::json::parse(Qxfont("info --json --job old.qxjob demo.qx", dir, dir.Path()).out);
    const auto mine = nlohmann::json::parse(Qxfont("info --json --no-job demo.qx" + now, dir, dir.Path()).out);
    const TRun j = Qxfont("info --json --no-job demo.qx --against old.qxjob" + now, dir, dir.Path());
    ASSERT_EQ(j.status, 0) << j.err;
    const auto against = nlohmann::json::parse(j.out)["against"];
    EXPECT_EQ(against["file"], "old.qxjob");
    EXPECT_EQ(against["before"], old["memory"]);
    EXPECT_EQ(against["after"], mine["memory"]);
    EXPECT_EQ(against["bytesDifference"].get<std::int64_t>(),
              mine["memory"]["bytes"].get<std::int64_t>() - old["memory"]["bytes"].get<std::int64_t>());
    std::vector<int> changed;
    for (const auto& f : against["fonts"]) {
        const int i = f["index"].get<int>();
        SCOPED_TRACE(i);
        EXPECT_EQ(f["wordsBefore"], old["fonts"][i - 1]["wordsAfter"]);
        EXPECT_EQ(f["wordsAfter"], mine["fonts"][i - 1]["wordsAfter"]);
        // The list the report's own "keep" gives, every group said as "all"; a font that is not big keeps
        // every code but those dropped, and says so.
        std::string after = f["after"].get<std::string>();
        // For a big font the prefix asked for is empty, which any text has, so this line tests the
        // other fonts: their list must begin with \"all\".
        ASSERT_EQ(after.rfind(f["big"].get<bool>() ? "" : "all", 0), 0u) << after;
        // The comparison writes \"all\" where the report's own list names the four groups, so the
        // word is spelled out before the two are compared. Without this step, \"all,+0x3A\" would
        // not match \"digits,upper,lower,special,+0x3A\".
        if (after.rfind("all", 0) == 0 && f["big"].get<bool>())
            after.replace(0, 3, "digits,upper,lower,special");
        if (f["big"].get<bool>()) {
            EXPECT_EQ(after, mine["fonts"][i - 1]["keep"]);
        }
        if (f["changed"].get<bool>())
            changed.push_back(i);
    }
    // The expected list is in index order, as the comparison's own list is, even though the
    // options gave font 11 first.
    EXPECT_EQ(changed, (std::vector<int>{2, 11, 13}));
    // Codes 65 to 70, typed in decimal, come back in hexadecimal as one range.
    EXPECT_EQ(against["fonts"][1]["dropped"], nlohmann::json::parse(R"(["-0x41-0x46"])"));
    EXPECT_EQ(against["stopsFitting"], false);

    const TRun text = Qxfont("info --no-job demo.qx --against old.qxjob" + now, dir, dir.Path());
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string said = text.out.substr(text.out.find("Against old.qxjob:"));
    // The expected text below has a plus sign in front of the bytes, so the test first makes sure
    // that the new choice is the larger one.
    ASSERT_GT(against["bytesDifference"].get<std::int64_t>(), 0);
    const std::string bytes = "+" + GroupedNumber(against["bytesDifference"].get<std::uint64_t>());
    // The figures are taken from the JSON of the same comparison, so text and JSON must agree. The
    // words that font 2 loses are negative in the JSON; they are negated here because the expected
    // text already holds the minus sign.
    for (const std::string& part : std::vector<std::string>{
             "  Font 11 (Large): digits -> all,+0x3A\n    adds +upper,+lower,+special; ",
             "  Font 13 (Ticker): digits,upper -> none\n    drops -digits,-upper; ",
             "  Font 2 (Small): all -> all,-0x41-0x46\n    drops -0x41-0x46; " +
                 GroupedNumber(against["fonts"][1]["wordsBefore"]) + " -> " +
                 GroupedNumber(against["fonts"][1]["wordsAfter"]) + " words (-" +
                 GroupedNumber(-against["fonts"][1]["wordsDifference"].get<std::int64_t>()) + ")\n",
             std::string("(") + bytes + " bytes)"})
        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    EXPECT_EQ(said.find("Tiny"), std::string::npos) << "unchanged fonts left out\n" << said;
    for (const std::string& line : Lines(said))
        EXPECT_LE(Utf8Chars(line), 80u) << line;
    const TRun all = Qxfont("info --no-job demo.qx --against old.qxjob --all" + now, dir, dir.Path());
    EXPECT_NE(all.out.find("  Font 1 (Tiny): keeps all\n    the same codes; "), std::string::npos) << all.out;

    // A capacity between the two: the change makes it stop fitting, said in a line; exit 3, as generate.
    const std::string between =
        " --capacity " + std::to_string((old["memory"]["bytes"].get<std::uint64_t>() / 4 + 1) * 4);
    // The capacity is the next multiple of 4 above the old size: 1000 bytes would give 1004. The
    // old choice fits in it and the new one does not. With --against, info ends with 3 as well,
    // although info alone reports a job over its capacity with 0.
    for (const std::string command : {"info", "generate --dry-run"}) {
        const TRun over = Qxfont(command + " --no-job demo.qx --against old.qxjob" + now + between, dir, dir.Path());
        EXPECT_EQ(over.status, 3) << command << over.err;
        EXPECT_NE(over.out.find("The change makes the output stop fitting: "), std::string::npos) << over.out;
    }
#ifndef _WIN32
    // The old job file comes in through standard input. Apart from the name shown for it, the
    // comparison must be the same, so the name is overwritten before the two are compared as a
    // whole.
    const TRun piped = Qxfont("info --json --no-job demo.qx --against -" + now + " <old.qxjob", dir, dir.Path());
    ASSERT_EQ(piped.status, 0) << piped.err;
    auto fromStdin = nlohmann::json::parse(piped.out)["against"];
    EXPECT_EQ(fromStdin["file"], "standard input");
    fromStdin["file"] = "old.qxjob";
    EXPECT_EQ(fromStdin, against);
#endif
    // Refused: generate --against without --dry-run; both --against - and --job -; an old job file that
    // does not match the image names itself and its line.
    EXPECT_EQ(Qxfont("generate demo.qx --against old.qxjob", dir, dir.Path()).status, 2);
    EXPECT_EQ(Qxfont("info demo.qx --against - --job -", dir, dir.Path()).status, 2);
    EXPECT_EQ(Qxfont("info demo.qx --all", dir, dir.Path()).status, 2);
    // Index 11 exists in the image but is named \"Large\" there, so the file is well formed and
    // still does not match.
    WriteJobFileText(dir / "other.qxjob", "version = 1\n[[font]]\nindex = 11\nname = \"Small\"\nkeep = []\n");
    const TRun wrong = Qxfont("info demo.qx --against other.qxjob", dir, dir.Path());
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("other.qxjob: line "), std::string::npos) << wrong.err;
}

// --map names a font by index or name, or all of them: a font named twice is drawn once.
TEST_F(CliTest, AFontNamedTwiceByMapIsDrawnOnce)
{
    // Font 11 is named three ways: by index, by name in another case, and as part of `all`. It
    // must come first, since it was named first, with font 8 following from `all`.
    const TRun r = Qxfont("info " + Quote(qx) + " --map 11 --map large --map all", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        // Steps over each hit by its length, so hits are counted without overlap; the text
        // searched for is never empty here, which keeps the loop moving.
        for (std::size_t at = 0; (at = r.out.find(what, at)) != std::string::npos; at += what.size())
            ++n;
        return n;
    };
    EXPECT_EQ(count("Font 11 (Large), its characters:"), 1u) << r.out;
    EXPECT_EQ(count("Font 8 (Clock), its characters:"), 1u) << r.out;
    EXPECT_LT(r.out.find("Font 11 (Large), its characters:"), r.out.find("Font 8 (Clock), its characters:"))
        << "in the order given";
}

// A check only reads: it shares the job's lock with other checks (three at once, or one beside a reader
// that holds it, never wait) and never with a run that writes, which waits for them in turn.
TEST_F(CliTest, ChecksReadSideBySide)
{
    ASSERT_EQ(Qxfont("generate -q --no-sync " + Quote(qx), dir).status, 0);
    {
        // The shared lock is held for this block alone. A check gets in beside it, while a run
        // that writes is turned away with status 5, as --no-wait asks.
        const auto reader = RealFileSystem().LockShared(dir / "demo_t.lock");
        ASSERT_NE(reader, nullptr);
        const TRun check = Qxfont("generate --check --no-wait " + Quote(qx), dir);
        EXPECT_EQ(check.status, 0) << check.err;
        const TRun write = Qxfont("generate --no-wait --no-sync " + Quote(qx), dir);
        EXPECT_EQ(write.status, 5) << "a run that writes waits for the readers\n" << write.err;
    }
    std::vector<TRun> checks(3);
    {
        // Each thread has its own scratch folder, because the file that catches standard error is
        // named after it. The results have their places before the threads start, and each thread
        // fills just its own, so no lock is needed among them.
        std::vector<test::TTempDir> scratch(checks.size());
        std::vector<std::thread> side;
        for (std::size_t k = 0; k < checks.size(); ++k)
            side.emplace_back([&, k] { checks[k] = Qxfont("generate --check --no-wait " + Quote(qx), scratch[k]); });
        for (std::thread& t : side)
            t.join();
    }
    for (const TRun& r : checks)
        EXPECT_EQ(r.status, 0) << r.err;
    // A writer's lock keeps a reader's out.
    const auto writer = RealFileSystem().Lock(dir / "demo_t.lock", false, {});
    EXPECT_THROW(RealFileSystem().LockShared(dir / "demo_t.lock"), QxLockBusy);
}

// An output missing in any form is stale, said as missing: a link at its name that leads nowhere, an
// output folder that is not there. The lock file is not made there either.
TEST_F(CliTest, CheckSaysAnOutputMissingInAnyFormIsStale)
{
    // The output folder does not exist. A run that writes calls that an error with status 1, while
    // a check treats the outputs as missing and ends with 6.
    const TRun noFolder = Qxfont("generate --check -o " + Quote(dir / "none") + " " + Quote(qx), dir);
    EXPECT_EQ(noFolder.status, 6) << noFolder.err;
    const std::string said = Unwrapped(noFolder.out);
    EXPECT_NE(said.find("Stale: "), std::string::npos) << said;
    EXPECT_NE(said.find("demo_t.fnt: missing"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
#ifndef _WIN32
    ASSERT_EQ(Qxfont("generate -q --no-sync " + Quote(qx), dir).status, 0);
    std::filesystem::remove(dir / "demo_t.qx");
    // The link points at a name that does not exist. The report must name the link, and the last
    // line makes sure nothing was created at the place it leads to.
    std::filesystem::create_symlink(dir / "gone.qx", dir / "demo_t.qx");
    const TRun dangling = Qxfont("generate --check " + Quote(qx), dir);
    EXPECT_EQ(dangling.status, 6) << dangling.err;
    EXPECT_NE(Unwrapped(dangling.out).find("Stale: " + (dir / "demo_t.qx").string() + ": missing"), std::string::npos)
        << dangling.out;
    EXPECT_NE(Unwrapped(dangling.err).find("demo_t.qx: missing"), std::string::npos) << dangling.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.qx"));
#endif
}

TEST_F(CliTest, JobsInParallelGiveWhatTheyGiveOneAfterTheOther)
{
    // Seven jobs in three folders alike; the fourth's font data file is missing.
    std::string files = "demo.qx";
    // Six copies and the original make seven jobs; j3 is left without its font data so that one
    // fails in the middle.
    for (int k = 1; k <= 6; ++k) {
        const std::string name = "j" + std::to_string(k);
        std::filesystem::copy_file(dir / "demo.qx", dir / (name + ".qx"));
        if (k != 3)
            std::filesystem::copy_file(dir / "demo.fnt", dir / (name + ".fnt"));
        files += " " + name + ".qx";
    }
    // Each way of running gets a folder of its own with the same inputs, so the outputs can be
    // compared afterwards. Folders are skipped when copying, since the ones made here lie beside
    // the inputs.
    for (const std::string folder : {"one", "three", "all"}) {
        std::filesystem::create_directory(dir / folder);
        for (const std::string& name : FilesIn(dir.Path()))
            if (std::filesystem::is_regular_file(dir / name))
                std::filesystem::copy_file(dir / name, dir / folder / name);
    }
    // Jobs that run at once may report in any order, so the lines are compared as sorted lists.
    auto sortedLines = [](const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const TRun one = Qxfont("generate --keep 11=all " + files, dir, dir / "one");
    ASSERT_EQ(one.status, 1) << one.err;
    const auto jobLines = sortedLines(one.out);
    // Lines that begin with a blank continue the one before, so counting the others counts the
    // jobs: seven, with the failed one among them.
    EXPECT_EQ(std::count_if(jobLines.begin(), jobLines.end(), [](const std::string& l) { return l[0] != ' '; }), 7)
        << one.out;
    for (const std::string jobs : {"three", "all"}) {
        SCOPED_TRACE(jobs);
        const TRun r = Qxfont(std::string(jobs == "three" ? "-j 3" : "--jobs=0") + " generate --keep 11=all " + files,
                              dir, dir / jobs);
        // Usage error: -j is an option of generate, not of qxfont. Then given where it belongs.
        EXPECT_EQ(r.status, 2);
        const TRun p =
            Qxfont("generate --keep 11=all " + files + (jobs == "three" ? " -j 3" : " --jobs=0"), dir, dir / jobs);
        // Status, both outputs and the folder's files must equal those of the run that took one
        // job after the other. The list of files includes the lock files, so none may be left over
        // or lacking.
        EXPECT_EQ(p.status, one.status) << p.err;
        EXPECT_EQ(sortedLines(p.out), sortedLines(one.out)) << p.out;
        EXPECT_EQ(sortedLines(p.err), sortedLines(one.err)) << p.err;
        EXPECT_EQ(FilesIn(dir / jobs), FilesIn(dir / "one"));
        for (const std::string& name : FilesIn(dir / "one"))
            EXPECT_EQ(test::ReadFile(dir / jobs / name), test::ReadFile(dir / "one" / name)) << name;
    }

    // With --json, JSON Lines: one compact object a line, a job each, however the jobs end; in the order
    // given without -j. One job alone is one indented object.
    for (const std::string jobs : {"-j 4", "-j 1"}) {
        SCOPED_TRACE(jobs);
        const TRun json = Qxfont("info --json " + jobs + " " + files, dir, dir / "one");
        EXPECT_EQ(json.status, 1) << json.err;
        std::istringstream lines(json.out);
        std::vector<std::string> named;
        int faults = 0;
        // Each line must parse on its own. A job that ran is named by its QX file, one that failed
        // by the file at fault, which for j3 is its missing font data file.
        for (std::string line; std::getline(lines, line);) {
            nlohmann::json object;
            ASSERT_NO_THROW(object = nlohmann::json::parse(line)) << line;
            faults += object.contains("error") ? 1 : 0;
            named.push_back(object.contains("error") ? object["error"]["file"] : object["qx"]);
        }
        EXPECT_EQ(named.size(), 7u) << json.out;
        EXPECT_EQ(faults, 1);
        // The order is checked for one job at a time; with four at once the objects are counted
        // and no order is asked for.
        if (jobs == "-j 1") {
            EXPECT_EQ(named,
                      (std::vector<std::string>{"demo.qx", "j1.qx", "j2.qx", "j3.fnt", "j4.qx", "j5.qx", "j6.qx"}));
        }
    }
    EXPECT_NE(Qxfont("info --json demo.qx", dir, dir / "one").out.find("{\n  \"schema\": 1,\n"), std::string::npos);

    // One job more than is allowed, and a value that is no number, are both usage errors.
    EXPECT_EQ(Qxfont("generate -j 257 demo.qx", dir, dir.Path()).status, 2);
    EXPECT_EQ(Qxfont("generate -j x demo.qx", dir, dir.Path()).status, 2);
}

TEST_F(CliTest, AnInterruptStopsEveryJobInHandAndStartsNoOther)
{
#ifdef _WIN32
    // scripts/test-windows.sh stops such a run with Ctrl+C and Ctrl+Break instead.
    GTEST_SKIP() << "the run is stopped by kill(1)'s SIGTERM, which Windows does not have";
#endif
    // Three jobs, two at a time; the second waits for a lock this test holds, and is stopped there.
    for (const std::string name : {"b", "c"}) {
        std::filesystem::copy_file(dir / "demo.qx", dir / (name + ".qx"));
        std::filesystem::copy_file(dir / "demo.fnt", dir / (name + ".fnt"));
    }
    // The lock on b stays held for the whole test, so no run can finish b, and each one that
    // starts it will be found waiting there.
    const auto held = RealFileSystem().Lock(dir / "b_t.lock", false, {});
    const auto stopped = [&](const std::string& args) {
        // An error file left by an earlier call already holds the word \"waiting\", and the script
        // would send its signal too soon.
        std::filesystem::remove(dir / "err");
        // The leading --version uses up the program path that Qxfont puts first, so the rest can
        // be a script of its own. It starts the run in the background, polls for \"waiting\" up to
        // 6000 times at 0.01 s, gives up if the process has gone, sends SIGTERM, and prints the
        // status that wait returns. The messages are copied to standard error at the end, where
        // Qxfont picks them up.
        return Qxfont("--version >/dev/null; ('" + std::string(QXFONT_PATH) + "' generate " + args +
                          " 2>err & pid=$!; for k in $(seq 6000); do grep -q waiting err && break;"
                          " kill -0 $pid 2>/dev/null || break; sleep 0.01; done; kill -TERM $pid;"
                          " wait $pid; echo status=$?; cat err >&2)",
                      dir, dir.Path());
    };
    // One job alone says so too before the process ends of the signal.
    const TRun alone = stopped("b.qx");
    // A shell reports a process ended by a signal as 128 plus the signal's number, and SIGTERM is
    // 15.
    EXPECT_EQ(alone.out, "status=143\n") << alone.err;
    EXPECT_NE(alone.err.find("b_t.qx: Interrupted"), std::string::npos) << alone.err;

    const TRun r = stopped("-j 2 demo.qx b.qx c.qx");
    EXPECT_NE(r.out.find("status=143"), std::string::npos) << "ended by the signal\n" << r.out << r.err;
    EXPECT_NE(r.out.find("b.qx: interrupted, nothing written\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("b.qx: waiting for another run on this job to finish"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("b_t.qx: Interrupted"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "b_t.qx"));
    // Whether c gets its turn before the signal depends on timing, so both outcomes are accepted,
    // provided the report and the files on disk agree.
    const bool cWritten = std::filesystem::exists(dir / "c_t.qx");
    EXPECT_EQ(cWritten, r.out.find("c.qx: wrote") != std::string::npos) << "a job that ran says so\n" << r.out;

    // A job the signal kept from starting says so too, one after the other and in parallel, as a line or
    // as a JSON object: with b and d both held, c (after b alone) and e (after both) never start.
    std::filesystem::copy_file(dir / "demo.qx", dir / "d.qx");
    std::filesystem::copy_file(dir / "demo.fnt", dir / "d.fnt");
    std::filesystem::copy_file(dir / "demo.qx", dir / "e.qx");
    std::filesystem::copy_file(dir / "demo.fnt", dir / "e.fnt");
    // With two jobs at a time and both b and d blocked, there is no room for e to start. One lock
    // would not be enough to guarantee that.
    const auto heldToo = RealFileSystem().Lock(dir / "d_t.lock", false, {});
    struct TCase {
        const char* Args;
        std::vector<std::string> Said; // on standard output, in this order after the lines of b (and d)
    };
    // Both outputs are removed so that the check at the end of each case can tell whether c was
    // run by these calls.
    std::filesystem::remove(dir / "c_t.qx"); // the run above may have written it
    std::filesystem::remove(dir / "c_t.fnt");
    // FILE is replaced by the name of the job that did not start. The line is compared as text, so
    // the order of the keys and the lack of blanks count too.
    const std::string json = R"({"schema":1,"error":{"file":"FILE","message":"not started: interrupted"}})";
    for (const TCase& c :
         {TCase{"-j 1 b.qx c.qx", {"c.qx: not started: interrupted"}},
          TCase{"-j 2 b.qx d.qx e.qx", {"e.qx: not started: interrupted"}}, TCase{"-j 1 --json b.qx c.qx", {"c.qx"}}}) {
        SCOPED_TRACE(c.Args);
        const TRun unstarted = stopped(c.Args);
        EXPECT_NE(unstarted.out.find("status=143"), std::string::npos) << unstarted.out << unstarted.err;
        std::istringstream lines(unstarted.out);
        std::vector<std::string> said;
        for (std::string line; std::getline(lines, line);)
            said.push_back(line);
        // At least the expected lines and the line with the status must be there, or the index
        // below would run off the front.
        ASSERT_GE(said.size(), c.Said.size() + 1) << unstarted.out;
        for (std::size_t k = 0; k < c.Said.size(); ++k) {
            // Counted from the end: the last line is the status printed by the script, and the
            // expected ones stand right before it. With four lines and one expected, the index is
            // 4 - 1 - 1 + 0 = 2, the third line.
            const std::string& line = said[said.size() - 1 - c.Said.size() + k];
            if (std::string(c.Args).find("--json") == std::string::npos)
                EXPECT_EQ(line, c.Said[k]);
            else
                EXPECT_EQ(line, std::string(json).replace(json.find("FILE"), 4, c.Said[k]));
        }
        if (std::string(c.Args).find("-j 1") != std::string::npos) { // in parallel, b or d may be the one held
            EXPECT_EQ(unstarted.out.find("b.qx: not started"), std::string::npos) << "b started\n" << unstarted.out;
        }
        for (const char* name : {"c_t.qx", "e_t.qx"})
            EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
    // The temporary and lock files of a run have names that begin with a dot, so one such name
    // left in the folder would mean that an interrupted run did not clean up after itself.
    for (const std::string& name : FilesIn(dir.Path()))
        EXPECT_NE(name.front(), '.') << "no run's files left: " << name;
}

TEST_F(CliTest, ProgressOnlyOnATerminal)
{
    // Not a terminal: nothing, however long the work (here: shown from the start).
    const TRun plain = Qxfont("generate --dry-run " + Quote(qx), dir);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err.find('%'), std::string::npos) << plain.err;

    // A terminal (script(1) gives one, sized as a terminal is): the percentage, then the line cleared.
#ifdef _WIN32
    GTEST_SKIP() << "the terminal is script(1)'s, which Windows does not have";
#endif
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script(1) is not installed";
    // The variable sets the delay before progress is shown to 0 ms; otherwise a job this small
    // could end before anything appeared. The width is set by stty because the line is fitted to
    // the terminal.
    const std::string inner = "stty cols 100; QXFONT_PROGRESS_AFTER_MS=0 '" + std::string(QXFONT_PATH) +
                              "' generate --dry-run demo.qx; echo status=$?";
    // script runs the command on a terminal of its own and passes on what appears there, so the
    // output and messages of the program arrive together in `out`.
    const TRun tty = Qxfont("--version >/dev/null; script -qec \"" + inner + "\" /dev/null", dir, dir.Path());
    // The last state is drawn from the start of the line, then the cursor returns and the line is
    // erased, so that the report begins on a clean line.
    EXPECT_NE(tty.out.find("\rqxfont: demo.qx: 100%\r\x1B[K"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("status=0"), std::string::npos) << tty.out;
    // Jobs in parallel: one line for them all, and each job's line whole.
    std::filesystem::copy_file(dir / "demo.qx", dir / "b.qx");
    std::filesystem::copy_file(dir / "demo.fnt", dir / "b.fnt");
    const std::string parallel = "stty cols 100; QXFONT_PROGRESS_AFTER_MS=0 '" + std::string(QXFONT_PATH) +
                                 "' generate --dry-run -j 2 demo.qx b.qx";
    const TRun both = Qxfont("--version >/dev/null; script -qec \"" + parallel + "\" /dev/null", dir, dir.Path());
    EXPECT_NE(both.out.find("\rqxfont: 2 jobs: 100%\r\x1B[K"), std::string::npos) << both.out;
    const auto line = both.out.find("b.qx: dry run, nothing written; ");
    ASSERT_NE(line, std::string::npos) << both.out;
    // The report line of b must follow either the sequence that erases the progress line or a line
    // feed. Anything else before it would be a rest of the progress line run together with the
    // report.
    EXPECT_TRUE(both.out.compare(line - 4, 4, "\r\x1B[K") == 0 || both.out[line - 1] == '\n')
        << "on a line of its own\n"
        << both.out;
    // sample too.
    const std::string sample =
        "stty cols 100; QXFONT_PROGRESS_AFTER_MS=0 '" + std::string(QXFONT_PATH) + "' sample --size 17 made";
    const TRun made = Qxfont("--version >/dev/null; script -qec \"" + sample + "\" /dev/null", dir, dir.Path());
    EXPECT_NE(made.out.find("\rqxfont: made: 100%\r\x1B[K"), std::string::npos) << made.out;
    // 17 shifted left by 20 is 17 MiB, the size the command was given. Writing the file with
    // progress shown must not change a byte of it.
    const auto reference = WriteSampleJob(dir / "reference", 17u << 20); // without progress; written in pieces
    EXPECT_EQ(test::ReadFile(dir / "made" / "demo.fnt"), test::ReadFile(reference.parent_path() / "demo.fnt"))
        << "the same bytes";
    // A label too long for the terminal is cut to its end: a line the terminal wrapped could not be redrawn.
    const std::string folder = "a-folder-whose-name-makes-the-progress-line-wrap";
    std::filesystem::create_directory(dir / folder);
    std::filesystem::copy_file(dir / "demo.qx", dir / folder / "demo.qx");
    std::filesystem::copy_file(dir / "demo.fnt", dir / folder / "demo.fnt");
    // The report goes to /dev/null, so what the terminal shows is the progress line alone and its
    // width can be measured.
    const std::string narrow = "stty cols 50; QXFONT_PROGRESS_AFTER_MS=0 '" + std::string(QXFONT_PATH) +
                               "' generate --dry-run " + folder + "/demo.qx >/dev/null";
    const TRun cut = Qxfont("--version >/dev/null; script -qec \"" + narrow + "\" /dev/null", dir, dir.Path());
    EXPECT_NE(cut.out.find("\xE2\x80\xA6"), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("-line-wrap/demo.qx: 100%\r"), std::string::npos) << cut.out;
    // Each redraw ends with a carriage return, so the pieces between two of them are the states of
    // the line. The widest must stay below the 50 columns, which leaves the last column free.
    std::size_t widest = 0;
    for (std::size_t from = 0, at; (at = cut.out.find('\r', from)) != std::string::npos; from = at + 1)
        widest = std::max(widest, Utf8Chars(cut.out.substr(from, at - from)));
    EXPECT_LT(widest, 50u) << cut.out;
    // -q shows nothing there either.
    const std::string quiet =
        "stty cols 100; QXFONT_PROGRESS_AFTER_MS=0 '" + std::string(QXFONT_PATH) + "' generate -q --dry-run demo.qx";
    EXPECT_EQ(Qxfont("--version >/dev/null; script -qec \"" + quiet + "\" /dev/null", dir, dir.Path()).out.find('%'),
              std::string::npos);
}

TEST_F(CliTest, KeepByIndexOrByNameGivesTheSameOutput)
{
    // The second run gives the same fonts by name and the groups of font 11 in reverse order.
    // Neither may show in the bytes, and the report lists the groups in its own order.
    ASSERT_EQ(Qxfont("generate " + Quote(qx) + " --keep 11=digits,lower --keep 13=none", dir).status, 0);
    const auto byIndex = test::ReadFile(dir / "demo_t.fnt");
    const TRun r = Qxfont("generate " + Quote(qx) + " --keep Large=lower,digits --keep Ticker=none", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::ReadFile(dir / "demo_t.fnt"), byIndex);
    EXPECT_NE(r.out.find("digits,lower"), std::string::npos) << r.out;

    // Keeping all of font 11 must make the file larger, which shows that --keep has an effect at
    // all and the equality above is not one of two ignored options.
    ASSERT_EQ(Qxfont("generate " + Quote(qx) + " --keep 11=all", dir).status, 0);
    EXPECT_GT(test::ReadFile(dir / "demo_t.fnt").size(), byIndex.size());

    const TRun notBig = Qxfont("generate " + Quote(qx) + " --keep 1=none --dry-run", dir);
    EXPECT_EQ(notBig.status, 0);
    EXPECT_NE(notBig.err.find("note: font 1 (Tiny) is not big; --keep has no effect on it"), std::string::npos)
        << notBig.err;
}

TEST_F(CliTest, OverCapacityIsWrittenAndSaidWithTheTrueFigureAndExitThree)
{
    // Bitmaps of 8192 x 992 and 1 x 1 words: one word over the target's memory.
    test::TImageBuilder b;
    // The two bitmaps take 8192 * 992 = 8,126,464 words and 1 word. Together that is 8,126,465
    // words or 32,505,860 bytes, four more than the default capacity.
    b.UniformFont(1, "Tiny", 1, 0, 0).Bitmap(0, 0, 8192, 992).Bitmap(1, 0, 1, 1);
    const auto big = test::WriteJob(dir, b.Build(), test::CountingWords(8192 * 992), "big");
    struct Case {
        std::string options;
        int status;
        std::string line;
    };
    // In the first row the exact share is just above 100%; it is shown as 101 so that a job that
    // does not fit never reads as exactly full. The second is just above 200% and is shown as 200.
    const Case cases[] = {
        // The percentage rounded down, but 4 bytes over never reads 100%.
        {"", 3, "Memory usage: 32,505,860 bytes of 32,505,856 (101%) does not fit, 4 bytes over\n"},
        {"--capacity 16252928", 3,
         "Memory usage: 32,505,860 bytes of 16,252,928 (200%)\n              does not fit, 16,252,932 bytes over\n"},
        {"--capacity 4000000000", 0,
         "Memory usage: 32,505,860 bytes of 4,000,000,000 (0%), 3,967,494,140 bytes free\n"},
    };
    for (const Case& c : cases) {
        // Removed before each run, so finding the file afterwards shows that this run wrote it.
        std::filesystem::remove(dir / "big_t.qx");
        const TRun r = Qxfont("generate " + Quote(big) + " " + c.options, dir);
        EXPECT_EQ(r.status, c.status) << c.options << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_TRUE(std::filesystem::exists(dir / "big_t.qx")) << "over capacity is still written";
        // info reports the same line for the same options, yet ends with 0 in each case, the ones
        // that do not fit included.
        const TRun info = Qxfont("info " + Quote(big) + " " + c.options, dir);
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(c.line), std::string::npos) << info.out;
    }
    const auto doc = nlohmann::json::parse(Qxfont("generate " + Quote(big) + " --dry-run --json", dir).out);
    EXPECT_EQ(doc["memory"], nlohmann::json::parse(R"({"bytes": 32505860, "capacity": 32505856, "percent": 101,
                                                      "fits": false, "bytesOver": 4})"));
}

TEST_F(CliTest, FitChoosesTheGroupsOrSaysNothingFits)
{
    // The sample's big fonts are 8, 11, 13 and 15; 13 is held by --keep.
    const auto keptAll = nlohmann::json::parse(
        Qxfont("generate " + Quote(qx) + " --dry-run --json --keep 8=all --keep 11=all --keep 15=all", dir).out);
    const std::uint64_t allBytes = keptAll["memory"]["bytes"];
    // The capacity is 4000 bytes below what the three fonts take in full with font 13 on its
    // defaults, rounded down to a multiple of 4 as the option demands. There is room again once
    // font 13 keeps nothing.
    const std::uint64_t capacity = (allBytes - 4000) / 4 * 4;

    const TRun r =
        Qxfont("generate " + Quote(qx) + " --fit --keep 13=none --json --capacity " + std::to_string(capacity), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    // The list names the fonts whose groups --fit was free to choose. Font 13 is not in it,
    // because --keep had settled it, and its empty choice must come through unchanged.
    EXPECT_EQ(doc["fit"], nlohmann::json::parse(R"({"fits": true, "fonts": [8, 11, 15]})"));
    EXPECT_EQ(doc["fonts"][12]["kept"], nlohmann::json::array());
    EXPECT_LE(doc["memory"]["bytes"].get<std::uint64_t>(), capacity);
    EXPECT_EQ(doc["memory"]["bytes"].get<std::uint64_t>(), std::filesystem::file_size(dir / "demo_t.fnt"));
    EXPECT_EQ(doc["fonts"][7]["kept"], nlohmann::json::parse(R"(["digits", "upper", "lower", "special"])"))
        << "the fonts that fit keep everything";

    // The successful run left its outputs. They are removed so that the list of files at the end
    // shows that neither of the failing runs wrote anything.
    for (const char* output : {"demo_t.fnt", "demo_t.qx", "demo_t.lock"})
        std::filesystem::remove(dir / output);
    // One word can hold no output, so even the smallest choice fails. The message names the fonts
    // that --fit could have changed, here all four big ones.
    const TRun none = Qxfont("generate " + Quote(qx) + " --fit --capacity 4", dir);
    EXPECT_EQ(none.status, 3);
    EXPECT_NE(
        Unwrapped(none.err).find("does not fit in 4 bytes even with no optional group kept in font(s) 8, 11, 13, 15: "),
        std::string::npos)
        << none.err;
    // With each big font settled by --keep there is nothing left to choose, and the message speaks
    // of the groups given in place of listing fonts.
    const TRun held = Qxfont("generate " + Quote(qx) +
                                 " --fit --capacity 4 --keep 8=none --keep 11=none "
                                 "--keep 13=none --keep 15=none",
                             dir);
    EXPECT_EQ(held.status, 3);
    EXPECT_NE(Unwrapped(held.err).find("does not fit in 4 bytes with the groups --keep gives"), std::string::npos)
        << held.err;
    EXPECT_NE(held.out.find("Fit: nothing fits; --keep gives the groups of every big font\n"), std::string::npos)
        << held.out;
    EXPECT_NE(none.out.find("Kept"), std::string::npos);
    EXPECT_NE(none.out.find("Nothing written."), std::string::npos) << none.out;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx"}));
}

TEST_F(CliTest, InfoListsEveryProblemAndExitsOne)
{
    test::TImageBuilder b;
    // Two faults in one job: the second font gets a row width of 0 after the image is built, and
    // the first font's glyphs end at word 256 while the data file holds 200 words.
    b.AllEntries(1).Entry(1, 1, 2, 0).UniformFont(1, "One", 1, 0).UniformFont(2, "Two", 1, 256);
    TQxImage image = b.Build();
    image.SetRowWords(2, 0);
    const auto job = test::WriteJob(dir, image, test::CountingWords(200), "faulty");
    const TRun r = Qxfont("info " + Quote(job), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        Unwrapped(r.err).find("faulty.fnt: Read beyond end of file: font 1 (One) ends at word 256, the file holds 200 "
                              "words\n"),
        std::string::npos)
        << r.err;
    EXPECT_NE(Unwrapped(r.err).find("faulty.qx: font 2 (Two): its row width is 0 words; it must be at least 1\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Font  Name"), std::string::npos) << "the report is still shown";

    const TRun j = Qxfont("info " + Quote(job) + " --json", dir);
    EXPECT_EQ(j.status, 1);
    // Both faults must be listed, so the analysis may not stop at the first one it finds.
    EXPECT_EQ(nlohmann::json::parse(j.out)["problems"].size(), 2u);
    EXPECT_EQ(Qxfont("info " + Quote(qx), dir).status, 0);
}

TEST_F(CliTest, JsonContract)
{
    for (const std::string command : {"info", "generate --dry-run"}) {
        const TRun r = Qxfont(command + " " + Quote(qx) + " --json --keep 11=digits,lower", dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["schema"], 1);
        EXPECT_TRUE(doc["warnings"].is_array()) << command;
        ASSERT_EQ(doc["fonts"].size(), 16u);
        // Looks at each of the 16 fonts, used or not, so a reader of the JSON can rely on these
        // keys without asking first whether a font is in use.
        for (const auto& f : doc["fonts"])
            for (const char* key : {"index", "name", "used", "big", "kept", "wordsBefore", "wordsAfter"})
                EXPECT_TRUE(f.contains(key)) << command << " " << key;
        EXPECT_EQ(doc["fonts"][10]["kept"], nlohmann::json::parse(R"(["digits", "lower"])"));
        const auto& m = doc["memory"];
        for (const char* key : {"bytes", "capacity", "percent", "fits", "bytesFree"})
            EXPECT_TRUE(m.contains(key)) << command << " " << key;
        // `bytesFree` and `bytesOver` exclude each other: this job fits, so the second must be
        // absent.
        EXPECT_FALSE(m.contains("bytesOver"));
        // The words of the bitmaps and of all fonts after the conversion, times four, must be the
        // total given, so the parts of the report add up.
        std::int64_t after = doc["bitmapWords"];
        for (const auto& f : doc["fonts"])
            after += f["wordsAfter"].get<std::int64_t>();
        EXPECT_EQ(m["bytes"], after * 4);
    }
    // With --json a fault is given twice: as an object on standard output, which here must hold
    // these keys and no others, and as a message on standard error.
    const TRun e = Qxfont("generate " + Quote(dir / "missing.qx") + " --json", dir);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(nlohmann::json::parse(e.out),
              (nlohmann::json{{"schema", 1},
                              {"error", {{"file", (dir / "missing.qx").string()}, {"message", "File not found"}}}}));
    EXPECT_NE(e.err.find("File not found"), std::string::npos);
}

TEST_F(CliTest, AReportThatCannotBeWrittenIsAnError)
{
#ifdef _WIN32
    GTEST_SKIP() << "a full device (/dev/full) and a closed standard output (>&-) are the shell's, on POSIX";
#endif
    struct Case {
        std::string args;
        int status;
        bool written;
        std::string err;
    };
    // Writes to /dev/full fail for lack of space, and >&- starts the program with its standard
    // output closed. The status tells two situations apart: 1 when nothing was written by the job,
    // 4 when the pair is in place and just the report was lost.
    const Case cases[] = {
        {"info " + Quote(qx) + " >/dev/full", 1, false, "qxfont: cannot write the report to standard output"},
        {"generate --dry-run " + Quote(qx) + " >/dev/full", 1, false, "cannot write the report"},
        {"generate --dry-run --json " + Quote(qx) + " >&-", 1, false, "cannot write the report"},
        {"sample " + Quote(dir / "more") + " >/dev/full", 1, false, "cannot write the report"},
        {"generate " + Quote(qx) + " >/dev/full", 4, true, "qxfont: wrote " + (dir / "demo_t.fnt").string() + " and "},
        {"generate --json " + Quote(qx) + " >&-", 4, true, "but cannot write the report to standard output"},
    };
    for (const Case& c : cases) {
        // The pair is removed before each case, so its presence afterwards shows what this case
        // did.
        std::filesystem::remove(dir / "demo_t.fnt");
        std::filesystem::remove(dir / "demo_t.qx");
        const TRun r = Qxfont(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(Unwrapped(r.err).find(c.err), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(std::filesystem::exists(dir / "demo_t.qx"), c.written) << c.args;
    }
}

// A reader that stops early (a closed pipe: `qxfont info a.qx b.qx | head -1`) ends the report quietly:
// no message, and the run's own result is the outcome.
TEST_F(CliTest, AClosedPipeEndsTheReportQuietly)
{
    // Stands in for the standard streams inside this process: each write to standard output is
    // counted and answered with EPIPE, the error of a pipe whose reader has gone, and messages are
    // collected.
    struct TGonePipe final : TStandardStreams {
        int outs = 0;
        std::string err;
        int Out(const std::string&) override
        {
            ++outs;
            return EPIPE;
        }
        void Err(const std::string& text) override { err += text; }
    };
    const std::string file = qx.string();
    const auto args = [&](std::vector<std::string> files, int parallel = 1) {
        TJobArgs a;
        a.Files = std::move(files);
        a.Parallel = parallel;
        return a;
    };
    struct Case {
        std::string name;
        std::function<TOutcome()> run;
        TOutcome outcome;
    };
    const std::string missing = (dir / "missing.qx").string();
    const Case cases[] = {
        {"one job", [&] { return RunInfo(args({file})); }, TOutcome::Done},
        {"three jobs",
         [&] {
             return RunInfo(args({file, file, file}));
         },
         TOutcome::Done},
        {"three jobs at once",
         [&] {
             return RunInfo(args({file, file, file}, 3));
         },
         TOutcome::Done},
        {"a fault among them",
         [&] {
             return RunInfo(args({file, missing, file}));
         },
         TOutcome::Fault},
        {"the pair written",
         [&] {
             // The QX output is removed first, and the line after the loop looks for it again: the
             // job has to write its pair even though nobody reads the report.
             std::filesystem::remove(dir / "demo_t.qx");
             return RunGenerate(args({file}));
         },
         TOutcome::Done},
        {"JSON Lines",
         [&] {
             TJobArgs a = args({file, file});
             a.Json = true;
             a.DryRun = true;
             return RunGenerate(a);
         },
         TOutcome::Done},
        {"over the capacity",
         [&] {
             TJobArgs a = args({file});
             a.DryRun = true;
             a.Capacity = 1024;
             a.CapacityGiven = true;
             return RunGenerate(a);
         },
         TOutcome::OverCapacity},
        {"help",
         [] {
             return *TCommandLine().Parse(2, std::vector<const char*>{"qxfont", "--help"}.data());
         },
         TOutcome::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGonePipe pipe;
        // Starts from an outcome that no case expects, so a run that returned nothing useful would
        // not pass by chance.
        TOutcome outcome = TOutcome::UsageError;
        {
            const TStandInStreams use(pipe);
            outcome = c.run();
        }
        EXPECT_EQ(ExitStatus(outcome), ExitStatus(c.outcome)) << pipe.err;
        // One failed write is enough: with several jobs, one after the other or at once, none may
        // try to write again after the first has found the reader gone.
        EXPECT_EQ(pipe.outs, 1) << "the report ends at the write that found the reader gone";
        EXPECT_EQ(pipe.err.find("cannot write"), std::string::npos) << pipe.err;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "demo_t.qx"));
#ifndef _WIN32
    // The same with a real pipe: with twenty jobs, the reader is gone before the last one reports.
    std::string twenty;
    for (int k = 0; k < 20; ++k)
        twenty += " demo.qx";
    // The status of a pipeline is that of its last command, here head, so the program's own status
    // is written to a file. head leaves after one byte, while later jobs still have lines to
    // write.
    Qxfont("--version >/dev/null; ('" + std::string(QXFONT_PATH) + "' info" + twenty +
               " 2>err; echo $? >status) | head -c 1",
           dir, dir.Path());
    const auto err = test::ReadFile(dir / "err");
    EXPECT_EQ(WithoutLostBitNotes(std::string(err.begin(), err.end())), "");
    const auto status = test::ReadFile(dir / "status");
    EXPECT_EQ(std::string(status.begin(), status.end()), "0\n");
#endif
}

TEST_F(CliTest, PathsThatAreNotUtf8GoIntoJsonReplaced)
{
#ifdef _WIN32
    GTEST_SKIP() << "a name on Windows is UTF-16: there is no byte \\xFF to make one of";
#endif
    // The byte 0xFF cannot occur in UTF-8, and JSON must be UTF-8. The name is therefore shown
    // with U+FFFD, the bytes EF BF BD, in its place, while the files are still written under the
    // real name.
    const std::filesystem::path odd = dir / "odd\xFF";
    std::filesystem::create_directory(odd);
    const auto job = WriteSampleJob(odd, 64 * 1024);
    for (const std::string command : {"info", "generate"}) {
        const TRun r = Qxfont(command + " " + Quote(job) + " --json", dir);
        EXPECT_EQ(r.status, 0) << command << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_NE(doc["qx"].get<std::string>().find("odd\xEF\xBF\xBD"), std::string::npos) << doc["qx"];
    }
    EXPECT_TRUE(std::filesystem::exists(odd / "demo_t.qx"));
}

TEST_F(CliTest, ControlBytesOfNamesAreShownEscaped)
{
    // ESC ] 2 ; title BEL, CR, LF, DEL and the C1 code 0x85 in a name.
    const std::string name = "A\x1B]2;X\x07"
                             "B\r\n\x7F\x85"
                             "C";
    test::TImageBuilder b;
    b.UniformFont(1, name, 1, 0).UniformFont(2, "Next", 1, 0);
    const auto job = test::WriteJob(dir, b.Build(), test::CountingWords(256), "ctl");
    const std::string shown = "A\\x1B]2;X\\x07B\\x0D\\x0A\\x7F\\x85C";
    for (const std::string command : {"info", "generate --dry-run"}) {
        const TRun r = Qxfont(command + " " + Quote(job), dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("   1  " + shown + "  "), std::string::npos) << r.out;
        // The length is given so that the string holds exactly the four controls looked for. The
        // line feed is not among them, since the report has line feeds of its own.
        EXPECT_EQ(r.out.find_first_of(std::string("\x1B\x07\r\x7F", 4)), std::string::npos);
        // 0x85 would come out as C2 85 if it were merely converted to UTF-8, so the converted form
        // is looked for too.
        EXPECT_EQ(r.out.find("\xC2\x85"), std::string::npos);
        const auto doc = nlohmann::json::parse(Qxfont(command + " " + Quote(job) + " --json", dir).out);
        EXPECT_EQ(doc["fonts"][0]["name"], "A\x1B]2;X\x07"
                                           "B\r\n\x7F\xC2\x85"
                                           "C")
            << "JSON keeps the name exact";
    }
    const TRun note = Qxfont("generate " + Quote(job) + " --dry-run --keep 1=none", dir);
    EXPECT_NE(note.err.find("font 1 (" + shown + ") is not big"), std::string::npos) << note.err;
}

// A path's controls (C0, DEL, C1) are escaped on every line that shows it, and in JSON as \u00NN, so that
// the report holds none raw whatever the folder is named; JSON still gives the path exact.
TEST_F(CliTest, ControlsOfPathsAreEscapedInTextAndJson)
{
#ifdef _WIN32
    GTEST_SKIP() << "the folder's name holds C0 controls, which Windows refuses in names (its DEL and C1 "
                    "codes go untested here)";
#endif
    // Covers C0 controls, DEL and, with the bytes C2 9B, the C1 control U+009B. On screen that one
    // is shown by its code, \\x9B, and not as its two bytes.
    const std::string folder = "d\x1B]0;t\x07\r\x7F\xC2\x9B";
    const std::string shown = "d\\x1B]0;t\\x07\\x0D\\x7F\\x9B";
    std::filesystem::create_directory(dir / folder);
    const auto job = WriteSampleJob(dir / folder, 64 * 1024);
    const std::string raw[] = {"\x1B", "\x07", "\r", "\x7F", "\xC2\x9B"};
    for (const std::string command : {"info", "generate --dry-run", "info --json", "generate --json"}) {
        const TRun r = Qxfont(command + " " + Quote(job), dir);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
        // The raw bytes are searched for in the text and in the JSON alike, and the fault message
        // escapes them too, so a failing test does not send them to the terminal.
        for (const std::string& bytes : raw)
            EXPECT_EQ(r.out.find(bytes), std::string::npos) << command << ": raw " << EscapeControls(bytes);
        if (command.find("--json") != std::string::npos) {
            EXPECT_NE(r.out.find("\\u007f\\u009b"), std::string::npos) << r.out;
            const auto doc = nlohmann::json::parse(r.out);
            // Parsing turns the escapes back into the controls, so the path in the JSON can still
            // be used to open the file.
            EXPECT_EQ(doc["qx"], job.string());
            EXPECT_EQ(doc["fnt"], (dir / folder / "demo.fnt").string());
        } else if (command == "info") {
            EXPECT_NE(r.out.find("QX file:        " + EscapeControls((dir / folder).string()) + "/demo.qx\n"),
                      std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("Font data file: " + EscapeControls((dir / folder).string()) + "/demo.fnt\n"),
                      std::string::npos);
            EXPECT_NE(r.out.find(shown), std::string::npos);
        }
    } // What was typed, quoted back in a usage error, is escaped too.
    for (const std::string typed : {"--capacity '\x1B[31m'", "-j '\x1B[31m'"}) {
        const TRun r = Qxfont("generate " + Quote(job) + " " + typed, dir);
        EXPECT_EQ(r.status, 2) << typed;
        EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << typed << ": " << EscapeControls(r.err);
        EXPECT_NE(r.err.find("\\x1B[31m"), std::string::npos) << EscapeControls(r.err);
    }
}

TEST_F(CliTest, TablesStayAlignedWhateverTheNames)
{
    // A name of 79 characters of two bytes each, and one that grows fourfold when its controls are escaped.
    test::TImageBuilder b;
    // The second name grows from 30 characters to 120, since each control is shown as four, such
    // as \\x1B. The first has 79 characters in 158 bytes, so widths taken in bytes would push its
    // row out of line.
    b.UniformFont(1, std::string(79, '\xE9'), 1, 0)
        .UniformFont(2, std::string(30, '\x1B'), 1, 0)
        .UniformFont(3, "Short", 1, 0)
        .Bitmap(0, 768, 2, 3);
    const auto job = test::WriteJob(dir, b.Build(), test::CountingWords(1024), "wide");
    // Bytes of the form 10xxxxxx continue a UTF-8 character; counting the others counts
    // characters, and each is taken as one column here.
    auto chars = [](const std::string& line) {
        return std::count_if(line.begin(), line.end(),
                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    for (const std::string command : {"info", "info --wide", "generate --dry-run", "generate --dry-run --wide"}) {
        const TRun r = Qxfont(command + " " + Quote(job), dir);
        ASSERT_EQ(r.status, 0) << r.err;
        // The font table, from its heading to the first empty line (with generate, its totals too).
        std::istringstream lines(r.out.substr(r.out.find("Font  Name")));
        std::string line, heading;
        std::getline(lines, heading);
        int rows = 0;
        // Each row must be exactly as wide as the heading, and at least three must have been seen,
        // so an empty table cannot pass.
        while (std::getline(lines, line) && !line.empty()) {
            EXPECT_EQ(chars(line), chars(heading)) << command << "\n" << r.out;
            ++rows;
        }
        EXPECT_GE(rows, 3) << r.out;
    }
}

TEST_F(CliTest, TablesFitEightyColumnsAndWideShowsEverything)
{
    // Names of 79 characters: plain, of two bytes each, and one that only differs from another at its end.
    const std::string plain(79, 'N');
    test::TImageBuilder b;
    // The first and third names agree in 78 characters and differ in the last, so after shortening
    // they look alike; --wide must show them apart.
    b.UniformFont(1, plain, 1, 0)
        .UniformFont(2, std::string(79, '\xE9'), 1, 0)
        .UniformFont(3, std::string(78, 'N') + "2", 1, 0)
        .UniformFont(4, "Short", 1, 0);
    const auto named = test::WriteJob(dir, b.Build(), test::CountingWords(1024), "long");
    const std::string folder = dir.Path().string();
    for (const auto& job : {qx, named}) {
        for (const std::string command : {"info", "generate --dry-run", "generate --dry-run --keep 11=all",
                                          "info --map all", "generate --dry-run --map all --keep 11=all,-0x80-0xFF"}) {
            if (job == named && command.find("--keep") != std::string::npos)
                continue; // no font 11 there
            const TRun r = Qxfont(command + " " + Quote(job), dir);
            ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
            std::istringstream lines(r.out);
            std::string line;
            while (std::getline(lines, line)) {
                // Lines that hold the job's folder are left out of the measure, since a path is
                // printed whole and its length depends on where the temporary folder lies.
                if (line.find(folder) == std::string::npos) { // a path is as long as it is
                    EXPECT_LE(Utf8Chars(line), 80u) << command << "\n" << line;
                }
            }
            if (job == named) {
                // The full name must be missing from the narrow table and present with --wide, and
                // the JSON gives it whole in either case.
                EXPECT_EQ(r.out.find(plain), std::string::npos) << r.out;
                EXPECT_NE(r.out.find("NNNN\xE2\x80\xA6  "), std::string::npos) << "elided with an ellipsis\n" << r.out;
                const TRun wide = Qxfont(command + " --wide " + Quote(job), dir);
                EXPECT_NE(wide.out.find("   1  " + plain + "  "), std::string::npos) << wide.out;
                if (command == "info") { // generate shows the used fonts: only the first
                    EXPECT_NE(r.out.find("   4  Short  "), std::string::npos) << r.out;
                    EXPECT_NE(wide.out.find("   3  " + std::string(78, 'N') + "2  "), std::string::npos) << wide.out;
                }
                const auto doc = nlohmann::json::parse(Qxfont(command + " --json " + Quote(job), dir).out);
                EXPECT_EQ(doc["fonts"][0]["name"], plain) << "JSON keeps the full name";
            }
        }
    }
    // info leaves out the columns a narrow table has no room for; --wide shows them.
    EXPECT_EQ(Qxfont("info " + Quote(qx), dir).out.find("RowWords"), std::string::npos);
    EXPECT_NE(Qxfont("info --wide " + Quote(qx), dir).out.find("RowWords"), std::string::npos);
}

TEST_F(CliTest, ErrorsAndUsageErrors)
{
    struct Case {
        std::string args;
        int status;
        std::string err; // a part of what stderr says
    };
    const std::string missing = (dir / "missing.qx").string();
    // Status 2 stands for a call that was typed wrongly and 1 for a job or folder that cannot be
    // used. The table holds both kinds, so a change in where a check is made shows as a changed
    // status.
    const Case cases[] = {
        {"info " + Quote(dir / "missing.qx"), 1, "qxfont: " + missing + ": File not found"},
        {"generate " + Quote(qx) + " --keep 11=cursive", 2, "unknown group \"cursive\""},
        {"generate " + Quote(qx) + " --keep 11", 2, "--keep takes FONT=SPEC"},
        {"generate " + Quote(qx) + " --keep Nonesuch=all", 2, "--keep names font \"Nonesuch\""},
        {"generate " + Quote(qx) + " --keep Lrage=all", 2,
         "--keep names font \"Lrage\", which is neither an index 1..16 nor a font's name in this file; did you mean "
         "font 11 (Large)?"},
        {"generate " + Quote(qx) + " --keep 11=digts", 2, "unknown group \"digts\"; the groups are"},
        {"generate " + Quote(qx) + " --keep 11=digts", 2, "; did you mean digits?"},
        {"generate " + Quote(qx) + " --keep 11=,+58", 2, "--keep 11=,+58: an empty item (a comma too many?); expected"},
        {"generate " + Quote(qx) + " --keep 11=digits --keep Large=all", 2, "--keep names font 11 (Large) twice"},
        {"generate", 2, "qxfont: generate needs FILE.qx\nUsage: qxfont generate [OPTIONS] FILE.qx...\n"},
        {"frobnicate", 2, "qxfont: unknown command 'frobnicate'; the commands are info, generate, sample and help\n"},
        {"frobnicate x.qx", 2, "the commands are info, generate, sample and help"},
        {"help frobnicate", 2, "qxfont: unknown command 'frobnicate'"},
        {"help frobnicate", 2, "Run 'qxfont --help' for more."}, // the commands, not help's own help
        {"", 2, "qxfont: a command is required: info, generate, sample or help\nUsage: qxfont"},
        {"--json", 2, "qxfont: '--json' is an option of info and generate: give it after the command\n"},
        {"generate " + Quote(qx) + " --capacity 0", 2, "--capacity takes a positive number of bytes"},
        {"generate " + Quote(qx) + " -o ''", 2, "--output-dir takes a folder; an empty name is none"},
        {"info " + Quote(qx) + " --job ''", 2, "--job takes a job file; an empty name is none"},
        {"sample ''", 2, "sample takes a folder; an empty name is none"}, // not the current folder
        {"info " + Quote(qx) + " --capacity 1002", 2, "a multiple of 4: \"1002\""},
        {"generate " + Quote(qx) + " --capacity -4", 2, "--capacity"},
        {"generate " + Quote(qx) + " --capacity 12k", 2, "--capacity"},
        {"sample " + Quote(qx), 1, "qxfont: " + qx.string() + ": cannot make the folder: Not a directory\n"},
        {"sample " + Quote(dir / "new") + " --size 0", 2, "more than 0"},
    };
    for (const auto& c : cases) {
        // Run inside the job's folder, so that a command that took an empty name for the current
        // folder would leave files where the list below finds them.
        const TRun r = Qxfont(c.args, dir, dir.Path());
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(Unwrapped(r.err).find(c.err), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx"}));

    const TRun help = Qxfont("generate --help", dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--keep 13=none"), std::string::npos);
}

TEST_F(CliTest, VersionAndHelp)
{
    struct Case {
        std::string args;
        std::string out; // a part of what stdout says
    };
    // Some commands are listed twice with different text to look for, since each row checks for
    // one piece.
    const Case cases[] = {
        {"--version", "qxfont 2.0\n"},
        {"-V", "qxfont 2.0\n"},
        {"help", "Usage: qxfont"},
        {"help", "\n  help "},
        {"help help", "Usage: qxfont help [OPTIONS] [COMMAND]"},
        {"help --help", "Usage: qxfont help"},
        {"sample --help", "--size SIZE=1 "},
        {"generate --help", "--capacity SIZE=32505856"},
        {"--help", "Usage: qxfont"},
        {"help generate", "Usage: qxfont generate"},
    };
    for (const auto& c : cases) {
        const TRun r = Qxfont(c.args, dir);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << "\n" << r.out;
    }

    // A command's help speaks only of options that command takes.
    for (const std::string command : {"info", "generate", "sample"}) {
        const std::string help = Qxfont(command + " --help", dir).out;
        // Collects the long options a command's help lists: from lines that begin with two blanks
        // and a dash, the text from \"--\" to the next blank or equals sign. A line that starts \"
        // -q, --quiet \" gives \"--quiet\".
        std::vector<std::string> own;
        for (const std::string& line : Lines(help)) {
            const std::size_t at = line.find("--");
            if (line.rfind("  -", 0) == 0 && at != std::string::npos)
                own.push_back(line.substr(at, line.find_first_of(" =", at) - at));
        }
        // Then goes through each \"--word\" anywhere in the help, examples included, and demands
        // that it be among the listed ones. If a name runs to the very end of the text, `end` is
        // npos and the next search ends the loop.
        for (std::size_t at = 0; (at = help.find("--", at)) != std::string::npos;) {
            const std::size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
            const std::string named = help.substr(at, end - at);
            if (named != "--") { // "--" alone ends the options, in an example
                EXPECT_NE(std::find(own.begin(), own.end(), named), own.end()) << command << " --help names " << named;
            }
            at = end;
        }
    }
}

TEST_F(CliTest, OptionsAndFilesInAnyOrder)
{
    const std::string f = Quote(qx);
    // The reference call. Its effects are confirmed first, so the calls compared with it below
    // cannot agree merely because all of them ignored the options.
    const std::string reference = "generate --dry-run --json --keep 11=all --keep 13=none --capacity 16777216 " + f;
    const TRun expected = Qxfont(reference, dir);
    ASSERT_EQ(expected.status, 0) << expected.err;
    const auto doc = nlohmann::json::parse(expected.out);
    ASSERT_EQ(doc["memory"]["capacity"], 16777216);
    ASSERT_EQ(doc["fonts"][10]["kept"].size(), 4u);
    ASSERT_EQ(doc["fonts"][12]["kept"].size(), 0u);
    // The capacity is written in several ways with one value: 16777216 = 0x1000000 = 16 MiB =
    // 16384 KiB. Flags given twice are accepted, and options may come before the file, after it or
    // joined to their value with an equals sign.
    const std::string lines[] = {
        "generate " + f + " --dry-run --json --keep 11=all --keep 13=none --capacity 16777216",
        "generate --keep 11=all " + f + " --keep=13=none --json --capacity=16777216 --dry-run",
        "generate --json --capacity 0x1000000 --keep 11=all --dry-run --keep 13=none -- " + f,
        "generate --json --capacity 16MiB --keep 11=all " + f + " --dry-run --keep 13=none",
        "generate --capacity '16 mib' --json --dry-run --keep 13=none --keep 11=all " + f,
        "generate --dry-run --dry-run --json --json --keep 11=all --keep 13=none --capacity 16384KiB " + f,
    };
    for (const std::string& line : lines) {
        const TRun r = Qxfont(line, dir);
        EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
        // The outputs are compared as text, so even the order of the keys and the layout must not
        // depend on how the call was typed.
        EXPECT_EQ(r.out, expected.out) << line;
    }
    const TRun info = Qxfont("info --keep 11=all " + f + " --json --capacity 0x1000000 --keep 13=none", dir);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["memory"], doc["memory"]);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx"}));
}

TEST_F(CliTest, SlipsAreUsageErrorsThatSayWhatWasTyped)
{
    const std::string f = Quote(qx);
    const std::string d = Quote(dir / "new");
    struct Case {
        std::string args;
        std::string err; // the first line on stderr, after "qxfont: "
    };
    // The first line must match in full, so each row fixes the wording, the quoting of what was
    // typed, and whether a suggestion is made. A suggestion appears where the word is near a known
    // option; --fit for info gets none.
    const Case cases[] = {
        {"generate --kep 11=all " + f, "unknown option '--kep' for generate; did you mean '--keep'?"},
        {"generate " + f + " --dryrun", "unknown option '--dryrun' for generate; did you mean '--dry-run'?"},
        {"info " + f + " --fit", "unknown option '--fit' for info"},
        {"genrate " + f, "unknown command 'genrate'; did you mean 'generate'?"},
        {"help genrate", "unknown command 'genrate'; did you mean 'generate'?"},
        {"generate " + f + " --keep", "--keep needs a value: FONT=SPEC"},
        {"generate --keep 11=all 13=none " + f,
         "13=none: expected a .qx file (--keep takes one FONT=SPEC each time it is given)"},
        {"generate --dry-run " + f + " -- --json", "--json: expected a .qx file"},
        {"generate " + f + " --keep 11=all,none", "--keep 11=all,none: none keeps no group, so it goes alone"},
        {"info " + f + " --keep 11=none,digits", "--keep 11=none,digits: none keeps no group, so it goes alone"},
        {"info " + f + " --keep 11=+lower,-lower", "--keep 11=+lower,-lower: lower is both added and dropped"},
        {"generate " + f + " --capacity 4 --capacity 8", "--capacity is given more than once"},
        {"generate " + f + " --dry-run=no", "--dry-run takes no value"}, // else: not a dry run, and written
        {"info --wide=yes " + f, "--wide takes no value"},
        {"generate " + f + " --capacity abc", "--capacity: \"abc\" is not a size (as 32505856, 0x1F00000 or 31MiB)"},
        {"generate " + f + " --capacity -4", "--capacity: \"-4\" is not a size (as 32505856, 0x1F00000 or 31MiB)"},
        // A long word typed is said shortened.
        {std::string(200, 'x') + " " + f, "unknown command '" + std::string(28, 'x') + "\xE2\x80\xA6" +
                                              std::string(27, 'x') +
                                              "'; the commands are info, generate, sample and help"},
        {"generate " + f + " --capacity 31MB", "--capacity: \"31MB\": say KiB, MiB or GiB (units of 1024)"},
        {"generate " + f + " --capacity 0x1F00001", "--capacity takes a positive number of bytes, a multiple of 4: "
                                                    "\"0x1F00001\""},
        {"sample " + d + " --size abc", "--size takes more than 0 and at most 1024 MiB, as 0.5 or 512KiB: \"abc\""},
        {"sample " + d + " --size 1025", "--size takes more than 0 and at most 1024 MiB, as 0.5 or 512KiB: \"1025\""},
        {"sample " + d + " --size 2GiB", "--size takes more than 0 and at most 1024 MiB, as 0.5 or 512KiB: \"2GiB\""},
        {"sample " + d + " --shape wide", "--shape takes sample or widths, not 'wide'"},
        {"sample " + d + " " + d, "unexpected argument '" + (dir / "new").string() + "' for sample"},
        // Options of another command, given to this one.
        {"sample " + d + " --keep 11=all", "unknown option '--keep' for sample; did you mean '--help'?"},
        {"generate " + f + " --shape widths", "unknown option '--shape' for generate"},
    };
    for (const Case& c : cases) {
        const TRun r = Qxfont(c.args, dir);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
        EXPECT_EQ(Unwrapped(r.err).substr(0, Unwrapped(r.err).find('\n')), "qxfont: " + c.err) << c.args;
        // The usage line follows most messages, but not the ones that say a .qx file was expected.
        if (c.err.find("expected a .qx file") == std::string::npos) {
            EXPECT_NE(r.err.find("\nUsage: qxfont "), std::string::npos) << c.args << "\n" << r.err;
        }
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx"}));

    // With --json a slip in the options must still give an object on standard output. No file is
    // at fault, so its name is empty.
    const TRun json = Qxfont("generate " + f + " --json --kep 11=all", dir);
    EXPECT_EQ(json.status, 2);
    EXPECT_EQ(nlohmann::json::parse(json.out),
              (nlohmann::json{{"schema", 1},
                              {"error",
                               {{"file", ""},
                                {"message", "unknown option '--kep' for generate; did you mean "
                                            "'--keep'?"}}}}));
}

TEST_F(CliTest, TwoDashesEndTheOptions)
{
    // The name begins with a dash, so without \"--\" before it the program takes it for an option,
    // as the second call shows.
    std::filesystem::copy_file(dir / "demo.qx", dir / "-new.qx");
    std::filesystem::copy_file(dir / "demo.fnt", dir / "-new.fnt");
    const TRun r = Qxfont("generate --dry-run -- -new.qx", dir, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Dry run"), std::string::npos) << r.out;
    // (-o takes what follows it as its folder, as GNU short options do: -new.qx names no option.)
    const TRun unknown = Qxfont("generate --dry-run -new.qx", dir, dir.Path());
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown option '-new.qx'"), std::string::npos) << unknown.err;
}

TEST_F(CliTest, ArgumentsAreCheckedBeforeAnythingIsDerivedFromThem)
{
    // Sets up names that are easily mistaken: a folder that ends in .qx, and a job that is named
    // like an output of demo.qx.
    std::filesystem::create_directory(dir / "folder.qx");
    std::filesystem::copy_file(dir / "demo.qx", dir / "demo_t.qx");
    std::filesystem::copy_file(dir / "demo.fnt", dir / "demo_t.fnt");
    struct Case {
        std::string args; // run in the job's folder
        int status;
        std::string err; // all of stderr
    };
    // An argument that is no .qx name is a usage error with status 2; a .qx name that cannot be
    // read as a file gives 1. A suggestion is made for demo.fnt and demo, whose .qx file exists,
    // and not for notes.fnt, where there is none.
    const Case cases[] = {
        {"generate demo.fnt", 2, "qxfont: demo.fnt: expected a .qx file; did you mean demo.qx?\n"},
        {"info demo", 2, "qxfont: demo: expected a .qx file; did you mean demo.qx?\n"},
        {"info notes.fnt", 2, "qxfont: notes.fnt: expected a .qx file\n"},
        {"generate .", 2, "qxfont: .: expected a .qx file\n"},
        {"generate /dev/stdin", 2, "qxfont: /dev/stdin: expected a .qx file\n"},
        {"generate .qx", 2, "qxfont: .qx: expected a .qx file\n"},
        {"generate --dry-run demo.qx notes.txt", 2, "qxfont: notes.txt: expected a .qx file\n"},
        {"generate folder.qx", 1, "qxfont: folder.qx: a directory, not a file\n"},
        {"info folder.qx", 1, "qxfont: folder.qx: a directory, not a file\n"},
        {"generate missing.qx", 1, "qxfont: missing.qx: File not found\n"},
        {"generate --dry-run demo_t.qx", 0,
         "qxfont: note: demo_t.qx looks like an output; this job makes demo_t_t.qx and demo_t_t.fnt\n"},
    };
    for (const Case& c : cases) {
        const TRun r = Qxfont(c.args, dir, dir.Path());
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        // Compared as a whole, so a second message, about an output derived from the wrong name
        // for example, would fail the case.
        EXPECT_EQ(WithoutLostBitNotes(r.err), c.err) << c.args;
        if (c.status != 0) {
            EXPECT_EQ(r.out, "") << c.args << ": no job runs";
        }
    }
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx", "demo_t.fnt", "demo_t.qx", "folder.qx"}));
}

TEST_F(CliTest, KeepSaysWhatItKeepsAndNamesTheCandidates)
{
    // The sample's big fonts are 8, 11, 13 and 15; font 11 is "Large".
    struct Case {
        std::string keep;
        std::string kept; // font 11's groups in the JSON
    };
    // Plain names replace the defaults, names with a sign change them. The defaults are digits and
    // upper, so -upper leaves digits, while a plain `lower` leaves lower alone.
    const Case cases[] = {
        {"11=lower", R"(["lower"])"},
        {"11=+lower", R"(["digits", "upper", "lower"])"},
        {"11=-upper", R"(["digits"])"},
        {"11=+lower,-upper,+special", R"(["digits", "lower", "special"])"},
        {"large=DIGITS,Lower", R"(["digits", "lower"])"},
        {"LARGE=-all", "[]"},
        {"11=none", "[]"},
    };
    for (const Case& c : cases) {
        const TRun r = Qxfont("generate --dry-run --json " + Quote(qx) + " --keep " + c.keep, dir);
        ASSERT_EQ(r.status, 0) << c.keep << "\n" << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["fonts"][10]["kept"], nlohmann::json::parse(c.kept)) << c.keep;
    }
    const TRun bad = Qxfont("generate --dry-run " + Quote(qx) + " --keep 11=+lower,upper", dir);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("give every group a + or a -"), std::string::npos) << bad.err;
    // No font is called \"Larg\", and the message must list the fonts there are. The list is too
    // long for one line, so it is unwrapped for the search and then measured line by line.
    const TRun unknown = Qxfont("generate --dry-run " + Quote(qx) + " --keep Larg=all", dir);
    EXPECT_EQ(unknown.status, 2);
    // The candidates wrapped within 80 columns.
    const std::string unwrapped = Unwrapped(unknown.err);
    EXPECT_NE(unwrapped.find("the fonts are font 1 (Tiny), font 2 (Small)"), std::string::npos) << unknown.err;
    EXPECT_NE(unwrapped.find("font 11 (Large)"), std::string::npos) << unknown.err;
    for (const std::string& line : Lines(unknown.err))
        EXPECT_LE(Utf8Chars(line), 80u) << line;

    // Names are matched without regard to case, so \"twin\" means both fonts. The call is refused
    // and asks for an index, because either font could be the one meant.
    test::TImageBuilder b;
    b.UniformFont(1, "Twin", 1, 0).UniformFont(2, "TWIN", 1, 0);
    const auto twins = test::WriteJob(dir, b.Build(), test::CountingWords(512), "twins");
    const TRun two = Qxfont("info " + Quote(twins) + " --keep twin=all", dir);
    EXPECT_EQ(two.status, 2);
    EXPECT_NE(
        Unwrapped(two.err).find("\"twin\", the name of font 1 (Twin), font 2 (TWIN); give the index of the one meant"),
        std::string::npos)
        << two.err;
}

// --keep's codes beside its groups: what font 11 of the sample keeps, adds and drops in the JSON.
// One table of lists through both sources qxfont reads a choice from: --keep and the job file's keep
// list give the same choice, or the same message; and a font's JSON "keep" gives its choice again.
TEST_F(CliTest, KeepAndTheJobFileReadEverySpecAlike)
{
    const std::filesystem::path job = dir.Path() / "choice.qxjob";
    // An item that begins with @ names a text file whose characters are added to the font. The
    // path is absolute here, so it means the same from the job file and from the command line.
    const std::string strings = "@" + (dir / "s.txt").string();
    WriteJobFileText(dir / "s.txt", "Zoom 1:2\n");
    const std::string specs[] = {
        "digits," + strings,
        "none," + strings + ",-'Z'",
        "@",
        "digits,digits",
        "none,+58",
        "+lower,-upper,+':'",
        "-all,+digits,-'0'-'4'",
        "all,-0x80-0xFF,+0xE9",
        "Digits,UPPER,+','",
        "digts",
        ",+58",
        "none,digits",
        "+lower,-lower",
        "+5",
        "+'ab'",
    };
    for (const std::string& spec : specs) {
        SCOPED_TRACE(spec);
        std::string list;
        for (const std::string& item : KeepSpecItems(spec))
            list += (list.empty() ? "" : ", ") + TomlBasicString(item);
        const std::string text = "version = 2\n[[font]]\nindex = 11\nname = \"Large\"\nkeep = [" + list + "]\n";
        test::WriteFile(job, std::vector<std::uint8_t>(text.begin(), text.end()));
        const TRun fromFile = Qxfont("info --json " + Quote(qx) + " --job " + Quote(job), dir);
        // The spec goes through ShellWord because several hold single quotes, which the shell
        // would otherwise remove before the program saw them.
        const TRun fromKeep = Qxfont("info --json " + Quote(qx) + " --no-job --keep " + ShellWord("11=" + spec), dir);
        // A spec that --keep refuses must be refused from the file as well, each with its own
        // status: 2 for a wrong option, 1 for a faulty job file.
        if (fromKeep.status != 0) {
            EXPECT_EQ(fromKeep.status, 2) << fromKeep.err;
            EXPECT_EQ(fromFile.status, 1) << fromFile.err;
            const std::string said = Unwrapped(fromKeep.err);
            const std::string message = said.substr(said.find(": ", said.find(spec)) + 2);
            const std::string fileSaid = Unwrapped(fromFile.err);
            EXPECT_NE(fileSaid.find("choice.qxjob: line 5: " + message.substr(0, message.find('\n'))),
                      std::string::npos)
                << fileSaid << "\n"
                << said;
            continue;
        }
        ASSERT_EQ(fromFile.status, 0) << fromFile.err;
        const auto a = nlohmann::json::parse(fromFile.out)["fonts"][10];
        const auto b = nlohmann::json::parse(fromKeep.out)["fonts"][10];
        EXPECT_EQ(a, b);
        // The `keep` text of the JSON is given back as an option. The whole font entry must come
        // out the same, so the text must lose nothing of the choice, texts and single codes
        // included.
        const TRun again = Qxfont(
            "info --json " + Quote(qx) + " --no-job --keep " + ShellWord("11=" + a["keep"].get<std::string>()), dir);
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(nlohmann::json::parse(again.out)["fonts"][10], a) << "\"keep\" gives the choice again";
    }
}

TEST_F(CliTest, KeepTakesCodesBesideGroups)
{
    struct Case {
        std::string keep;
        std::string kept, add, drop; // font 11's in the JSON
    };
    // Codes may be decimal or hexadecimal, in either case of the letters, and mixed in one range:
    // -65-0x43 drops 65, 66 and 67. The first dash there is the sign and the second makes the
    // range.
    const Case cases[] = {
        {"11=digits,+0x3A", R"(["digits"])", "[58]", "[]"},
        {"11=digits,58", R"(["digits"])", "[58]", "[]"},
        {"11=all,-0xFE-255", R"(["digits", "upper", "lower", "special"])", "[]", "[254, 255]"},
        {"11=-65-0x43", R"(["digits", "upper"])", "[]", "[65, 66, 67]"}, // no group named: the defaults
        {"11=+lower,-0x41", R"(["digits", "upper", "lower"])", "[]", "[65]"},
        {"11=+0X61,-0x61", R"(["digits", "upper"])", "[]", "[97]"}, // the later item wins
        {"11=-0x61,+97", R"(["digits", "upper"])", "[97]", "[]"},
        {"Large=NONE,+32", "[]", "[32]", "[]"},
    };
    for (const Case& c : cases) {
        const TRun r = Qxfont("generate --dry-run --json " + Quote(qx) + " --keep " + c.keep, dir);
        ASSERT_EQ(r.status, 0) << c.keep << "\n" << r.err;
        const auto font = nlohmann::json::parse(r.out)["fonts"][10];
        EXPECT_EQ(font["kept"], nlohmann::json::parse(c.kept)) << c.keep;
        EXPECT_EQ(font["add"], nlohmann::json::parse(c.add)) << c.keep;
        EXPECT_EQ(font["drop"], nlohmann::json::parse(c.drop)) << c.keep;
    }

    // Faults name the item; nothing runs.
    struct Fault {
        std::string keep, err;
    };
    // The message quotes the whole option, then the item, then the part of it at fault. In
    // -128-256 the leading dash is the sign, so the part named is 128-256.
    const Fault faults[] = {
        {"11=digits,+5", "--keep 11=digits,+5: in \"+5\", \"5\" names the control code 5, which is never kept"},
        {"11=-128-256", "--keep 11=-128-256: in \"-128-256\", \"128-256\" names a code past 255"},
        {"11=0x46-0x41", "--keep 11=0x46-0x41: in \"0x46-0x41\", \"0x46-0x41\" is a range that runs backwards"},
        {"11=+0x4G", "--keep 11=+0x4G: in \"+0x4G\", \"0x4G\" is not a code"},
        {"11=digits,4-", "--keep 11=digits,4-: in \"4-\", \"4-\" is not a code"},
    };
    for (const Fault& f : faults) {
        const TRun r = Qxfont("generate " + Quote(qx) + " --keep " + f.keep, dir);
        EXPECT_EQ(r.status, 2) << f.keep << "\n" << r.err;
        EXPECT_NE(Unwrapped(r.err).find(f.err), std::string::npos) << f.keep << "\n" << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "demo_t.qx"));
}

// Codes that make up a group give the group's bytes; drops apply to a font that is not big, adds only say
// they have no effect there.
TEST_F(CliTest, CodesEqualToGroupsGiveTheSameBytesAndDropsApplyToEveryFont)
{
    // The pair made from the group alone is the reference. Upper and digits with the ten digit
    // codes dropped again must give the same bytes in both files, so the way a choice was written
    // leaves no trace in the output.
    ASSERT_EQ(Qxfont("generate " + Quote(qx) + " --keep 11=upper", dir).status, 0);
    const auto upper = test::ReadFile(dir / "demo_t.fnt");
    const auto upperQx = test::ReadFile(dir / "demo_t.qx");
    ASSERT_EQ(Qxfont("generate " + Quote(qx) + " --keep 11=digits,upper,-0x30-0x39", dir).status, 0);
    EXPECT_EQ(test::ReadFile(dir / "demo_t.fnt"), upper);
    EXPECT_EQ(test::ReadFile(dir / "demo_t.qx"), upperQx);
    ASSERT_EQ(Qxfont("generate " + Quote(qx) + " --keep 11=upper,+48-0x39", dir).status, 0);
    // The contrary case: upper with the ten digits added must differ from the reference, or the
    // equality above would prove nothing.
    EXPECT_NE(test::ReadFile(dir / "demo_t.fnt"), upper);

    // Font 2 (Small) is used and not big.
    const auto small = [&](const std::string& keep) {
        const TRun r = Qxfont("generate --dry-run --json " + Quote(qx) + keep, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        // Hands back the JSON entry of font 2 together with standard error, so each call can check
        // both the effect of an option and the note about it.
        return std::make_pair(nlohmann::json::parse(r.out)["fonts"][1], r.err);
    };
    const auto [plain, plainErr] = small("");
    const auto [dropped, droppedErr] = small(" --keep Small=-0x41-0x5A");
    EXPECT_LT(dropped["wordsAfter"], plain["wordsAfter"]) << "the drops apply";
    EXPECT_EQ(droppedErr.find("Small"), std::string::npos) << droppedErr;
    // The option adds one code and drops another. For a font that is not big the drop counts and
    // the add does not, and the note must say so without denying the drop.
    const auto [added, addedErr] = small(" --keep Small=+0x41,-0x42");
    EXPECT_NE(
        Unwrapped(addedErr).find("note: font 2 (Small) is not big: it keeps every code but those dropped; the groups "
                                 "and codes --keep adds have no effect on it"),
        std::string::npos)
        << addedErr;
    // --keep FONT=all clears the drops a job file made: it has an effect, and no note says otherwise.
    WriteJobFileText(dir / "demo.qxjob", "version = 2\n[[font]]\nindex = 2\nname = \"Small\"\ndrop = [\"0x41\"]\n");
    // The job file drops code 0x41 of font 2, and the command line's \"all\" must replace that.
    // The size then equals the one without any option, and no note may call the option useless.
    const auto [fromFile, fromFileErr] = small("");
    const auto [cleared, clearedErr] = small(" --keep Small=all");
    EXPECT_EQ(cleared["wordsAfter"], plain["wordsAfter"]);
    EXPECT_LT(fromFile["wordsAfter"], plain["wordsAfter"]);
    EXPECT_EQ(clearedErr.find("Small"), std::string::npos) << clearedErr;
    const auto [again, againErr] = small(" --keep Small=-0x41");
    EXPECT_NE(againErr.find("note: font 2 (Small) is not big; --keep has no effect on it"), std::string::npos)
        << "the same drop as the job file's: " << againErr;
    // Removed so that its drop does not enter into anything run in this folder afterwards.
    std::filesystem::remove(dir / "demo.qxjob");
}

// --save-job writes the codes as a version 2 job file, which the next run reads back.
TEST_F(CliTest, SavedCodesReadBackFromAVersionTwoJobFile)
{
    const TRun saved =
        Qxfont("generate --dry-run --save-job " + Quote(qx) + " --keep 11=digits,+0x3A --keep Small=-65-0x42", dir);
    ASSERT_EQ(saved.status, 0) << saved.err;
    const auto bytes = test::ReadFile(dir / "demo.qxjob");
    const std::string text(bytes.begin(), bytes.end());
    // The file is given version 2 because it holds `add` and `drop` lists; the run without codes
    // below gets version 1.
    EXPECT_NE(text.find("version = 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("index = 2\nname = \"Small\"\ndrop = [\"0x41-0x42\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("keep = [\"digits\"]\nadd = [\"0x3A\"]\n"), std::string::npos) << text;
    const TRun back = Qxfont("info --json " + Quote(qx), dir);
    ASSERT_EQ(back.status, 0) << back.err;
    const auto doc = nlohmann::json::parse(back.out);
    // The second run is given no options, so the codes it reports can only have come from the
    // saved file.
    EXPECT_EQ(doc["fonts"][10]["add"], nlohmann::json::parse("[58]"));
    EXPECT_EQ(doc["fonts"][1]["drop"], nlohmann::json::parse("[65, 66]"));
    EXPECT_EQ(doc["fonts"][10]["kept"], nlohmann::json::parse(R"(["digits"])"));

    // Without codes the file is version 1 again.
    ASSERT_EQ(Qxfont("generate --dry-run --save-job " + Quote(qx) + " --keep 11=digits --keep Small=", dir).status, 0);
    const auto plain = test::ReadFile(dir / "demo.qxjob");
    EXPECT_NE(std::string(plain.begin(), plain.end()).find("version = 1\n"), std::string::npos);
}

// A big font of rows of 12 words loses the top 8 bits of each row's last word: info reads the glyphs and
// says which rows of the kept glyphs hold such bits, in a note and in the JSON; --map marks them.
TEST_F(CliTest, InfoSaysWhichKeptRowsLoseSetBits)
{
    test::TImageBuilder b;
    b.AllEntries(1);
    // The function gives the number of rows for each code: two for A, B and a, one for the digit
    // 0, none for the rest. That makes seven rows, which the data below must supply in code order.
    b.Font(1, "Wide", 12, 0, [](int c) { return c == 0x41 || c == 0x42 || c == 0x61 ? 2 : c == 0x30 ? 1 : 0; });
    // The glyphs' rows in code order, each by the last word's top byte: '0', 'A' twice, 'B' twice, 'a' twice.
    std::vector<std::uint32_t> fnt;
    for (const std::uint32_t top : {0x00u, 0x80u, 0x00u, 0x00u, 0x01u, 0x00u, 0xFFu}) {
        // Eleven full words and one whose low 24 bits are set; the byte on top varies. Just the
        // top 8 bits of the last word are dropped, so a row loses something exactly where `top` is
        // not zero: the first row of A, the second of B and the second of a.
        fnt.insert(fnt.end(), 11, 0xFFFFFFFFu);
        fnt.push_back(0x00FFFFFFu | top << 24);
    }
    const auto job = test::WriteJob(dir, b.Build(), fnt, "wide");

    const TRun r = Qxfont("info " + Quote(job) + " --map 1", dir);
    // The defaults keep digits and upper, so the row lost in 'a' is not counted in the note: two
    // rows of two glyphs remain.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Unwrapped(r.err),
              "qxfont: note: font 1 (Wide): 2 rows of 2 glyphs (0x41 0x42) have set bits the conversion "
              "drops; the target never gets them\n");
    EXPECT_NE(r.out.find("  3_  # . . . . . . . . . . . . . . .\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  4_  . ! ! . . . . . . . . . . . . .\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  6_  . - . . . . . . . . . . . . . .\n"), std::string::npos) << r.out;
    // A and B have four rows of 12 words, 48 in all; after the conversion each row takes 32 words,
    // which makes 128.
    EXPECT_NE(r.out.find("  upper         2     2            48          128\n"), std::string::npos) << r.out;

    const TRun j = Qxfont("info --json " + Quote(job), dir);
    const auto font = nlohmann::json::parse(j.out)["fonts"][0];
    EXPECT_EQ(font["lostBits"], nlohmann::json::parse(R"({"rows": 2, "codes": [65, 66]})"));
    EXPECT_EQ(font["groups"]["upper"], nlohmann::json::parse(R"({"present": 2, "words": 48, "wordsAfter": 128})"));
    EXPECT_EQ(font["groups"]["control"]["present"], 0);
    // The list has the four codes that have a glyph. The fourth is 'a', shown as losing bits even
    // though it is not kept.
    ASSERT_EQ(font["codes"].size(), 4u);
    EXPECT_EQ(font["codes"][3], nlohmann::json::parse(R"({"code": 97, "group": "lower", "words": 24,
        "wordsAfter": 64, "kept": false, "losesBits": true})"));

    // Keeping 'a' as well adds its row; the pass counts the same.
    const TRun all = Qxfont("generate --dry-run --json " + Quote(job) + " --keep 1=+0x61", dir);
    EXPECT_EQ(nlohmann::json::parse(all.out)["fonts"][0]["lostBits"],
              nlohmann::json::parse(R"({"rows": 3, "codes": [65, 66, 97]})"));
}

// A big font of 12-word rows with a start of -1: each row's first word is cropped, and of the 11 words
// left the conversion drops the top 8 bits of the last (row word 11), as it does for any row of 11.
std::filesystem::path CroppedGlyphJob(const test::TTempDir& dir)
{
    // The start byte 0xFF stands for -1, the negative start that crops one word of each row.
    test::TImageBuilder b;
    b.AllEntries(1, 0xFF);
    b.Font(1, "Big", 12, 0, [](int c) { return c == 0x41 ? 2 : 0; });
    // Two rows of 12 words, blank except for the words set below. Each of these sits at a place
    // that tells bit order, cropping and loss apart in the drawing.
    std::vector<std::uint32_t> fnt(24, 0);
    fnt[0] = 0xFFFFFFFFu;  // row 0, word 0: cropped
    fnt[1] = 0x00000001u;  // row 0, word 1: its first pixel
    fnt[11] = 0x80000001u; // row 0, word 11: bit 31 dropped, bit 0 kept
    // In row 1, word 5 has bit 8 set and nothing else, so it is drawn after eight clear pixels of
    // its word.
    fnt[12 + 5] = 0x00000100u;
    return test::WriteJob(dir, b.Build(), fnt, "cropped");
}

TEST_F(CliTest, GlyphDrawsEachRowAsTheTargetGetsIt)
{
    const auto job = CroppedGlyphJob(dir);
    // A cropped word is drawn as 32 blanks and a clear word as 32 dots, so each word takes 32
    // columns and a row of 12 words 384.
    const std::string blank(32, ' '), clear(32, '.');
    auto repeat = [](const std::string& s, int n) {
        std::string all;
        for (int k = 0; k < n; ++k)
            all += s;
        return all;
    };
    const TRun r = Qxfont("info " + Quote(job) + " --glyph Big:0x41", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // A heading, an empty line, the glyph's own line and one line for each of its two rows.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_NE(lines[0].find("bit 0 of word 0 first"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "font 1 (Big), code 0x41 'A': 2 rows of 12 words; 24 words, " +
                            std::to_string(2 * ConvertedRowWordsFor(12, TStartByte{0xFF})) +
                            " after; kept; a negative start crops 1 word of each row (blank); 1 row loses 1 set bit "
                            "to the conversion (!)");
    // Row 0, read by words: the cropped one blank, word 1 with its first pixel set, nine clear
    // words, then word 11 with bit 0 kept and bit 31 lost. The set bits of the cropped word are
    // not drawn and not counted as lost.
    EXPECT_EQ(lines[3], blank + "#" + std::string(31, '.') + repeat(clear, 9) + "#" + std::string(30, '.') + "!");
    EXPECT_EQ(lines[4], blank + repeat(clear, 4) + std::string(8, '.') + "#" + std::string(23, '.') + repeat(clear, 6));

    // Most significant bit first: each word mirrored, the words in their order.
    const TRun msb = Qxfont("info " + Quote(job) + " --glyph 1:65 --msb-first", dir);
    ASSERT_EQ(msb.status, 0) << msb.err;
    // In word 11 the lost bit 31 now comes first and the kept bit 0 last. The cropped word stays
    // at the left, since just the bits within a word change places.
    EXPECT_EQ(Lines(msb.out).at(3),
              blank + std::string(31, '.') + "#" + repeat(clear, 9) + "!" + std::string(30, '.') + "#");

    const TRun j = Qxfont("info " + Quote(job) + " --glyph Big:0x41-0x42 --json", dir);
    ASSERT_EQ(j.status, 0) << j.err;
    const auto doc = nlohmann::json::parse(j.out);
    ASSERT_EQ(doc["glyphs"].size(), 2u);
    const auto& a = doc["glyphs"][0];
    EXPECT_EQ(a["font"], 1);
    EXPECT_EQ(a["name"], "Big");
    EXPECT_EQ(a["code"], 65);
    EXPECT_EQ(a["rowWords"], 12);
    EXPECT_EQ(a["rows"], 2);
    EXPECT_EQ(a["croppedWords"], 1);
    // The JSON gives the words as they stand in the file, the cropped one too. 2147483649 is
    // 0x80000001, bits 31 and 0.
    EXPECT_EQ(a["words"][0], nlohmann::json::parse("[4294967295, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2147483649]"));
    EXPECT_EQ(a["words"][1][5], 256);
    // The mask is 0 for the cropped word: cropping is not loss.
    EXPECT_EQ(a["lostMask"], nlohmann::json::parse("[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4278190080]"));
    EXPECT_EQ(a["lostRows"], nlohmann::json::parse("[0]"));
    EXPECT_EQ(a["lostBits"], 1);
    // Code 0x42 was asked for and has no glyph. It still gets its entry, with no rows, so the list
    // matches the codes requested.
    const auto& b = doc["glyphs"][1];
    EXPECT_EQ(b["rows"], 0);
    EXPECT_EQ(b["words"], nlohmann::json::array());
    EXPECT_EQ(b["lostRows"], nlohmann::json::array());
}

// --glyph's codes are --keep's, groups included; the font ends at the last colon outside a quoted character.
TEST(GlyphArg, CodesAreReadAsKeepReadsThem)
{
    // 66 is 0x42 and already part of the range, so it does not appear a second time. The group's
    // digits follow at the end, in code order.
    const TGlyphArg a = ParseGlyphArg("Large:0x41-0x43,'a',66,digits");
    EXPECT_EQ(a.Font, "Large");
    std::vector<int> codes = {0x41, 0x42, 0x43, 'a'};
    for (int c = '0'; c <= '9'; ++c)
        codes.push_back(c);
    EXPECT_EQ(a.Codes, codes) << "in the order given, each once";
    // Both the font's name and the quoted characters hold a colon here, and the comma between the
    // quotes of the last item is a character, not a separator.
    EXPECT_EQ(ParseGlyphArg("Big:Font:':',','").Font, "Big:Font");
    EXPECT_EQ(ParseGlyphArg("Big:Font:':',','").Codes, (std::vector<int>{':', ','}));
    EXPECT_EQ(ParseGlyphArg("3:SPECIAL").Codes.size(), 129u);
    EXPECT_EQ(ParseGlyphArg("3:all").Codes.front(), 32);
    for (const char* bad : {"3", "3:", ":65", "3:65,,66", "3:300", "3:0x43-0x41", "3:digit"})
        EXPECT_THROW(ParseGlyphArg(bad), std::invalid_argument) << bad;
}

TEST_F(CliTest, GlyphRefusesWhatItCannotDraw)
{
    const auto job = CroppedGlyphJob(dir);
    struct TCase {
        std::string Args;
        int Status;
        std::string Said;
    };
    // Each refusal comes before anything is drawn, so standard output must be empty in all of
    // these cases.
    const TCase cases[] = {
        {"--glyph Big", 2, "--glyph takes FONT:CODES"},
        {"--glyph Big:0x10", 2, "control code 16"},
        {"--glyph Big:capitals", 2, "neither a code"},
        {"--glyph Nothing:0x41", 2, "--glyph names font \"Nothing\""},
        {"--glyph Big:0x41 --map 1", 2, "excludes"},
        {"--msb-first", 2, "requires --glyph"},
        {"--glyph Big:0x41 " + Quote(job), 2, "one job, not of 2"},
    };
    for (const TCase& c : cases) {
        const TRun r = Qxfont("info " + Quote(job) + " " + c.Args, dir);
        EXPECT_EQ(r.status, c.Status) << c.Args << "\n" << r.err;
        EXPECT_NE(Unwrapped(r.err).find(c.Said), std::string::npos) << c.Args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.Args;
    }
    // A glyph past the end of the font data: nothing is drawn, the file and the glyph are named.
    test::WriteFile(job.parent_path() / "cropped.fnt", test::WordsToBytes(std::vector<std::uint32_t>(13, 0)));
    // The data file now holds 13 words, enough for the first row of 12 and one word of the second.
    // The glyph needs 24, and a row that could have been drawn must not appear on its own.
    const TRun r = Qxfont("info " + Quote(job) + " --glyph Big:0x41", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(Unwrapped(r.err).find("cropped.fnt: Read beyond end of file: font 1 (Big), code 0x41 ends at word 24"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, NotesAndWarningsGoToStandardErrorAndQuietKeepsThemBack)
{
    const TRun info = Qxfont("info " + Quote(qx) + " --keep 1=none", dir);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.find("is not big"), std::string::npos) << info.out;
    EXPECT_EQ(WithoutLostBitNotes(info.err), "qxfont: note: font 1 (Tiny) is not big; --keep has no effect on it\n");
    const TRun json = Qxfont("info " + Quote(qx) + " --keep 1=none --json", dir);
    // The notes on standard error are the same with and without --json; the JSON carries them in
    // `warnings` besides.
    EXPECT_EQ(json.err, info.err);
    const std::size_t losing = SampleFontsLosingBits();
    EXPECT_GT(losing, 0u) << "the sample's Large font draws into the bits the conversion drops";
    // One warning for the option without effect on font 1, and one for each font that loses bits.
    // The test above makes sure there is at least one of those.
    EXPECT_EQ(nlohmann::json::parse(json.out)["warnings"].size(), 1 + losing) << "that one and the fonts losing bits";

    // With -q both streams stay empty although there are notes to give, and the pair is written
    // all the same.
    const TRun quiet = Qxfont("generate -q " + Quote(qx) + " --keep 1=none", dir);
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir / "demo_t.qx"));
    EXPECT_EQ(Qxfont("sample --quiet " + Quote(dir / "more"), dir).out, "");
    // JSON that was asked for is still printed with --quiet; it is the result of the call and not
    // a message about it.
    EXPECT_NE(Qxfont("generate --quiet --json --dry-run " + Quote(qx), dir).out.find("\"schema\""), std::string::npos);
}

// The job file beside the QX file gives the same pair, byte for byte, as the same choices as --keep.
TEST_F(CliTest, GenerateWithTheJobFileEqualsGenerateWithTheSameKeeps)
{
    // A second folder holds the same sample, so one job can take its choices from a file and the
    // other from options without either seeing the other's.
    test::TTempDir other;
    const auto qx2 = WriteSampleJob(other.Path(), 64 * 1024);
    WriteJobFileText(JobFileNameFor(qx), "version = 1\n[[font]]\nindex = 8\nname = \"Clock\"\nkeep = []\n"
                                         "[[font]]\nindex = 13\nname = \"Ticker\"\nkeep = [\"lower\", \"special\"]\n");
    const TRun withFile = Qxfont("generate " + Quote(qx), dir);
    ASSERT_EQ(withFile.status, 0) << withFile.err;
    EXPECT_NE(withFile.out.find("Choices from " + JobFileNameFor(qx).string()), std::string::npos) << withFile.out;
    // An empty list in the job file and an empty value after \"8=\" both mean that no group is
    // kept.
    const TRun withKeeps = Qxfont("generate " + Quote(qx2) + " --keep 8= --keep 13=lower,special", other);
    ASSERT_EQ(withKeeps.status, 0) << withKeeps.err;
    EXPECT_EQ(withKeeps.out.find("Choices from"), std::string::npos);
    for (const char* name : {"demo_t.fnt", "demo_t.qx"})
        EXPECT_EQ(test::ReadFile(dir / name), test::ReadFile(other / name)) << name;

    // --no-job ignores it; --keep overrides it font by font.
    const TRun ignored = Qxfont("info " + Quote(qx) + " --no-job --json", dir);
    ASSERT_EQ(ignored.status, 0) << ignored.err;
    const auto doc = nlohmann::json::parse(ignored.out);
    EXPECT_TRUE(doc["job"].is_null());
    // Font 8 is on its defaults again, which shows that the file's empty list was not read.
    EXPECT_EQ(doc["fonts"][7]["kept"], nlohmann::json::array({"digits", "upper"}));
    const TRun overridden = Qxfont("info " + Quote(qx) + " --keep 8=digits --json", dir);
    ASSERT_EQ(overridden.status, 0) << overridden.err;
    const auto doc2 = nlohmann::json::parse(overridden.out);
    EXPECT_EQ(doc2["job"], JobFileNameFor(qx).string());
    // The option replaces the entry of font 8, while font 13 keeps what the job file says.
    EXPECT_EQ(doc2["fonts"][7]["kept"], nlohmann::json::array({"digits"}));
    EXPECT_EQ(doc2["fonts"][12]["kept"], nlohmann::json::array({"lower", "special"}));
}

// --fit --save-job --dry-run writes the choices in effect and nothing else; they read back the same, and
// the --keep options --fit prints give them too.
TEST_F(CliTest, SaveJobWritesTheChoicesInEffectAndTheyReadBack)
{
    const TRun fit =
        Qxfont("generate " + Quote(qx) + " --fit --capacity 300000 --keep 15=none --dry-run --save-job --json", dir);
    ASSERT_EQ(fit.status, 0) << fit.err;
    // Even in a dry run the job file is written, and with it comes the lock file that goes with
    // its name. The pair and the job's own lock file must be absent.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{PathText(CompanionLockFile(JobFileNameFor(qx)).filename()),
                                                     "demo.fnt", "demo.qx", "demo.qxjob"}));
    const auto fitted = nlohmann::json::parse(fit.out);
    EXPECT_EQ(fitted["savedJob"], JobFileNameFor(qx).string());
    const auto bytes = test::ReadFile(JobFileNameFor(qx));
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("capacity = 300000\n"), std::string::npos);

    const TRun again = Qxfont("generate " + Quote(qx) + " --dry-run --json", dir);
    ASSERT_EQ(again.status, 0) << again.err;
    const auto reread = nlohmann::json::parse(again.out);
    EXPECT_EQ(reread["job"], JobFileNameFor(qx).string());
    // No capacity is given in this call, so the equal figures show that the saved 300000 was read
    // back with the groups.
    EXPECT_EQ(reread["memory"], fitted["memory"]) << "the capacity comes from the file too";
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(reread["fonts"][k]["kept"], fitted["fonts"][k]["kept"]) << k + 1;
    const TRun over = Qxfont("info " + Quote(qx) + " --capacity 400000 --json", dir);
    ASSERT_EQ(over.status, 0) << over.err;
    EXPECT_EQ(nlohmann::json::parse(over.out)["memory"]["capacity"], 400000) << "--capacity over the file's";

    // The text report gives the choice as --keep options, which give the same choice without the file.
    const TRun text =
        Qxfont("generate " + Quote(qx) + " --no-job --fit --capacity 300000 --keep 15=none --dry-run", dir);
    ASSERT_EQ(text.status, 0) << text.err;
    const auto at = text.out.find("--keep ");
    ASSERT_NE(at, std::string::npos) << text.out;
    // Gathers the printed options into one line: the first from where it begins, then each
    // following line that is indented by at least four blanks. The first line with less
    // indentation ends the list.
    std::string keeps; // the options, on the lines that go on from theirs
    std::istringstream optionLines(text.out.substr(at));
    for (std::string line; std::getline(optionLines, line) && (keeps.empty() || line.rfind("    ", 0) == 0);)
        keeps += (keeps.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
    // The option for font 15 is given again because the printed ones cover the fonts that --fit
    // chose. Together they must give the choice of the saved file, with neither a file nor --fit
    // in play.
    const TRun replay =
        Qxfont("generate " + Quote(qx) + " --no-job --capacity 300000 --keep 15=none --dry-run --json " + keeps, dir);
    ASSERT_EQ(replay.status, 0) << keeps << "\n" << replay.err;
    const auto replayed = nlohmann::json::parse(replay.out);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(replayed["fonts"][k]["kept"], fitted["fonts"][k]["kept"]) << keeps;
}

// --save-job writes the job file with the pair: the report names it (text and JSON) only once it is in
// place. A job file that cannot be written fails the run before anything is written, with the pair as it
// was and the error in JSON too. --job names a new job file for --save-job to create.
TEST_F(CliTest, SaveJobWritesTheJobFileWithThePairOrNothing)
{
    const auto job = JobFileNameFor(qx);
    const TRun saved = Qxfont("generate " + Quote(qx) + " --keep 8=none --save-job --json", dir);
    ASSERT_EQ(saved.status, 0) << saved.err;
    const auto doc = nlohmann::json::parse(saved.out);
    EXPECT_EQ(doc["savedJob"], job.string());
    EXPECT_TRUE(doc["written"].get<bool>());
    // Font 8 is the first font in the saved file, so it is entry 0 of the list here, unlike in the
    // JSON reports, where each font has its place.
    EXPECT_EQ(ReadJobFile(RealFileSystem(), job).Fonts[0].Spec.Groups, TFontOptions::None());
    const TRun text = Qxfont("generate " + Quote(qx) + " --keep 8=all --save-job", dir);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Saved the choices to " + job.string() + "\n"), std::string::npos) << text.out;
    const auto pair = std::make_pair(test::ReadFile(dir / "demo_t.fnt"), test::ReadFile(dir / "demo_t.qx"));

    std::filesystem::remove(job);
    // A folder with the job file's name cannot be replaced by a file, which makes saving fail.
    // --no-job is needed so that the run does not stop earlier, on reading it.
    std::filesystem::create_directory(job);
    for (const std::string json : {"", " --json"}) {
        const TRun refused = Qxfont("generate " + Quote(qx) + " --no-job --keep 8=none --save-job" + json, dir);
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_NE(refused.err.find(job.string() + ": a directory, not a file"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find("wrote"), std::string::npos) << refused.err;
        if (!json.empty()) {
            const auto error = nlohmann::json::parse(refused.out);
            EXPECT_EQ(error["error"]["file"], job.string());
        }
        // The pair on disk was made with font 8 keeping everything, and the refused run asked for
        // nothing. Equal bytes show that the run did not get as far as writing.
        EXPECT_EQ(std::make_pair(test::ReadFile(dir / "demo_t.fnt"), test::ReadFile(dir / "demo_t.qx")), pair)
            << "nothing written";
    }

    const auto fresh = dir / "fresh.qxjob";
    const TRun created = Qxfont("generate " + Quote(qx) + " --job " + Quote(fresh) + " --save-job --keep 8=none", dir);
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(ReadJobFile(RealFileSystem(), fresh).Fonts[0].Spec.Groups, TFontOptions::None());
    // The contrast to the call before: without --save-job a job file named by --job is there to be
    // read, so a missing one is an error.
    const TRun missing = Qxfont("generate " + Quote(qx) + " --job " + Quote(dir / "none.qxjob"), dir);
    EXPECT_EQ(missing.status, 1) << "without --save-job, --job's file must exist";
}

// Before any job runs, a call whose jobs would write the same file (by path, or the same file by device
// and inode), give one job twice, or replace a file one of them reads is refused: exit 2, both named,
// nothing written. Jobs of distinct outputs run as before.
TEST_F(CliTest, JobsThatCollideAreRefusedBeforeAnyRuns)
{
#ifdef _WIN32
    GTEST_SKIP() << "two of the cases are made of symbolic links (the others, of paths, go untested here)";
#endif
    for (const char* sub : {"a", "b", "out", "l"})
        std::filesystem::create_directory(dir / sub);
    // Two separate jobs with the same file name, so their outputs collide once both are sent to
    // one folder.
    const auto a = WriteSampleJob(dir / "a", 64 * 1024);
    const auto b = WriteSampleJob(dir / "b", 64 * 1024);
    // l/demo.qx is another job whose font data file is a's output, written by an earlier run.
    ASSERT_EQ(Qxfont("generate -q " + Quote(a), dir).status, 0);
    // The job in l takes its font data through a link to an output of a. Running a together with
    // it would replace data that l reads.
    std::filesystem::copy_file(a, dir / "l" / "demo.qx");
    std::filesystem::create_symlink(dir / "a" / "demo_t.fnt", dir / "l" / "demo.fnt");
    // c/demo.qx's outputs are links to b's outputs: the same files by identity, other paths.
    std::filesystem::create_directory(dir / "c");
    const auto c = WriteSampleJob(dir / "c", 64 * 1024);
    ASSERT_EQ(Qxfont("generate -q " + Quote(b), dir).status, 0);
    // The link gives c an output path of its own that leads to b's file, so comparing paths alone
    // would let both jobs write it.
    std::filesystem::create_symlink(dir / "b" / "demo_t.fnt", dir / "c" / "demo_t.fnt");

    struct TCase {
        std::string args;
        std::vector<std::string> named;
        std::string why;
    };
    const std::vector<TCase> cases = {
        {Quote(a) + " " + Quote(b) + " -o " + Quote(dir / "out"), {a.string(), b.string()}, "both jobs write"},
        {Quote(a) + " " + Quote(dir / "b" / ".." / "a" / "demo.qx"), {a.string()}, "the same job is given twice"},
        {Quote(b) + " " + Quote(c) + " -j 2", {b.string(), c.string()}, "both jobs write"},
        {Quote(dir / "l" / "demo.qx") + " " + Quote(a),
         {(dir / "l" / "demo.fnt").string(), (dir / "a" / "demo_t.fnt").string()},
         "replace"},
        {Quote(dir / "l" / "demo.qx") + " -o " + Quote(dir / "a"), {(dir / "l" / "demo.fnt").string()}, "replace"},
        {Quote(a) + " " + Quote(dir / "a" / "demo_t.qx"), {(dir / "a" / "demo_t.qx").string()}, "replace"},
    };
    for (const TCase& k : cases) {
        // Recorded for each case, so that a refused call that had still written the output would
        // be noticed.
        const auto before = test::ReadFile(dir / "a" / "demo_t.fnt");
        const TRun r = Qxfont("generate " + k.args, dir);
        EXPECT_EQ(r.status, 2) << k.args << "\n" << r.err;
        for (const std::string& name : k.named)
            EXPECT_NE(r.err.find(name), std::string::npos) << k.args << "\n" << r.err;
        EXPECT_NE(Unwrapped(r.err).find(k.why), std::string::npos) << r.err;
        // The only line feed must be the last character, so the collision is said in one message
        // and not once for each job.
        EXPECT_EQ(Unwrapped(r.err).find("\n"), Unwrapped(r.err).size() - 1) << "said once: " << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << k.args;
        EXPECT_EQ(test::ReadFile(dir / "a" / "demo_t.fnt"), before);
        const TRun json = Qxfont("generate --json " + k.args, dir);
        EXPECT_EQ(json.status, 2);
        EXPECT_NE(nlohmann::json::parse(json.out)["error"]["message"].get<std::string>().find(k.why),
                  std::string::npos);
    }
    // The same two jobs without a common folder write to their own, and must be accepted.
    const TRun apart = Qxfont("generate -q " + Quote(a) + " " + Quote(b), dir);
    EXPECT_EQ(apart.status, 0) << apart.err;
    const TRun dry = Qxfont("generate -q --dry-run " + Quote(a) + " " + Quote(a), dir);
    EXPECT_EQ(dry.status, 0) << "a dry run replaces nothing: " << dry.err;
}

// An output whose name would be longer than a file name may be is refused before the pass runs, naming it;
// nothing is created, not even the lock.
TEST_F(CliTest, AnOutputNameTooLongIsRefusedBeforeThePass)
{
    // A name may have 255 bytes. With the stem of 251 the input's name takes exactly 255 with its
    // ending, and the added _t makes the output's 257, so the input can exist while its output
    // cannot.
    const std::string stem(251, 'n'); // <stem>.fnt fits; <stem>_t.fnt has 257 bytes
    std::filesystem::create_directory(dir / "long");
    std::filesystem::copy_file(qx, dir / "long" / (stem + ".qx"));
    std::filesystem::copy_file(dir / "demo.fnt", dir / "long" / (stem + ".fnt"));
    const TRun r = Qxfont("generate " + Quote(dir / "long" / (stem + ".qx")), dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(Unwrapped(r.err).find(stem + "_t.fnt: the name is 257"), std::string::npos) << r.err;
    EXPECT_NE(Unwrapped(r.err).find("longer than a file name may be (255)"), std::string::npos) << r.err;
    const auto entries = std::filesystem::directory_iterator(dir / "long");
    // Just the two files copied in; a lock or a temporary file would make the count larger.
    EXPECT_EQ(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)), 2) << "nothing created";
}

// JSON's kept arrays, turned into --keep options, give the same choices, the empty one included.
TEST_F(CliTest, KeptArraysRoundTripAsKeepOptions)
{
    const TRun first = Qxfont("info " + Quote(qx) + " --keep 8=none --keep 11=all --keep 13=lower --json", dir);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto doc = nlohmann::json::parse(first.out);
    std::string keeps;
    // Builds the options from the arrays by joining the groups with commas. Fonts that are not big
    // are skipped, since the groups have no effect there. Font 8 keeps nothing, which gives
    // \"--keep 8=\" with an empty value.
    for (const auto& f : doc["fonts"]) {
        if (!f["big"])
            continue;
        std::string groups;
        for (const auto& g : f["kept"])
            groups += (groups.empty() ? "" : ",") + g.get<std::string>();
        keeps += " --keep " + std::to_string(f["index"].get<int>()) + "=" + groups;
    }
    EXPECT_NE(keeps.find("--keep 8= "), std::string::npos) << keeps;
    const TRun second = Qxfont("info " + Quote(qx) + " --json" + keeps, dir);
    ASSERT_EQ(second.status, 0) << keeps << "\n" << second.err;
    EXPECT_EQ(nlohmann::json::parse(second.out)["fonts"], doc["fonts"]);
}

// A fault in the job file stops the run with the file, the line and the fault; nothing is written.
TEST_F(CliTest, AFaultyJobFileStopsTheRunAndNothingIsWritten)
{
    struct Case {
        std::string text, err;
    };
    const std::string job = JobFileNameFor(qx).string();
    const Case cases[] = {
        {"version = 1\nkept = 3\n", job + ": line 2: unknown key \"kept\""},
        {"version = 3\n", job + ": line 1: version 3 is not one"},
        {"version = 1\n[[font]]\nindex = 8\nname = \"Big\"\nkeep = []\n",
         job + ": line 2: font 8 is named \"Clock\" in demo.qx, not \"Big\""},
        {"version = 1\n[[font]]\nindex = 8\nname = \"Clock\"\nkeep = [\"numbers\"]\n",
         job + ": line 5: unknown group \"numbers\""},
    };
    for (const Case& c : cases) {
        WriteJobFileText(JobFileNameFor(qx), c.text);
        const TRun r = Qxfont("generate " + Quote(qx), dir);
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_NE(Unwrapped(r.err).find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx", "demo.qxjob"})) << c.text;
        // The same job with the same broken file runs when the file is ignored, so the fault lies
        // in the choices and not in the job.
        EXPECT_EQ(Qxfont("generate " + Quote(qx) + " --dry-run --no-job", dir).status, 0) << "--no-job ignores it";
    }

    const TRun missing = Qxfont("info " + Quote(qx) + " --job " + Quote(dir / "none.qxjob"), dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.qxjob: File not found"), std::string::npos) << missing.err;

    // A font listed that is not big: a note, and the run goes on.
    WriteJobFileText(JobFileNameFor(qx), "version = 1\n[[font]]\nindex = 1\nname = \"Tiny\"\nkeep = []\n");
    const TRun note = Qxfont("generate " + Quote(qx) + " --dry-run", dir);
    EXPECT_EQ(note.status, 0) << note.err;
    EXPECT_NE(Unwrapped(note.err).find("note: " + job + ": line 2: font 1 (Tiny) is not big"), std::string::npos)
        << note.err;
}

// --job - reads the job file from standard input, and --job takes a pipe too (`--job <(git show ...)`):
// the same choices as the file itself; a stream is bounded as a file is, and --save-job cannot write one.
TEST_F(CliTest, TheJobFileFromStandardInputOrAPipe)
{
#ifdef _WIN32
    GTEST_SKIP() << "the test reads through the shell's redirections and mkfifo(1), which are POSIX";
#endif
    WriteJobFileText(dir / "choices.qxjob",
                     "version = 1\n[[font]]\nindex = 11\nname = \"Large\"\nkeep = [\"digits\", \"lower\"]\n");
    const TRun file = Qxfont("info --json demo.qx --job choices.qxjob", dir, dir.Path());
    ASSERT_EQ(file.status, 0) << file.err;
    const auto expected = nlohmann::json::parse(file.out)["fonts"];
    EXPECT_EQ(expected[10]["kept"], nlohmann::json::parse(R"(["digits", "lower"])"));
    // One byte more than a job file may have, sent through a pipe, where no size can be asked for
    // beforehand. The bound must therefore be kept while reading.
    const std::string tooLong = "head -c " + std::to_string(JobFileMaxBytes + 1) + " /dev/zero | ";
    struct Case {
        std::string name, before, job, after;
        int status;
        std::string err;
    };
    // `before` is shell text that sets up the source: a named pipe is fed by a command in the
    // background, since opening it to write waits for a reader. `after` holds a redirection where
    // one is needed.
    const Case cases[] = {
        {"standard input", "", "-", " <choices.qxjob", 0, ""},
        {"a pipe", "mkfifo p; cat choices.qxjob >p & ", "p", "", 0, ""},
        {"standard input too long", tooLong, "-", "", 1,
         "qxfont: standard input: not a job file: it has more than 65536 bytes"},
        {"a fault in standard input", "printf 'version = 1\\n[[font]]\\nindex = 99\\n' | ", "-", "", 1,
         "qxfont: standard input: line 3: "},
        {"a pipe too long", "mkfifo q; " + tooLong + "cat >q & ", "q", "", 1, "qxfont: q: not a job file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Begins with a harmless --version because Qxfont puts the program's path first, while
        // these cases need shell commands before the real call.
        const TRun r = Qxfont("--version >/dev/null; " + c.before + "'" + std::string(QXFONT_PATH) +
                                  "' info --json demo.qx --job " + c.job + c.after,
                              dir, dir.Path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(nlohmann::json::parse(r.out)["fonts"], expected);
        }
    }
    // Standard input cannot be written back to, so asking to save there is a usage error and not a
    // failure of the run.
    const TRun save = Qxfont("generate demo.qx --job - --save-job <choices.qxjob", dir, dir.Path());
    EXPECT_EQ(save.status, 2);
    EXPECT_NE(save.err.find("--save-job cannot write the job file to standard input"), std::string::npos) << save.err;
}

// Every message is in the tool's shape, "qxfont: FILE: message", in its own words (no library's), with
// the hint where one is plain.
TEST_F(CliTest, MessagesAreInTheToolsShapeWithTheirHints)
{
    std::filesystem::create_directory(dir / "folder.qx");
    // Two broken job files: 300 nested arrays on one line, and an array that is opened and not
    // closed. Both must be reported in the program's own form, with a line number.
    WriteJobFileText(dir / "deep.qxjob", "a = " + std::string(300, '[') + std::string(300, ']') + "\n");
    WriteJobFileText(dir / "open.qxjob", "version = 1\nx = [\n");
    struct Case {
        std::string args; // run in the job's folder
        std::string err;  // the first line of standard error
    };
    const Case cases[] = {
        {"info folder.qx", "qxfont: folder.qx: a directory, not a file"},
        {"generate demo.fnt", "qxfont: demo.fnt: expected a .qx file; did you mean demo.qx?"},
        {"info ''", "qxfont: expected a .qx file, not an empty name"},
        {"info -odd.qx", "qxfont: unknown option '-odd.qx' for info; a file: qxfont info -- -odd.qx"},
        {"info demo.qx --job demo.qx",
         "qxfont: demo.qx: not a job file: it is not UTF-8 text (a job file is TOML text)"},
        {"info demo.qx --job demo.fnt", "qxfont: demo.fnt: not a job file: it has "},
        {"info demo.qx --job deep.qxjob", "qxfont: deep.qxjob: line 1: values nested too deeply"},
        {"info demo.qx --job open.qxjob", "qxfont: open.qxjob: line 2: not valid TOML: in array: "},
        {"info short.qx", "qxfont: short.qx: not a QX file: it has 100 bytes, a QX file has 21568"},
    };
    // A QX file of 100 bytes, too short for its format; its empty partner is there so that the
    // size is what gets reported.
    test::WriteFile(dir / "short.qx", std::vector<std::uint8_t>(100));
    test::WriteFile(dir / "short.fnt", {});
    for (const Case& c : cases) {
        const TRun r = Qxfont(c.args, dir, dir.Path());
        EXPECT_NE(r.status, 0) << c.args;
        const std::string first = r.err.substr(0, r.err.find('\n'));
        // The expected text must stand at the start of the first line, and may be followed by
        // more, such as the number of bytes found or the parser's reason.
        EXPECT_EQ(first.rfind(c.err, 0), 0u) << c.args << "\n" << r.err;
        EXPECT_NE(first.back(), '.') << c.args << ": no closing period";
        for (const std::string words : {"Error while", "TOML_", "utf-8", " is a directory"})
            EXPECT_EQ(r.err.find(words), std::string::npos) << c.args << "\n" << r.err;
    }
    // A broken job file beside the QX file: --no-job is the way past it.
    WriteJobFileText(dir / "demo.qxjob", "version = 1\nkept = 3\n");
    const TRun broken = Qxfont("info demo.qx", dir, dir.Path());
    EXPECT_NE(broken.err.find("demo.qxjob: line 2: unknown key \"kept\"; "), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find(" (--no-job ignores it)\n"), std::string::npos) << broken.err;
}

// sample writes a job where there is none, and replaces one only with --force.
TEST_F(CliTest, SampleReplacesAJobOnlyWithForce)
{
    const auto before = test::ReadFile(qx);
    // The data file is replaced by four bytes that a written sample would overwrite, so a refused
    // command that had still touched the file would show.
    test::WriteFile(dir / "demo.fnt", {1, 2, 3, 4});
    const TRun refused = Qxfont("sample " + Quote(dir.Path()), dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Unwrapped(refused.err),
              "qxfont: " + (dir / "demo.qx").string() + ": there already; --force replaces it\n");
    EXPECT_EQ(test::ReadFile(dir / "demo.fnt"), (std::vector<std::uint8_t>{1, 2, 3, 4})) << "left as it was";
    // Both spellings of the option must work. 0.0625 MiB is 64 KiB, the size the fixture used, so
    // the QX file comes out as it was at the start.
    for (const std::string force : {"--force", "-f"}) {
        const TRun r = Qxfont("sample " + force + " --size 0.0625 " + Quote(dir.Path()), dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::ReadFile(qx), before);
        EXPECT_GT(test::ReadFile(dir / "demo.fnt").size(), 4u);
    }
}

// One syntax: the job file takes --keep's words and --capacity's units, and sample --size takes units.
TEST_F(CliTest, TheJobFileAndTheOptionsSpeakTheSameWords)
{
    WriteJobFileText(dir / "demo.qxjob",
                     "version = 1\ncapacity = \"16MiB\"\n[[font]]\nindex = 11\nname = \"Large\"\n"
                     "keep = [\"ALL\"]\n[[font]]\nindex = 13\nname = \"Ticker\"\nkeep = [\"+lower\", \"-upper\"]\n");
    // The same choices are given once in the file and once as options, in capitals, with signs and
    // with a unit. Fonts and memory are compared as whole objects, so a difference in any figure
    // would show.
    const TRun fromFile = Qxfont("info --json " + Quote(qx), dir);
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const TRun fromOptions =
        Qxfont("info --json --no-job --capacity 16MiB --keep 11=all --keep 13=+lower,-upper " + Quote(qx), dir);
    ASSERT_EQ(fromOptions.status, 0) << fromOptions.err;
    const auto a = nlohmann::json::parse(fromFile.out);
    const auto b = nlohmann::json::parse(fromOptions.out);
    EXPECT_EQ(a["fonts"], b["fonts"]);
    EXPECT_EQ(a["memory"], b["memory"]);
    EXPECT_EQ(a["memory"]["capacity"], 16 * 1024 * 1024);

    // Three spellings of 1048576 bytes. The first pass writes the folder that the following ones
    // are compared with; in that pass the file is compared with itself. The bare number 1 further
    // down counts in MiB.
    for (const std::string size : {"1MiB", "1024KiB", "0x100000"}) {
        const TRun r = Qxfont("sample --size " + size + " " + Quote(dir / size), dir);
        EXPECT_EQ(r.status, 0) << size << r.err;
        EXPECT_EQ(test::ReadFile(dir / size / "demo.fnt"), test::ReadFile(dir / "1MiB" / "demo.fnt")) << size;
    }
    EXPECT_EQ(Qxfont("sample --size 1 " + Quote(dir / "one"), dir).status, 0);
    EXPECT_EQ(test::ReadFile(dir / "one" / "demo.fnt"), test::ReadFile(dir / "1MiB" / "demo.fnt"));
}

// Every line qxfont writes fits 80 columns (when not a terminal) on the sample and widths jobs, named as
// a user in their folder names them: reports, lines of several jobs, faults, hints and help.
TEST_F(CliTest, EveryLineFitsEightyColumns)
{
    std::filesystem::create_directory(dir / "w");
    WriteSampleJob(dir / "w", 64 * 1024, TSampleShape::Widths);
    const std::string longName = "a-folder-named-at-length-as-users-name-their-projects";
    std::filesystem::create_directory(dir / longName);
    WriteSampleJob(dir / longName, 64 * 1024, TSampleShape::Sample);
    WriteSampleJob(dir / longName / "old", 64 * 1024, TSampleShape::Widths);
    // Leaves the outputs of another job beside the one in the long folder. A check there then
    // finds a pair that exists and is not its own, which gives the longest kind of message.
    ASSERT_EQ(Qxfont("generate -q -o " + longName + " " + longName + "/old/demo.qx", dir, dir.Path()).status, 0);
    // Both entries name the wrong font for their index, so the fault has names and a path to fit
    // into its lines.
    WriteJobFileText(dir / "wrong.qxjob", "version = 1\n[[font]]\nindex = 8\nname = \"Big\"\nkeep = []\n"
                                          "[[font]]\nindex = 11\nname = \"Huge\"\nkeep = []\n");
    // Each command with the exit status it ends with: one that crashed or said nothing fits any width.
    struct TCase {
        std::string Command;
        int Status;
    };
    const TCase cases[] = {
        {"info demo.qx", 0},
        {"info w/demo.qx", 0},
        {"generate --dry-run demo.qx", 0},
        {"generate --dry-run w/demo.qx --keep 1=all", 0},
        {"generate --dry-run --fit --capacity 300000 demo.qx", 0},
        {"generate --dry-run --fit --capacity 4KiB demo.qx", 3},
        {"info --capacity 100000 demo.qx", 0},
        {"generate --dry-run --capacity 100000 demo.qx w/demo.qx", 3},
        {"info demo.qx w/demo.qx demo.qx", 0},
        {"generate --check demo.qx w/demo.qx", 6},
        {"generate --check --keep 11=all demo.qx", 6},
        {"info demo.qx --keep 17=all", 2},
        {"info demo.qx --keep Larg=all", 2},
        {"info demo.qx --capacity -4", 2},
        {"info demo.qx --job wrong.qxjob", 1},
        {"info demo.qx --keep 11=all,none", 2},
        {"info demo.qx --keep 11=al", 2},
        {"info demo.qx --keep 11=digits,+0x10", 2},
        {"info demo.qx -j 300", 2},
        {"sample --size 2GiB x", 2},
        {"generate demo.fnt", 2},
        {"info -odd.qx", 2},
        {"generate --check " + longName + "/demo.qx", 6}, // a pair that is not the job's
        {"sample " + longName, 1},                        // a job there already
        {"--help", 0},
        {"help info", 0},
        {"help generate", 0},
        {"help sample", 0},
        {"help help", 0},
    };
    for (const TCase& c : cases) {
        // Run in the job's folder with relative names, so the lines hold the short paths a user
        // would type and not the temporary folder's.
        const TRun r = Qxfont(c.Command, dir, dir.Path());
        EXPECT_EQ(r.status, c.Status) << c.Command << "\n" << r.out << r.err;
        EXPECT_FALSE(r.out.empty() && r.err.empty()) << c.Command << ": said nothing";
        // Both streams are measured together, reports as well as messages.
        for (const std::string& line : Lines(r.out + r.err))
            EXPECT_LE(Utf8Chars(line), 80u) << c.Command << "\n" << line;
    }
}

// A text file drives every used font's choice: the same bytes as the codes it holds typed as +CODE items,
// from the command line and from the job file; @FILE adds a text to one font as +CODE items would.
TEST_F(CliTest, TextsChooseTheCharactersWithTheBytesOfTheSameCodes)
{
    // '0' '1' '2' ':' 'A' and 0xE9, with a BOM, CRLF and a tab that are no characters of the target.
    WriteJobFileText(dir / "s.txt", "\xEF\xBB\xBF"
                                    "0:12\r\nA\t\xC3\xA9\r\n");
    // First drops the codes 32 to 255 and then adds the six characters of the text. The later item
    // wins, so exactly those six remain, and the same list works for fonts that are big and for
    // those that are not.
    const std::string codes = "-32-255,+0x30-0x32,+0x3A,+0x41,+0xE9";
    std::string keeps;
    const TEditorState state = Sample();
    // The options are made for the fonts in use, since a text applies to those.
    for (int i = 1; i <= FontCount; ++i)
        if (state.FontUsed[i])
            keeps += " --keep " + std::to_string(i) + "=none," + codes;
    // Reads the pair anew at each call, so it gives the files of the run just before it. Each
    // comparison below depends on the run above it having written them.
    const auto outputs = [&] {
        return std::make_pair(test::ReadFile(dir / "demo_t.fnt"), test::ReadFile(dir / "demo_t.qx"));
    };

    const TRun typed = Qxfont("generate " + Quote(qx) + keeps, dir);
    ASSERT_EQ(typed.status, 0) << typed.err;
    const auto expected = outputs();
    const TRun text = Qxfont("generate " + Quote(qx) + " --text " + Quote(dir / "s.txt"), dir);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(outputs(), expected) << "--text";
    EXPECT_NE(text.out.find("Characters from " + (dir / "s.txt").string() + " (every used font)"), std::string::npos)
        << text.out;

    // The job file's text, relative to its folder, read from another folder; the same bytes in latin-1.
    WriteJobFileText(JobFileNameFor(qx), "version = 1\ntext = [\"s.txt\"]\n");
    // Run from the parent folder, where no s.txt of this test lies, so the name in the job file
    // has to be taken from the job file's own folder.
    const TRun fromJob = Qxfont("generate " + Quote(qx), dir, dir.Path().parent_path());
    ASSERT_EQ(fromJob.status, 0) << fromJob.err;
    EXPECT_EQ(outputs(), expected) << "the job file's text";
    // The accented letter is the single byte E9 here, which is not valid UTF-8; read as latin-1 it
    // is the same code as before.
    WriteJobFileText(dir / "l.txt", "0:12\nA\xE9\n");
    WriteJobFileText(JobFileNameFor(qx), "version = 1\ntextEncoding = \"latin-1\"\ntext = [\"l.txt\"]\n");
    ASSERT_EQ(Qxfont("generate " + Quote(qx), dir).status, 0);
    EXPECT_EQ(outputs(), expected) << "latin-1";
    ASSERT_EQ(Qxfont("generate " + Quote(qx) + " --no-job --text-encoding latin-1 --text " + Quote(dir / "l.txt"), dir)
                  .status,
              0);
    EXPECT_EQ(outputs(), expected) << "--text-encoding latin-1";

    // @FILE adds the text's characters to one font, as +CODE items; --text then --keep adds to the text.
    ASSERT_EQ(Qxfont("generate --no-job " + Quote(qx) + " --keep 11=digits,@" + Quote(dir / "s.txt"), dir).status, 0);
    // The pair made with @FILE is the reference for the next run, which types the codes that the
    // text adds beyond the digits.
    const auto added = outputs();
    ASSERT_EQ(Qxfont("generate --no-job " + Quote(qx) + " --keep 11=digits,+0x3A,+0x41,+0xE9", dir).status, 0);
    EXPECT_EQ(outputs(), added) << "@FILE";
    const TRun both =
        Qxfont("info --no-job --json " + Quote(qx) + " --text " + Quote(dir / "s.txt") + " --keep 11=+0x3B", dir);
    ASSERT_EQ(both.status, 0) << both.err;
    const auto doc = nlohmann::json::parse(both.out);
    // Takes a font's number from 1 and collects the codes marked as kept, in the order the report
    // lists them.
    const auto kept = [&](int font) {
        std::vector<int> keptCodes;
        for (const auto& c : doc["fonts"][font - 1]["codes"])
            if (c["kept"] == true)
                keptCodes.push_back(c["code"]);
        return keptCodes;
    };
    // The option adds 0x3B to the text's characters for font 11 alone. Font 2 keeps the text's six
    // and no more, although a font that is not big otherwise keeps every code that is not dropped.
    EXPECT_EQ(kept(11), (std::vector<int>{0x30, 0x31, 0x32, 0x3A, 0x3B, 0x41, 0xE9}));
    EXPECT_EQ(kept(2), (std::vector<int>{0x30, 0x31, 0x32, 0x3A, 0x41, 0xE9})) << "a font that is not big too";
    EXPECT_EQ(doc["fonts"][10]["texts"], nlohmann::json::array({(dir / "s.txt").string()}));
    EXPECT_EQ(doc["fonts"][3]["texts"], nlohmann::json::array()) << "font 4 is used by no entry";
}

// Characters a text asks for and a font has no glyph for are said per font, and listed in the JSON.
TEST_F(CliTest, MissingGlyphsOfATextAreSaid)
{
    // The sample job's fonts have no glyph for the C1 codes: U+0085 is 0x85.
    WriteJobFileText(dir / "s.txt", "A\xC2\x85");
    // Two codes without a glyph are asked for: 0x85 by the text and 0x86 by an option. Just the
    // one from the text may be listed as missing.
    const TRun r =
        Qxfont("generate --dry-run --json " + Quote(qx) + " --keep 11=+0x86 --text " + Quote(dir / "s.txt"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["fonts"][10]["missing"], nlohmann::json::array({0x85})) << "+CODE items are not counted";
    EXPECT_EQ(doc["fonts"][3]["missing"], nlohmann::json::array()) << "an unused font";
    EXPECT_NE(Unwrapped(r.err).find("note: font 11 (Large): the text uses 0x85, which the font has no glyph for: "
                                    "the target shows nothing there"),
              std::string::npos)
        << r.err;
    const TRun plain = Qxfont("info --json " + Quote(qx), dir);
    EXPECT_EQ(nlohmann::json::parse(plain.out)["fonts"][10]["missing"], nlohmann::json::array());
}

// A text is decoded strictly: a fault names the file, the line and the column, and nothing is written.
TEST_F(CliTest, ATextThatCannotBeReadOrDecodedStopsTheRun)
{
    WriteJobFileText(dir / "strings.txt", "12:30\nPrice \xE2\x82\xAC\n");
    // The second line holds the euro sign, U+20AC, which is valid UTF-8 but lies above 255, so it
    // has no code on the target.
    const TRun r = Qxfont("generate " + Quote(qx) + " --text " + Quote(dir / "strings.txt"), dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Unwrapped(r.err), "qxfont: " + (dir / "strings.txt").string() +
                                    ":2:7: '\xE2\x82\xAC' (U+20AC) has no code: the target's codes are 0 to 255\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "demo_t.fnt"));
    const TRun json = Qxfont("info --json " + Quote(qx) + " --keep 11=@" + Quote(dir / "strings.txt"), dir);
    EXPECT_EQ(json.status, 2);
    const auto error = nlohmann::json::parse(json.out)["error"];
    // \"Price \" takes six characters, so the sign is at column 7. The first line takes six bytes
    // with its line feed, and six more precede the sign, which gives the byte offset 12.
    EXPECT_EQ(error["line"], 2);
    EXPECT_EQ(error["column"], 7);
    EXPECT_EQ(error["byteOffset"], 12);

    const TRun missing = Qxfont("generate " + Quote(qx) + " --text " + Quote(dir / "none.txt"), dir);
    // A text that is not there gives 1, whereas one that cannot be decoded gives 2.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(Unwrapped(missing.err), "qxfont: " + (dir / "none.txt").string() + ": File not found\n");
    // A text the job file names: both files named.
    WriteJobFileText(JobFileNameFor(qx), "version = 1\ntext = [\"none.txt\"]\n");
    // The path in the message is the full one, made from the job file's folder, even though the
    // job file itself says just none.txt.
    const TRun named = Qxfont("generate " + Quote(qx), dir);
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(Unwrapped(named.err), "qxfont: " + JobFileNameFor(qx).string() + ": text " + (dir / "none.txt").string() +
                                        ": File not found\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "demo_t.fnt"));
}

// The job file records the texts, not their codes: a run reads them again, so --check goes stale when the
// strings change, until the pair is made again; --save-job writes them back relative to its folder.
TEST_F(CliTest, TheJobFilesTextsAreReadAgainAtEachRun)
{
    std::filesystem::create_directory(dir / "texts");
    WriteJobFileText(dir / "texts" / "menu.txt", "Menu\n");
    // A second folder outside the job's, so that one text lies below the job file and the other
    // does not.
    test::TTempDir elsewhere;
    WriteJobFileText(elsewhere / "clock.txt", "0123456789:");
    const TRun saved = Qxfont("generate --save-job " + Quote(qx) + " --text " + Quote(dir / "texts" / "menu.txt") +
                                  " --keep Clock=none,@" + Quote(elsewhere / "clock.txt"),
                              dir);
    ASSERT_EQ(saved.status, 0) << saved.err;
    const auto bytes = test::ReadFile(JobFileNameFor(qx));
    const std::string text(bytes.begin(), bytes.end());
    // The text below the job file's folder is saved relative to it, the one elsewhere with its
    // full path.
    EXPECT_NE(text.find("version = 1\ntext = [\"texts/menu.txt\"]\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find("name = \"Clock\"\nkeep = [\"none\", \"@" + (elsewhere / "clock.txt").generic_string() + "\"]\n"),
        std::string::npos)
        << text;
    // The check reads its choices and texts from the saved job file alone, and finds the pair that
    // was made from the options.
    EXPECT_EQ(Qxfont("generate --check " + Quote(qx), dir).status, 0);

    WriteJobFileText(dir / "texts" / "menu.txt", "Menu!\n");
    // One character was added to the text and nothing else was touched, neither the job file nor
    // the inputs. Had the codes been saved in place of the name, the pair would still count as
    // current.
    const TRun stale = Qxfont("generate --check " + Quote(qx), dir);
    EXPECT_EQ(stale.status, 6) << stale.err;
    EXPECT_NE(stale.out.find("Stale"), std::string::npos) << stale.out;
    ASSERT_EQ(Qxfont("generate " + Quote(qx), dir).status, 0);
    EXPECT_EQ(Qxfont("generate --check " + Quote(qx), dir).status, 0);
    WriteJobFileText(elsewhere / "clock.txt", "0123456789:.");
    // The same holds for the text that a single font names with @FILE.
    EXPECT_EQ(Qxfont("generate --check " + Quote(qx), dir).status, 6) << "a font's own text";
}

} // namespace
} // namespace qx
