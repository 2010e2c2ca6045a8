// Saves a picture of the window after a whole job: the sample imported, a big font chosen with lower
// case added, and Generate run; and, when asked, one of the Font sizes view beside it and one of the
// Characters view with a few codes dropped and added.
// Usage: ui_screenshot OUT.png WORKDIR [SIZES.png [CHARACTERS.png]] (run it on a real display or Xvfb);
// ui_screenshot --glyph-pane OUT.png WORKDIR: the Characters view of the font whose glyphs lose bits, its
// pane on a glyph that loses some (run it at each QT_SCALE_FACTOR wanted).
#include "FormHarness.h"

#include "CharactersView.h"
#include "FontSizesView.h"
#include "GlyphPane.h"
#include "sample/SampleJob.h"

#include <QApplication>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The Characters view of the sample's font with the most rows that lose bits, on its first code that
// loses some, with the grid drawing the glyphs.
int GlyphPaneShot(const QString& out, const QString& workDir)
{
    using namespace qx::ui::test;
    const auto qx = qx::WriteSampleJob(workDir.toStdString(), 2u << 20);
    TFormHarness h;
    h.Import(qx);
    h.Form.ShowCharactersClick();
    qx::ui::TCharactersView* chars = h.Form.Characters();
    if (!QTest::qWaitForWindowExposed(chars) ||
        !QTest::qWaitFor([&] { return h.Form.LostRowsState() == qx::ui::TLostRowsState::Read; }, 60000))
        return 1;
    int row = 0;
    std::int64_t most = -1;
    for (int r = 0; r < h.List()->count(); ++r) {
        const int font = h.Form.State().RowFont[static_cast<std::size_t>(r)];
        const std::int64_t lost = h.Form.Projection().Fonts[static_cast<std::size_t>(font - 1)].LostRows;
        if (lost > most) {
            most = lost;
            row = r;
        }
    }
    h.ClickRow(row);
    QTest::qWait(100);
    const qx::TFontProjection& font = chars->Model()->FontShown();
    int code = 'A';
    for (int c = 'A'; c < qx::CodeCount; ++c)
        if (font.Chars[static_cast<std::size_t>(c)].Kept && font.Chars[static_cast<std::size_t>(c)].LostRows > 0) {
            code = c;
            break;
        }
    chars->resize(chars->sizeHint());
    chars->GlyphsBox()->setChecked(true);
    chars->Table()->setCurrentIndex(chars->Model()->IndexOf(code));
    chars->Table()->setFocus();
    if (!QTest::qWaitFor([&] { return chars->Pane()->HasGlyph() && chars->Model()->DrawsGlyphs(); }, 10000))
        return 1;
    QTest::qWait(300);
    return chars->grab().save(out) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace qx::ui::test;
    QApplication app(argc, argv);
    qx::ui::SetUpApplication(app);
    // The defaults, whatever the user's settings keep.
    const QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QStringList args = QApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--glyph-pane"))
        return GlyphPaneShot(args[2], args[3]);
    if (args.size() < 3 || args.size() > 5) {
        std::fprintf(stderr, "usage: ui_screenshot OUT.png WORKDIR [SIZES.png [CHARACTERS.png]]\n");
        return 2;
    }
    const auto qx = qx::WriteSampleJob(args[2].toStdString(), 30u << 20); // output of about half the target's memory

    TFormHarness h;
    h.Import(qx);
    h.ClickRow(1);
    h.ClickBox("IncLoCCheck");
    h.ClickGenerate();
    h.ClickRow(1);
    QTest::qWait(200);
    if (!h.Dialogs->Messages.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(h.Dialogs->Messages.join('\n')));
        return 1;
    }
    if (!h.Form.grab().save(args[1]))
        return 1;
    if (args.size() >= 4) {
        h.Form.ShowFontSizesClick();
        qx::ui::TFontSizesView* view = h.Form.FontSizes();
        view->Table()->sortItems(qx::ui::TFontSizesView::ColFont);
        view->Table()->resizeColumnsToContents();
        QTest::qWait(200);
        if (!view->grab().save(args[3]))
            return 1;
        view->close();
    }
    if (args.size() == 5) {
        h.Form.ShowCharactersClick();
        qx::ui::TCharactersView* chars = h.Form.Characters();
        if (!QTest::qWaitForWindowExposed(chars))
            return 1;
        h.Form.ToggleCodesClick(h.Form.State().RowFont[1], {'Q'});
        h.Form.ToggleCodesClick(h.Form.State().RowFont[1], {0xE9, 0xEA, 0xEB});
        chars->Table()->setCurrentIndex(chars->Model()->IndexOf('Q'));
        chars->Table()->setFocus();
        QTest::qWait(200);
        if (!chars->grab().save(args[4]))
            return 1;
    }
    return 0;
}
