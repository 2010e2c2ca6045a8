/*
 * Reads one code's glyph, or a whole font's when the code is negative, in a worker thread. The
 * result stays in One, All or Fault, to be taken after Finished. Errors become text in Fault, so
 * none leaves the thread.
 */
#include "GlyphRead.h"

#include "FontSizesView.h"
#include "formats/FontData.h"
#include "formats/QxError.h"

#include <QCoreApplication>

#include <exception>

namespace qx::ui {

TGlyphRead::TGlyphRead(const TEditorState& editor, int font, int code, TFileSystem& fs, QObject* parent)
    : QObject(parent), Editor(editor), FontIndex(font), CodeRead(code), Fs(fs)
{
    connect(&Worker, &TWorker::Finished, this, &TGlyphRead::Finished);
}

TGlyphRead::~TGlyphRead() = default;

void TGlyphRead::Start()
{
    Worker.Start([this] { Read(); });
}

void TGlyphRead::Read()
{
    try {
        const auto input = Fs.OpenRead(Editor.FntFileName);
        TFntReader in(*input);
        if (CodeRead >= 0) {
            // The place gives the size before the glyph is read, so an oversized one costs no
            // read.
            const TGlyphFigures place = GlyphPlace(Editor, FontIndex, CodeRead, in.SizeWords());
            if (place.Words > MaxGlyphWords) {
                Fault = QCoreApplication::translate("qx::ui::TGlyphRead", "it has %1 words, more than the view draws")
                            .arg(Grouped(static_cast<std::uint64_t>(place.Words)));
                return;
            }
            One = ReadGlyph(Editor, FontIndex, CodeRead, in);
            return;
        }
        // Sized up front so that a skipped code keeps an empty entry and the index stays the code.
        All.resize(CodeCount);
        std::int64_t words = 0;
        // The total is tested before each glyph, so it can pass MaxGridWords by less than one
        // cell's limit of 4096 words.
        for (int code = 0; code < CodeCount && words < MaxGridWords && !Worker.StopRequested(); ++code) {
            try {
                const TGlyphFigures place = GlyphPlace(Editor, FontIndex, code, in.SizeWords());
                if (place.Words == 0 || place.Words > MaxCellGlyphWords)
                    continue;
                words += place.Words;
                All[static_cast<std::size_t>(code)] = ReadGlyph(Editor, FontIndex, code, in);
            } catch (const QxError&) {
                // beyond the file or behind a bad offset: its cell shows the character
            }
        }
    } catch (const QxError& e) {
        Fault = QString::fromStdString(e.Describe());
    } catch (const std::exception& e) {
        Fault = QString::fromLocal8Bit(e.what());
    }
}

} // namespace qx::ui
