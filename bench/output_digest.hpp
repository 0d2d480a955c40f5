// A byte count and a 64-bit FNV-1a hash: enough to tell that two long outputs are the
// same without keeping either of them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace bench {

struct output_digest {
    std::uint64_t bytes = 0;
    std::uint64_t hash = 0xcbf29ce484222325;

    void add(std::string_view text) {
        for (const char c : text) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
        }
        bytes += text.size();
    }

    void print(std::FILE* to) const {
        std::fprintf(to, "bytes=%llu hash=%016llx\n", static_cast<unsigned long long>(bytes),
                     static_cast<unsigned long long>(hash));
    }
};

}  // namespace bench
