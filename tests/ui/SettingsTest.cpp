// What the window remembers between sessions, in the run's own settings file.
#include "Settings.h"
#include "FormHarness.h"

#include <QFileInfo>

#include <memory>

namespace qx::ui::test {

class TSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }

    // Every value comes back from a fresh instance (a new session reads the file again).
    void roundTrip()
    {
        {
            TSettings s;
            s.SetLastFolder(QStringLiteral("/jobs/a"));
            s.SetGeometry(QStringLiteral("main"), QByteArray("geometry"));
            s.SetViewState(QStringLiteral("sizes"), QByteArray("header"));
            s.RememberAnswer(QStringLiteral("over-capacity"), QStringLiteral("write"));
            s.AddRecentFile(QStringLiteral("/jobs/a/one.qx"));
        }
        QSettings().sync();
        const TSettings s;
        QCOMPARE(s.LastFolder(), QStringLiteral("/jobs/a"));
        QCOMPARE(s.Geometry(QStringLiteral("main")), QByteArray("geometry"));
        QCOMPARE(s.Geometry(QStringLiteral("other")), QByteArray());
        QCOMPARE(s.ViewState(QStringLiteral("sizes")), QByteArray("header"));
        QCOMPARE(s.RememberedAnswer(QStringLiteral("over-capacity")), QStringLiteral("write"));
        QCOMPARE(s.RememberedAnswer(QStringLiteral("other")), QString());
        QCOMPARE(s.RecentFiles(), QStringList{QStringLiteral("/jobs/a/one.qx")});
    }

    void forgetAnswers()
    {
        TSettings s;
        s.RememberAnswer(QStringLiteral("over-capacity"), QStringLiteral("fit"));
        s.SetLastFolder(QStringLiteral("/jobs"));
        s.ForgetAnswers();
        QCOMPARE(s.RememberedAnswer(QStringLiteral("over-capacity")), QString());
        QCOMPARE(s.LastFolder(), QStringLiteral("/jobs")); // the rest stays
    }

    // The latest first, no repeats, eight at most, paths made absolute; Clear empties the list.
    void recentFiles()
    {
        TSettings s;
        for (int k = 1; k <= 10; ++k)
            s.AddRecentFile(QStringLiteral("/jobs/%1.qx").arg(k));
        s.AddRecentFile(QStringLiteral("/jobs/5.qx"));
        QCOMPARE(s.RecentFiles(), QStringList({"/jobs/5.qx", "/jobs/10.qx", "/jobs/9.qx", "/jobs/8.qx", "/jobs/7.qx",
                                               "/jobs/6.qx", "/jobs/4.qx", "/jobs/3.qx"}));
        s.RemoveRecentFile(QStringLiteral("/jobs/10.qx"));
        QCOMPARE(s.RecentFiles().size(), 7);
        QVERIFY(!s.RecentFiles().contains(QStringLiteral("/jobs/10.qx")));
        s.AddRecentFile(QStringLiteral("relative.qx"));
        QCOMPARE(s.RecentFiles().constFirst(), QFileInfo(QStringLiteral("relative.qx")).absoluteFilePath());
        s.ClearRecentFiles();
        QVERIFY(s.RecentFiles().isEmpty());
    }
};

std::unique_ptr<QObject> MakeSettingsTest() { return std::make_unique<TSettingsTest>(); }

} // namespace qx::ui::test

#include "SettingsTest.moc"
