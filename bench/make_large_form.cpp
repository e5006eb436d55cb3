// Writes the large form resource of the bpres benchmarks to a file, for the
// comparison with the reference converter (bench/bpres_reference.py).
//
//   make_large_form OUT.res [BYTES]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/LargeForm.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_large_form OUT.res [BYTES]\n");
        return 2;
    }
    const size_t size = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : size_t(8700000);
    const std::vector<uint8_t> stream = MakeLargeForm(size);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(stream.data(), 1, stream.size(), file) != stream.size() || std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
