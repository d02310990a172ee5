/*
 * Puts a bookmark tree into an existing PDF with qpdf and reads such a tree back as flat text
 * lines, so a test can compare the two. Writing takes two passes: the first makes a dictionary per
 * bookmark and records its parent, the second links parents and siblings, after which a temporary
 * file replaces the original. Reading first numbers the page objects, then walks the outline depth
 * first and turns destinations into page numbers. Exceptions from qpdf do not leave either
 * function; they become false or a marker line.
 */
#include "outlinepdf.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <functional>
#include <map>
#include <vector>

namespace fixtures {

bool addOutline(const QString &path, const QList<Bookmark> &bookmarks, bool loop)
{
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(path).constData());
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        // The chain of open parents: parents[d] is the last entry of depth d + 1 (root at 0).
        std::vector<QPDFObjectHandle> parents { root };
        std::map<QPDFObjGen, std::vector<QPDFObjectHandle>> kids;
        std::vector<QPDFObjGen> order { root.getObjGen() };
        for (const Bookmark &mark : bookmarks) {
            // An entry may go at most one level deeper than the one before it. After levels 1 and
            // 2 the list holds three parents, so level 3 is accepted and level 4 fails, with the
            // file still untouched.
            if (mark.level < 1 || size_t(mark.level) > parents.size())
                return false;
            // Cutting the list closes the deeper branches. For a level 2 entry after a level 3
            // one, the root and the last level 1 entry remain, and that entry becomes the parent.
            parents.resize(size_t(mark.level));
            QPDFObjectHandle parent = parents.back();
            QPDFObjectHandle entry = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            entry.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(mark.title.toStdString()));
            entry.replaceKey("/Parent", parent);
            // The null stays in the page slot when the number is 0 or beyond the last page.
            QPDFObjectHandle dest = QPDFObjectHandle::parse("[null /Fit]");
            if (mark.page >= 1 && size_t(mark.page) <= pages.size())
                dest.setArrayItem(0, pages[size_t(mark.page - 1)].getObjectHandle());
            entry.replaceKey("/Dest", dest);
            kids[parent.getObjGen()].push_back(entry);
            order.push_back(entry.getObjGen());
            parents.push_back(entry);
        }
        // Linking waits until the children of each parent are known, because /Last and /Next refer
        // to entries made later. Entries without children get none of the keys set here.
        for (const QPDFObjGen &id : order) {
            const auto found = kids.find(id);
            if (found == kids.end())
                continue;
            std::vector<QPDFObjectHandle> &list = found->second;
            QPDFObjectHandle parent = pdf.getObjectByObjGen(id);
            parent.replaceKey("/First", list.front());
            parent.replaceKey("/Last", list.back());
            parent.replaceKey("/Count", QPDFObjectHandle::newInteger(qint64(list.size())));
            for (size_t i = 0; i + 1 < list.size(); ++i) {
                list[i].replaceKey("/Next", list[i + 1]);
                list[i + 1].replaceKey("/Prev", list[i]);
            }
        }
        // Without bookmarks the root has no list, and back() on an empty one would be undefined,
        // hence the count. The link makes the sibling chain endless for a reader that does not
        // remember where it has been.
        if (loop && kids.count(root.getObjGen()))
            kids[root.getObjGen()].back().replaceKey("/Next", kids[root.getObjGen()].front());
        pdf.getRoot().replaceKey("/Outlines", root);
        // qpdf still fetches objects from the source while it writes, so the output needs a name
        // of its own.
        const QString temporary = path + QStringLiteral(".outlined");
        // qpdf keeps the name's pointer until the file is written.
        const QByteArray temporaryName = QFile::encodeName(temporary);
        QPDFWriter writer(pdf, temporaryName.constData());
        writer.write();
        // QFile::rename does not overwrite an existing file, so the old one has to go first.
        QFile::remove(path);
        return QFile::rename(temporary, path);
    } catch (const std::exception &) {
        return false;
    }
}

QStringList outlineOf(const QString &path)
{
    QStringList lines;
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(path).constData());
        std::map<QPDFObjGen, int> numbers;
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        for (size_t i = 0; i < pages.size(); ++i)
            numbers.emplace(pages[i].getObjectHandle().getObjGen(), int(i) + 1);
        const std::function<void(std::vector<QPDFOutlineObjectHelper>, int)> walk
            = [&](std::vector<QPDFOutlineObjectHelper> items, int level) {
                  for (QPDFOutlineObjectHelper &entry : items) {
                      QPDFObjectHandle page = entry.getDestPage();
                      // Only an indirect object has an identity to look up. A destination such as
                      // [null /Fit] therefore ends up as page 0.
                      const auto found = page.isIndirect() ? numbers.find(page.getObjGen()) : numbers.end();
                      // The title is filled in last, so a "%1" inside it is not taken for a
                      // placeholder.
                      lines << QStringLiteral("%1 %2 %3")
                                   .arg(level)
                                   .arg(found == numbers.end() ? 0 : found->second)
                                   .arg(QString::fromStdString(entry.getTitle()));
                      walk(entry.getKids(), level + 1);
                  }
              };
        QPDFOutlineDocumentHelper outlines(pdf);
        walk(outlines.getTopLevelOutlines(), 1);
    } catch (const std::exception &) {
        // Lines gathered before the failure stay in front of this marker.
        lines << QStringLiteral("unreadable");
    }
    return lines;
}

} // namespace fixtures
