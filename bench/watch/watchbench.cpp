// Inputs for the watch folder's benchmark (run.sh):
//   watch_bench generate DIR COUNT      COUNT ten-page invoice files, three or four invoices each
//   watch_bench long PDF PAGES          one file of PAGES pages, a new invoice every two
//   watch_bench position PDF            the rule's position on page 1, "X,Y", for scindex watch --at
#include "fixtures.h"
#include "outputcheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("generate")) {
        const QString folder = arguments.at(2);
        const int count = arguments.at(3).toInt();
        if (!QDir().mkpath(folder))
            return 2;
        for (int n = 0; n < count; ++n) {
            // Invoices of 2, 3, 2 and 3 pages.
            QStringList texts;
            for (int page = 0; page < 10; ++page)
                texts << QStringLiteral("INV-%1-%2").arg(n).arg(page < 2 ? 1 : page < 5 ? 2 : page < 7 ? 3 : 4);
            const QString path = QStringLiteral("%1/batch%2.pdf").arg(folder).arg(n, 4, 10, QLatin1Char('0'));
            if (!fixtures::writeTextPerPage(path, texts))
                return 2;
        }
        return 0;
    }
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("long")) {
        QStringList texts;
        for (int page = 0; page < arguments.at(3).toInt(); ++page)
            texts << QStringLiteral("INV-0-%1").arg(page / 2 + 1);
        return fixtures::writeTextPerPage(arguments.at(2), texts) ? 0 : 2;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("position")) {
        const QPoint at = fixtures::positionOf(arguments.at(2), QStringLiteral("INV-0-1"));
        std::printf("%d,%d\n", at.x(), at.y());
        return at.x() < 0 ? 2 : 0;
    }
    std::fprintf(stderr, "usage: watch_bench generate DIR COUNT | long PDF PAGES | position PDF\n");
    return 2;
}
