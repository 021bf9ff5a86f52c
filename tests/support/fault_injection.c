/* libkelm_fault_injection.so: an LD_PRELOAD library that makes the system calls of a file writer
 * fail the way a full disk, an exceeded quota or a failing device makes them fail, and records
 * the order in which a file was synced and given its name.
 *
 * Only calls on files in one folder are watched (KELM_FAULT_FOLDER, an absolute path without
 * links): writes to standard output, the program's own reads elsewhere and the sanitizers' files
 * pass untouched. Settings, from the environment:
 *
 *   KELM_FAULT_FOLDER  the watched folder
 *   KELM_FAULT_LOG     a file that gets, in order, a line for each watched call and each of its
 *                      results that matters:
 *                        "call CALL"                         the call was made
 *                        "fault CALL WHAT"                   and the fault below was injected
 *                        "sync DEV:INO"                      an fsync or fdatasync of that file
 * worked "link DEV:INO PATH", "rename DEV:INO PATH" PATH now names that file KELM_FAULT
 * CALL:N:WHAT: the Nth watched call of CALL (write, sync, link, rename, close; counted from 1)
 * fails with WHAT (EIO, ENOSPC, EDQUOT), or, for WHAT = short, a write transfers half of its bytes
 * (at least one) and reports that. A failed close still closes the descriptor, as the kernel does.
 *
 * Built without sanitizers, and loaded after the AddressSanitizer runtime where a program has
 * one: LD_PRELOAD="libasan.so:libkelm_fault_injection.so".
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum Call { kWrite, kSync, kLink, kRename, kClose, kCalls };
static const char* const kCallNames[kCalls] = {"write", "sync", "link", "rename", "close"};
enum { kShort = -1 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t once = PTHREAD_ONCE_INIT;
static char folder[PATH_MAX];
static size_t folder_length;
static int log_fd = -1;
static int fault_call = -1;
static long fault_at;
static int fault_what;
static long counts[kCalls];

static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pwrite64)(int, const void*, size_t, off64_t);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_close)(int);
static int (*real_linkat)(int, const char*, int, const char*, int);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned);

/* ISO C has no conversion from dlsym's object pointer to a function pointer: copy the bytes. */
#define FIND_NEXT(pointer, name)                     \
    do {                                             \
        void* found = dlsym(RTLD_NEXT, name);        \
        memcpy(&(pointer), &found, sizeof(pointer)); \
    } while (0)

static int ErrorNamed(const char* name) {
    if (strcmp(name, "EIO") == 0) return EIO;
    if (strcmp(name, "ENOSPC") == 0) return ENOSPC;
    if (strcmp(name, "EDQUOT") == 0) return EDQUOT;
    if (strcmp(name, "short") == 0) return kShort;
    return 0;
}

static void Setup(void) {
    FIND_NEXT(real_write, "write");
    FIND_NEXT(real_pwrite64, "pwrite64");
    FIND_NEXT(real_fsync, "fsync");
    FIND_NEXT(real_fdatasync, "fdatasync");
    FIND_NEXT(real_close, "close");
    FIND_NEXT(real_linkat, "linkat");
    FIND_NEXT(real_renameat2, "renameat2");

    const char* watched = getenv("KELM_FAULT_FOLDER");
    if (watched != NULL && watched[0] == '/' && strlen(watched) + 2 < sizeof folder) {
        strcpy(folder, watched);
        folder_length = strlen(folder);
        while (folder_length > 1 && folder[folder_length - 1] == '/') folder[--folder_length] = 0;
        folder[folder_length++] = '/';
        folder[folder_length] = 0;
    }
    const char* log = getenv("KELM_FAULT_LOG");
    if (log != NULL && *log != 0)
        log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const char* fault = getenv("KELM_FAULT");
    if (fault != NULL && *fault != 0) {
        char call[16] = "", what[16] = "";
        long at = 0;
        if (sscanf(fault, "%15[a-z]:%ld:%15s", call, &at, what) == 3 && at > 0) {
            for (int c = 0; c < kCalls; ++c)
                if (strcmp(call, kCallNames[c]) == 0) fault_call = c;
            fault_at = at;
            fault_what = ErrorNamed(what);
        }
        if (fault_call < 0 || fault_what == 0 || (fault_what == kShort && fault_call != kWrite)) {
            static const char kBad[] = "libkelm_fault_injection: KELM_FAULT is not CALL:N:WHAT\n";
            real_write(2, kBad, sizeof kBad - 1);
            abort();
        }
    }
}

static void Log(const char* line) {
    if (log_fd < 0) return;
    real_write(log_fd, line, strlen(line));
}

static int InFolder(const char* path) {
    return folder_length > 0 && strncmp(path, folder, folder_length) == 0;
}

static int FdInFolder(int fd) {
    if (folder_length == 0 || fd < 0 || fd == log_fd) return 0;
    char self[32], path[PATH_MAX];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const ssize_t size = readlink(self, path, sizeof path - 1);
    if (size <= 0) return 0;
    path[size] = 0;
    return InFolder(path);
}

