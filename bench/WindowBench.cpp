// The window's Generate against the command line's, on the same job: interleaved rounds, the order
// alternating; prints each round's times and the median of the per-round ratios (window / qxfont).
// The window's time runs from the click to the end of its run (off the GUI thread, reported through
// queued signals); qxfont's is the whole process. Both flush their outputs to disk, as by default.
//
// Usage: qxfont-window-bench QXFONT JOB.qx [ROUNDS]   (QT_QPA_PLATFORM=offscreen without a display)
//
// With --ticks, a tick instead: the median time of a click on a box of the first big font (its handler,
// the projection and every view it refreshes), with both views hidden, the Font sizes view shown and the
// Characters view shown, beside the core's projection alone, in interleaved rounds.
// Usage: qxfont-window-bench --ticks JOB.qx [ROUNDS]
//
// With --characters, View > Characters on a freshly imported job, each round: how long the opening kept
// the GUI thread (the handler and the events it queued), the longest the GUI thread then went without
// handling an event until the view shows the lost-bit figures, and the time until it does.
// Usage: qxfont-window-bench --characters JOB.qx [ROUNDS]
#include "CharactersView.h"
#include "Dialogs.h"
#include "FontSizesView.h"
#include "QXFontEditor.h"
#include "generate/Projection.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Answers every question as a user who writes the output anyway would, and shows nothing.
class TBenchDialogs final : public qx::ui::TDialogs {
public:
    QString OpenQxFile(QWidget*, const QString&) override { return {}; }
    QString OpenTextFile(QWidget*, const QString&) override { return {}; }
    void ShowError(QWidget*, const QString& message) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
    }
    void ShowProblems(QWidget*, const QString& text, const QString&) override
    {
        std::fprintf(stderr, "problems: %s\n", qPrintable(text));
    }
    void ShowAbout(QWidget*, const QString&) override {}
    qx::ui::TSaveAnswer AskSaveChoices(QWidget*, const QString&) override { return qx::ui::TSaveAnswer::Discard; }
    bool AskReplaceJobFile(QWidget*, const QString&) override { return false; }
    qx::ui::TOverCapacityAnswer AskOverCapacity(QWidget*, const QString&, bool&) override
    {
        return qx::ui::TOverCapacityAnswer::WriteAnyway;
    }
    bool AskReimport(QWidget*, const QString&) override { return true; }
    bool AskCancelRunToQuit(QWidget*) override { return true; }
    void DismissQuitQuestion() override {}
    bool OpenFolder(const QString&) override { return true; }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Median seconds of `n` calls of `f`.
template <typename F>
double MedianOf(int n, F&& f)
{
    std::vector<double> times;
    for (int k = 0; k < n; ++k) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    return Median(times);
}

int Ticks(const QString& job, int rounds)
{
    qx::ui::TQXFontForm form(std::make_shared<TBenchDialogs>());
    if (!form.ImportFrom(job))
        return 1;
    form.show();
    form.findChild<QListWidget*>(QStringLiteral("BigFontsList"))->setCurrentRow(0);
    auto* box = form.findChild<QCheckBox*>(QStringLiteral("IncLoCCheck"));
    const auto tick = [&] {
        box->click();
        QApplication::processEvents();
    };
    const auto projection = [&] {
        volatile auto bytes = qx::ProjectOutput(form.State()).Memory.Bytes;
        (void)bytes;
    };
    // The Characters view read to its end once, so that each tick shows figures, not a reading.
    const auto showCharacters = [&] {
        form.ShowCharactersClick();
        while (form.LostRowsState() != qx::ui::TLostRowsState::Read)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
    };
    constexpr int Calls = 50;
    std::printf("round  projection_ms  tick_hidden_ms  tick_shown_ms  tick_characters_ms\n");
    std::vector<double> hidden, shown, characters, alone;
    for (int r = 0; r < rounds; ++r) {
        form.FontSizes()->hide();
        form.Characters()->hide();
        const double p = MedianOf(Calls, projection), h = MedianOf(Calls, tick);
        form.ShowFontSizesClick();
        QApplication::processEvents();
        const double s = MedianOf(Calls, tick);
        form.FontSizes()->hide();
        showCharacters();
        const double c = MedianOf(Calls, tick);
        alone.push_back(p);
        hidden.push_back(h);
        shown.push_back(s);
        characters.push_back(c);
        std::printf("%5d  %13.3f  %14.3f  %13.3f  %18.3f\n", r + 1, p * 1e3, h * 1e3, s * 1e3, c * 1e3);
    }
    std::printf("median: projection %.3f ms, tick with both views hidden %.3f ms, Font sizes shown %.3f ms, "
                "Characters shown %.3f ms (%+.3f ms)\n",
                Median(alone) * 1e3, Median(hidden) * 1e3, Median(shown) * 1e3, Median(characters) * 1e3,
                (Median(characters) - Median(hidden)) * 1e3);
    return 0;
}

