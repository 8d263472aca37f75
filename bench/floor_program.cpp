// floor_program IMAGE: the least a process can do for the editor's start:
// opens the image, reads its first 512 bytes, writes one 80x25 screen to
// standard output and exits. No C library, no start-up code but this, so
// that its wall time is that of exec, three system calls and exit.
// x86_64 Linux only.
namespace {

long call3(long number, long a, long b, long c) {
  long result;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(a), "S"(b), "d"(c)
               : "rcx", "r11", "memory");
  return result;
}

constexpr long sys_read = 0, sys_write = 1, sys_open = 2, sys_exit_group = 231;
constexpr int columns = 80, rows = 25;

char sector[512];
char screen[columns * rows];

} // namespace

extern "C" [[noreturn]] void floor_main(long *stack) {
  const char *image = reinterpret_cast<const char *>(stack[2]); // argv[1]
  int status = 1;
  const long fd = image != nullptr ? call3(sys_open, reinterpret_cast<long>(image), 0, 0) : -1;
  if (fd >= 0 && call3(sys_read, fd, reinterpret_cast<long>(sector), sizeof sector) == 512) {
    for (int i = 0; i < columns * rows; ++i)
      screen[i] =
          i % columns == columns - 1 ? '\n' : static_cast<char>(' ' + (sector[i % 512] & 63));
    status =
        call3(sys_write, 1, reinterpret_cast<long>(screen), sizeof screen) == sizeof screen ? 0 : 1;
  }
  call3(sys_exit_group, status, 0, 0);
  __builtin_unreachable();
}

// The kernel starts here with the stack holding argc, argv[], envp[].
asm(".globl _start\n"
    "_start:\n"
    "  mov %rsp, %rdi\n"
    "  and $-16, %rsp\n"
    "  call floor_main\n");
