// Files dropped on the window, through real drag-and-drop events.

#include "conversion/convertstate.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/windowdriver.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace TestFiles;

namespace {

// Sends the enter, move and drop of one drag to the window; true when the window took the drop.
bool dropOn(QWidget *target, const QList<QUrl> &urls, const QString &text = QString())
{
    QMimeData mime;
    if (!urls.isEmpty())
        mime.setUrls(urls);
    if (!text.isEmpty())
        mime.setText(text);
    const QPointF at = QRectF(target->rect()).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return move.isAccepted() && drop.isAccepted();
}

} // namespace

class TestFileDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void droppedFileIsTakenLikeBrowse_data();
    void droppedFileIsTakenLikeBrowse();
    void otherDropsAreRefused_data();
    void otherDropsAreRefused();
    void dropDuringJobIsRefused();
    void editsNeverTakeDropsAsText();

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

void TestFileDrop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath(QStringLiteral("holiday clip.mp4"));
    writeFakeScript(m_clip, {QStringLiteral("sleep 60000")});
    writeFakeScript(m_dir.filePath(QStringLiteral("second.mp4")), {});
}

void TestFileDrop::droppedFileIsTakenLikeBrowse_data()
{
    QTest::addColumn<bool>("boxChecked");
    QTest::addColumn<QString>("expectedOutput");
    QTest::newRow("box checked fills the output") << true << "%D/holiday clip.avi";
    QTest::newRow("box unchecked keeps the output") << false << "/kept/out.avi";
}

void TestFileDrop::droppedFileIsTakenLikeBrowse()
{
    QFETCH(bool, boxChecked);
    QFETCH(QString, expectedOutput);
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    if (!boxChecked) {
        window.click("SameCheckBox");
        window.outputEdit()->setText(QStringLiteral("/kept/out.avi"));
    }
    QVERIFY(dropOn(&form, {QUrl::fromLocalFile(m_clip)}));
    QCOMPARE(window.inputEdit()->text(), m_clip);
    QCOMPARE(window.outputEdit()->text(),
             expectedOutput.replace(QStringLiteral("%D"), m_dir.path()));
    // The open dialog now opens on the dropped file, as after a Browse.
    window.click("SelectInputFileButton");
    QCOMPARE(dialogs.shown().last().text, m_clip);
}

void TestFileDrop::otherDropsAreRefused_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::newRow("several files")
        << QList<QUrl>{QUrl::fromLocalFile(m_clip),
                       QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("second.mp4")))}
        << QString();
    QTest::newRow("a folder") << QList<QUrl>{QUrl::fromLocalFile(m_dir.path())} << QString();
    QTest::newRow("a missing file")
        << QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.mp4")))}
        << QString();
    QTest::newRow("a web address")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.mp4"))} << QString();
    QTest::newRow("plain text") << QList<QUrl>{} << m_clip;
}

void TestFileDrop::otherDropsAreRefused()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    window.inputEdit()->setText(QStringLiteral("/typed/in.mp4"));
    QVERIFY(!dropOn(&form, urls, text));
    QCOMPARE(window.inputEdit()->text(), QStringLiteral("/typed/in.mp4"));
    QVERIFY(window.outputEdit()->text().isEmpty());
}

void TestFileDrop::dropDuringJobIsRefused()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    window.setPaths(m_clip, m_dir.filePath(QStringLiteral("job.avi")));
    window.click("StartButton");
    QCOMPARE(ConvertState, csConverting);

    QVERIFY(!dropOn(&form, {QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("second.mp4")))}));
    QCOMPARE(window.inputEdit()->text(), m_clip);
    QCOMPARE(window.outputEdit()->text(), m_dir.filePath(QStringLiteral("job.avi")));

    window.click("StartButton");
    QVERIFY(window.waitJobEnded(5000));
}

void TestFileDrop::editsNeverTakeDropsAsText()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    // Drag and drop skips widgets that do not accept drops and offers the drop to the window.
    QVERIFY(!window.inputEdit()->acceptDrops());
    QVERIFY(!window.outputEdit()->acceptDrops());
    QVERIFY(form.acceptDrops());
}

QTEST_MAIN(TestFileDrop)
#include "test_filedrop.moc"
