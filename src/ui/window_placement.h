#pragma once

#include <QSize>
#include <QString>
#include <memory>

class QSettings;
class QWidget;

namespace kelm {

// Where the program's resizable windows open: at their remembered size and place when a store
// is set and that place still lies on a screen, otherwise at their preferred size shrunk to the
// available area of their screen (the task bar and panels left out), never below the size their
// controls need. A window closed or hidden is remembered under its key.
//
// The programs set a store at start-up; without one (tests, a second copy of a window) windows
// only fit their screen and nothing is remembered.
class WindowPlacement {
public:
    static void SetStore(std::unique_ptr<QSettings> store);
    static QSettings* store();

    // Sizes and places window, and remembers it under key from now on. A window with a parent
    // opens over its parent's screen.
    static void Apply(QWidget& window, QSize preferred, const QString& key);
    // The preferred size, shrunk to the available area of the window's screen and grown to
    // what its controls need at least.
    static void FitToScreen(QWidget& window, QSize preferred);
    // Moves a window, and shrinks it as far as its controls allow, so that it lies inside the
    // available area of the screen it is mostly on.
    static void KeepInside(QWidget& window);
};

}  // namespace kelm
