// Registers as MTS-ESP master through the double from a separate process, so that tests see a master
// held by "another host". Usage: mts_double_master hold|stale (see mts_double_control.hpp).

#include <unistd.h>

#include <cstdio>
#include <cstring>

extern "C" {
void MTS_RegisterMaster(void*);
void MTS_DeregisterMaster();
}

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "hold") != 0 && std::strcmp(argv[1], "stale") != 0)) {
        std::fprintf(stderr, "usage: mts_double_master hold|stale\n");
        return 2;
    }
    MTS_RegisterMaster(nullptr);
    std::printf("registered\n");
    std::fflush(stdout);
    if (std::strcmp(argv[1], "stale") == 0) _exit(0); // gone without deregistering, like a crashed host
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    MTS_DeregisterMaster();
    return 0;
}
