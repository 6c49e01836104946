// Files of the host, through POSIX descriptors: no buffering, so every write reaches the
// system at the call that makes it and a failure is seen there.

#include "host/files.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "host/process.h"
#include "host/shown_name.h"
#include "host/whole_io.h"

namespace {

// What the program keeps about a handle it opened for writing, indexed by handle.
struct WrittenFile {
    // An existing file whose old bytes are still there: it is cut to length 0 just before the
    // first write to it, so a command that fails before it writes leaves the file as it was, and
    // from that write on the file holds only this run's bytes.
    bool cut_pending = false;
    // The folder this open created the file in, held open so that its new entry can be synced
    // (file_close_synced); -1 when the file existed or the folder cannot be opened for reading.
    int created_in = -1;
};

// Never destroyed, so that the destructors of static objects that close files at exit (the
// machine's disks) still find it.
std::vector<WrittenFile>& written_files() {
    static auto* files = new std::vector<WrittenFile>;
    return *files;
}

// The record of a handle, made when it is first asked for.
WrittenFile& written_file(int handle) {
    std::vector<WrittenFile>& files = written_files();
    if (static_cast<size_t>(handle) >= files.size()) {
        files.resize(static_cast<size_t>(handle) + 1);
    }
    return files[static_cast<size_t>(handle)];
}

bool is_cut_pending(int handle) {
    const std::vector<WrittenFile>& files = written_files();
    return handle >= 0 && static_cast<size_t>(handle) < files.size() &&
           files[static_cast<size_t>(handle)].cut_pending;
}

// Cuts a file still waiting for its cut to length 0. 0, or -1 with errno.
int cut_if_pending(int handle) {
    if (!is_cut_pending(handle)) {
        return 0;
    }
    while (ftruncate(handle, 0) != 0) {
        if (errno != EINTR) {
            return -1;
        }
        exit_if_interrupted();
    }
    written_file(handle).cut_pending = false;
    return 0;
}

// The errno of the last open that failed; not_regular for a file refused as no regular file.
constexpr int not_regular = -1;
int open_error = 0;

// Records why an open fails and gives -1; a handle already taken is closed first.
int failed_open(int error, int handle = -1) {
    if (handle >= 0) {
        close(handle);
    }
    open_error = error;
    return -1;
}

// Forgets what was kept about a handle that is being closed, closing the folder held for it.
void forget_written(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= written_files().size()) {
        return;
    }
    WrittenFile& file = written_file(handle);
    if (file.created_in >= 0) {
        close(file.created_in);
    }
    file = WrittenFile{};
}

// open(), taken again when the keyboard interrupt broke it (then the program ends instead).
int open_file(const char* name, int flags) {
    for (;;) {
        exit_if_interrupted();
        int handle = open(name, flags | O_CLOEXEC, 0666);
        if (handle >= 0 || errno != EINTR) {
            return handle >= 0 ? handle : failed_open(errno);
        }
    }
}

// Writes a file's name into a message on one line, shown as every name is (shown_name.h).
void put_name(const char* name) { put_shown_name(stderr, name); }

// The endings of the line that refuses a lock another program holds.
constexpr char being_written[] = " is being written by another program.\n";
constexpr char in_use[] = " is in use by another program.\n";

[[noreturn]] void refuse_locked(const char* name, const char* ending) {
    std::fputs("quillet: ", stderr);
    put_name(name);
    std::fputs(ending, stderr);
    program_exit(1);
}

// Takes an open-file-description lock on the whole file, without waiting: a write lock for a
// writer, a read lock for a reader. Such a lock also conflicts with the classic fcntl and lockf
// locks of other programs. Gives nullptr once it is held (or when the file system keeps no such
// locks), else the ending of the refusal: the conflicting lock's own type tells whether its
// holder is writing the file or may only be reading it.
const char* take_record_lock(int handle, bool exclusive) {
    for (;;) {
        struct flock request = {};
        request.l_type = exclusive ? F_WRLCK : F_RDLCK;
        request.l_whence = SEEK_SET;
        if (fcntl(handle, F_OFD_SETLK, &request) == 0) {
            return nullptr;
        }
        if (errno == EINTR) {
            exit_if_interrupted();
            continue;
        }
        if (errno != EAGAIN && errno != EACCES) {
            return nullptr;
        }
        struct flock holder = {};
        holder.l_type = request.l_type;
        holder.l_whence = SEEK_SET;
        if (fcntl(handle, F_OFD_GETLK, &holder) != 0) {
            // Only a write lock can stand in a reader's way.
            return exclusive ? in_use : being_written;
        }
        if (holder.l_type == F_WRLCK) {
            return being_written;
        }
        if (holder.l_type == F_RDLCK) {
            return in_use;
        }
        // The holder let go in between: asked again.
    }
}

