// What the content hash of an input costs the split job: the job hashes each input twice, when it
// starts and after its outputs are written. Prints the time of both hashes; hash.sh sets it against
// the job's own time on the same file.
//   hashcost_bench PDF
#include "engine/fileidentity.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: hashcost_bench PDF\n");
        return 2;
    }
    const QString pdf = QString::fromLocal8Bit(argv[1]);
    QElapsedTimer clock;
    clock.start();
    const QByteArray first = contentHash(pdf);
    const QByteArray second = contentHash(pdf);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (first.isEmpty() || first != second) {
        std::fprintf(stderr, "hashcost_bench: cannot hash '%s'\n", argv[1]);
        return 2;
    }
    std::printf("hash_ms=%.1f\n", ms);
    return 0;
}
