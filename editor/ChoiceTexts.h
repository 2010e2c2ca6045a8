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

} // namespace qx
