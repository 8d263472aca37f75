#include "platform/posix/disks/disk_locks.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

bool locked_elsewhere(int fd) {
  if (fd < 0)
    return false;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    return errno == EWOULDBLOCK;
  }
  return false;
}

bool held_elsewhere(int fd) {
  if (locked_elsewhere(fd))
    return true;
  if (fd >= 0)
    (void)flock(fd, LOCK_UN);
  return false;
}

int lock_holder(int fd, char *name, size_t size) {
  struct stat st;
  if (size == 0 || fd < 0 || fstat(fd, &st) != 0)
    return 0;
  name[0] = '\0';
  FILE *locks = fopen("/proc/locks", "re");
  if (locks == nullptr)
    return 0;
  // "1: FLOCK  ADVISORY  WRITE 7195 fe:00:10954059 0 EOF": the holder's pid
  // and the file as major:minor (hexadecimal) of its file system and inode.
  // A line with "->" is a process waiting for that lock, not holding it.
  int pid = 0;
  char line[256];
  while (pid == 0 && fgets(line, sizeof line, locks) != nullptr) {
    char kind[16], mode[16], access[16];
    unsigned major_number, minor_number;
    unsigned long inode;
    int holder;
    if (sscanf(line, "%*d: %15s %15s %15s %d %x:%x:%lu", kind, mode, access, &holder, &major_number,
               &minor_number, &inode) == 7 &&
        major_number == major(st.st_dev) && minor_number == minor(st.st_dev) &&
        inode == st.st_ino && holder > 0 && holder != getpid())
      pid = holder;
  }
  fclose(locks);
  if (pid == 0)
    return 0;
  char path[32];
  snprintf(path, sizeof path, "/proc/%d/comm", pid);
  const int comm = open(path, O_RDONLY | O_CLOEXEC);
  if (comm >= 0) {
    const ssize_t n = read(comm, name, size - 1);
    name[n > 0 ? n : 0] = '\0';
    close(comm);
    // The name ends with a newline.
    if (char *end = strchr(name, '\n'))
      *end = '\0';
  }
  return pid;
}
