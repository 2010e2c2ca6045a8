#include "LostRowsRead.h"

#include "formats/FontData.h"
#include "formats/QxError.h"
#include "generate/Projection.h"

#include <exception>
#include <system_error>

namespace qx::ui {

TLostRowsRead::TLostRowsRead(const TEditorState& editor, std::uint64_t job, TFileSystem& fs, QObject* parent)
    : QObject(parent), Editor(editor), JobNumber(job), Fs(fs)
{
    connect(&Worker, &TWorker::Finished, this, &TLostRowsRead::Finished);
}

TLostRowsRead::~TLostRowsRead() = default;

void TLostRowsRead::Start()
{
    Worker.Start([this] { Read(); });
}

void TLostRowsRead::Read()
{
    try {
        const auto input = Fs.OpenRead(Editor.FntFileName);
        TFntReader in(*input);
        // Asked before each buffer is filled: a stop comes within one buffer of words.
        in.SetStopCheck([this, &input] {
            if (Worker.StopRequested())
                throw QxError("Cancelled", input->Name(), std::make_error_code(std::errc::operation_canceled));
        });
        Found = ReadLostRows(Editor, in);
    } catch (const QxError& e) {
        if (!Worker.StopRequested())
            Fault = QString::fromStdString(e.Describe());
    } catch (const std::exception& e) {
        Fault = QString::fromLocal8Bit(e.what());
    }
}

} // namespace qx::ui