// Takes a flock lock on the file, without waiting: exclusive for a writer, shared for a reader.
// Gives nullptr once it is held (or when the file system keeps no such locks), else the ending
// of the refusal. flock does not tell the holder's kind: what stands in a writer's way may be a
// reader, what stands in a reader's way is a writer.
const char* take_flock(int handle, bool exclusive) {
    while (flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EINTR) {
            exit_if_interrupted();
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return nullptr;
        }
        return exclusive ? in_use : being_written;
    }
    return nullptr;
}

// Holds an open regular file with both kinds of lock Linux programs take, so that programs using
// either see it; the record lock is asked first, as its holder's kind can be told. Another holder
// ends the program with one line and status 1, before anything of the file has changed. A file
// system that keeps no locks is used as before.
void hold_or_exit(int handle, const char* name, bool exclusive) {
    const char* refused = take_record_lock(handle, exclusive);
    if (refused == nullptr) {
        refused = take_flock(handle, exclusive);
    }
    if (refused != nullptr) {
        refuse_locked(name, refused);
    }
}

// Takes the exclusive lock of a file opened for writing (hold_or_exit).
void lock_or_exit(int handle, const char* name) { hold_or_exit(handle, name, true); }

// Holds a regular file that was just opened with the lock of a reader or of a writer. A handle
// (the one given), or -1 when it cannot be examined (it is then closed).
int held_if_regular(int handle, const char* name, bool exclusive) {
    struct stat info = {};
    if (handle < 0) {
        return -1;
    }
    if (fstat(handle, &info) != 0) {
        return failed_open(errno, handle);
    }
    if (S_ISREG(info.st_mode)) {
        hold_or_exit(handle, name, exclusive);
    }
    return handle;
}

// Opens an existing file. A folder is no file that could be read, as it is not for DOS. A
// handle, or -1.
int open_existing(const char* name, int flags) {
    int handle = open_file(name, flags);
    struct stat info = {};
    if (handle >= 0 && fstat(handle, &info) != 0) {
        return failed_open(errno, handle);
    }
    if (handle >= 0 && S_ISDIR(info.st_mode)) {
        return failed_open(EISDIR, handle);
    }
    return handle;
}

// The folder that holds the name's last component: "." for a bare name.
std::string folder_of(const char* name) {
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        return ".";
    }
    if (slash == name) {
        return "/";
    }
    return std::string(name, static_cast<size_t>(slash - name));
}

// The folder a file was just created in: through the links of its name, since a link whose
// target did not exist makes the file where it points. A handle, or -1 when the folder cannot
// be opened for reading (its entries then cannot be synced).
int open_folder_of_created(const char* name) {
    char* real = realpath(name, nullptr);
    std::string folder = folder_of(real != nullptr ? real : name);
    std::free(real);
    return open_file(folder.c_str(), O_RDONLY | O_DIRECTORY);
}

