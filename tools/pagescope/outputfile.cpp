#include "outputfile.h"

#include <QFile>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace pagescope {

namespace {

std::mutex pendingMutex;
QSet<QByteArray> pendingFiles;
bool abandoned = false;
std::atomic<unsigned> temporaryCounter { 0 };

// Creates the temporary file under the lock, so that abandonPendingWrites() never misses one.
int createPending(const QByteArray &path)
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    if (abandoned) {
        errno = ECANCELED;
        return -1;
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        pendingFiles.insert(path);
    return fd;
}

void unregisterPending(const QByteArray &path)
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingFiles.remove(path);
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp" + QByteArray::number(qint64(getpid())) + '-'
        + QByteArray::number(temporaryCounter.fetch_add(1));
    const int fd = createPending(temporary);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    auto fail = [&](int code) {
        *error = QString::fromLocal8Bit(std::strerror(code));
        ::unlink(temporary.constData());
        unregisterPending(temporary);
        return false;
    };
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            return fail(code);
        }
        done += n;
    }
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return fail(errno);
    unregisterPending(temporary);
    return true;
}

void abandonPendingWrites()
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    abandoned = true;
    for (const QByteArray &path : std::as_const(pendingFiles))
        ::unlink(path.constData());
    pendingFiles.clear();
}

} // namespace pagescope
