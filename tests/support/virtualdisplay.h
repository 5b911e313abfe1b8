#pragma once

#include <QProcess>
#include <QString>

// An X server of the test's own without a screen (Xvfb), for what only shows on X11: it picks a
// free display number and ends with the test.
class VirtualDisplay final
{
    Q_DISABLE_COPY_MOVE(VirtualDisplay)

public:
    VirtualDisplay() = default;
    ~VirtualDisplay();

    // Starts the server and waits until it takes clients.
    bool start();
    // ":N", for DISPLAY.
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};
