// crash_arg_recorder: the reporting program of the crash layer's tests. Prints "reporter" and its
// arguments on one line to the standard output it inherited from the crashed program.
#include <cstdio>

int main(int argc, char** argv) {
    std::printf("reporter");
    for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
    std::printf("\n");
    return 0;
}
