// Renders the main window into PNG pictures for the documentation: as it opens, and in the middle
// of a job with the bar partly filled. Runs a real job against the fake encoder, which must be
// the program's encoder (it sits beside this tool).

#include "support/fakeencoder.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"
#include "ui/appicon.h"
#include "ui/components/tadvprogressbar.h"
#include "ui/mainunit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include <cstdio>

namespace {
bool save(QWidget &window, const QString &path)
{
    if (window.grab().save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

void processEventsFor(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    configureApplication();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    WindowFixture w;
    if (!w.show())
        return 1;
    if (!save(w.form, out.filePath(QStringLiteral("window.png"))))
        return 1;

    // A job whose encoder stays silent until stopped, so the picture does not hang on timing.
    QDir videos(QDir::temp().filePath(QStringLiteral("vantrel-docs/Videos")));
    videos.removeRecursively();
    videos.mkpath(QStringLiteral("."));
    const QString input = videos.filePath(QStringLiteral("holiday.mp4"));
    TestSupport::writeFakeScript(input, {QStringLiteral("sleep 60000")});
    w.dialogs.answerNextFileDialog(input);
    w.driver.click("SelectInputFileButton");
    w.driver.click("StartButton");
    // The pointer leaves the button, which would otherwise show its hot face.
    QTest::mouseMove(&w.form, QPoint(1, 1));

    const QDeadlineTimer started(10000);
    while (TestSupport::fakePid(input) <= 0 && !started.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (TestSupport::fakePid(input) <= 0) {
        std::fprintf(stderr, "the job did not start the fake encoder\n");
        return 1;
    }
    // What the progress watch shows at 2 min 5 s of a 5 min clip.
    w.driver.progressBar()->setMax(300);
    w.driver.progressBar()->setPosition(125);
    w.driver.control<QLabel>("StatusLabel")
        ->setText(QStringLiteral("Converting media file: 00:02:05 of 00:05:00"));
    w.driver.control<QLabel>("StatusPanel2")
        ->setText(QStringLiteral("Status: Converting media file..."));
    // Long enough for the elapsed clock to tick twice.
    processEventsFor(2600);
    const bool saved = save(w.form, out.filePath(QStringLiteral("window-converting.png")));

    w.driver.click("StartButton");
    w.driver.waitJobEnded(10000);
    videos.removeRecursively();
    return saved ? 0 : 1;
}
