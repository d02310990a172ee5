#include "layout/match.h"

namespace layout {

qsizetype itemAt(const QList<Subtext> &items, QPoint position)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Subtext &item = items.at(i);
        if (item.isItem && item.left == position.x() && item.top == position.y())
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
