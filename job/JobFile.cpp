/*
 * Turns job files into editor choices and back. Reading goes from ReadJobFileFor through
 * ParseJobFile, where toml++ handles the syntax and TJobReader the meaning, to a TJobFile;
 * MatchJob then sets it against the fonts of the loaded image, and ApplyJob copies the result into
 * the editor. Writing goes the other way, from JobFromState through JobFileText to WriteJobFile,
 * which replaces the file by a rename. ChoicesDiffer uses the same matching as a load, so both
 * agree on what a file means.
 */
#include "JobFile.h"

#include "editor/Import.h"
#include "formats/QxError.h"
#include "formats/QxImage.h"
#include "formats/Text.h"
#include "generate/OutputFiles.h"

#include <toml++/toml.h>

#include <algorithm>
#include <sstream>

namespace qx {

namespace {

// Joins the names with commas and a final "and", as in "a, b and c". The first name is tested for
// first, so a single group would get no separator.
std::string GroupList()
{
    std::string s;
    for (std::size_t k = 0; k < CharGroups.size(); ++k)
        s += std::string(k == 0 ? "" : k + 1 == CharGroups.size() ? " and " : ", ") + CharGroups[k].Name;
    return s;
}

std::string Quoted(const std::string& utf8) { return "\"" + EscapeControls(utf8) + "\""; }

std::string Quoted(std::string_view utf8) { return Quoted(std::string(utf8)); }

// Reads the parsed document, throwing at the first fault with its line.
class TJobReader {
public:
    // Only a reference to the path is kept, so the path must outlive the reader.
    explicit TJobReader(const std::filesystem::path& file) : file_(file) {}

    // Accepts no unknown keys and no wrong types: value_exact does not convert, so version = 1.0
    // is refused although it equals a whole number.
    TJobFile Read(const toml::table& root)
    {
        TJobFile job;
        bool version = false;
        // toml++ keeps a table's keys sorted, so this is not the order of the file. A missing
        // version can therefore only be told after the loop, and of several faults the one under
        // the key that sorts first is reported.
        for (auto&& [key, node] : root) {
            const std::string_view k = key.str();
            if (k == "version") {
                const auto v = node.value_exact<std::int64_t>();
                if (!v)
                    Fail(node, "version must be a whole number");
                if (*v != JobFileVersion)
                    Fail(node, "version " + std::to_string(*v) + " is not one this program reads (it reads version " +
                                   std::to_string(JobFileVersion) + ")");
                version = true;
            } else if (k == "capacity") {
                const auto v = node.value_exact<std::int64_t>();
                // The sign is checked before the cast below, which would turn a negative number
                // into a huge capacity.
                if (!v || *v <= 0 || *v % 4 != 0)
                    Fail(node, "capacity must be a positive number of bytes, a multiple of 4");
                job.Capacity = static_cast<std::uint64_t>(*v);
            } else if (k == "font") {
                const toml::array* fonts = node.as_array();
                // Once every element is known to be a table, as_table() in the loop below cannot
                // return null.
                if (!fonts || !fonts->is_homogeneous(toml::node_type::table))
                    Fail(node, "font must be a list of [[font]] tables");
                for (const toml::node& f : *fonts)
                    job.Fonts.push_back(ReadFont(*f.as_table()));
            } else {
                Fail(key.source(),
                     "unknown key " + Quoted(k) + "; a job file holds version, capacity and [[font]] tables");
            }
        }
        if (!version)
            Fail(1, "no version; a job file starts with version = " + std::to_string(JobFileVersion));
        // Sorting brings entries with the same index next to each other, so comparing neighbours
        // finds every duplicate. Callers also get the fonts in index order, however the file lists
        // them.
        std::stable_sort(job.Fonts.begin(), job.Fonts.end(),
                         [](const TJobFont& a, const TJobFont& b) { return a.Index < b.Index; });
        for (std::size_t k = 1; k < job.Fonts.size(); ++k)
            if (job.Fonts[k].Index == job.Fonts[k - 1].Index) {
                const TJobFont& first = std::min(job.Fonts[k], job.Fonts[k - 1], ByLine);
                const TJobFont& second = std::max(job.Fonts[k], job.Fonts[k - 1], ByLine);
                Fail(second.Line, "font " + std::to_string(second.Index) + " is listed twice (first on line " +
                                      std::to_string(first.Line) + ")");
            }
        return job;
    }

private:
    static bool ByLine(const TJobFont& a, const TJobFont& b) { return a.Line < b.Line; }

