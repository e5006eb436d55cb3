// bpseal PROGRAM: stores the checksum of the program file's loaded segments
// in its seal, for the start-up check of the programs that carry the crash
// reporter. Run after every link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "packs/crashreport/ProgramSeal.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bpseal PROGRAM\n");
        return 2;
    }
    const char* path = argv[1];
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "%s: cannot open: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> file(size_t(info.st_size));
    if (pread(fd, file.data(), file.size(), 0) != ssize_t(file.size())) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return 1;
    }
    const auto layout = FindSealLayout(file.data(), file.size());
    if (!layout) {
        std::fprintf(stderr, "%s: not an ELF64 program with a %s section\n", path, kSealSection);
        return 1;
    }
    TProgramSeal seal;
    std::memcpy(&seal, file.data() + layout->SealOffset, sizeof seal);
    seal.Checksum = ComputeSealChecksum(file.data(), file.size(), *layout);
    seal.Sealed = 1;
    if (pwrite(fd, &seal, sizeof seal, off_t(layout->SealOffset)) != ssize_t(sizeof seal) || close(fd) != 0) {
        std::fprintf(stderr, "%s: cannot write the seal: %s\n", path, std::strerror(errno));
        return 1;
    }
    return 0;
}
