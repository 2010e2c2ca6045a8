#pragma once

#include "generate/Projection.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace qx {

// Everything qxfont tells about a job, worked out before anything is written: one value, rendered as a
// text table or as JSON.
struct TJobReport {
    std::string Command; // "info" or "generate"
    std::string QxFile, FntFile;

    struct TFontDetail {
        int Start = 0; // signed
        std::int32_t RowWords = 0;
        int Glyphs = 0; // codes with at least one word
    };
    struct TBitmap {
        int Entry = 0;
        int A = 0, B = 0;
        std::int32_t Offset = 0;
        std::int64_t Words = 0;
    };
    TProjection Projection;           // with the options the report is for
    std::vector<TFontDetail> Details; // all 16, in index order
    std::vector<TBitmap> Bitmaps;     // the present ones
    std::int64_t WordsBefore = 0;     // used fonts and present bitmaps in the font data file
    std::vector<std::string> Warnings;

    // info: what Generate would refuse, each with its file.
    struct TProblem {
        std::string File, Message;
    };
    std::vector<TProblem> Problems;

    // generate
    bool DryRun = false;
    std::string FntOut, QxOut;
    std::optional<std::vector<int>> FitFonts; // with --fit: the fonts whose groups it chose
    bool FitFits = true;
};

// The report of an imported job with its options, against `capacity`.
TJobReport MakeReport(const std::string& command, const TEditorState& state, std::uint64_t capacity);

// "digits", "upper", "lower", "special": the groups kept, in that order; all four for a font that is not big.
std::vector<std::string> KeptGroupNames(const TFontProjection& font);
// "Memory usage: B bytes of C (P%), N bytes free", or "... (P%) does not fit, N bytes over".
std::string MemoryLine(const TMemoryUsage& memory);

std::string InfoText(const TJobReport& report);
std::string GenerateText(const TJobReport& report);
nlohmann::ordered_json ReportJson(const TJobReport& report);
// {"schema": 1, "error": {"file": ..., "message": ...}}
nlohmann::ordered_json ErrorJson(const std::string& file, const std::string& message);
// Serialises without ever throwing: bytes that are not UTF-8 (in paths) become U+FFFD.
std::string DumpJson(const nlohmann::ordered_json& doc);

} // namespace qx
