// The yardstick for the converter's start-up: a bare Qt Widgets window with the converter's
// controls as plain widgets, in the same places and sizes, with Qt's default look. It has no icon,
// no fonts or colours of its own, no custom painting, and its file dialogs are static calls made
// only when a Browse button is clicked. bench_startup times it against the program.

#include "buildconfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Everything is built once in the constructor. A layout stacks the four bands, but inside the
// upper three each control gets a fixed geometry from place(), so those controls do not move when
// the window grows. Only the two Browse buttons are connected; clicking Start or Update has no
// effect.
class BareWindow final : public QWidget
{
    Q_DISABLE_COPY_MOVE(BareWindow)

public:
    BareWindow()
    {
        setWindowTitle(QStringLiteral(VANTREL_PRODUCT_NAME));
        // The converter's design density, as the program scales it.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_scale = screen->logicalDotsPerInch() / 120.0;

        // From here on scaled() is used, so m_scale must have its final value by now.
        auto *top = new QFrame(this);
        auto *middle = new QFrame(this);
        auto *bottom = new QFrame(this);
        auto *status = new QStatusBar(this);
        for (QFrame *panel : {top, middle, bottom})
            panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The only band with a stretch factor, so it takes the height the fixed ones leave: 409 -
        // 48 - 50 - 19 = 292 design pixels at the starting size.
        layout->addWidget(top, 1);
        layout->addWidget(middle);
        layout->addWidget(bottom);
        layout->addWidget(status);
        middle->setFixedHeight(scaled(48));
        bottom->setFixedHeight(scaled(50));
        status->setFixedHeight(scaled(19));

        // Positions are relative to the panel passed as parent, not to the window, which is why
        // the lower bands start again from small offsets.
        place(new QLabel(QStringLiteral(VANTREL_PRODUCT_NAME "\nConvert any Video format to AVI "
                                                             "XviD"),
                         top),
              11, 15, 711, 114)
            ->setAlignment(Qt::AlignCenter);
        place(new QLabel(QStringLiteral("Input Video:"), top), 43, 164, 70, 16);
        place(new QLineEdit(top), 128, 161, 484, 24);
        auto *browseInput = place(new QToolButton(top), 624, 158, 86, 30);
        browseInput->setText(QStringLiteral("Browse"));
        place(new QLabel(QStringLiteral("Output AVI video:"), top), 11, 205, 102, 16)
            ->setEnabled(false);
        place(new QLineEdit(top), 128, 201, 484, 24)->setEnabled(false);
        auto *browseOutput = place(new QToolButton(top), 624, 197, 86, 31);
        browseOutput->setText(QStringLiteral("Browse"));
        browseOutput->setEnabled(false);
        auto *same = place(new QCheckBox(QStringLiteral("Save output AVI file into the same "
                                                        "folder"),
                                         top),
                           128, 233, 356, 25);
        same->setChecked(true);
        place(new QToolButton(top), 624, 239, 86, 39)->setText(QStringLiteral("Update"));

        place(new QLabel(QStringLiteral("Status:"), middle), 30, 15, 48, 16);
        place(new QLabel(QStringLiteral("Waiting"), middle), 92, 15, 630, 16);

        place(new QLabel(QStringLiteral("Progress"), bottom), 4, 4, 90, 42);
        auto *bar = place(new QProgressBar(bottom), 98, 12, 504, 26);
        bar->setRange(0, 100);
        bar->setValue(0);
        place(new QToolButton(bottom), 617, 8, 93, 31)->setText(QStringLiteral("Start"));

        for (const char *text : {" Version: 1.0", "00:00:00", " Status: Waiting"})
            status->addWidget(new QLabel(QString::fromLatin1(text), status));

        connect(browseInput, &QToolButton::clicked, this,
                [this] { QFileDialog::getOpenFileName(this); });
        // This button is disabled above and nothing enables it again, so the handler is connected
        // but a click does not reach it.
        connect(browseOutput, &QToolButton::clicked, this,
                [this] { QFileDialog::getSaveFileName(this); });

        const QSize client(scaled(733), scaled(409));
        resize(client);
        // The starting size is also the smallest, because the fixed positions would be cut off in
        // a smaller window.
        setMinimumSize(client);
    }

private:
    int scaled(int designPixels) const { return qRound(designPixels * m_scale); }

    // Returns the widget in its own type, so that a call such as setText() or setRange() can
    // follow without a cast.
    template <typename T> T *place(T *widget, int left, int top, int width, int height)
    {
        widget->setGeometry(scaled(left), scaled(top), scaled(width), scaled(height));
        return widget;
    }

    // Stays 1.0 when there is no primary screen. At 96 dpi it becomes 96 / 120 = 0.8, and the 733
    // by 409 window comes out as 586 by 327 after rounding.
    double m_scale = 1.0;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Built after the application object, which widgets require, and destroyed before it on
    // return.
    BareWindow window;
    window.show();
    return QApplication::exec();
}
