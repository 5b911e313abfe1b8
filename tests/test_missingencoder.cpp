// Jobs on a machine without a usable encoder: nothing stands beside this test and the PATH is
// ours to set.

#include "conversion/convertstate.h"
#include "conversion/encodercontract.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <cerrno>
#include <optional>

namespace {
// Notes the status line at the moment the window is unlocked: what a user, or an assistive tool,
// has been told by the time the button says "Start" again.
class UnlockWatch final : public QObject
{
public:
    UnlockWatch(QWidget *edit, const QLabel *status) : m_status(status)
    {
        edit->installEventFilter(this);
    }
    std::optional<QString> statusAtUnlock;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange && static_cast<QWidget *>(watched)->isEnabled())
            statusAtUnlock = m_status->text();
        return false;
    }

private:
    const QLabel *m_status;
};
} // namespace

class TestMissingEncoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void unusableEncoderKeepsExistingOutput_data();
    void unusableEncoderKeepsExistingOutput();
    void closeDuringMissingEncoderBoxEndsProgram();
    void relativeEntriesOnThePathAreSkipped_data();
    void relativeEntriesOnThePathAreSkipped();

private:
    QTemporaryDir m_dir;
    QString m_input;
    QString m_output;
};

void TestMissingEncoder::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("bin")));
    m_input = m_dir.filePath(QStringLiteral("in.mp4"));
    m_output = m_dir.filePath(QStringLiteral("out.avi"));
    QVERIFY(TestSupport::writeFile(m_input, "video"));
}

void TestMissingEncoder::init()
{
    qputenv("PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("bin"))));
    QVERIFY(TestSupport::writeFile(m_output, "precious"));
}

void TestMissingEncoder::unusableEncoderKeepsExistingOutput_data()
{
    QTest::addColumn<bool>("found");
    QTest::addColumn<ScriptedDialogs::Type>("dialogType");
    QTest::addColumn<QString>("caption");
    // The dialog's text, or with a system message the system's words for the error it names.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("systemMessage");
    QTest::addColumn<QString>("statusLabel");
    // The status line as the window is unlocked. A missing encoder's error comes first: an
    // assistive tool heard "Start" before it.
    QTest::addColumn<QString>("statusAtUnlock");
    const QString name = EncoderContract::fileName();
    QTest::newRow("nothing on the PATH")
        << false << ScriptedDialogs::Type::Message << ""
        << "Can't find " + name << false << "Error. Can't find " + name
        << "Error. Can't find " + name;
    // Found on the PATH, but its interpreter does not exist, so it cannot be started.
    QTest::newRow("found but cannot start")
        << true << ScriptedDialogs::Type::MessageBox << "Could not execute command line"
        << qt_error_string(ENOENT) << true << "Error. Converting failed"
        << "Start converting...";
}

void TestMissingEncoder::unusableEncoderKeepsExistingOutput()
{
    QFETCH(bool, found);
    QFETCH(ScriptedDialogs::Type, dialogType);
    QFETCH(QString, text);
    QFETCH(bool, systemMessage);
    if (found && !TestSupport::encoderLookedForOnThePath())
        QSKIP("the program looks for no encoder on the PATH here, only beside itself");
    const QString broken = m_dir.filePath(QStringLiteral("bin/ffmpeg"));
    if (found) {
        QVERIFY(TestSupport::writeFile(broken, "#!/nonexistent/interpreter\n"));
        QVERIFY(
            QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const auto removeBroken = qScopeGuard([&] { QFile::remove(broken); });
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(m_input, m_output);
    const UnlockWatch unlock(w.driver.inputEdit(), w.driver.control<QLabel>("StatusLabel"));

    QVERIFY(w.driver.startAndWait());

    QTEST(unlock.statusAtUnlock.value_or(QString()), "statusAtUnlock");
    const auto shown = w.dialogs.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].type, ScriptedDialogs::Type::Question);
    QCOMPARE(shown[1].type, dialogType);
    if (shown[1].type == ScriptedDialogs::Type::Message)
        QCOMPARE(shown[1].kind, Dialogs::Kind::Error);
    else
        QTEST(shown[1].caption, "caption");
    if (systemMessage)
        QVERIFY2(shown[1].text.endsWith(text), qPrintable(shown[1].text));
    else
        QCOMPARE(shown[1].text, text);
    QTEST(w.driver.statusLabel(), "statusLabel");
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Error"));
    QCOMPARE(ConvertState, csIdle);
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Start"));
    QVERIFY(w.driver.inputEdit()->isEnabled());
    QVERIFY(!w.form.findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
    // The old output was agreed to go, but nothing could be written in its place.
    QFile output(m_output);
    QVERIFY(output.open(QIODevice::ReadOnly));
    QCOMPARE(output.readAll(), QByteArray("precious"));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("in.mp4"), QStringLiteral("out.avi")}));
}

