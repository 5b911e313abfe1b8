// One file however Win32 spells it: the paths the program hands to Win32 are made whole as Win32
// makes them before they get their "\\?\" prefix, so that the same-file check and the old output's
// moves find the very file Qt and the encoder find under the name the user typed.

#include "conversion/jobrules.h"
#include "conversion/pathrules.h"
#include "conversion/windows/longpath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <windows.h>

namespace {
const QString MustDiffer = QStringLiteral("The output file must differ from the input file");

// A file as the file system knows it.
struct Identity {
    DWORD volume = 0;
    quint64 index = 0;
    friend bool operator==(const Identity &, const Identity &) = default;
};

// The identity of the file a Win32 call opens at path; none when it opens nothing.
std::optional<Identity> identify(const wchar_t *path)
{
    const HANDLE file = ::CreateFileW(path, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(file, &information);
    ::CloseHandle(file);
    if (!known)
        return std::nullopt;
    return Identity{information.dwVolumeSerialNumber,
                    quint64(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
}
} // namespace

class TestWholePaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void longPathAsWin32MakesIt_data();
    void longPathAsWin32MakesIt();
    void longPathFindsWhatWin32Finds_data();
    void longPathFindsWhatWin32Finds();
    void sameFileHoweverSpelled_data();
    void sameFileHoweverSpelled();
    void checkRefusesTheInputAsOutput_data();
    void checkRefusesTheInputAsOutput();

private:
    // %T in a row's text: the test's folder in Windows' spelling.
    QString expand(QString text) const
    {
        return text.replace(QStringLiteral("%T"), QDir::toNativeSeparators(m_dir.path()));
    }

    QTemporaryDir m_dir;
    QString m_startFolder;
};

void TestWholePaths::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    QVERIFY(dir.mkpath(QStringLiteral("same")));
    QVERIFY(dir.mkpath(QStringLiteral("other")));
    for (const char *name : {"same/Clip.avi", "other/Clip.avi"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    m_startFolder = QDir::currentPath();
}

void TestWholePaths::cleanup()
{
    QDir::setCurrent(m_startFolder);
}

void TestWholePaths::longPathAsWin32MakesIt_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a folder's trailing dot") << "%T\\same.\\Clip.avi"
                                             << "\\\\?\\%T\\same\\Clip.avi";
    QTest::newRow("the file name's trailing dots") << "%T\\same\\Clip.avi.."
                                                   << "\\\\?\\%T\\same\\Clip.avi";
    QTest::newRow("the file name's trailing blanks") << "%T\\same\\Clip.avi  "
                                                     << "\\\\?\\%T\\same\\Clip.avi";
    QTest::newRow("the file name's trailing dots and blanks") << "%T\\same\\Clip.avi. . "
                                                              << "\\\\?\\%T\\same\\Clip.avi";
    QTest::newRow("dot segments") << "%T\\.\\same\\.\\Clip.avi"
                                  << "\\\\?\\%T\\same\\Clip.avi";
    QTest::newRow("a dotted folder left by ..") << "%T\\other.\\..\\same\\Clip.avi"
                                                << "\\\\?\\%T\\same\\Clip.avi";
    QTest::newRow("slashes") << "%T/same./Clip.avi"
                             << "\\\\?\\%T\\same\\Clip.avi";
    QTest::newRow("the device form, normalised") << "\\\\.\\%T\\same.\\.\\Clip.avi "
                                                 << "\\\\?\\%T\\same\\Clip.avi";
    // Win32 takes a path with the prefix literally, dots and all.
    QTest::newRow("the whole form, as it is") << "\\\\?\\%T\\same.\\Clip.avi."
                                              << "\\\\?\\%T\\same.\\Clip.avi.";
    QTest::newRow("a share") << "\\\\server\\share\\same.\\Clip.avi "
                             << "\\\\?\\UNC\\server\\share\\same\\Clip.avi";
    QTest::newRow("relative to the current folder") << "same.\\Clip.avi"
                                                    << "\\\\?\\%T\\same\\Clip.avi";
    // Longer than MAX_PATH, which the prefix is there for.
    const QString deep = QStringLiteral("\\abcdefghijklmnopqrstuvwxyz").repeated(12);
    QTest::newRow("longer than MAX_PATH")
        << QStringLiteral("%T") + deep + QStringLiteral(".\\Clip.avi.")
        << QStringLiteral("\\\\?\\%T") + deep + QStringLiteral("\\Clip.avi");
    QTest::newRow("nothing") << ""
                             << "";
}

void TestWholePaths::longPathAsWin32MakesIt()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QCOMPARE(QString::fromStdWString(longPath(expand(path))), expand(expected));
}

void TestWholePaths::longPathFindsWhatWin32Finds_data()
{
    // Win32 drops a single trailing dot of any segment, and every trailing dot and blank of the
    // last; whatever it makes of a spelling, the whole path must name the same file or none.
    QTest::addColumn<QString>("path");
    for (const char *path :
         {"%T\\same\\Clip.avi", "%T\\same.\\Clip.avi", "%T\\same..\\Clip.avi",
          "%T\\same \\Clip.avi", "%T\\same. \\Clip.avi", "%T\\same\\Clip.avi . .",
          "%T\\other.\\..\\same.\\.\\Clip.avi", "\\\\.\\%T\\same.\\Clip.avi ",
          "\\\\.\\%T\\same  .\\Clip.avi", "%T\\same\\Clip.avi\\."})
        QTest::newRow(path) << QString::fromLatin1(path);
}

void TestWholePaths::longPathFindsWhatWin32Finds()
{
    QFETCH(QString, path);
    const QString given = expand(path);
    const std::optional<Identity> plain =
        identify(reinterpret_cast<const wchar_t *>(given.utf16()));
    QCOMPARE(identify(longPath(given).c_str()), plain);
}

void TestWholePaths::sameFileHoweverSpelled_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    // same\Clip.avi and other\Clip.avi exist; New.avi does not, anywhere.
    QTest::newRow("a folder's trailing dot") << "%T\\same.\\Clip.avi"
                                             << "%T\\same\\Clip.avi" << true;
    QTest::newRow("the file name's trailing blanks") << "%T\\same\\Clip.avi  "
                                                     << "%T\\same\\Clip.avi" << true;
    QTest::newRow("the file name's trailing dots") << "%T\\same\\Clip.avi.."
                                                   << "%T\\same\\Clip.avi" << true;
    QTest::newRow("dot segments and a dotted folder") << "%T\\.\\same.\\.\\Clip.avi"
                                                      << "%T\\same\\Clip.avi" << true;
    QTest::newRow("the device form") << "\\\\.\\%T\\same.\\Clip.avi"
                                     << "%T\\same\\Clip.avi" << true;
    QTest::newRow("the whole form") << "\\\\?\\%T\\same\\Clip.avi"
                                    << "%T\\same.\\Clip.avi" << true;
    QTest::newRow("another file of the same name") << "%T\\same.\\Clip.avi"
                                                   << "%T\\other\\Clip.avi" << false;
    // Nothing there yet: the spellings Win32 makes of them, in any case.
    QTest::newRow("nothing there, a folder's trailing dot") << "%T\\same.\\New.avi"
                                                            << "%T\\same\\new.AVI" << true;
    QTest::newRow("nothing there, blanks and the device form") << "\\\\.\\%T\\same.\\New.avi "
                                                               << "%T\\SAME\\New.avi" << true;
    QTest::newRow("nothing there, the whole form") << "\\\\?\\%T\\same\\New.avi"
                                                   << "%T\\same.\\New.avi" << true;
    QTest::newRow("nothing there, another name") << "%T\\same.\\New.avi"
                                                 << "%T\\same\\Other.avi" << false;
    QTest::newRow("nothing there, another folder") << "%T\\same.\\New.avi"
                                                   << "%T\\other\\New.avi" << false;
}

