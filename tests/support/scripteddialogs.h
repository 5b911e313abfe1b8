#pragma once

#include "ui/dialogs.h"

#include <QList>
#include <QMetaType>
#include <QQueue>
#include <QString>

#include <functional>
#include <optional>

// Answers the window's dialogs from a script and remembers every dialog it was asked to show.
class ScriptedDialogs final : public Dialogs
{
public:
    enum class Type { Message, MessageBox, Question, FileDialog };

    struct Shown {
        Type type;
        Kind kind = Kind::Error; // for messages
        QString caption;         // for message boxes
        QString text;            // message text, or the file name a file dialog was preset to
        QFileDialog *dialog = nullptr;
    };

    // The next question is answered Yes (true) or No (false); unanswered questions get No.
    void answerNextQuestion(bool yes) { m_answers.enqueue(yes); }
    // The next file dialog confirms this path; std::nullopt cancels. Unscripted ones cancel.
    void answerNextFileDialog(std::optional<QString> path) { m_files.enqueue(std::move(path)); }

    // Runs while each dialog is showing, as a user's or an assistive tool's action would.
    void whileShowing(std::function<void(const Shown &)> action)
    {
        m_whileShowing = std::move(action);
    }

    const QList<Shown> &shown() const { return m_shown; }
    QList<Shown> shownOfType(Type type) const;
    void clear() { m_shown.clear(); }

    void message(QWidget *parent, Kind kind, const QString &text) override;
    void messageBox(QWidget *parent, const QString &caption, const QString &text) override;
    bool askYesNo(QWidget *parent, const QString &text) override;
    bool execute(QFileDialog &dialog, QString &fileName) override;

private:
    void show(Shown shown);

    QList<Shown> m_shown;
    std::function<void(const Shown &)> m_whileShowing;
    QQueue<bool> m_answers;
    QQueue<std::optional<QString>> m_files;
};

// Tables of cases name the kind of dialog they expect.
Q_DECLARE_METATYPE(ScriptedDialogs::Type)
