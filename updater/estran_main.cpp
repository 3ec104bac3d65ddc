// Estran: downloads an installer package into the "update" folder beside the program, verifies
// its SHA-1 and tells a running desktop client. Shows nothing; exits with 0, or with 1 and a line
// on standard error when it cannot fetch the address or gets no verified package.
#include "updater/RunUpdate.h"
#include "updater/UpdateArgs.h"

int main(int argc, char** argv) {
    const auto args = lumavo::estran::ParseUpdateArgs(argc, argv);
    if (!args) return 0;
    return lumavo::estran::RunUpdate(*args);
}
