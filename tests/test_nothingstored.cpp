// The program stores nothing between runs: Qt's file dialogs neither read nor write the settings
// every Qt program of the user shares. Started with a home and a configuration folder of its own.

#include "support/scripteddialogs.h"
#include "support/storedstate.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestSupport;

class TestNothingStored : public QObject
{
    Q_OBJECT

private slots:
    // First, while no dialog of the process has visited a folder yet.
    void dialogsReadNothingStored();
    void bothDialogsLeaveNothingBehind();
};

namespace {
// Uses both Browse buttons, each dialog twice, confirming a file each time, as a user would.
void useBothDialogs(WindowFixture &w, const QString &folder)
{
    const QString input = QDir(folder).filePath(QStringLiteral("in.mp4"));
    const QString output = QDir(folder).filePath(QStringLiteral("out.avi"));
    for (int i = 0; i < 2; ++i) {
        w.dialogs.answerNextFileDialog(input);
        w.driver.click("SelectInputFileButton");
        if (w.driver.sameCheckBox()->isChecked())
            w.driver.click("SameCheckBox");
        w.dialogs.answerNextFileDialog(output);
        w.driver.click("SelectOutputFileButton");
    }
}
} // namespace

void TestNothingStored::bothDialogsLeaveNothingBehind()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QMap<QString, QByteArray> before = storedState();
    {
        auto w = std::make_unique<WindowFixture>();
        w->show();
        useBothDialogs(*w, folder.path());
        QCOMPARE(w->dialogs.shownOfType(ScriptedDialogs::Type::FileDialog).size(), 4);
        // The dialogs keep their last file name for the window's life all the same.
        QCOMPARE(w->dialogs.shownOfType(ScriptedDialogs::Type::FileDialog).at(2).text,
                 w->driver.inputEdit()->text());
        w->form.close();
    }
    const QMap<QString, QByteArray> after = storedState();
    QCOMPARE(after.keys(), before.keys());
    QCOMPARE(after, before);
}

void TestNothingStored::dialogsReadNothingStored()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString stored = QDir(folder.path()).filePath(QStringLiteral("another program's folder"));
    QVERIFY(QDir().mkpath(stored));
    QString whyNot;
    if (!storeQtDialogSettings(stored, whyNot))
        QSKIP(qPrintable(QStringLiteral("no settings stored for the dialogs to read: ") + whyNot));
    WindowFixture w;
    w.dialogs.answerNextFileDialog(std::nullopt);
    w.driver.click("SelectInputFileButton");
    const auto shown = w.dialogs.shownOfType(ScriptedDialogs::Type::FileDialog);
    QCOMPARE(shown.size(), 1);
    QFileDialog *dialog = shown[0].dialog;
    QVERIFY(dialog);
    QCOMPARE(dialog->viewMode(), QFileDialog::Detail);
    QVERIFY2(QDir(dialog->directory()) != QDir(stored), qPrintable(dialog->directory().path()));
}

int main(int argc, char *argv[])
{
    // Qt looks for the user's folders once: the test's own are in place before anything of Qt.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral(".cache"))));
    QApplication app(argc, argv);
    TestNothingStored test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_nothingstored.moc"
