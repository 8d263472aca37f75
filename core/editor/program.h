// The program entry of the editor, called by each platform layer's start-up.
#pragma once

// Runs the whole editor: start-up, listing, dialogue, leaving. Starts from
// zeroed program-wide state each time it is called. Returns the exit status:
// 255 when the first hard disk's boot sector is unreadable or unrecognised,
// 3 when at the end the latest write of a listed disk had failed, 0 for
// another normal end (also when a restart returned).
int zantype_main();
