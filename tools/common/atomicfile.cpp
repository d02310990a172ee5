#include "atomicfile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolcommon {

namespace {

// The temporaries that must go when the process is ended, in plain buffers because a signal
// handler may only read them and call unlink(). One slot per file being written: docsmith writes
// one at a time, pagescope one per thread.
constexpr int slotCount = 1024;
enum SlotState : int { Free, Claimed, Live };
struct Slot
{
    // No initialiser: static storage starts as zero (Free), and the table stays in untouched pages
    // until a slot is used. Initialised, all 4 MB were written at every start of the tools.
    std::atomic<int> state;
    char path[PATH_MAX];
};
static_assert(Free == 0, "a slot of static storage must start free");
Slot slots[slotCount];
std::atomic<bool> abandoned { false };
// Threads between registering a temporary and knowing whether it exists. The handler waits for them:
// a file whose creation completes after its sweep would outlive the process.
std::atomic<int> creating { 0 };
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
    "the signal handler needs lock-free flags");

int claimSlot()
{
    for (int i = 0; i < slotCount; ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Claimed))
            return i;
    }
    return -1;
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

// Six letters or digits, different in every call; open() with O_EXCL settles the rare clash.
void fillRandomName(char *at)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned long long> counter { 0 };
    unsigned long long value = (counter.fetch_add(1) + 1) * 0x9e3779b97f4a7c15ull
        ^ (static_cast<unsigned long long>(getpid()) << 32)
        ^ static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int i = 0; i < 6; ++i) {
        value ^= value >> 29;
        value *= 0xbf58476d1ce4e5b9ull;
        at[i] = letters[(value >> 40) % (sizeof letters - 1)];
    }
}

// Why a destination that exists may not be replaced, or null when it may.
const char *refusal(const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        return "is a directory";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    return nullptr;
}

void removeAndDie(int signalNumber)
{
    abandonPendingTemporaries();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

} // namespace

