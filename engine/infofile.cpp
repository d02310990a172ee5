/*
 * Finds the key and walks the digits to the first other byte or the end; nothing is converted, so
 * no count can overflow here.
 */
#include "engine/infofile.h"

QString pageCountText(const QByteArray &contents)
{
    static const QByteArray key = QByteArrayLiteral("NumberOfPages: ");
    const qsizetype at = contents.indexOf(key);
    if (at < 0)
        return QString();
    const qsizetype begin = at + key.size();
    qsizetype end = begin;
    while (end < contents.size() && contents.at(end) >= '0' && contents.at(end) <= '9')
        ++end;
    return QString::fromLatin1(contents.mid(begin, end - begin));
}
