#include "support/windowfixture.h"

#include "conversion/convertstate.h"
#include "ui/components/tadvprogressbar.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <atomic>

TAdvProgressBar *WindowDriver::progressBar() const
{
    return control<TAdvProgressBar>("ProgressBar");
}

void WindowDriver::setPaths(const QString &input, const QString &output)
{
    if (sameCheckBox()->isChecked())
        click("SameCheckBox");
    inputEdit()->setText(input);
    outputEdit()->setText(output);
}

namespace {
// How far the driver's clock runs ahead of the real one: a double-click interval more with each
// click, as QTest keeps its own clicks apart.
std::atomic<quint64> clicksApart{0};
} // namespace

quint64 WindowDriver::pressClock()
{
    // Far above the small times QTest starts from, so no time of ours precedes one of QTest's.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return quint64(clock.elapsed()) + 10'000'000 + clicksApart.load();
}

void WindowDriver::click(const char *name) const
{
    // A user's press carries the window system's time, which runs with the clock; two of the
    // driver's clicks are never taken for a double click, however quickly a test makes them.
    clicksApart += quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    QTest::lastMouseTimestamp = int(pressClock());
    auto *button = control<QAbstractButton>(name);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

bool WindowDriver::startAndWait(int timeoutMs)
{
    QSignalSpy ended(&m_form, &TMainForm::jobEnded);
    click("StartButton");
    if (!m_form.jobRunning())
        return true; // over already: stopped at a check, or no encoder
    return ended.count() > 0 || ended.wait(timeoutMs);
}

bool WindowDriver::waitJobEnded(int timeoutMs)
{
    if (!m_form.jobRunning())
        return true;
    QSignalSpy ended(&m_form, &TMainForm::jobEnded);
    return ended.wait(timeoutMs);
}

int WindowDriver::closeAndRunProgramLoop(int timeoutMs)
{
    QTimer::singleShot(0, &m_form, &QWidget::close);
    // Scoped to this call: a watchdog left pending would end the loops of later tests.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(timeoutMs);
    return QCoreApplication::exec();
}

WindowFixture::WindowFixture(Desktop kind)
    : desktop(kind == Desktop::Recording ? std::make_unique<RecordingDesktop>() : nullptr),
      form(&dialogs, desktop.get())
{}

WindowFixture::~WindowFixture()
{
    // A closed window keeps csClosing until its program ends; a test's program ends here.
    if (ConvertState == csClosing && !form.jobRunning())
        ConvertState = csIdle;
}

bool WindowFixture::show()
{
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}
