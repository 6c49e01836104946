// copy_with_error_file IN SKIP IBS OUT OBS BYTES ERRORS: the benchmark's peer for V
// through a disk BIOS, which writes two files: the image, and beside it a 1440-byte error image
// replaced whole. The image is copied as `dd if=IN of=OUT ibs=IBS obs=OBS skip=SKIP
// count=BYTES iflag=skip_bytes,count_bytes conv=fsync` copies it (OUT opened without cutting,
// then cut, the reads and writes in those sizes, one fsync at the end); then 1440 bytes are
// written to a new file beside ERRORS, synced, renamed over ERRORS, synced again (FAT keeps the
// size in the entry the rename made) and the folder synced once, which also makes the entry of
// an image made anew durable. The same files with the same durability as V, in
// one process started as quillet is: a shell sequence would start five programs to V's one.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

void write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        ssize_t put = write(fd, bytes, size);
        if (put <= 0) {
            fail("write");
        }
        bytes += put;
        size -= static_cast<size_t>(put);
    }
}

void copy_image(const char* in, long skip, size_t ibs, const char* out, size_t obs, long bytes) {
    int from = open(in, O_RDONLY);
    int to = open(out, O_WRONLY | O_CREAT, 0666);
    if (from < 0 || to < 0 || ftruncate(to, 0) != 0 || lseek(from, skip, SEEK_SET) != skip) {
        fail(out);
    }
    std::vector<char> input(ibs);
    std::vector<char> output(obs);
    size_t held = 0;
    long left = bytes;
    while (left > 0) {
        size_t want = static_cast<size_t>(left) < ibs ? static_cast<size_t>(left) : ibs;
        ssize_t got = read(from, input.data(), want);
        if (got <= 0) {
            fail(in);
        }
        left -= got;
        // Reblocked as dd reblocks when ibs and obs differ: full output blocks as they fill.
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            size_t piece = std::min(obs - held, static_cast<size_t>(got) - at);
            std::memcpy(output.data() + held, input.data() + at, piece);
            held += piece;
            at += piece;
            if (held == obs) {
                write_all(to, output.data(), obs);
                held = 0;
            }
        }
    }
    write_all(to, output.data(), held);
    if (fsync(to) != 0 || close(to) != 0) {
        fail(out);
    }
    close(from);
}

void replace_error_file(const std::string& name) {
    std::string beside = name + "~" + std::to_string(getpid());
    int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    static const std::string bytes(1440, '\x01');
    if (fd < 0) {
        fail(beside.c_str());
    }
    write_all(fd, bytes.data(), bytes.size());
    if (fdatasync(fd) != 0 || rename(beside.c_str(), name.c_str()) != 0 || fsync(fd) != 0 ||
        close(fd) != 0) {
        fail(name.c_str());
    }
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "." : name.substr(0, slash);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) {
        fail(folder.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: copy_with_error_file IN SKIP IBS OUT OBS BYTES ERRORS\n");
        return 2;
    }
    copy_image(argv[1], std::atol(argv[2]), std::strtoul(argv[3], nullptr, 10), argv[4],
               std::strtoul(argv[5], nullptr, 10), std::atol(argv[6]));
    replace_error_file(argv[7]);
    return 0;
}
