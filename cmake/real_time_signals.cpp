// Prints the first and last real-time signal of the C library it is built
// against, as a CMake list: the tests send those to the program.
#include <signal.h>
#include <stdio.h>

int main() { printf("%d;%d", SIGRTMIN, SIGRTMAX); }
