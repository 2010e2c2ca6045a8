#pragma once

#include "editor/EditorState.h"
#include "formats/FileSystem.h"
#include "generate/Generate.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// `--job -`: the job file is read from standard input.
inline constexpr const char* StdinJobFile = "-";
// What messages call it.
inline constexpr const char* StdinName = "standard input";

// qxfont's options on the job file.
struct TJobFileArgs {
    std::string File;    // --job FILE: this job file instead of the one beside the QX file
    bool Ignore = false; // --no-job
    bool Save = false;   // --save-job
};

// The job file of a run, read and matched with the image.
struct TAppliedJobFile {
    std::optional<std::filesystem::path> File; // the file read, if any
    std::optional<TChoiceLayer> Choices;       // its choices and capacity, when there is a file
    std::vector<std::string> Notes;            // fonts it lists that are not big
};

// Reads the job file of `qxFile` and matches it with the imported `state`, for ApplyChoiceSources: --job's
// file (which must exist, unless --save-job is to create it; standard input for "-", and a pipe or device
// read as a stream of at most JobFileMaxBytes), none with --no-job, else the one beside the QX file when
// there is one. A fault in it, or a font whose name is not its name in the image, throws QxError naming
// the job file and the line.
TAppliedJobFile ReadJobFileArgs(const TEditorState& state, const std::string& qxFile, const TJobFileArgs& args,
                                TFileSystem& fs = RealFileSystem());

// The job file --save-job writes: --job's file, else the one beside the QX file.
std::filesystem::path JobFileToSave(const std::string& qxFile, const TJobFileArgs& args);

// The job file --save-job writes, with its text: the choices in effect (every big font) and the capacity
// the job names, if any. Written with the pair (TOutputOptions::Companion) or alone (WriteCompanion).
TCompanionFile JobFileToWrite(const TEditorState& state, const std::string& qxFile, const TJobFileArgs& args);

// The groups of `fonts` as qxfont options: "--keep 8=digits,upper --keep 13=none".
std::string KeepOptionsText(const TEditorState& state, const std::vector<int>& fonts);

} // namespace qx
