#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QMenu;

namespace kelm {

// The files a window opened last, newest first, as the entries of a menu: choosing one opens it
// again. Kept between runs in WindowPlacement's store under key; without a store, for the run.
class RecentFiles : public QObject {
public:
    static constexpr int kMaxFiles = 8;

    RecentFiles(QString key, QMenu& menu, std::function<void(const std::string&)> open,
                QObject* parent);

    // Puts path first (once), dropping the oldest beyond kMaxFiles.
    void Add(const std::string& path);
    const QStringList& paths() const { return paths_; }

private:
    void Rebuild();

    QString key_;
    QMenu& menu_;
    std::function<void(const std::string&)> open_;
    QStringList paths_;
};

}  // namespace kelm