    TJobFont ReadFont(const toml::table& table)
    {
        TJobFont font;
        // Kept in the font so that MatchJob can still name the line once the parsed document is
        // gone.
        font.Line = static_cast<int>(table.source().begin.line);
        bool index = false, name = false, keep = false;
        for (auto&& [key, node] : table) {
            const std::string_view k = key.str();
            if (k == "index") {
                const auto v = node.value_exact<std::int64_t>();
                if (!v || *v < 1 || *v > FontCount)
                    Fail(node, "index must be a font index from 1 to " + std::to_string(FontCount));
                font.Index = static_cast<int>(*v);
                index = true;
            } else if (k == "name") {
                const auto v = node.value_exact<std::string>();
                if (!v)
                    Fail(node, "name must be a string");
                font.Name = *v;
                name = true;
            } else if (k == "keep") {
                font.Keep = ReadGroups(node);
                keep = true;
            } else {
                Fail(key.source(), "unknown key " + Quoted(k) + " in [[font]]; a font has index, name and keep");
            }
        }
        // Names the first missing key in this order. An empty keep list counts as present and
        // means that no group is kept.
        const char* missing = !index ? "index" : !name ? "name" : !keep ? "keep" : nullptr;
        if (missing)
            Fail(font.Line, std::string("[[font]] without ") + missing + "; a font has index, name and keep");
        return font;
    }

    TFontOptions ReadGroups(const toml::node& node)
    {
        // Starts from no groups rather than the default options, since the list names exactly what
        // is kept. The duplicate test below relies on this: a group already set can only come from
        // an earlier item in the list.
        TFontOptions options = TFontOptions::None();
        const toml::array* groups = node.as_array();
        if (!groups)
            Fail(node, "keep must be a list of groups, as in keep = [\"digits\", \"upper\"]");
        for (const toml::node& g : *groups) {
            const auto name = g.value_exact<std::string>();
            if (!name)
                Fail(g, "keep must list group names: " + GroupList());
            const auto group = std::find_if(CharGroups.begin(), CharGroups.end(),
                                            [&](const TCharGroup& c) { return *name == c.Name; });
            if (group == CharGroups.end())
                Fail(g, "unknown group " + Quoted(*name) + "; the groups are " + GroupList());
            if (Keeps(options, *group))
                Fail(g, "group " + Quoted(*name) + " is listed twice");
            SetKeeps(options, *group, true);
        }
        return options;
    }

    [[noreturn]] void Fail(int line, const std::string& fault)
    {
        // The line goes into the message and the path beside it; the other two overloads end here
        // too.
        throw QxError("line " + std::to_string(line) + ": " + fault, file_);
    }
    [[noreturn]] void Fail(const toml::source_region& where, const std::string& fault)
    {
        Fail(static_cast<int>(where.begin.line), fault);
    }
    [[noreturn]] void Fail(const toml::node& node, const std::string& fault) { Fail(node.source(), fault); }

