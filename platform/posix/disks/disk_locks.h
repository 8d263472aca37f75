// The lock that keeps two instances of the program off one disk: another
// instance holding it would write the same sector from its own stale copy.
#pragma once

#include <stddef.h>

// Takes the exclusive lock on fd without waiting. True when another program
// holds it; false when it is taken, when fd is -1, and on a file system
// without locks, which is no reason to refuse the disk.
bool locked_elsewhere(int fd);

// Whether another program holds the lock on fd: taken without waiting and
// let go again at once. False as locked_elsewhere is.
bool held_elsewhere(int fd);

// The process that holds a lock on the file fd has open, as the kernel
// lists it in /proc/locks, with its command name (/proc/PID/comm) in `name`
// (size bytes); 0 when none is found or the holder cannot be seen from here.
int lock_holder(int fd, char *name, size_t size);