void TestMissingEncoder::relativeEntriesOnThePathAreSkipped_data()
{
    QTest::addColumn<QString>("path");
    // An ffmpeg planted in the folder the program was started from ran when "." or an empty
    // entry was on the PATH.
    QTest::newRow("a dot") << ".";
    QTest::newRow("an empty entry at the start") << ":%1";
    QTest::newRow("an empty entry in the middle") << "%1::%1";
    QTest::newRow("an empty entry at the end") << "%1:";
    QTest::newRow("a relative folder") << "planted:%1";
}

void TestMissingEncoder::relativeEntriesOnThePathAreSkipped()
{
    QFETCH(QString, path);
    if (!TestSupport::encoderLookedForOnThePath())
        QSKIP("the program looks for no encoder on the PATH here, only beside itself");
    const QString working = m_dir.filePath(QStringLiteral("working"));
    QVERIFY(QDir().mkpath(working + QStringLiteral("/planted")));
    const QString marker = m_dir.filePath(QStringLiteral("planted ran"));
    const QByteArray planted = "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n";
    for (const QString &where :
         {working + QStringLiteral("/ffmpeg"), working + QStringLiteral("/planted/ffmpeg")}) {
        QVERIFY(TestSupport::writeFile(where, planted));
        QVERIFY(
            QFile::setPermissions(where, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    qputenv("PATH", QFile::encodeName(path.arg(m_dir.filePath(QStringLiteral("bin")))));
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(m_input, m_output);

    QVERIFY(w.driver.startAndWait());

    QCOMPARE(w.driver.statusLabel(), "Error. Can't find " + EncoderContract::fileName());
    QVERIFY2(!QFile::exists(marker), "the planted ffmpeg ran");
    QCOMPARE(TestSupport::readFile(m_output), QByteArray("precious"));
}

void TestMissingEncoder::closeDuringMissingEncoderBoxEndsProgram()
{
    // The job wrote its stop over the close: the window was gone and the program never ended.
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.dialogs.whileShowing([&](const ScriptedDialogs::Shown &shown) {
        if (shown.type == ScriptedDialogs::Type::Message)
            w.form.close(); // as a session manager closes it at logout
    });
    w.driver.setPaths(m_input, m_output);
    QVERIFY(w.show());

    QTimer::singleShot(0, w.driver.startButton(), &QAbstractButton::click);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(10000);
    QCOMPARE(QCoreApplication::exec(), 0);

    QCOMPARE(w.dialogs.shown().size(), 2);
    QCOMPARE(w.dialogs.shown()[1].text, "Can't find " + EncoderContract::fileName());
    QVERIFY(!w.form.isVisible());
    QCOMPARE(ConvertState, csIdle);
    QFile output(m_output);
    QVERIFY(output.open(QIODevice::ReadOnly));
    QCOMPARE(output.readAll(), QByteArray("precious"));
}

QTEST_MAIN(TestMissingEncoder)
#include "test_missingencoder.moc"