    const std::filesystem::path& file_;
};

// `key = "value"`, the value quoted and escaped by toml++.
std::string TomlStringLine(const char* key, const std::string& utf8)
{
    std::ostringstream out;
    out << toml::toml_formatter{toml::table{{key, utf8}}, toml::format_flags::allow_unicode_strings};
    return out.str();
}

// A file name as a comment can hold it: control characters as \xNN, and every byte above 0x7F too
// when the name is not UTF-8 (a TOML file is UTF-8 throughout).
std::string CommentText(const std::string& name)
{
    std::string escaped = EscapeControls(name);
    try {
        (void)toml::parse("# " + escaped);
        return escaped;
    } catch (const toml::parse_error&) {
        static constexpr char Hex[] = "0123456789ABCDEF";
        std::string ascii;
        for (const char ch : escaped) {
            // Plain char may be signed, in which case a byte above 0x7F would be negative and
            // index outside Hex. As unsigned, the byte 0xE9 gives 14 and 9, written as \xE9.
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x80)
                ascii += ch;
            else
                ascii += std::string("\\x") + Hex[b >> 4] + Hex[b & 15];
        }
        return ascii;
    }
}

// Names in the image are Latin-1 and those in a job file UTF-8, so they can only be compared after
// this conversion.
std::string ImageName(const TEditorState& state, int font) { return Latin1ToUtf8(state.QxImage.FontName(font)); }

} // namespace

std::filesystem::path JobFileNameFor(const std::filesystem::path& qxFile)
{
    std::filesystem::path job = qxFile;
    return job.replace_extension(".qxjob");
}

// Only ASCII letters are folded, so the result does not depend on the locale: DEMO.QXJOB gives
// DEMO.qx. A path with another extension comes back as it is.
std::filesystem::path QxFileNameForJob(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    for (char& ch : extension)
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    if (extension != ".qxjob")
        return file;
    std::filesystem::path qx = file;
    return qx.replace_extension(".qx");
}

// A syntax error from toml++ is rethrown as a QxError in the same "line N: ..." form that
// TJobReader uses, so callers handle one kind of fault.
TJobFile ParseJobFile(std::string_view text, const std::filesystem::path& file)
{
    toml::table root;
    try {
        root = toml::parse(text, std::string_view(file.filename().string()));
    } catch (const toml::parse_error& e) {
        throw QxError("line " + std::to_string(e.source().begin.line) + ": " +
                          EscapeControls(std::string(e.description())),
                      file);
    }
    return TJobReader(file).Read(root);
}

TJobFile ReadJobFile(TFileSystem& fs, const std::filesystem::path& file)
{
    const auto in = fs.OpenRead(file);
    const std::uint64_t size = in->Size();
    // Checked before the buffer is allocated, so a huge file under this name costs no memory. A
    // file of exactly the limit is still read.
    if (size > JobFileMaxBytes)
        throw QxError("is not a job file: it has " + std::to_string(size) + " bytes, a job file has at most " +
                          std::to_string(JobFileMaxBytes),
                      file);
    std::string text(static_cast<std::size_t>(size), '\0');
    in->ReadExact(0, text.data(), text.size());
    return ParseJobFile(text, file);
}

std::optional<TJobFile> ReadJobFileFor(TFileSystem& fs, const std::filesystem::path& qxFile)
{
    const std::filesystem::path file = JobFileNameFor(qxFile);
    // Only a missing file means no choices. Anything else under the name goes on to the read, and
    // its errors reach the caller instead of passing for an absent file.
    if (fs.Kind(file) == TFileKind::Missing)
        return std::nullopt;
    return ReadJobFile(fs, file);
}

// Changes nothing in the editor. Each listed index must lie within 1 to FontCount, which ReadFont
// ensures for a parsed file.
TJobMatch MatchJob(const TJobFile& job, const TEditorState& state)
{
    TJobMatch match;
    match.Capacity = job.Capacity;
    for (int i = 1; i <= FontCount; ++i)
        if (state.BigFont[i])
            match.Options[i] = TFontOptions{};
    const std::string qxName =
        state.QxFileName.empty() ? "the image" : std::filesystem::path(state.QxFileName).filename().string();
    for (const TJobFont& f : job.Fonts) {
        const std::string line = "line " + std::to_string(f.Line) + ": ";
        const std::string name = ImageName(state, f.Index);
        // The name is compared before the size: if the file lists font 3 as "Title" and the image
        // calls it "Body", that is a mismatch even when the font is not big. Its choice is dropped
        // and a big font stays on the defaults set above.
        if (name != f.Name) {
            match.Mismatches.push_back(line + "font " + std::to_string(f.Index) + " is named " + Quoted(name) + " in " +
                                       EscapeControls(qxName) + ", not " + Quoted(f.Name));
            continue;
        }
        if (!state.BigFont[f.Index]) {
            match.Notes.push_back(line + FontLabel(state.QxImage, f.Index) + " is not big; its choice has no effect");
            continue;
        }
        match.Options[f.Index] = f.Keep;
        match.Listed[f.Index] = true;
    }
    return match;
}

