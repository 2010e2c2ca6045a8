#pragma once

#include "EditorState.h"
#include "formats/FileSystem.h"
#include "formats/QxError.h"

#include <optional>

namespace qx {

// A job's file is not what the work in hand was started on: the QX file no longer holds the image that
// was imported, or the font data file was rewritten or replaced. Nothing was written.
class QxChangedOnDisk final : public QxError {
public:
    using QxError::QxError;
};

inline constexpr const char* ChangedSinceImportMessage = "changed on disk since it was imported";
inline constexpr const char* ChangedWhileReadMessage = "changed while it was being read";

// Checks that the job on disk is the job imported: the QX file holds the bytes it held at import, and the
// font data file has the identity it had. Throws QxChangedOnDisk naming the file that changed (the QX
// file first), or the QxError of reading it. What the import did not record is not checked.
void CheckJobOnDisk(const TEditorState& editor, TFileSystem& fs);
// The QX file's half of it.
void CheckQxOnDisk(const TEditorState& editor, TFileSystem& fs);
// The font data file's identity as `input` opened it (asked of `fs` when the input cannot tell), checked
// against the one imported: throws QxChangedOnDisk when it is another file. What it returns is checked
// again (CheckSameFile) once the read is over: a file replaced or rewritten meanwhile is one changed.
std::optional<TFileIdentity> CheckFntOpened(const TEditorState& editor, TFileSystem& fs, const TByteInput& input);

// Throws QxChangedOnDisk (`message`, naming `file`) when `file` no longer has the identity `before`, or is
// gone. Nothing is checked when `before` is unknown, nor when the file system cannot tell.
void CheckSameFile(TFileSystem& fs, const std::filesystem::path& file, const std::optional<TFileIdentity>& before,
                   const char* message);

} // namespace qx
