// qxfont-editor: the QX Font Editor window.
#include "CommandLine.h"
#include "QXFontEditor.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

// Runs `action` once, as soon as `widget`'s window is on screen (the window manager has placed it), so
// that a dialog the action opens is centred over it; at once when it is already there.
class TExposeWatch final : public QObject {
public:
    TExposeWatch(QWindow* window, std::function<void()> action) : QObject(window), Action(std::move(action))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // After the expose has been handled and the window painted.
            QTimer::singleShot(0, parent(), std::move(Action));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> Action;
};

void WhenExposed(QWidget& widget, std::function<void()> action)
{
    QWindow* window = widget.windowHandle();
    if (!window || window->isExposed())
        QTimer::singleShot(0, &widget, std::move(action));
    else
        new TExposeWatch(window, std::move(action));
}

int Print(const qx::ui::TCommandLine& command)
{
#ifdef Q_OS_WIN
    // A GUI program has no console of its own: --help and --version go to the console it was started
    // from, unless its output is sent elsewhere (a file, a pipe).
    if (::GetStdHandle(STD_OUTPUT_HANDLE) == nullptr && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::FILE* ignored = std::freopen("CONOUT$", "w", stdout);
        ignored = std::freopen("CONOUT$", "w", stderr);
        static_cast<void>(ignored);
    }
#endif
    std::fputs(command.Output.toLocal8Bit().constData(), command.ExitCode == 0 ? stdout : stderr);
    return command.ExitCode;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace qx::ui;
    {
        // Help, version and usage errors need no display: they are answered before the window's
        // application starts, unless an argument might be one of Qt's own options (one dash, as -platform).
        QStringList arguments;
        for (int k = 0; k < argc; ++k)
            arguments << QString::fromLocal8Bit(argv[k]);
        const bool qtOption = std::any_of(arguments.begin() + 1, arguments.end(), [](const QString& a) {
            return a.size() > 2 && a.startsWith(QLatin1Char('-')) && a[1] != QLatin1Char('-');
        });
        if (const TCommandLine early = ParseCommandLine(arguments); !early.Run && (early.ExitCode == 0 || !qtOption)) {
            const QCoreApplication core(argc, argv);
            return Print(ParseCommandLine(QCoreApplication::arguments()));
        }
    }

    QApplication app(argc, argv);
    SetUpApplication(app);
    // Parsed again without the options that Qt itself took (-platform and the like).
    const TCommandLine command = ParseCommandLine(QApplication::arguments());
    if (!command.Run)
        return Print(command);
    TQXFontForm QXFontForm;
    QXFontForm.show();
    if (!command.File.isEmpty()) // once the window is on screen, so that an error shows over it
        WhenExposed(QXFontForm, [&] { QXFontForm.ImportFrom(command.File); });
    return app.exec();
}
