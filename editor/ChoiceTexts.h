#pragma once

// The texts of a choice read from disk: every text file its sources name, decoded once, for
// ApplyChoiceSources.

#include "Choice.h"
#include "formats/FileSystem.h"

#include <filesystem>

namespace qx {

// The encoding the texts of `sources` are read in: the command line's, else the job file's (UTF-8 when it
// names none), else `current`'s.
TTextEncoding TextEncodingOf(const TChoiceSources& sources, TTextEncoding current);

// Reads and decodes every text file the sources name, each once, through `fs`. Throws QxTextError for a
// text that cannot be decoded (its file and place named), and QxError for one that cannot be read: its
// file and the fault, or, for a text the job file names, the job file `jobFile` and the text ("demo.qxjob:
// text strings.txt: File not found").
TDecodedTexts ReadChoiceTexts(TFileSystem& fs, const TChoiceSources& sources, TTextEncoding encoding,
                              const std::filesystem::path& jobFile = {});

// The choice in which font `font` keeps only the characters of the text file `text` (its groups and
// codes cleared), or with `font` 0 every used font (the job's texts then `text` alone, every font's own
// choice cleared); the rest of `current` as it is. The texts the result names are read again through `fs`
// in the choice's encoding: throws as ReadChoiceTexts, `current` unchanged.
TJobChoice KeepOnlyText(TFileSystem& fs, const TJobChoice& current, const TChoiceFonts& fonts,
                        const std::filesystem::path& text, int font = 0);

} // namespace qx
