#pragma once

#include "JobFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// What applying the job file at an import did, for the front end to tell.
struct TJobLoadReport {
    enum class TSource {
        Defaults,    // no job file, and nothing carried over: every big font on its defaults
        CarriedOver, // no job file: options kept from the previous job by font index
        JobFile,     // the job file's choices (the matching fonts')
        Faulty,      // the job file could not be read: every big font on its defaults
    };
    TSource Source = TSource::Defaults;
    std::filesystem::path File;          // the job file beside the QX file
    std::vector<std::string> Mismatches; // fonts whose choice was not applied, each with its line
    std::vector<std::string> Notes;      // fonts listed that are not big
    std::string Error;                   // with Faulty: "demo.qxjob: line 3: ..."

    // "Choices from demo.qxjob", "Options carried over from the previous job by font index", or empty.
    std::string StatusText() const;
    // The mismatches and notes, or the fault, as one text to show; empty when there is nothing to tell.
    std::string ProblemsText() const;
};

// The job file as an editor window keeps it: which file belongs to the job in the editor, the choices
// it holds, and whether the editor's choices differ from them.
class TJobChoices {
public:
    // Right after a successful import into `state`: reads the job file beside the QX file when there is
    // one and applies its choices (a big font it does not list, or lists under another name, gets the
    // defaults). Without one the options stay as the import left them, carried over by font index.
    TJobLoadReport Load(TEditorState& state, TFileSystem& fs);

    // Whether the editor's choices differ from the file's (or, with no file, from the defaults).
    bool Modified(const TEditorState& state) const;

    // Writes the editor's choices to the job file (with the capacity the job names, if any); from then on
    // they are the saved ones. Throws QxError, the saved choices unchanged.
    void Save(const TEditorState& state, TFileSystem& fs, bool sync = true);

    // What saving `state`'s choices would lose: empty when the job file is the one read (or saved) last,
    // there was none and there is none, or what it holds now is what the editor holds. Otherwise a sentence saying why
    // the file holds more than the editor does (it could not be read, or it changed on disk since) and what of it would
    // be lost.
    std::string LossOnSave(const TEditorState& state, TFileSystem& fs) const;

    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    std::optional<TJobFile> saved_;
    std::optional<TFileIdentity> identity_; // of the file read or saved last; none when there was none
    std::string unread_;                    // why the file could not be read at the import
};

} // namespace qx
