/*
 * Compares the files on disk with what the editor state recorded at import, and throws when they
 * differ. The QX file is compared byte for byte, the font data file only by its identity. An empty
 * or absent record turns its check off, so an image imported from memory passes both.
 */
#include "JobOnDisk.h"

#include "formats/QxImage.h"

#include <algorithm>

namespace qx {

void CheckSameFile(TFileSystem& fs, const std::filesystem::path& file, const std::optional<TFileIdentity>& before,
                   const char* message)
{
    if (!before)
        return;
    const std::optional<TFileIdentity> now = fs.Identity(file);
    // Without an identity to compare, the file only has to exist.
    if (now ? *now != *before : !fs.Exists(file))
        throw QxChangedOnDisk(message, file);
}

void CheckQxOnDisk(const TEditorState& editor, TFileSystem& fs)
{
    if (!editor.ImportedQxBytes.empty()) {
        const std::filesystem::path qxFile = editor.QxFileName;
        if (!fs.Exists(qxFile))
            throw QxChangedOnDisk(ChangedSinceImportMessage, qxFile);
        // A file of another size is refused by the reader; that too is a change.
        bool same = false;
        try {
            const TQxImage now = ReadQxFile(fs, qxFile);
            // The four-iterator form compares lengths too, so an image of another length counts as
            // different and is not read past its end.
            same = std::equal(now.Raw().begin(), now.Raw().end(), editor.ImportedQxBytes.begin(),
                              editor.ImportedQxBytes.end());
        } catch (const QxError& e) {
            if (e.Code())
                throw; // it could not be read at all: say why
        }
        if (!same)
            throw QxChangedOnDisk(ChangedSinceImportMessage, qxFile);
    }
}

std::optional<TFileIdentity> CheckFntOpened(const TEditorState& editor, TFileSystem& fs, const TByteInput& input)
{
    std::optional<TFileIdentity> opened = input.Identity();
    // The opened input is asked first, because the name may by now lead to another file than the
    // one being read.
    if (!opened)
        opened = fs.Identity(editor.FntFileName);
    if (opened && editor.ImportedFntIdentity && *opened != *editor.ImportedFntIdentity)
        throw QxChangedOnDisk(ChangedSinceImportMessage, editor.FntFileName);
    return opened;
}

void CheckJobOnDisk(const TEditorState& editor, TFileSystem& fs)
{
    CheckQxOnDisk(editor, fs);
    CheckSameFile(fs, editor.FntFileName, editor.ImportedFntIdentity, ChangedSinceImportMessage);
}

} // namespace qx
