#include "LostRowsRead.h"

#include "editor/JobOnDisk.h"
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
        // The figures are of the font data file imported, as it was all through the read, or none.
        const std::optional<TFileIdentity> opened = CheckFntOpened(Editor, Fs, *input);
        TFntReader in(*input);
        // Asked before each buffer is filled: a stop comes within one buffer of words.
        in.SetStopCheck([this, &input] {
            if (Worker.StopRequested())
                throw QxError("Cancelled", input->Name(), std::make_error_code(std::errc::operation_canceled));
        });
        Found = ReadLostRows(Editor, in);
        CheckSameFile(Fs, Editor.FntFileName, opened, ChangedWhileReadMessage);
    } catch (const QxChangedOnDisk& e) {
        Found = {};
        if (!Worker.StopRequested()) {
            Changed = QString::fromStdString(PathText(e.File()));
            Fault = QString::fromStdString(e.Describe());
        }
    } catch (const QxError& e) {
        if (!Worker.StopRequested())
            Fault = QString::fromStdString(e.Describe());
    } catch (const std::exception& e) {
        Fault = QString::fromLocal8Bit(e.what());
    }
}

} // namespace qx::ui
