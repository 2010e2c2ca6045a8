#pragma once

#include "EditorState.h"
#include "JobNames.h"
#include "formats/FileSystem.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qx {

// What the font analysis finds in an image.
struct TFontAnalysis {
    TPerFont<bool> FontUsed{};
    TPerFont<bool> BigFont{};
    TPerFont<std::uint8_t> FontStart{};
    std::vector<std::string> Warnings; // things worth telling the user; none stops the import
};

// Finds the used fonts, their starts and the big fonts, and adjusts the image's text entries for the
// Generate pass: negative offset bytes and their companions are cleared, and the offset bytes of entries
// that refer to a big font with a negative start are moved past its dropped words. A font number of 16
// or more throws QxError naming `file`, with the image untouched.
TFontAnalysis AnalyseFonts(TQxImage& image, const std::filesystem::path& file = {});

struct TImportResult {
    std::vector<std::string> Warnings;
};

// Reads, checks and analyses a QX file, and only then stores it into the editor state; on any error
// (QxError) the state is exactly as it was. The font data file must exist; it is not read.
TImportResult ImportQxFile(TEditorState& state, const std::filesystem::path& qxFile,
                           TFileSystem& fs = RealFileSystem());

// The import of an image already in memory, as if read from `qxFileName` (nothing is read or checked on
// disk): analyses it and only then stores it, with its font data file's name, into the editor state.
// The options carry over by font index. On any error (QxError) the state is exactly as it was.
TImportResult ImportQxImage(TEditorState& state, TQxImage image, const std::string& qxFileName);

// The big fonts' indexes, in index order: the rows of the big-font list.
std::vector<int> BigFontsOf(const TPerFont<bool>& bigFont);

// The list row of a big font: its name, shown as single-byte characters.
std::string BigFontRowText(const TQxImage& image, int font);

} // namespace qx
