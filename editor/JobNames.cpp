#include "JobNames.h"

#include "formats/FileSystem.h"
#include "formats/QxError.h"
#include "formats/Text.h"

#include <filesystem>

namespace qx {

namespace {

// Drops the last n characters of a UTF-8 string (a character is a code point).
std::string DropLastChars(const std::string& s, std::size_t n)
{
    std::size_t end = s.size();
    for (std::size_t k = 0; k < n && end > 0; ++k) {
        --end;
        while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
            --end;
    }
    return s.substr(0, end);
}

// The derived names replace at most the last three characters of the file name; with fewer than four
// the replacement would eat the whole name or reach into the directory part.
void CheckNameLength(const std::string& name)
{
    if (Utf8Chars(PathText(std::filesystem::path(name).filename())) < 4)
        throw QxError("the file name is too short to derive the font data and output names from "
                      "(it needs at least 4 characters, as in a.qx)",
                      name);
}

// `name`'s last component in the folder `folder`; `name` itself when there is no folder.
std::string InFolder(const std::string& name, const std::string& folder)
{
    if (folder.empty())
        return name;
#ifdef _WIN32
    constexpr const char* Separators = "/\\";
#else
    constexpr const char* Separators = "/";
#endif
    const std::size_t slash = name.find_last_of(Separators);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const bool ends = std::string(Separators).find(folder.back()) != std::string::npos;
    return folder + (ends ? "" : "/") + base;
}

} // namespace

std::string FontLabel(const TQxImage& image, int font)
{
    return "font " + std::to_string(font) + " (" + EscapeControls(Latin1ToUtf8(image.FontName(font))) + ")";
}

std::string FntFileNameFor(const std::string& qxFileName)
{
    CheckNameLength(qxFileName);
    return DropLastChars(qxFileName, 2) + "fnt";
}

std::string FntOutName(const std::string& fntFileName)
{
    CheckNameLength(fntFileName);
    return DropLastChars(fntFileName, 4) + "_t.fnt";
}

std::string QxOutName(const std::string& qxFileName)
{
    CheckNameLength(qxFileName);
    return DropLastChars(qxFileName, 3) + "_t.qx";
}

std::string FntOutName(const std::string& fntFileName, const std::string& outputDir)
{
    return InFolder(FntOutName(fntFileName), outputDir);
}

std::string QxOutName(const std::string& qxFileName, const std::string& outputDir)
{
    return InFolder(QxOutName(qxFileName), outputDir);
}

std::string LockFileName(const std::string& qxOutName)
{
    // "_t.qx" loses its "qx".
    return qxOutName.substr(0, qxOutName.size() - 2) + "lock";
}

} // namespace qx
