#include "atomicfile.h"

#include "failure.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace docsmith {

namespace {

// The temporary that a signal handler must remove. docsmith writes one output at a time, so a
// single slot suffices; it is a plain buffer because the handler may only call unlink().
char pendingTemporary[4096];
volatile sig_atomic_t havePending = 0;

void removePendingAndDie(int signalNumber)
{
    removePendingTemporary();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void watchSignals()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action
    {
    };
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    for (int s : { SIGINT, SIGTERM, SIGHUP })
        sigaction(s, &action, nullptr);
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

void removePendingTemporary()
{
    if (havePending)
        unlink(pendingTemporary);
}

AtomicFile::AtomicFile(std::string path)
    : target(std::move(path))
{
    // A fixed short name, so that a destination name near the file system's length limit still
    // leaves room for it.
    temporary = folderOf(target) + "/.docsmith-XXXXXX";
    if (temporary.size() >= sizeof pendingTemporary)
        throw cannotWrite(target, "path too long");
    watchSignals();
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw cannotWrite(target, std::strerror(errno));
    std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
    havePending = 1;
    // mkostemp creates the file owner-only; an output should get the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        discard();
        throw cannotWrite(target, std::strerror(error));
    }
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::discard()
{
    if (file) {
        fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
        havePending = 0;
    }
}

void AtomicFile::commit()
{
    int error = 0;
    if (fflush(file) != 0 || ferror(file))
        error = errno ? errno : EIO;
    if (fclose(file) != 0 && error == 0)
        error = errno;
    file = nullptr;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        discard();
        throw cannotWrite(target, std::strerror(error));
    }
    temporary.clear();
    havePending = 0;
}

} // namespace docsmith
