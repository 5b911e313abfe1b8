// Files dropped on the window, through real drag-and-drop events.

#include "conversion/convertstate.h"
#include "conversion/platform.h"
#include "support/fakeencoder.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace TestSupport;

namespace {

// Sends the enter, move and drop of one drag to the window; true when the window took the drop.
bool dropOn(QWidget *target, const QList<QUrl> &urls, const QString &text = QString())
{
    // The events keep only a pointer to this object, so it has to outlive all three. sendEvent()
    // delivers at once, so the window has finished with it when the function returns.
    QMimeData mime;
    // Data is set only when given, so the plain text case carries no URL list at all.
    if (!urls.isEmpty())
        mime.setUrls(urls);
    if (!text.isEmpty())
        mime.setText(text);
    const QPointF at = QRectF(target->rect()).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A drag refused on entering gets no move or drop, as in a real drag.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return move.isAccepted() && drop.isAccepted();
}

} // namespace

// The tests share the folder and files that initTestCase makes, but each opens its own window.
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
    // Removed with its contents when the test object is destroyed, so the files last through every
    // test.
    QTemporaryDir m_dir;
    QString m_clip;
};

// Qt Test runs this once before the other tests and their data functions, so the rows may already
// use m_clip.
void TestFileDrop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The space in the name checks that a path survives the trip through a URL and back.
    m_clip = m_dir.filePath(QStringLiteral("holiday clip.mp4"));
    // The long sleep keeps a job on this clip running until dropDuringJobIsRefused stops it.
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
    WindowFixture w;
    if (!boxChecked) {
        w.driver.click("SameCheckBox");
        w.driver.outputEdit()->setText(QStringLiteral("/kept/out.avi"));
    }
    QVERIFY(dropOn(&w.form, {QUrl::fromLocalFile(m_clip)}));
    QCOMPARE(w.driver.inputEdit()->text(), Platform::shownPath(m_clip));
    // Written as the platform writes paths; a typed output stays as typed.
    const QString output = expectedOutput.replace(QStringLiteral("%D"), m_dir.path());
    QCOMPARE(w.driver.outputEdit()->text(), boxChecked ? Platform::shownPath(output) : output);
    // The open dialog now opens on the dropped file, as after a Browse.
    w.driver.click("SelectInputFileButton");
    QCOMPARE(w.dialogs.shown().last().text, Platform::shownPath(m_clip));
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
    // The text is the path of a file that exists, so the refusal can only come from its being text
    // and not a URL.
    QTest::newRow("plain text") << QList<QUrl>{} << m_clip;
}

void TestFileDrop::otherDropsAreRefused()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    WindowFixture w;
    w.driver.inputEdit()->setText(QStringLiteral("/typed/in.mp4"));
    QVERIFY(!dropOn(&w.form, urls, text));
    QCOMPARE(w.driver.inputEdit()->text(), QStringLiteral("/typed/in.mp4"));
    // The box is checked here, so an input taken even briefly could have left a derived output
    // behind.
    QVERIFY(w.driver.outputEdit()->text().isEmpty());
}

void TestFileDrop::dropDuringJobIsRefused()
{
    WindowFixture w;
    w.driver.setPaths(m_clip, m_dir.filePath(QStringLiteral("job.avi")));
    w.driver.click("StartButton");
    // Confirms that the job is running before the drop; otherwise the refusal below would prove
    // nothing about jobs.
    QCOMPARE(ConvertState, csConverting);

    // The dropped file exists and would be taken by an idle window, so the job is what makes the
    // difference.
    QVERIFY(!dropOn(&w.form, {QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("second.mp4")))}));
    QCOMPARE(w.driver.inputEdit()->text(), m_clip); // as typed
    QCOMPARE(w.driver.outputEdit()->text(), m_dir.filePath(QStringLiteral("job.avi")));

    // The same button ends the running job, and the wait lets it finish before the window is
    // destroyed.
    w.driver.click("StartButton");
    QVERIFY(w.driver.waitJobEnded(5000));
}

void TestFileDrop::editsNeverTakeDropsAsText()
{
    // The flags are checked directly because dropOn sends its events straight to the form and so
    // bypasses Qt's search for the widget under the pointer.
    WindowFixture w;
    // Drag and drop skips widgets that do not accept drops and offers the drop to the window.
    QVERIFY(!w.driver.inputEdit()->acceptDrops());
    QVERIFY(!w.driver.outputEdit()->acceptDrops());
    QVERIFY(w.form.acceptDrops());
}

QTEST_MAIN(TestFileDrop)
#include "test_filedrop.moc"
