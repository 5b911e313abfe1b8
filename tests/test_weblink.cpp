// The Update button: it opens the product's web page, also while a job runs.

#include "buildconfig.h"
#include "conversion/convertstate.h"
#include "support/fakeencoder.h"
#include "support/windowfixture.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace TestSupport;

namespace {
// Clicks the Update button in the middle of a job and checks that the page is requested once and
// the job still completes. The catcher stands in for the browser: Qt's desktop services hand it
// the addresses, and it records them in order. The fake encoder's script keeps the job running
// long enough for the click.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};
} // namespace

class TestWebLink : public QObject
{
    Q_OBJECT

private slots:
    void updateDuringJobOpensPageOnce();

private:
    // A job whose encoder writes its file and then works on for a while.
    QString busyJob();
    QTemporaryDir m_dir;
};

QString TestWebLink::busyJob()
{
    const QString input = m_dir.filePath(QStringLiteral("busy.fake"));
    writeFakeScript(input, {QStringLiteral("write-output"), QStringLiteral("sleep 1500")});
    return input;
}

void TestWebLink::updateDuringJobOpensPageOnce()
{
    UrlCatcher browser;
    // The slot is found by its name at run time, so renaming open means changing these strings
    // too.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    WindowFixture w;
    w.driver.setPaths(busyJob(), m_dir.filePath(QStringLiteral("u.avi")));
    w.driver.click("StartButton");
    // Without a running job the click below would prove nothing about one.
    QCOMPARE(ConvertState, csConverting);

    w.driver.click("AdvToolButton2");
    QCOMPARE(browser.urls.size(), 1);
    QCOMPARE(browser.urls[0], QUrl(QStringLiteral(VANTREL_WEB_PAGE)));
    QCOMPARE(ConvertState, csConverting);

    QVERIFY(w.driver.waitJobEnded(10000));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    // Counted again after the job, to catch a late second opening.
    QCOMPARE(browser.urls.size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

QTEST_MAIN(TestWebLink)
#include "test_weblink.moc"
