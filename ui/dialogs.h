#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// Every modal dialog of the window goes through here, so tests can answer them without racing a
// real modal window.
class Dialogs
{
public:
    enum class Kind { Error, Information };

    virtual ~Dialogs() = default;

    // A message dialog of the given kind with the single button OK.
    virtual void message(QWidget *parent, Kind kind, const QString &text) = 0;

    // A message box with a caption of its own and the single button OK.
    virtual void messageBox(QWidget *parent, const QString &caption, const QString &text) = 0;

    // A question with Yes and No, No being the default; true for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &text) = 0;

    // Shows a file dialog preset to fileName (when not empty). On confirmation fileName becomes
    // the chosen full path and the result is true; on cancel both stay as they were.
    virtual bool execute(QFileDialog &dialog, QString &fileName) = 0;
};

// The real, modal dialogs.
class ModalDialogs final : public Dialogs
{
public:
    void message(QWidget *parent, Kind kind, const QString &text) override;
    void messageBox(QWidget *parent, const QString &caption, const QString &text) override;
    bool askYesNo(QWidget *parent, const QString &text) override;
    bool execute(QFileDialog &dialog, QString &fileName) override;
};
