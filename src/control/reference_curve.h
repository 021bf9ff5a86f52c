#pragma once

#include <QColor>
#include <QString>
#include <vector>

#include "common/response_point.h"

namespace kelm {

// A curve the Bode window keeps beside the measured one: an earlier CSV export, or a curve of
// this session kept before the next run. Drawn in its own colour and named in the legend while
// visible.
struct ReferenceCurve {
    QString name;
    QColor color;
    bool visible = true;
    std::vector<ResponsePoint> points;
};

}  // namespace kelm
