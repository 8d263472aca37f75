// The lock that keeps two instances of the program off one disk: another
// instance holding it would write the same sector from its own stale copy.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct disk_image;

// Takes the exclusive lock on fd without waiting. True when another program
// holds it; false when it is taken, when fd is -1, and on a file system
// without locks, which is no reason to refuse the disk.
bool locked_elsewhere(int fd);

// Whether another program holds the lock on fd: taken without waiting and
// let go again at once. False as locked_elsewhere is.
bool held_elsewhere(int fd);

// Takes the exclusive lock on fd, waiting in the kernel while another
// program holds it, so that the take meets the holder's release at once.
// 0 when it is taken, also when fd is -1 and on a file system without
// locks; EINTR when a signal (the wait's timer below) cut the wait short.
int take_lock_waiting_errno(int fd);

// Waits as take_lock_waiting_errno does until no other program holds the lock on
// fd, and lets it go again at once: 0 or EINTR.
int wait_for_lock_release_errno(int fd);

// The bound of a wait in take_lock_waiting_errno: between begin_lock_wait and
// end_lock_wait, SIGALRM interrupts a waiting take (its action is set
// without SA_RESTART, and it is unblocked), and arm_lock_wait sets the
// timer that sends it `ms` milliseconds from now (0: no timer). The
// signal's action and the signal mask are put back at the end. A SIGALRM
// that another program sends meanwhile acts as it would without the wait.
void begin_lock_wait();
void arm_lock_wait(uint32_t ms);
void end_lock_wait();

// The process that holds a lock on the file fd has open, as the kernel
// lists it in /proc/locks, with its command name (/proc/PID/comm) in `name`
// (size bytes); 0 when none is found or the holder cannot be seen from here.
int lock_holder(int fd, char *name, size_t size);

// Takes the lock of every image of disk_image.h, waiting up to
// --lock-wait's time for one that another program holds, and saying after
// half a second whose it is. Returns the image still held by another at
// the end of the wait, or nullptr when every lock is taken.
const disk_image *wait_for_locks();

// Tells on standard error that `held` is still locked by another program,
// and by whom when that can be seen.
void tell_still_locked(const disk_image &held);
