// Saves a picture of the window after a whole job: the sample imported, a big font chosen with lower
// case added, and Generate run. Usage: ui_screenshot OUT.png WORKDIR (run it on a real display or Xvfb).
#include "FormHarness.h"

#include "sample/SampleJob.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    using namespace qx::ui::test;
    QApplication app(argc, argv);
    qx::ui::SetUpApplication(app);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: ui_screenshot OUT.png WORKDIR\n");
        return 2;
    }
    const auto qx = qx::WriteSampleJob(args[2].toStdString(), 30u << 20); // output of about half the target's memory

    TFormHarness h;
    h.Import(qx);
    h.ClickRow(1);
    h.ClickBox("IncLoCCheck");
    QTest::mouseClick(h.GenButt(), Qt::LeftButton);
    h.ClickRow(1);
    QTest::qWait(200);
    if (!h.Dialogs->Messages.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(h.Dialogs->Messages.join('\n')));
        return 1;
    }
    return h.Form.grab().save(args[1]) ? 0 : 1;
}
