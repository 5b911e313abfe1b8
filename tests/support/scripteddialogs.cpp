/*
 * Records each dialog, runs the whileShowing action, and then takes the scripted answer, so the
 * action can still queue an answer for the dialog it is called for. Questions and file dialogs
 * have separate queues, each served in the order it was filled.
 */
#include "support/scripteddialogs.h"

QList<ScriptedDialogs::Shown> ScriptedDialogs::shownOfType(Type type) const
{
    QList<Shown> result;
    for (const Shown &shown : m_shown)
        if (shown.type == type)
            result << shown;
    return result;
}

// The parameter is a copy of its own, so the action may call clear() without losing what it was
// given.
void ScriptedDialogs::show(Shown shown)
{
    m_shown << shown;
    if (m_whileShowing)
        m_whileShowing(shown);
}

void ScriptedDialogs::message(QWidget *, Kind kind, const QString &text)
{
    show({Type::Message, kind, {}, text, nullptr});
}

void ScriptedDialogs::messageBox(QWidget *, const QString &caption, const QString &text)
{
    show({Type::MessageBox, Kind::Error, caption, text, nullptr});
}

bool ScriptedDialogs::askYesNo(QWidget *, const QString &text)
{
    show({Type::Question, Kind::Information, {}, text, nullptr});
    return !m_answers.isEmpty() && m_answers.dequeue();
}

bool ScriptedDialogs::execute(QFileDialog &dialog, QString &fileName)
{
    show({Type::FileDialog, Kind::Information, {}, fileName, &dialog});
    // An empty queue and a scripted std::nullopt both cancel, and fileName then stays untouched.
    const std::optional<QString> answer = m_files.isEmpty() ? std::nullopt : m_files.dequeue();
    if (!answer)
        return false;
    fileName = *answer;
    return true;
}
