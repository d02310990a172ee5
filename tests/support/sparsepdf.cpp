/*
 * Writes a one-page blank PDF of a chosen size without writing its bulk: after the header it seeks
 * far ahead and puts all objects at the end. On file systems with sparse files the gap takes up
 * hardly any disk space.
 */
#include "sparsepdf.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace fixtures {

bool writeSparsePdf(const QString &path, qint64 size)
{
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    };
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (file.write("%PDF-1.4\n") < 0)
        return false;
    // The objects and the cross-reference table sit behind the hole, at the end of the file.
    const qint64 tail = 1024;
    // A size of 10000000 puts the objects at 9998976. For a small size they follow the header
    // directly.
    qint64 offset = qMax<qint64>(file.pos(), size - tail);
    if (!file.seek(offset))
        return false;
    QByteArray body;
    QList<qint64> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Offsets count from the start of the file, hole included.
        offsets.append(offset + body.size());
        body += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qint64 xref = offset + body.size();
    body += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Entries have a fixed length of 20 bytes, hence the zero padding and the space before the
    // line end.
    for (qint64 at : offsets)
        body += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    body += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    if (file.write(body) != body.size())
        return false;
    // The body is shorter than the tail, so the file grows to the exact size here. A size below
    // the content's own length leaves the file longer than asked.
    if (file.size() < size && !file.resize(size))
        return false;
    return file.flush();
}

} // namespace fixtures
