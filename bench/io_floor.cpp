// The I/O floor of a throughput run: reads all of standard input and writes as many bytes
// as the dialog would, in the blocks the program writes (256 KiB, and into a pipe half of
// what it holds once enlarged to 1 MiB, as the POSIX console port does), and does nothing
// else. No dialog can move its bytes faster through the same streams.
//
//   io_floor OUTPUT_BYTES < input > output

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t largest_block = 256 * 1024;
char block[largest_block];

std::size_t output_block() {
    struct stat status{};
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return largest_block;
    int holds = ::fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    if (holds >= 64 * 1024 && holds < 1024 * 1024) {
        if (const int enlarged = ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1024 * 1024); enlarged > 0) holds = enlarged;
    }
    return std::clamp<std::size_t>(holds > 0 ? static_cast<std::size_t>(holds) / 2 : 0, 64 * 1024, largest_block);
}

bool write_all(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, bytes, size);
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    unsigned long long to_write = std::strtoull(argv[1], nullptr, 10);
    const std::size_t block_size = output_block();
    while (::read(STDIN_FILENO, block, block_size) > 0) {
    }
    std::memset(block, '-', block_size);
    while (to_write > 0) {
        const std::size_t size = to_write < block_size ? static_cast<std::size_t>(to_write) : block_size;
        if (!write_all(block, size)) return 3;
        to_write -= size;
    }
}
