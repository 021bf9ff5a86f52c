#include "ui/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace kelm {

namespace {

std::unique_ptr<QSettings>& Store() {
    static std::unique_ptr<QSettings> store;
    return store;
}

// Room for the window frame, which the window system adds around the client size only once the
// window is shown.
constexpr int kFrameAllowance = 40;

QString GeometryKey(const QString& key) { return key + QStringLiteral("/geometry"); }

// Keeps the window inside its screen as it shows, and saves its size and place whenever it
// closes or hides.
class Remembering : public QObject {
public:
    Remembering(QWidget& window, QString key) : QObject(&window), key_(std::move(key)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window grows to what its controls need once they are polished, and Qt may place a
        // window with a parent over that parent: both only happen as it shows.
        if (event->type() == QEvent::Show) {
            WindowPlacement::KeepInside(*static_cast<QWidget*>(watched));
        }
        if ((event->type() == QEvent::Close || event->type() == QEvent::Hide) &&
            WindowPlacement::store() != nullptr) {
            auto* window = static_cast<QWidget*>(watched);
            WindowPlacement::store()->setValue(GeometryKey(key_), window->saveGeometry());
        }
        return false;
    }

private:
    QString key_;
};

QScreen* ScreenOf(const QWidget& window) {
    if (const QWidget* parent = window.parentWidget(); parent != nullptr) return parent->screen();
    return window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
}

}  // namespace

void WindowPlacement::SetStore(std::unique_ptr<QSettings> store) { Store() = std::move(store); }

QSettings* WindowPlacement::store() { return Store().get(); }

void WindowPlacement::FitToScreen(QWidget& window, QSize preferred) {
    QScreen* screen = ScreenOf(window);
    if (screen == nullptr) {
        window.resize(preferred);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize room = area.size() - QSize(kFrameAllowance, kFrameAllowance);
    const QSize size = preferred.boundedTo(room).expandedTo(window.minimumSizeHint());
    window.resize(size);
    // Centred on the available area, its top-left corner never above or left of it.
    const QPoint corner(area.left() + std::max(0, (area.width() - size.width()) / 2),
                        area.top() + std::max(0, (area.height() - size.height()) / 2));
    window.move(corner);
}

void WindowPlacement::Apply(QWidget& window, QSize preferred, const QString& key) {
    new Remembering(window, key);
    if (store() != nullptr) {
        const QByteArray saved = store()->value(GeometryKey(key)).toByteArray();
        // restoreGeometry moves a window whose place no longer lies on any screen back inside
        // the available area, and shrinks one that is larger than it.
        if (!saved.isEmpty() && window.restoreGeometry(saved)) {
            KeepInside(window);
            return;
        }
    }
    FitToScreen(window, preferred);
}

void WindowPlacement::KeepInside(QWidget& window) {
    const QRect frame = window.isVisible() ? window.frameGeometry() : window.geometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (screen == nullptr) screen = ScreenOf(window);
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    // The frame around the client area, known once the window is shown.
    const QSize frame_extra = frame.size() - window.size();
    const QSize size =
        window.size().boundedTo(area.size() - frame_extra).expandedTo(window.minimumSizeHint());
    if (size != window.size()) window.resize(size);
    const QSize outer = size + frame_extra;
    const int left = std::clamp(frame.left(), area.left(),
                                std::max(area.left(), area.right() + 1 - outer.width()));
    const int top = std::clamp(frame.top(), area.top(),
                               std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (left != frame.left() || top != frame.top()) window.move(left, top);
}

}  // namespace kelm
