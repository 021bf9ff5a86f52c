#include "ui/recent_files.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <utility>

#include "ui/window_placement.h"

namespace kelm {

namespace {

QString StoreKey(const QString& key) { return key + QStringLiteral("/recentFiles"); }

}  // namespace

RecentFiles::RecentFiles(QString key, QMenu& menu, std::function<void(const std::string&)> open,
                         QObject* parent)
    : QObject(parent), key_(std::move(key)), menu_(menu), open_(std::move(open)) {
    if (QSettings* store = WindowPlacement::store()) {
        paths_ = store->value(StoreKey(key_)).toStringList().mid(0, kMaxFiles);
    }
    Rebuild();
}

void RecentFiles::Add(const std::string& path) {
    const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    paths_.removeAll(absolute);
    paths_.prepend(absolute);
    while (paths_.size() > kMaxFiles) paths_.removeLast();
    if (QSettings* store = WindowPlacement::store()) store->setValue(StoreKey(key_), paths_);
    Rebuild();
}

void RecentFiles::Rebuild() {
    menu_.clear();
    for (const QString& path : paths_) {
        // The name first, as a user looks for it; the folder after it.
        QAction* entry = menu_.addAction(QFileInfo(path).fileName() + QStringLiteral("  (") +
                                         QFileInfo(path).path() + QLatin1Char(')'));
        entry->setData(path);
        // Opened once the menu is done with the entry: opening adds the file, which rebuilds the
        // menu and so deletes the entry.
        connect(entry, &QAction::triggered, this, [this, path] {
            QMetaObject::invokeMethod(
                this, [this, path] { open_(QFile::encodeName(path).toStdString()); },
                Qt::QueuedConnection);
        });
    }
    menu_.setEnabled(!paths_.isEmpty());
}

}  // namespace kelm
