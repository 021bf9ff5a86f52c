#pragma once

// A pointer shape over the whole application for as long as the object lives, taken down on
// every way out of the scope. Header-only, for window code.

#include <QGuiApplication>

namespace kelm {

class ScopedCursor {
public:
    explicit ScopedCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
    ~ScopedCursor() { QGuiApplication::restoreOverrideCursor(); }
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;
};

// The hourglass while a command holds the window.
class BusyCursor : public ScopedCursor {
public:
    BusyCursor() : ScopedCursor(Qt::WaitCursor) {}
};

}  // namespace kelm