AtomicFile::AtomicFile(std::string path, AtomicFileOptions fileOptions)
    : target(std::move(path))
    , options(std::move(fileOptions))
{ }

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::open(std::string *reason)
{
    const std::string folderPath = folderOf(target);
    const size_t slash = target.rfind('/');
    leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    if (leaf.empty()) {
        *reason = "is a directory";
        return false;
    }
    folder = ::open(
        folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (options.refuseLinkedFolder ? O_NOFOLLOW : 0));
    if (folder < 0) {
        const int error = errno;
        struct stat link
        {
        };
        *reason = options.refuseLinkedFolder && (error == ELOOP || error == ENOTDIR)
                && ::lstat(folderPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
            ? "the folder is a symbolic link"
            : std::strerror(error);
        return false;
    }
    struct stat info
    {
    };
    if (::fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (options.existing == Existing::Keep) {
            *reason = "exists";
            closeFolder();
            return false;
        }
        if (const char *why = refusal(info)) {
            *reason = why;
            closeFolder();
            return false;
        }
    }
    std::string name = folderPath + "/" + options.temporaryPrefix + "XXXXXX";
    const size_t leafStart = name.size() - options.temporaryPrefix.size() - 6;
    if (name.size() >= PATH_MAX) {
        *reason = "path too long";
        closeFolder();
        return false;
    }
    slot = claimSlot();
    if (slot < 0) {
        *reason = "too many files written at once";
        closeFolder();
        return false;
    }
    Slot &pending = slots[slot];
    int fd = -1;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        fillRandomName(name.data() + name.size() - 6);
        // Registered before it exists, so that no signal can come between creating and registering.
        std::memcpy(pending.path, name.c_str(), name.size() + 1);
        creating.fetch_add(1);
        pending.state.store(Live);
        if (abandoned.load()) {
            creating.fetch_sub(1);
            error = ECANCELED;
            break;
        }
        fd = ::openat(folder, name.c_str() + leafStart, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        error = fd < 0 ? errno : 0;
        if (fd >= 0 && abandoned.load()) {
            // Abandoned while it was created: the sweep may have come too early for it.
            ::close(fd);
            ::unlinkat(folder, name.c_str() + leafStart, 0);
            fd = -1;
            error = ECANCELED;
        }
        creating.fetch_sub(1);
        if (fd < 0)
            pending.state.store(Claimed);
    }
    if (fd < 0) {
        pending.state.store(Free);
        slot = -1;
        *reason = std::strerror(error);
        return false;
    }
    temporary = name;
    temporaryLeaf = name.substr(leafStart);
    file = fdopen(fd, "wb");
    if (!file) {
        *reason = std::strerror(errno);
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

void AtomicFile::discard()
{
    if (file) {
        fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        if (folder >= 0)
            ::unlinkat(folder, temporaryLeaf.c_str(), 0);
        else
            ::unlink(temporary.c_str());
        temporary.clear();
    }
    if (slot >= 0) {
        slots[slot].state.store(Free);
        slot = -1;
    }
    closeFolder();
}

void AtomicFile::closeFolder()
{
    if (folder >= 0)
        ::close(folder);
    folder = -1;
}

bool AtomicFile::commit(std::string *reason)
{
    if (!file) {
        *reason = "not open";
        return false;
    }
    int error = 0;
    if (fflush(file) != 0 || ferror(file))
        error = errno ? errno : EIO;
    // Some file systems (NFS) report a failed write only when the file is closed.
    if (fclose(file) != 0 && error == 0)
        error = errno;
    file = nullptr;
    if (error != 0) {
        *reason = std::strerror(error);
        discard();
        return false;
    }
    if (!place(reason)) {
        discard();
        return false;
    }
    temporary.clear();
    slots[slot].state.store(Free);
    slot = -1;
    closeFolder();
    return true;
}

bool AtomicFile::place(std::string *reason)
{
    const char *from = temporaryLeaf.c_str();
    const char *to = leaf.c_str();
    if (options.existing == Existing::Replace) {
        struct stat info
        {
        };
        if (::fstatat(folder, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (const char *why = refusal(info)) {
                *reason = why;
                return false;
            }
        }
        if (::renameat(folder, from, folder, to) == 0)
            return true;
        *reason = std::strerror(errno);
        return false;
    }
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // A file system without that rename: a new hard link never replaces a file either.
        if (::linkat(folder, from, folder, to, 0) == 0) {
            ::unlinkat(folder, from, 0);
            return true;
        }
        error = errno;
        if (error != EEXIST) {
            *reason = std::string("cannot be written without the risk of replacing a file here (")
                + std::strerror(error) + ")";
            return false;
        }
    }
    *reason = error == EEXIST ? "exists" : std::strerror(error);
    return false;
}

bool writeFileAtomically(
    const std::string &path, std::string_view data, const AtomicFileOptions &options, std::string *reason)
{
    AtomicFile file(path, options);
    if (!file.open(reason))
        return false;
    if (std::fwrite(data.data(), 1, data.size(), file.stream()) != data.size()) {
        *reason = std::strerror(errno ? errno : EIO);
        return false;
    }
    return file.commit(reason);
}

void removeTemporariesOnSignals()
{
    static std::atomic<bool> installed { false };
    if (installed.exchange(true))
        return;
    struct sigaction action
    {
    };
    action.sa_handler = removeAndDie;
    sigemptyset(&action.sa_mask);
    for (int s : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
        sigaction(s, &action, nullptr);
}

void abandonPendingTemporaries()
{
    abandoned.store(true);
    // Other threads creating a temporary see the flag once their open returns and remove what they
    // made; the wait is bounded, since this thread may itself have been interrupted in between.
    for (int waited = 0; creating.load() > 0 && waited < 1000; ++waited) {
        const struct timespec millisecond
        {
            0, 1000000
        };
        nanosleep(&millisecond, nullptr);
    }
    for (Slot &pending : slots) {
        if (pending.state.load() == Live)
            ::unlink(pending.path);
    }
}

} // namespace toolcommon
