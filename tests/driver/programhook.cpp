// Lets tests and benchmarks steer the whole program from outside. The program reads no command
// line, so this hook is linked into the program's own, unchanged main() (app/main.cpp) to make a
// test driver: it takes commands, one per line, on standard input, and reports on standard output.
//
//   input PATH    type PATH into the input edit
//   output PATH   uncheck the same-folder box (as a click would) and type PATH as the output
//   yes           answer the next question box with Yes, as soon as it shows
//   elsewhere     show another window and make it the active one, as a user who went elsewhere
//   start         click the Start/Stop button; reports "encoder PID" once the encoder runs, or 0
//                 when the job ends without one (or the click started no job)
//   close         close the window, as the user would
//   rss           reports "rss KB", the program's resident memory
//   hang STEP     at the next job's step STEP (a name of TMainForm::JobStep), report "hung STEP"
//                 and hang there for good, as a program that stops at that very moment: the test
//                 then kills it; also the moments inside a step that GuardWordHold names
//                 (around the word that tells the guard of the new output file)
//
// It also reports "shown NS" when the window receives its first paint event, "painted NS" on the
// event loop's next turn (the first frame has then been painted and flushed), both on the
// CLOCK_MONOTONIC clock in nanoseconds, and "ended TEXT" with the status line after every job.

#include "conversion/encoderrun.h"
#include "driver/firstpaint.h"
#include "driver/guardwordhold.h"
#include "support/control.h"
#include "support/memory.h"
#include "ui/mainunit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaEnum>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <unistd.h>
#include <utility>

namespace {

class ProgramHook final : public QObject
{
public:
    explicit ProgramHook(TMainForm *form) : QObject(form), m_form(form)
    {
        connect(form, &TMainForm::jobEnded, this, [this] {
            reportEncoder(0);
            hookReport("ended", control<QLabel>("StatusLabel")->text().toUtf8());
        });
        connect(form, &TMainForm::jobStepReached, this, [this](TMainForm::JobStep step) {
            if (step == TMainForm::JobStep::EncoderStarted)
                reportEncoder(TestSupport::encoderRun(*m_form)->processId());
            const QByteArray name = QMetaEnum::fromType<TMainForm::JobStep>().valueToKey(int(step));
            if (name != m_hangAt)
                return;
            hookReport("hung", name);
            for (;;)
                ::pause();
        });
        m_commands = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_commands, &QSocketNotifier::activated, this, &ProgramHook::readCommands);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (m_answerYes && box && event->type() == QEvent::Show) {
            if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                m_answerYes = false;
                // Pressed once the box runs its own loop, as a user would.
                QTimer::singleShot(0, yes, &QAbstractButton::click);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    template <typename T> T *control(const char *name) const
    {
        return TestSupport::control<T>(*m_form, name);
    }

    void readCommands()
    {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            m_commands->setEnabled(false); // the steering side is gone; the program goes on
            return;
        }
        m_pending.append(buffer, count);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.first(end));
            m_pending.remove(0, end + 1);
            run(line);
        }
    }

    void run(const QString &line)
    {
        const QString word = line.section(u' ', 0, 0);
        const QString argument = line.section(u' ', 1);
        if (word == u"input") {
            control<QLineEdit>("InputFileEdit")->setText(argument);
        } else if (word == u"output") {
            auto *same = control<QAbstractButton>("SameCheckBox");
            if (same->isChecked())
                same->click();
            control<QLineEdit>("OutputFileEdit")->setText(argument);
        } else if (word == u"yes") {
            m_answerYes = true;
        } else if (word == u"start") {
            // The encoder starts once the job's guard is ready, from the event loop.
            m_encoderAwaited = true;
            control<QAbstractButton>("StartButton")->click();
            if (!m_form->jobRunning())
                reportEncoder(0);
        } else if (word == u"elsewhere") {
            m_elsewhere = std::make_unique<QWidget>();
            m_elsewhere->setWindowTitle(QStringLiteral("another program"));
            // As another program's: the program still ends with its own window.
            m_elsewhere->setAttribute(Qt::WA_QuitOnClose, false);
            m_elsewhere->show();
            m_elsewhere->activateWindow();
        } else if (word == u"close") {
            m_form->close();
        } else if (word == u"hang") {
            if (!GuardWordHold::arm(argument.toLatin1()))
                m_hangAt = argument.toLatin1();
        } else if (word == u"rss") {
            hookReport("rss", QByteArray::number(TestSupport::residentKb()));
        } else {
            hookReport("unknown", line.toUtf8());
        }
    }

    TMainForm *m_form = nullptr;
    QSocketNotifier *m_commands = nullptr;
    QByteArray m_pending;
    void reportEncoder(qint64 pid)
    {
        if (std::exchange(m_encoderAwaited, false))
            hookReport("encoder", QByteArray::number(pid));
    }

    bool m_answerYes = false;
    bool m_encoderAwaited = false;
    QByteArray m_hangAt;
    std::unique_ptr<QWidget> m_elsewhere;
};

// Runs while the application object is being made, before main() creates the window, so that
// the window's very first paint is seen.
void installHook()
{
    watchFirstPaint([](QWidget *window) {
        if (auto *form = qobject_cast<TMainForm *>(window))
            new ProgramHook(form);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installHook)
