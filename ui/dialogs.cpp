/*
 * Each dialog blocks its caller in a nested event loop, so timers and the encoder's events still
 * reach the window meanwhile.
 */
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

void ModalDialogs::message(QWidget *parent, Kind kind, const QString &text)
{
    if (kind == Kind::Error)
        QMessageBox::critical(parent, QStringLiteral("Error"), text);
    else
        QMessageBox::information(parent, QStringLiteral("Information"), text);
}

void ModalDialogs::messageBox(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool ModalDialogs::askYesNo(QWidget *parent, const QString &text)
{
    // Escape or closing the box counts as No, so only a deliberate Yes gives true.
    return QMessageBox::question(parent, QStringLiteral("Confirm"), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool ModalDialogs::execute(QFileDialog &dialog, QString &fileName)
{
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The file modes the window sets allow one file, so the first is the whole choice.
    fileName = dialog.selectedFiles().constFirst();
    return true;
}
