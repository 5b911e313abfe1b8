#pragma once

#include "support/control.h"
#include "support/recordingdesktop.h"
#include "support/scripteddialogs.h"
#include "ui/mainunit.h"

#include <QLabel>
#include <QLineEdit>

#include <QAbstractButton>

#include <memory>

class TAdvProgressBar;

// Drives the main window through its own controls, as a user would.
class WindowDriver final
{
public:
    explicit WindowDriver(TMainForm &form) : m_form(form) {}

    template <typename T = QWidget> T *control(const char *name) const
    {
        return TestSupport::control<T>(m_form, name);
    }

    QLineEdit *inputEdit() const { return control<QLineEdit>("InputFileEdit"); }
    QLineEdit *outputEdit() const { return control<QLineEdit>("OutputFileEdit"); }
    QAbstractButton *startButton() const { return control<QAbstractButton>("StartButton"); }
    QAbstractButton *sameCheckBox() const { return control<QAbstractButton>("SameCheckBox"); }
    TAdvProgressBar *progressBar() const;
    EncoderRun *run() const { return TestSupport::encoderRun(m_form); }

    QString statusLabel() const { return control<QLabel>("StatusLabel")->text(); }
    QString statusPanel() const { return m_form.statusPanelText(2); }

    // Sets the paths as if typed (the same-folder box unchecked for the output).
    void setPaths(const QString &input, const QString &output);

    // Clicks a button or check box with the mouse, at the time of pressClock().
    void click(const char *name) const;
    // The clock of the driver's presses, in milliseconds, as the window system's times run; it
    // moves on by a double-click interval with each click, so that two clicks of the driver are
    // never one double click. A press of the test's own at pressClock() is part of a double click
    // with the click before it when it comes within the interval.
    static quint64 pressClock();

    // Clicks Start and waits until the job's final step has run.
    bool startAndWait(int timeoutMs = 60000);
    // Waits until the job's final step has run.
    bool waitJobEnded(int timeoutMs);

    // Closes the window and runs the program's own event loop, which must end by itself once a
    // running job has wound down. Returns the loop's exit code; -1 when it had to be ended after
    // timeoutMs.
    int closeAndRunProgramLoop(int timeoutMs = 10000);

private:
    TMainForm &m_form;
};

// The window of a test: scripted dialogs, a desktop that records what the window tells it, the
// window and its driver. Shown only when asked. A test of the platform's own desktop pieces asks
// for the platform's desktop instead, which the window then makes and owns.
struct WindowFixture {
    enum class Desktop { Recording, Platform };

    explicit WindowFixture(Desktop kind = Desktop::Recording);
    ~WindowFixture();

    ScriptedDialogs dialogs;
    // What the window told the desktop; none with the platform's desktop.
    const std::unique_ptr<RecordingDesktop> desktop;
    TMainForm form;
    WindowDriver driver{form};

    bool show();
    QWidget *control(const QString &name) const { return form.findChild<QWidget *>(name); }
    QImage picture() { return form.grab().toImage(); }
};