// Syncs a folder's entries (fsync). 0, also for no folder (-1) and for a file system that syncs
// no folders (EINVAL); -1 when the sync failed.
int sync_folder(int folder) {
    if (folder < 0) {
        return 0;
    }
    for (;;) {
        exit_if_interrupted();
        if (fsync(folder) == 0) {
            return 0;
        }
        if (errno == EINVAL) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

// Syncs what was written to a file (fdatasync), cut first when it is still waiting for its cut.
// 0, also for a pipe, terminal or character device, which keep no data to sync and refuse the
// call (EINVAL, EROFS); -1 when the sync failed.
int sync_written(int handle) {
    if (file_sync(handle) == 0) {
        return 0;
    }
    int failure = errno;
    struct stat info = {};
    if ((failure == EINVAL || failure == EROFS) && fstat(handle, &info) == 0 &&
        !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
        return 0;
    }
    return -1;
}

} // namespace

int file_create(const char* name) {
    // Opened without cutting, so that a file another run is writing is left whole; and without
    // O_CREAT first, so that a file this run makes is known as new: its folder's new entry is
    // synced with it at the end (file_close_synced).
    bool created = false;
    int handle = open_file(name, O_WRONLY);
    if (handle < 0 && errno == ENOENT) {
        handle = open_file(name, O_WRONLY | O_CREAT);
        created = handle >= 0;
    }
    if (handle < 0) {
        return -1;
    }
    struct stat info = {};
    if (fstat(handle, &info) != 0) {
        return failed_open(errno, handle);
    }
    // Only a regular file is locked and cut: a device or a pipe has no length, and several
    // programs may write one at once (/dev/null) or hold its lock for their own ends. A file
    // that holds something keeps it until the first write.
    forget_written(handle);
    if (S_ISREG(info.st_mode)) {
        lock_or_exit(handle, name);
        written_file(handle).cut_pending = info.st_size > 0;
    }
    if (created) {
        int folder = open_folder_of_created(name);
        written_file(handle).created_in = folder;
    }
    return handle;
}

int file_hold_existing(const char* name, bool* missing) {
    int handle = open_file(name, O_WRONLY);
    *missing = handle < 0 && errno == ENOENT;
    if (handle >= 0) {
        forget_written(handle);
    }
    return held_if_regular(handle, name, true);
}

bool file_is_regular(int handle) {
    struct stat info = {};
    return fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
}

int file_open_read(const char* name) { return open_existing(name, O_RDONLY); }

int file_open_read_regular(const char* name) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, which may never come.
    int handle = open_file(name, O_RDONLY | O_NONBLOCK);
    if (handle < 0) {
        return -1;
    }
    struct stat info = {};
    int flags = fcntl(handle, F_GETFL);
    if (fstat(handle, &info) != 0 || flags < 0 ||
        fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return failed_open(errno, handle);
    }
    if (!S_ISREG(info.st_mode)) {
        return failed_open(not_regular, handle);
    }
    return handle;
}

int file_open_input_regular(const char* name) {
    return held_if_regular(file_open_read_regular(name), name, false);
}

int file_open_input(const char* name) {
    return held_if_regular(open_existing(name, O_RDONLY), name, false);
}

int file_open_update(const char* name) {
    return held_if_regular(open_existing(name, O_RDWR), name, true);
}

