#pragma once

#include "EditorState.h"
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
    std::vector<int> BigFonts;         // the big fonts' indexes, in list order
    std::vector<std::string> Warnings; // things worth telling the user; none stops the import
};

// Finds the used fonts, their starts and the big fonts, and adjusts the image's text entries for the
// Generate pass: negative offset bytes and their companions are cleared, and the offset bytes of entries
// that refer to a big font with a negative start are moved past its dropped words. A font number of 16
// or more throws QxError naming `file`, with the image untouched.
TFontAnalysis AnalyseFonts(TQxImage& image, const std::filesystem::path& file = {});

// File names derived from the QX file's name by replacing its last characters: job.qx gives job.fnt,
// job_t.fnt and job_t.qx. A file name of fewer than four characters is refused.
std::string FntFileNameFor(const std::string& qxFileName);
std::string FntOutName(const std::string& fntFileName);
std::string QxOutName(const std::string& qxFileName);

struct TImportResult {
    std::vector<std::string> Warnings;
};

// Reads, checks and analyses a QX file, and only then stores it into the editor state; on any error
// (QxError) the state is exactly as it was. The font data file must exist; it is not read.
TImportResult ImportQxFile(TEditorState& state, const std::filesystem::path& qxFile,
                           TFileSystem& fs = RealFileSystem());

// "font 3 (Name)": how messages name a font.
std::string FontLabel(const TQxImage& image, int font);

// The list row of a big font: its name, shown as single-byte characters.
std::string BigFontRowText(const TQxImage& image, int font);

} // namespace qx
