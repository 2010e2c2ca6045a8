/*
 * Keeps the user interface's remembered state in one key-value store: the last folder, recent
 * files, window geometry, view states, kept answers and two display switches. Getters read the
 * store at each call, and a key that was never written yields an empty value or false. Stored data
 * is not taken as valid: the recent files and the over-capacity answer are filtered on reading.
 */
#include "Settings.h"

#include <QFileInfo>

namespace qx::ui {

namespace {

const QString LastFolderKey = QStringLiteral("import/lastFolder");
const QString RecentFilesKey = QStringLiteral("import/recentFiles");
const QString MsbFirstKey = QStringLiteral("characters/mostSignificantBitFirst");
const QString GlyphsInGridKey = QStringLiteral("characters/glyphsInGrid");
const QString GeometryGroup = QStringLiteral("geometry/");
const QString ViewStateGroup = QStringLiteral("viewState/");
// Unlike the two prefixes above, this has no trailing slash, so code that builds a key from it
// must add the separator.
const QString AnswersGroup = QStringLiteral("doNotAsk");
const QString OverCapacityQuestion = QStringLiteral("over-capacity");

} // namespace

QString TSettings::LastFolder() const { return Store.value(LastFolderKey).toString(); }

void TSettings::SetLastFolder(const QString& folder) { Store.setValue(LastFolderKey, folder); }

QStringList TSettings::RecentFiles() const
{
    QStringList files = Store.value(RecentFilesKey).toStringList();
    // Empty entries and duplicates go before the cut, so they take no place from real files.
    files.removeAll(QString());
    files.removeDuplicates();
    if (files.size() > MaxRecentFiles)
        files.resize(MaxRecentFiles);
    return files;
}

void TSettings::AddRecentFile(const QString& file)
{
    // Entries are compared as absolute paths, so a relative name is resolved against the current
    // directory first.
    const QString absolute = QFileInfo(file).absoluteFilePath();
    QStringList files = RecentFiles();
    // Removing before prepending moves a known file to the front: adding C to A, B, C gives C, A,
    // B.
    files.removeAll(absolute);
    files.prepend(absolute);
    if (files.size() > MaxRecentFiles)
        files.resize(MaxRecentFiles);
    Store.setValue(RecentFilesKey, files);
}

void TSettings::RemoveRecentFile(const QString& file)
{
    QStringList files = RecentFiles();
    files.removeAll(QFileInfo(file).absoluteFilePath());
    Store.setValue(RecentFilesKey, files);
}

void TSettings::ClearRecentFiles() { Store.remove(RecentFilesKey); }

QByteArray TSettings::Geometry(const QString& window) const
{
    return Store.value(GeometryGroup + window).toByteArray();
}

void TSettings::SetGeometry(const QString& window, const QByteArray& geometry)
{
    Store.setValue(GeometryGroup + window, geometry);
}

QByteArray TSettings::ViewState(const QString& view) const { return Store.value(ViewStateGroup + view).toByteArray(); }

void TSettings::SetViewState(const QString& view, const QByteArray& state)
{
    Store.setValue(ViewStateGroup + view, state);
}

QString TSettings::RememberedAnswer(const QString& question) const
{
    return Store.value(AnswersGroup + QLatin1Char('/') + question).toString();
}

void TSettings::RememberAnswer(const QString& question, const QString& answer)
{
    Store.setValue(AnswersGroup + QLatin1Char('/') + question, answer);
}

QString TSettings::OverCapacityAnswer() const
{
    const QString kept = RememberedAnswer(OverCapacityQuestion);
    // A stored text other than the two known answers counts as no answer, so the caller gets an
    // empty string.
    return kept == QLatin1String(WriteAnswer) || kept == QLatin1String(FitAnswer) ? kept : QString();
}

void TSettings::SetOverCapacityAnswer(const QString& answer)
{
    // An empty answer deletes the key, which makes OverCapacityAnswer return empty again. Other
    // text is stored unchecked, since the check is made on reading.
    if (answer.isEmpty())
        Store.remove(AnswersGroup + QLatin1Char('/') + OverCapacityQuestion);
    else
        RememberAnswer(OverCapacityQuestion, answer);
}

bool TSettings::MostSignificantBitFirst() const { return Store.value(MsbFirstKey, false).toBool(); }

void TSettings::SetMostSignificantBitFirst(bool msbFirst) { Store.setValue(MsbFirstKey, msbFirst); }

bool TSettings::GlyphsInGrid() const { return Store.value(GlyphsInGridKey, false).toBool(); }

void TSettings::SetGlyphsInGrid(bool glyphs) { Store.setValue(GlyphsInGridKey, glyphs); }

} // namespace qx::ui
