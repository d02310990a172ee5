#include "atomicfile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

namespace toolcommon {

namespace {

// The temporaries that must go when the process is ended, in plain buffers because a signal
// handler may only read them and call unlink(). One slot per file being written: docsmith's
// workers one each, pagescope one per thread. The table is shared with the worker processes this
// one starts, so that it can remove what a worker left when the worker was killed.
constexpr int slotCount = 1024;
enum SlotState : int { Free, Claimed, Live };
struct Slot
{
    // No initialiser: the table starts as zero (Free) and stays in untouched pages until a slot
    // is used. Initialised, all 4 MB were written at every start of the tools.
    std::atomic<int> state;
    std::atomic<pid_t> owner;
    char path[PATH_MAX];
};
static_assert(Free == 0, "a slot of zeroed memory must start free");
static_assert(std::is_trivially_default_constructible_v<Slot>, "the table is used as the mapping gives it");
std::atomic<Slot *> table { nullptr };
std::atomic<bool> abandoned { false };
// Threads between registering a temporary and knowing whether it exists. The handler waits for them:
// a file whose creation completes after its sweep would outlive the process.
std::atomic<int> creating { 0 };
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
        && std::atomic<Slot *>::is_always_lock_free,
    "the signal handler needs lock-free flags");

// The worker processes started by startWorker() and not yet reaped; 0 marks a free place.
constexpr int workerCount = 512;
std::atomic<pid_t> workers[workerCount];

// The signals whose handlers remove temporaries: held back while a worker is forked or reaped, so
// that no handler sees a worker list that is half updated or names a reaped process.
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : { SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM })
        sigaddset(&set, s);
    return set;
}

