#include "layout/match.h"

namespace layout {

qsizetype itemAt(const QList<Subtext> &items, QPoint position)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).left == position.x() && items.at(i).top == position.y())
            return i;
    }
    return -1;
}

QString textAt(const QList<Subtext> &items, QPoint position)
{
    const qsizetype index = itemAt(items, position);
    return index < 0 ? noTextMarker : items.at(index).text;
}

} // namespace layout