// Options of fonts that are not big stay untouched. With an empty match, every big font goes back
// to its defaults.
void ApplyJob(TEditorState& state, const TJobMatch& match)
{
    for (int i = 1; i <= FontCount; ++i)
        if (state.BigFont[i])
            state.FontOptions[i] = match.Options[i];
}

TJobFile JobFromState(const TEditorState& state, std::optional<std::uint64_t> capacity)
{
    TJobFile job;
    job.Capacity = capacity;
    for (int i = 1; i <= FontCount; ++i)
        if (state.BigFont[i])
            job.Fonts.push_back(TJobFont{i, ImageName(state, i), state.FontOptions[i], 0});
    return job;
}

bool ChoicesDiffer(const TEditorState& state, const std::optional<TJobFile>& saved)
{
    // Compares with what the file would apply, not with its raw entries, so a big font that it
    // does not list, or lists under another name, counts as saved with the defaults.
    const TJobMatch match = saved ? MatchJob(*saved, state) : TJobMatch{};
    for (int i = 1; i <= FontCount; ++i)
        if (state.BigFont[i] && state.FontOptions[i] != (saved ? match.Options[i] : TFontOptions{}))
            return true;
    return false;
}

std::string JobFileText(const TJobFile& job, const std::string& qxFileName)
{
    std::string text = "# Choices for " + CommentText(qxFileName) + " (QX Font Editor)\n";
    text += "version = " + std::to_string(JobFileVersion) + "\n";
    if (job.Capacity)
        text += "capacity = " + std::to_string(*job.Capacity) + "\n";
    // Sorts pointers, so the caller's job keeps its own order.
    std::vector<const TJobFont*> fonts;
    for (const TJobFont& f : job.Fonts)
        fonts.push_back(&f);
    std::stable_sort(fonts.begin(), fonts.end(),
                     [](const TJobFont* a, const TJobFont* b) { return a->Index < b->Index; });
    for (const TJobFont* f : fonts) {
        text +=
            "\n[[font]]\nindex = " + std::to_string(f->Index) + "\n" + TomlStringLine("name", f->Name) + "\nkeep = [";
        bool first = true;
        // Walks the groups in table order, so equal choices give equal text in whatever order an
        // earlier file named them.
        for (const TCharGroup& g : CharGroups)
            if (Keeps(f->Keep, g)) {
                text += std::string(first ? "" : ", ") + "\"" + g.Name + "\"";
                first = false;
            }
        text += "]\n";
    }
    return text;
}

// Until the rename, the earlier file stays as it was: if a step before it throws, the destructor
// of temp removes the new file.
void WriteJobFile(TFileSystem& fs, const std::filesystem::path& file, const TJobFile& job,
                  const std::string& qxFileName, bool sync)
{
    const std::string text = JobFileText(job, qxFileName);
    fs.CheckOutputName(file);
    TTempOutput temp(fs, file, sync);
    // The replacement takes on the earlier file's attributes before any text is written to it; a
    // first save has none to copy.
    if (const auto attributes = fs.Attributes(file))
        temp.Output().SetAttributes(*attributes);
    temp.Output().Write(text.data(), text.size());
    // The file has to be complete before it takes the job file's name, and Release comes only
    // after the rename, so that a failed rename still gets the new file removed.
    temp.Close();
    fs.Rename(temp.Path(), file);
    temp.Release();
    // Flushes the folder so that the rename itself lasts through a power cut. A bare file name has
    // an empty parent path, which stands for the current folder.
    if (sync)
        fs.SyncDirectory(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
}

} // namespace qx