Slot *slots()
{
    static Slot *const mapped = [] {
        void *memory
            = mmap(nullptr, sizeof(Slot) * slotCount, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        // Without a shared table a killed worker's temporary stays; the files are still written right.
        static Slot unshared[slotCount];
        Slot *result = memory == MAP_FAILED ? unshared : static_cast<Slot *>(memory);
        table.store(result);
        return result;
    }();
    return mapped;
}

bool isWorker(pid_t pid)
{
    for (const std::atomic<pid_t> &worker : workers) {
        if (worker.load() == pid)
            return true;
    }
    return false;
}

int claimSlot()
{
    Slot *all = slots();
    for (int i = 0; i < slotCount; ++i) {
        int expected = Free;
        if (all[i].state.compare_exchange_strong(expected, Claimed)) {
            all[i].owner.store(getpid());
            return i;
        }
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

// An unnamed file gets its name through its descriptor's entry under /proc.
bool canLinkDescriptors()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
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
    int fd = -1;
    if (options.unnamed && !abandoned.load() && canLinkDescriptors()) {
        // A file system without unnamed files (or an old kernel) refuses; a named temporary then.
        fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            unnamedFile = true;
            temporary = "/proc/self/fd/" + std::to_string(fd);
        }
    }
    if (fd < 0) {
        fd = createTemporary(
            [this](const char *name) {
                return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            },
            reason);
        if (fd < 0) {
            closeFolder();
            return false;
        }
    }
    file = fdopen(fd, "wb");
    if (!file) {
        *reason = std::strerror(errno);
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

int AtomicFile::createTemporary(const std::function<int(const char *)> &create, std::string *reason)
{
    std::string name = folderOf(target) + "/" + options.temporaryPrefix + "XXXXXX";
    const size_t leafStart = name.size() - options.temporaryPrefix.size() - 6;
    if (name.size() >= PATH_MAX) {
        *reason = "path too long";
        return -1;
    }
    slot = claimSlot();
    if (slot < 0) {
        *reason = "too many files written at once";
        return -1;
    }
    Slot &pending = slots()[slot];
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
        fd = create(name.c_str() + leafStart);
        error = fd < 0 ? errno : 0;
        if (fd >= 0 && abandoned.load()) {
            // Abandoned while it was created: the sweep may have come too early for it.
            if (!unnamedFile)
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
        return -1;
    }
    if (!unnamedFile)
        temporary = name;
    temporaryLeaf = name.substr(leafStart);
    return fd;
}

void AtomicFile::discard()
{
    if (file) {
        fclose(file);
        file = nullptr;
    }
    if (!temporaryLeaf.empty()) {
        if (folder >= 0)
            ::unlinkat(folder, temporaryLeaf.c_str(), 0);
        else
            ::unlink(temporary.c_str());
        temporaryLeaf.clear();
    }
    temporary.clear();
    unnamedFile = false;
    if (slot >= 0) {
        slots()[slot].state.store(Free);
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
    struct stat identity
    {
    };
    const bool identified = error == 0 && beforePlacing && ::fstat(fileno(file), &identity) == 0;
    // An unnamed file is given its name through a second descriptor once the first is closed:
    // some file systems (NFS) report a failed write only when the file is closed.
    const int linked = unnamedFile && error == 0 ? fcntl(fileno(file), F_DUPFD_CLOEXEC, 0) : -1;
    if (unnamedFile && error == 0 && linked < 0)
        error = errno;
    if (fclose(file) != 0 && error == 0)
        error = errno;
    file = nullptr;
    if (error != 0) {
        if (linked >= 0)
            ::close(linked);
        *reason = std::strerror(error);
        discard();
        return false;
    }
    if (identified)
        beforePlacing(identity.st_dev, identity.st_ino);
    const bool placed = unnamedFile ? placeUnnamed(linked, reason) : place(reason);
    if (linked >= 0)
        ::close(linked);
    if (!placed) {
        discard();
        return false;
    }
    temporaryLeaf.clear();
    discard();
    return true;
}

// One step for a new file: linkat() never replaces anything. Replacing goes through a temporary
// name, since only a rename replaces a file in one step.
bool AtomicFile::placeUnnamed(int fd, std::string *reason)
{
    const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, descriptor.c_str(), folder, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST) {
        *reason = std::strerror(errno);
        return false;
    }
    if (options.existing == Existing::Keep) {
        *reason = "exists";
        return false;
    }
    const int made = createTemporary(
        [&](const char *name) {
            return ::linkat(AT_FDCWD, descriptor.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : -1;
        },
        reason);
    return made == 0 && place(reason);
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
    for (const std::atomic<pid_t> &worker : workers) {
        if (const pid_t pid = worker.load(); pid > 0)
            kill(pid, SIGKILL);
    }
    for (const std::atomic<pid_t> &worker : workers) {
        if (const pid_t pid = worker.load(); pid > 0) {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
        }
    }
    Slot *all = table.load();
    if (!all)
        return;
    const pid_t self = getpid();
    for (int i = 0; i < slotCount; ++i) {
        if (all[i].state.load() != Live)
            continue;
        const pid_t owner = all[i].owner.load();
        if (owner == self || isWorker(owner))
            ::unlink(all[i].path);
    }
}

pid_t startWorker()
{
    slots();
    const sigset_t ending = endingSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    int place = 0;
    while (place < workerCount && workers[place].load() != 0)
        ++place;
    if (place == workerCount) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = EAGAIN;
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        for (std::atomic<pid_t> &worker : workers)
            worker.store(0);
        // A worker must not outlive this process: its temporaries would be left behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
    } else if (pid > 0) {
        workers[place].store(pid);
    }
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return pid;
}

int reapWorker(pid_t worker)
{
    const sigset_t ending = endingSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(worker, &status, 0)) < 0 && errno == EINTR) { }
    Slot *all = slots();
    // Only live slots: the owner of a slot that is merely claimed may not be written yet.
    for (int i = 0; i < slotCount; ++i) {
        if (all[i].state.load() == Live && all[i].owner.load() == worker) {
            ::unlink(all[i].path);
            all[i].state.store(Free);
        }
    }
    for (std::atomic<pid_t> &place : workers) {
        if (place.load() == worker)
            place.store(0);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return reaped == worker ? status : -1;
}

} // namespace toolcommon
