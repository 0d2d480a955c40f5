// The I/O floor of a throughput run: reads all of standard input and writes as many bytes
// as the dialog would, in the blocks the program writes (its console port's, which may
// enlarge a pipe first), and does nothing else. No dialog can move its bytes faster
// through the same streams.
//
//   io_floor OUTPUT_BYTES < input > output

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console.hpp"

namespace {

char block[greatest::largest_output_block];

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
    const std::size_t block_size = greatest::standard_console_port().output_block();
    while (::read(STDIN_FILENO, block, block_size) > 0) {
    }
    std::memset(block, '-', block_size);
    while (to_write > 0) {
        const std::size_t size = to_write < block_size ? static_cast<std::size_t>(to_write) : block_size;
        if (!write_all(block, size)) return 3;
        to_write -= size;
    }
}
