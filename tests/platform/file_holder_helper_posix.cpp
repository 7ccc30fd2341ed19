// Test helper: keeps a file in use the way another program would, until its
// standard input closes.
//   file_holder_helper open <path>   holds the file open for reading
//   file_holder_helper map <path>    maps the file and closes the descriptor, as
//                                    the loader does with a library
// Prints "ready" once the file is held.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int fd = open(argv[2], O_RDONLY);
    if (fd < 0) return 3;
    if (std::strcmp(argv[1], "map") == 0) {
        struct stat info;
        if (fstat(fd, &info) != 0 || info.st_size == 0) return 4;
        void* view = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) return 5;
        close(fd);
    } else if (std::strcmp(argv[1], "open") != 0) {
        return 2;
    }
    std::puts("ready");
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
