#include "ui/appicon.h"

#include "buildconfig.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>

#include <memory>

namespace {
constexpr int IconSizes[] = {VANTREL_ICON_SIZES};

QIcon decodedIcon()
{
    QIcon icon;
    for (int size : IconSizes)
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/" VANTREL_APP_ID ".png").arg(size),
                     QSize(size, size));
    return icon;
}

// The decoded icon, made once for all the copies of the application's icon that live at a time:
// the application's, the window's, and the clones Qt makes of them.
struct SharedIcon {
    QIcon decoded;
};

// QIcon decodes an added PNG at once. This engine makes the same icon only when something first
// asks for its sizes or pixels, and answers from it from then on: on X11 when the window is mapped
// (the window manager gets every size), on the offscreen platform never.
class AppIconEngine final : public QIconEngine
{
public:
    explicit AppIconEngine(std::shared_ptr<SharedIcon> shared) : m_shared(std::move(shared)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // As Qt's own pixmap engine paints: a pixmap of the device's pixels, drawn into rect.
        const QPaintDevice *device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // The pixmap engine's pixmap has exactly its actual size for the same request.
        return pixmap(size, mode, state).size();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Every size is compiled in; saying so needs nothing decoded.
    bool isNull() override { return false; }
    QIconEngine *clone() const override { return new AppIconEngine(*this); }

private:
    AppIconEngine(const AppIconEngine &other) = default;

    const QIcon &icon()
    {
        if (m_shared->decoded.isNull())
            m_shared->decoded = decodedIcon();
        return m_shared->decoded;
    }

    std::shared_ptr<SharedIcon> m_shared;
};
} // namespace

QIcon appIcon()
{
    // Held by the icons alone: once the last is gone, the next call starts afresh.
    static std::weak_ptr<SharedIcon> current;
    std::shared_ptr<SharedIcon> shared = current.lock();
    if (!shared) {
        shared = std::make_shared<SharedIcon>();
        current = shared;
    }
    // The icon owns its engine.
    return QIcon(new AppIconEngine(std::move(shared)));
}

void configureApplication()
{
    // The name on the task bar; the window keeps its own caption.
    QApplication::setApplicationName(QStringLiteral(VANTREL_DISPLAY_NAME));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VANTREL_APP_ID));
    QApplication::setWindowIcon(appIcon());
}
