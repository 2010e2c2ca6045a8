/*
 * Decodes the text files a choice names and builds the choice that keeps only one text's
 * characters. KeepOnlyText recasts the current choice as a job file's layer, has ReadChoiceTexts
 * decode its texts, then hands layer and codes to ApplyChoiceSources. Reading comes first because
 * that last step looks codes up by path and opens no file itself.
 */
#include "ChoiceTexts.h"

#include <algorithm>

namespace qx {

TTextEncoding TextEncodingOf(const TChoiceSources& sources, TTextEncoding current)
{
    if (sources.CommandLine.TextEncoding)
        return *sources.CommandLine.TextEncoding;
    if (sources.JobFile)
        return sources.JobFile->TextEncoding.value_or(TTextEncoding::Utf8);
    return current;
}

TDecodedTexts ReadChoiceTexts(TFileSystem& fs, const TChoiceSources& sources, TTextEncoding encoding,
                              const std::filesystem::path& jobFile)
{
    // Listed from the job file's layer alone, so that a failed read can be blamed on the job file
    // only for a text it names.
    std::vector<TTextSource> ofJobFile;
    if (sources.JobFile) {
        TChoiceSources job;
        job.JobFile = sources.JobFile;
        ofJobFile = TextSourcesOf(job);
    }
    TDecodedTexts decoded;
    for (const TTextSource& text : TextSourcesOf(sources)) {
        try {
            decoded[text.File] = ReadTextCodes(fs, text.File, encoding);
        } catch (const QxTextError&) {
            // Caught ahead of QxError so that a decoding fault leaves unchanged, without the job
            // file put before it.
            throw;
        } catch (const QxError& e) {
            if (jobFile.empty() || std::find(ofJobFile.begin(), ofJobFile.end(), text) == ofJobFile.end())
                throw;
            // "text strings.txt: File not found", "text notes is a directory"
            const std::string raw = PathText(e.File());
            const std::string message = e.what();
            // A message that starts with the file's name loses it, since the text's path is put
            // there instead: "a.txt: File not found" leaves ": File not found".
            const bool named = !raw.empty() && message.compare(0, raw.size(), raw) == 0;
            throw QxError("text " + PathText(text.File) + (named ? message.substr(raw.size()) : ": " + message),
                          jobFile, e.Code());
        }
    }
    return decoded;
}

TJobChoice KeepOnlyText(TFileSystem& fs, const TJobChoice& current, const TChoiceFonts& fonts,
                        const std::filesystem::path& text, int font)
{
    // The current choice as a layer over the defaults, with the text in its place.
    TChoiceLayer layer;
    // Applying a job file's layer that names no capacity would clear the current one.
    layer.Capacity = current.Capacity;
    layer.TextEncoding = current.TextEncoding;
    layer.Texts = font == 0 ? std::vector<TTextSource>{TTextSource{text}} : current.Texts;
    // With font 0 no list is made, so every font falls back to its defaults.
    for (int i = 1; font != 0 && i <= FontCount; ++i) {
        TKeepSpec spec = TKeepSpec::Listing(i == font ? TFontOptions::None() : current[i].Groups);
        if (i == font) {
            spec.Texts = {TTextSource{text}};
        } else {
            spec.Codes = current[i].Codes;
            spec.Texts = current[i].Texts;
            spec.AddTexts = current[i].AddTexts;
        }
        layer.Fonts[static_cast<std::size_t>(i)] = spec;
    }
    TChoiceSources sources;
    sources.JobFile = layer;
    const TDecodedTexts decoded = ReadChoiceTexts(fs, sources, current.TextEncoding);
    return ApplyChoiceSources(current, fonts, sources, decoded);
}

} // namespace qx
