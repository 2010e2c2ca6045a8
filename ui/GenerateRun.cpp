#include "GenerateRun.h"

#include "editor/JobNames.h"
#include "formats/Text.h"

#include "editor/JobOnDisk.h"
#include "formats/QxError.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <chrono>
#include <exception>
#include <system_error>

namespace qx::ui {

namespace {

// A queued signal per step would be thousands of events for a bar a few hundred pixels wide.
constexpr auto ProgressInterval = std::chrono::milliseconds(15);

} // namespace

TGenerateRun::TGenerateRun(const TEditorState& job, const TProjection& projection, TFileSystem& fs, QObject* parent)
    : QObject(parent), Job(job), Projection(projection), Fs(fs)
{
    connect(&Worker, &TWorker::Finished, this, &TGenerateRun::Finished);
}

TGenerateRun::~TGenerateRun() = default;

void TGenerateRun::Start()
{
    Worker.Start([this] { Run(); });
}

QString RunFaultText(const QxError& error, const std::string& qxFileName)
{
    const std::filesystem::path lock = LockFileName(QxOutName(qxFileName));
    const bool denied = error.Code() == std::errc::permission_denied ||
                        error.Code() == std::errc::read_only_file_system ||
                        error.Code() == std::errc::operation_not_permitted;
    if (!denied || error.File().filename() != lock.filename())
        return QString::fromStdString(error.Describe());
    // The lock is the first file a run makes beside the outputs: what the user can mend is the folder.
    const QString folder =
        QDir::toNativeSeparators(QFileInfo(QString::fromStdString(PathText(error.File()))).absolutePath());
    return QObject::tr("%1: the folder cannot be written (%2): nothing written. Make it writable, or copy the "
                       "job to a folder you can write to.")
        .arg(folder, QString::fromStdString(error.what()));
}

void TGenerateRun::Run()
{
    TOutputOptions options;
    options.Stop = &Worker.StopRequest();
    options.OnWaiting = [this] { emit Waiting(); };
    auto said = std::chrono::steady_clock::time_point{};
    const TProgress progress = [this, &said](int position) {
        const auto now = std::chrono::steady_clock::now();
        if (position != 0 && position < ProgressSteps - 1 && now - said < ProgressInterval)
            return;
        said = now;
        emit Progress(position);
    };
    try {
        Result.Result = Generate(Job, Projection, progress, Fs, false, options);
        Result.End = TRunEnd::Written;
    } catch (const QxChangedOnDisk& e) {
        Result.End = TRunEnd::Changed;
        Result.Error = QString::fromStdString(e.Describe());
        Result.ChangedFile = QString::fromStdString(e.File().string());
    } catch (const QxError& e) {
        Result.End = e.Code() == std::errc::operation_canceled ? TRunEnd::Cancelled : TRunEnd::Failed;
        Result.Error = RunFaultText(e, Job.QxFileName);
    } catch (const std::exception& e) {
        Result.End = TRunEnd::Failed;
        Result.Error = QString::fromLocal8Bit(e.what());
    }
}

namespace {

// A size as "21.1 KiB", the number and its unit kept on one line where the text wraps.
QString SizeText(std::uint64_t bytes)
{
    return QLocale::c().formattedDataSize(static_cast<qint64>(bytes), 1).replace(QLatin1Char(' '), QChar(0x00A0));
}

} // namespace

QString WrittenText(const TGenerateResult& result)
{
    QStringList files;
    for (const TWrittenFile& f : WrittenFiles(result))
        files << QObject::tr("%1 (%2)").arg(QFileInfo(QString::fromStdString(f.Name)).fileName(), SizeText(f.Bytes));
    const TMemoryUsage& memory = result.Projection.Memory;
    // An output written anyway says in words, not only in the gauge's red, that the target cannot hold it.
    return QObject::tr("Wrote %1; memory %2 of %3 (%4%)%5")
        .arg(files.join(QObject::tr(" and ")), SizeText(memory.Bytes), SizeText(memory.Capacity))
        .arg(memory.TruePercent)
        .arg(memory.Fits ? QString()
                         : QObject::tr(", %1 bytes more than the target holds")
                               .arg(QString::fromStdString(GroupedNumber(memory.BytesOver))));
}

} // namespace qx::ui
