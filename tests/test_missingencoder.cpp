// Jobs on a machine without a usable encoder: nothing stands beside this test and the PATH is
// ours to set.

#include "conversion/convertstate.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/windowdriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestMissingEncoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void missingEncoderKeepsExistingOutput();
    void encoderThatCannotStartIsReported();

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
    QFile input(m_input);
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.write("video");
}

void TestMissingEncoder::init()
{
    qputenv("PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("bin"))));
    QFile output(m_output);
    QVERIFY(output.open(QIODevice::WriteOnly | QIODevice::Truncate));
    output.write("precious");
}

void TestMissingEncoder::missingEncoderKeepsExistingOutput()
{
    ScriptedDialogs dialogs;
    dialogs.answerNextQuestion(true);
    TMainForm form(&dialogs);
    WindowDriver window(form);
    window.setPaths(m_input, m_output);

    QVERIFY(window.startAndWait());

    const auto shown = dialogs.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].type, ScriptedDialogs::Type::Question);
    QCOMPARE(shown[1].type, ScriptedDialogs::Type::Message);
    QCOMPARE(shown[1].kind, TDialogs::Kind::Error);
    QCOMPARE(shown[1].text, QStringLiteral("Can't find ffmpeg"));
    QCOMPARE(window.statusLabel(), QStringLiteral("Error. Can't find ffmpeg"));
    QCOMPARE(window.statusPanel(), QStringLiteral("Status: Error"));
    QCOMPARE(ConvertState, csIdle);
    QCOMPARE(window.startButton()->text(), QStringLiteral("Start"));
    QVERIFY(window.inputEdit()->isEnabled());
    QVERIFY(!form.findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
    QFile output(m_output);
    QVERIFY(output.open(QIODevice::ReadOnly));
    QCOMPARE(output.readAll(), QByteArray("precious"));
}

void TestMissingEncoder::encoderThatCannotStartIsReported()
{
    // Found on the PATH, but its interpreter does not exist, so it cannot be started.
    const QString broken = m_dir.filePath(QStringLiteral("bin/ffmpeg"));
    QFile script(broken);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/nonexistent/interpreter\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ScriptedDialogs dialogs;
    dialogs.answerNextQuestion(true);
    TMainForm form(&dialogs);
    WindowDriver window(form);
    window.setPaths(m_input, m_output);

    QVERIFY(window.startAndWait());

    const auto shown = dialogs.shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].type, ScriptedDialogs::Type::MessageBox);
    QCOMPARE(shown[1].caption, QStringLiteral("Could not execute command line"));
    QVERIFY(!shown[1].text.isEmpty());
    QCOMPARE(window.statusLabel(), QStringLiteral("Error. Converting failed"));
    QCOMPARE(window.statusPanel(), QStringLiteral("Status: Error"));
    QVERIFY(window.inputEdit()->isEnabled());
    // The old output was agreed to go, but nothing could be written in its place.
    QFile output(m_output);
    QVERIFY(output.open(QIODevice::ReadOnly));
    QCOMPARE(output.readAll(), QByteArray("precious"));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("in.mp4"), QStringLiteral("out.avi")}));
    QVERIFY(QFile::remove(broken));
}

QTEST_MAIN(TestMissingEncoder)
#include "test_missingencoder.moc"
