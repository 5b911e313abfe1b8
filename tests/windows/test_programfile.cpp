// The program file as Windows shows it before the program runs: the icon Explorer and the Start
// menu take from it, which Qt also gives the program's windows, the version resource whose names
// and numbers come from the configuration, and the application manifests of the program and its
// guard. Read with the system's own calls, which wine carries out as Windows does.

#include "buildconfig.h"

#include <QFileInfo>
#include <QStringList>
#include <QTest>
#include <QXmlStreamReader>

#include <windows.h>

#include <memory>
#include <type_traits>

namespace {
const QString Program = QStringLiteral(VANTREL_PROGRAM_FILE);
const QString Guard = QStringLiteral(VANTREL_GUARD_FILE);

// The version resource's text of name, in the one language the program has; empty when missing.
QString versionText(const QByteArray &resource, const QString &name)
{
    const std::wstring key = (QStringLiteral("\\StringFileInfo\\040904B0\\") + name).toStdWString();
    void *text = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(resource.constData(), key.c_str(), &text, &length) || !length)
        return {};
    return QString::fromWCharArray(static_cast<const wchar_t *>(text));
}

struct ModuleFree {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};

// The application manifest of a file, resource 1 of type RT_MANIFEST, where Windows reads it.
QByteArray manifest(const QString &file)
{
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree> module(
        ::LoadLibraryExW(file.toStdWString().c_str(), nullptr,
                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module)
        return {};
    const HRSRC found = ::FindResourceW(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    const HGLOBAL loaded = found ? ::LoadResource(module.get(), found) : nullptr;
    const void *data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data)
        return {};
    return QByteArray(static_cast<const char *>(data), int(::SizeofResource(module.get(), found)));
}

// Each element of the manifest as "name@attribute=value" and its text as "name: text", in any
// namespace.
QStringList manifestFacts(const QByteArray &xml, QString &error)
{
    QStringList facts;
    QStringList open;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            open << reader.name().toString();
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                facts << open.last() + u'@' + attribute.name().toString() + u'=' +
                             attribute.value().toString();
            break;
        case QXmlStreamReader::EndElement:
            open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() && !open.isEmpty())
                facts << open.last() + QStringLiteral(": ") + reader.text().trimmed().toString();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        error = reader.errorString();
    return facts;
}
} // namespace

class TestProgramFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionResource_data();
    void versionResource();
    void icon_data();
    void icon();
    void manifestAsks_data();
    void manifestAsks();

private:
    QByteArray m_resource;
};

void TestProgramFile::initTestCase()
{
    QVERIFY2(QFileInfo::exists(Program), qPrintable(Program));
    const std::wstring path = Program.toStdWString();
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    QVERIFY2(size, "the program file has no version resource");
    m_resource.resize(size);
    QVERIFY(::GetFileVersionInfoW(path.c_str(), 0, size, m_resource.data()));
}

void TestProgramFile::versionResource_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("description") << "FileDescription" << QStringLiteral(VANTREL_PRODUCT_NAME);
    QTest::newRow("product") << "ProductName" << QStringLiteral(VANTREL_PRODUCT_NAME);
    QTest::newRow("file version") << "FileVersion" << QStringLiteral(VANTREL_VERSION_FULL);
    QTest::newRow("product version") << "ProductVersion" << QStringLiteral(VANTREL_VERSION);
    QTest::newRow("file name") << "OriginalFilename" << QFileInfo(Program).fileName();
}

void TestProgramFile::versionResource()
{
    QFETCH(QString, name);
    QTEST(versionText(m_resource, name), "expected");

    // The numbers Explorer compares, the same as the texts.
    void *fixed = nullptr;
    UINT length = 0;
    QVERIFY(::VerQueryValueW(m_resource.constData(), L"\\", &fixed, &length));
    QCOMPARE(length, UINT(sizeof(VS_FIXEDFILEINFO)));
    const auto *info = static_cast<const VS_FIXEDFILEINFO *>(fixed);
    const DWORD major = VANTREL_VERSION_MAJOR, minor = VANTREL_VERSION_MINOR;
    const DWORD patch = VANTREL_VERSION_PATCH;
    QCOMPARE(info->dwFileVersionMS, DWORD(MAKELONG(minor, major)));
    QCOMPARE(info->dwFileVersionLS, DWORD(MAKELONG(0, patch)));
    QCOMPARE(info->dwProductVersionMS, info->dwFileVersionMS);
    QCOMPARE(info->dwFileType, DWORD(VFT_APP));
}

void TestProgramFile::icon_data()
{
    QTest::addColumn<int>("size");
    // The task bar and small icons, the Start menu and Explorer's large views.
    for (const int size : {16, 32, 48, 256})
        QTest::addRow("%d px", size) << size;
}

void TestProgramFile::icon()
{
    QFETCH(int, size);
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree> module(
        ::LoadLibraryExW(Program.toStdWString().c_str(), nullptr,
                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    QVERIFY(module);
    // The first icon of the file is the one Explorer shows; Qt looks for it by this name.
    QVERIFY(::FindResourceW(module.get(), L"IDI_ICON1", RT_GROUP_ICON));
    const HICON picture = static_cast<HICON>(
        ::LoadImageW(module.get(), L"IDI_ICON1", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    QVERIFY(picture);
    ICONINFO info{};
    const bool read = ::GetIconInfo(picture, &info);
    BITMAP colour{};
    if (read && info.hbmColor)
        ::GetObjectW(info.hbmColor, sizeof colour, &colour);
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    ::DestroyIcon(picture);
    QVERIFY(read);
    QCOMPARE(colour.bmWidth, size);
    QCOMPARE(colour.bmHeight, size);
}

void TestProgramFile::manifestAsks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fact");
    const QStringList both = {
        // No elevation: the user's own rights.
        QStringLiteral("requestedExecutionLevel@level=asInvoker"),
        // Windows 10 and 11; without it Windows runs the program as for Vista.
        QStringLiteral("supportedOS@Id={8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
        QStringLiteral("longPathAware: true"),
        // As Qt 6 sets it for itself, so that Windows and Qt agree.
        QStringLiteral("dpiAwareness: PerMonitorV2"),
    };
    for (const QString &fact : both) {
        QTest::addRow("program: %s", qPrintable(fact)) << Program << fact;
        QTest::addRow("guard: %s", qPrintable(fact)) << Guard << fact;
    }
    // The themed standard controls the window's look asks for.
    QTest::newRow("program: common controls")
        << Program << QStringLiteral("assemblyIdentity@name=Microsoft.Windows.Common-Controls");
    QTest::newRow("program: common controls 6")
        << Program << QStringLiteral("assemblyIdentity@version=6.0.0.0");
}

void TestProgramFile::manifestAsks()
{
    QFETCH(QString, file);
    QFETCH(QString, fact);
    const QByteArray xml = manifest(file);
    QVERIFY2(!xml.isEmpty(), qPrintable(file + QStringLiteral(" has no application manifest")));
    QString error;
    const QStringList facts = manifestFacts(xml, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(facts.contains(fact), qPrintable(facts.join(u'\n')));
}

QTEST_MAIN(TestProgramFile)
#include "test_programfile.moc"