/* path as an absolute path, for a name given to a call at dirfd. */
static int PathInFolder(int dirfd, const char* path) {
    if (folder_length == 0 || path == NULL) return 0;
    if (path[0] == '/') return InFolder(path);
    char base[PATH_MAX], full[2 * PATH_MAX + 2];
    if (dirfd == AT_FDCWD) {
        if (getcwd(base, sizeof base) == NULL) return 0;
    } else {
        char self[32];
        snprintf(self, sizeof self, "/proc/self/fd/%d", dirfd);
        const ssize_t size = readlink(self, base, sizeof base - 1);
        if (size <= 0) return 0;
        base[size] = 0;
    }
    if ((size_t)snprintf(full, sizeof full, "%s/%s", base, path) >= sizeof full) return 0;
    return InFolder(full);
}

/* Counts a watched call; returns the fault to inject now (an errno, kShort) or 0. */
static int Count(enum Call call) {
    pthread_mutex_lock(&lock);
    const long n = ++counts[call];
    int what = 0;
    char line[64];
    snprintf(line, sizeof line, "call %s\n", kCallNames[call]);
    Log(line);
    if ((int)call == fault_call && n == fault_at) {
        what = fault_what;
        snprintf(line, sizeof line, "fault %s %s\n", kCallNames[call],
                 what == kShort ? "short" : strerrorname_np(what));
        Log(line);
    }
    pthread_mutex_unlock(&lock);
    return what;
}

static void LogFile(const char* event, const struct stat* status, const char* path) {
    char line[3 * PATH_MAX + 96];
    snprintf(line, sizeof line, "%s %lu:%lu%s%s\n", event, (unsigned long)status->st_dev,
             (unsigned long)status->st_ino, path != NULL ? " " : "", path != NULL ? path : "");
    pthread_mutex_lock(&lock);
    Log(line);
    pthread_mutex_unlock(&lock);
}

/* After a link or rename that worked: which file the name now gives. */
static void LogVisible(const char* event, int dirfd, const char* path) {
    struct stat status;
    if (fstatat(dirfd, path, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    char base[PATH_MAX] = "", full[2 * PATH_MAX + 2];
    if (path[0] != '/' && dirfd == AT_FDCWD && getcwd(base, sizeof base) != NULL) {
        snprintf(full, sizeof full, "%s/%s", base, path);
        LogFile(event, &status, full);
    } else {
        LogFile(event, &status, path);
    }
}

static ssize_t Write(int fd, const void* bytes, size_t size, off64_t offset, int positioned) {
    int what = 0;
    if (FdInFolder(fd)) what = Count(kWrite);
    if (what > 0) {
        errno = what;
        return -1;
    }
    if (what == kShort && size > 1) size /= 2;
    if (!positioned) return real_write(fd, bytes, size);
    return real_pwrite64(fd, bytes, size, offset);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    pthread_once(&once, Setup);
    return Write(fd, bytes, size, 0, 0);
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    pthread_once(&once, Setup);
    return Write(fd, bytes, size, offset, 1);
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off64_t offset) {
    pthread_once(&once, Setup);
    return Write(fd, bytes, size, offset, 1);
}

static int Sync(int fd, int (*real)(int)) {
    if (!FdInFolder(fd)) return real(fd);
    const int what = Count(kSync);
    if (what > 0) {
        errno = what;
        return -1;
    }
    const int result = real(fd);
    struct stat status;
    if (result == 0 && fstat(fd, &status) == 0) LogFile("sync", &status, NULL);
    return result;
}

int fsync(int fd) {
    pthread_once(&once, Setup);
    return Sync(fd, real_fsync);
}

int fdatasync(int fd) {
    pthread_once(&once, Setup);
    return Sync(fd, real_fdatasync);
}

int close(int fd) {
    pthread_once(&once, Setup);
    if (!FdInFolder(fd)) return real_close(fd);
    const int what = Count(kClose);
    const int result = real_close(fd);
    if (what > 0) {
        errno = what;
        return -1;
    }
    return result;
}

static int Link(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    if (!PathInFolder(newdirfd, newpath))
        return real_linkat(olddirfd, oldpath, newdirfd, newpath, flags);
    const int what = Count(kLink);
    if (what > 0) {
        errno = what;
        return -1;
    }
    const int result = real_linkat(olddirfd, oldpath, newdirfd, newpath, flags);
    if (result == 0) LogVisible("link", newdirfd, newpath);
    return result;
}

int link(const char* oldpath, const char* newpath) {
    pthread_once(&once, Setup);
    return Link(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    pthread_once(&once, Setup);
    return Link(olddirfd, oldpath, newdirfd, newpath, flags);
}

static int Rename(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                  unsigned flags) {
    if (!PathInFolder(newdirfd, newpath))
        return real_renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
    const int what = Count(kRename);
    if (what > 0) {
        errno = what;
        return -1;
    }
    const int result = real_renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
    if (result == 0) LogVisible("rename", newdirfd, newpath);
    return result;
}

int rename(const char* oldpath, const char* newpath) {
    pthread_once(&once, Setup);
    return Rename(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
    pthread_once(&once, Setup);
    return Rename(olddirfd, oldpath, newdirfd, newpath, 0);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned flags) {
    pthread_once(&once, Setup);
    return Rename(olddirfd, oldpath, newdirfd, newpath, flags);
}