int Characters(const QString& job, int rounds)
{
    qx::ui::TQXFontForm form(std::make_shared<TBenchDialogs>());
    form.show();
    std::printf("round  opening_ms  longest_gap_ms  figures_ms\n");
    std::vector<double> opening, gaps, figures;
    for (int r = 0; r < rounds; ++r) {
        form.Characters()->close();
        if (!form.ImportFrom(job)) // a new job: its glyphs are not read yet
            return 1;
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        form.ShowCharactersClick();
        QApplication::processEvents();
        const double open = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // A timer that fires as often as the event loop lets it: the gaps between its shots are the times
        // the GUI thread answered nothing.
        double longest = 0;
        QElapsedTimer gap;
        gap.start();
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, static_cast<double>(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        beat.start();
        while (form.LostRowsState() != qx::ui::TLostRowsState::Read)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        beat.stop();
        const double all = static_cast<double>(t.nsecsElapsed()) / 1e6;
        opening.push_back(open);
        gaps.push_back(longest);
        figures.push_back(all);
        std::printf("%5d  %10.1f  %14.1f  %10.1f\n", r + 1, open, longest, all);
    }
    std::printf("median: opening kept the GUI thread %.1f ms, longest gap after %.1f ms, figures after %.1f ms\n",
                Median(opening), Median(gaps), Median(figures));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--ticks"))
        return Ticks(args[2], args.size() > 3 ? args[3].toInt() : 5);
    if (args.size() >= 3 && args[1] == QLatin1String("--characters"))
        return Characters(args[2], args.size() > 3 ? args[3].toInt() : 5);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: qxfont-window-bench QXFONT JOB.qx [ROUNDS]\n");
        return 2;
    }
    const QString qxfont = args[1];
    const QString job = args[2];
    const int rounds = args.size() > 3 ? args[3].toInt() : 9;

    qx::ui::TQXFontForm form(std::make_shared<TBenchDialogs>());
    if (!form.ImportFrom(job))
        return 1;
    auto* generate = form.findChild<QPushButton*>(QStringLiteral("GenButt"));

    const auto windowRun = [&] {
        QEventLoop loop;
        QObject::connect(&form, &qx::ui::TQXFontForm::RunFinished, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        generate->click();
        if (form.Generating())
            loop.exec();
        return static_cast<double>(t.nsecsElapsed()) / 1e9;
    };
    const auto cliRun = [&] {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(qxfont, {QStringLiteral("generate"), job});
        p.waitForFinished(-1);
        const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
        if (p.exitCode() != 0 && p.exitCode() != 3) // 3: written, over capacity
            std::fprintf(stderr, "qxfont: exit %d\n", p.exitCode());
        return s;
    };

    std::vector<double> ratios;
    std::printf("round  window_s  qxfont_s  ratio\n");
    for (int r = 0; r < rounds; ++r) {
        double w = 0, c = 0;
        if (r % 2 == 0) {
            w = windowRun();
            c = cliRun();
        } else {
            c = cliRun();
            w = windowRun();
        }
        ratios.push_back(w / c);
        std::printf("%5d  %8.3f  %8.3f  %5.3f\n", r + 1, w, c, w / c);
    }
    std::printf("median ratio (window / qxfont): %.3f over %d rounds\n", Median(ratios), rounds);
    return 0;
}