int file_create_beside(const char* name, char* made) {
    // The last component is shortened so that the name with its ending still fits the folder.
    constexpr size_t ending_length = 7; // "~" and six letters or digits
    const char* slash = std::strrchr(name, '/');
    size_t folder_length = slash == nullptr ? 0 : static_cast<size_t>(slash - name) + 1;
    size_t kept = std::strlen(name);
    if (kept - folder_length + ending_length > NAME_MAX) {
        kept = folder_length + NAME_MAX - ending_length;
    }
    std::memcpy(made, name, kept);
    char* ending = made + kept;
    ending[0] = '~';
    ending[ending_length] = '\0';

    constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = 0;
        if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
            bits = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(clock()) ^
                   (static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ULL);
        }
        for (size_t i = 1; i < ending_length; ++i) {
            ending[i] = letters[bits % (sizeof letters - 1)];
            bits /= sizeof letters - 1;
        }
        // O_EXCL: never a file that exists, nor the target of a link of that name.
        int handle = open_file(made, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
        if (handle >= 0) {
            lock_or_exit(handle, made);
            return handle;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

const char* file_open_failure() {
    return open_error == not_regular ? "not a regular file" : std::strerror(open_error);
}

int file_remove(const char* name) { return unlink(name) == 0 ? 0 : -1; }

long file_size(int handle) {
    struct stat info = {};
    if (fstat(handle, &info) != 0) {
        return -1;
    }
    return static_cast<long>(info.st_size);
}

long file_length(int handle) {
    struct stat info = {};
    if (fstat(handle, &info) != 0) {
        return -1;
    }
    if (S_ISREG(info.st_mode)) {
        return static_cast<long>(info.st_size);
    }
    uint64_t bytes = 0;
    if (S_ISBLK(info.st_mode) && ioctl(handle, BLKGETSIZE64, &bytes) == 0) {
        return static_cast<long>(bytes);
    }
    return -1;
}

long file_read_at(int handle, void* buffer, size_t bytes, long offset) {
    exit_if_interrupted();
    return read_fully(handle, buffer, bytes, offset);
}

long file_write_at(int handle, const void* buffer, size_t bytes, long offset) {
    exit_if_interrupted();
    if (cut_if_pending(handle) != 0) {
        return -1;
    }
    return write_fully(handle, buffer, bytes, offset);
}

int file_sync(int handle) {
    // A file created and finished without a write is empty, as a new file would be.
    if (cut_if_pending(handle) != 0) {
        return -1;
    }
    for (;;) {
        exit_if_interrupted();
        if (fdatasync(handle) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

int file_sync_whole(int handle) {
    for (;;) {
        exit_if_interrupted();
        if (fsync(handle) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

int file_rename(const char* old_name, const char* new_name) {
    exit_if_interrupted();
    return rename(old_name, new_name) == 0 ? 0 : -1;
}

long file_read(int handle, void* buffer, size_t bytes) {
    exit_if_interrupted();
    return read_fully(handle, buffer, bytes);
}

long file_write(int handle, const void* buffer, size_t bytes) {
    exit_if_interrupted();
    if (cut_if_pending(handle) != 0) {
        return -1;
    }
    return write_fully(handle, buffer, bytes);
}

int file_close(int handle) {
    // A file created and finished without a write is empty, as a new file would be.
    int cut = cut_if_pending(handle);
    forget_written(handle);
    int closed = close(handle);
    return cut == 0 && closed == 0 ? 0 : -1;
}

int file_close_synced(int handle) {
    bool synced = sync_written(handle) == 0;
    if (synced && handle >= 0 && static_cast<size_t>(handle) < written_files().size()) {
        synced = sync_folder(written_file(handle).created_in) == 0;
    }
    bool closed = file_close(handle) == 0;
    return synced && closed ? 0 : -1;
}

int file_close_synced_but_folder(int handle, int* folder) {
    *folder = -1;
    bool synced = sync_written(handle) == 0;
    if (handle >= 0 && static_cast<size_t>(handle) < written_files().size()) {
        // Taken over from the handle's record, so that the close below leaves it open.
        std::swap(*folder, written_file(handle).created_in);
    }
    bool closed = file_close(handle) == 0;
    if (!(synced && closed)) {
        if (*folder >= 0) {
            close(*folder);
        }
        *folder = -1;
        return -1;
    }
    return 0;
}

int file_sync_folder_held(int folder) {
    int synced = sync_folder(folder);
    if (folder >= 0) {
        close(folder);
    }
    return synced;
}

bool file_folder_holds(int folder, const char* name) {
    struct stat held = {};
    struct stat other = {};
    bool known =
        folder >= 0 && fstat(folder, &held) == 0 && stat(folder_of(name).c_str(), &other) == 0;
    return known && held.st_dev == other.st_dev && held.st_ino == other.st_ino;
}

int file_sync_folder(const char* name) {
    int folder = open_file(folder_of(name).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0) {
        return 0;
    }
    int synced = sync_folder(folder);
    close(folder);
    return synced;
}

void file_discard(const char* name) {
    // Opened as a writer would open it, so that only what could be written over goes.
    int handle = open_file(name, O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (handle < 0) {
        return;
    }
    struct stat info = {};
    bool regular = fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
    // A file system that keeps no locks counts as unlocked, as for the files written.
    bool held_elsewhere = regular && flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (regular && !held_elsewhere && unlink(name) != 0 && errno != ENOENT &&
        ftruncate(handle, 0) != 0) {
        // Neither removed nor cut: it stays, and a writer that cannot replace it later says so.
    }
    close(handle);
}

bool file_same(const char* first_name, const char* second_name) {
    struct stat first = {};
    struct stat second = {};
    if (stat(first_name, &first) != 0 || stat(second_name, &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
