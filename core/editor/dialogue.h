// The frame of the dialogue: the selection prompt, the hand-over to the type
// change, the redraw after every change, and leaving.
#pragma once

// Runs the dialogue until the operator leaves; returns after leave_editor.
void change_dialogue();

// Writes the sectors and restarts the machine when a restart is pending and
// every write succeeded; otherwise nothing is written.
void leave_editor();