void TestWholePaths::sameFileHoweverSpelled()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    // Either way round: the check asks with the input first, whichever of the two was typed.
    QCOMPARE(PathRules::sameFile(expand(first), expand(second)), same);
    QCOMPARE(PathRules::sameFile(expand(second), expand(first)), same);
}

void TestWholePaths::checkRefusesTheInputAsOutput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("the input in a folder with a trailing dot") << "%T\\same.\\Clip.avi"
                                                               << "%T\\same\\Clip.avi";
    QTest::newRow("the output in a folder with a trailing dot") << "%T\\same\\Clip.avi"
                                                                << "%T\\same.\\Clip.avi";
    QTest::newRow("the input in the device form") << "\\\\.\\%T\\same.\\Clip.avi"
                                                  << "%T\\same\\Clip.avi";
    QTest::newRow("the output through a dot segment") << "%T\\same.\\Clip.avi"
                                                      << "%T\\.\\same\\Clip.avi";
}

void TestWholePaths::checkRefusesTheInputAsOutput()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    const JobRules::Checked checked = JobRules::check(expand(input), expand(output));
    // Refused, not a question whether to replace the input (after a Yes it would be set aside).
    QVERIFY(checked.failure.has_value());
    QVERIFY(checked.failure->dialog.has_value());
    QCOMPARE(checked.failure->dialog->text, MustDiffer);
    QCOMPARE(checked.failure->status.label, QStringLiteral("Error. ") + MustDiffer + u'.');
    QVERIFY(!checked.askBeforeReplacing);
}

QTEST_GUILESS_MAIN(TestWholePaths)
#include "test_wholepaths.moc"
