// The lock that keeps two instances of the program off one disk: another
// instance holding it would write the same sector from its own stale copy.
#pragma once

// Takes the exclusive lock on fd without waiting. True when another program
// holds it; false when it is taken, when fd is -1, and on a file system
// without locks, which is no reason to refuse the disk.
bool locked_elsewhere(int fd);
