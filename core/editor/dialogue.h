// The frame of the dialogue: the selection prompt, the check whether a
// partition's type may be changed, and leaving.
#pragma once

#include <stdint.h>

extern int16_t prompt_row;    // row of the selection prompt
extern int16_t selected_part; // partition chosen at the selection prompt
extern bool restart_pending;  // the active partition has moved

// Runs the dialogue until the operator leaves; returns after leave_editor.
void change_dialogue();
// 0 when partition n's type may be changed, else the message and -1.
int16_t check_changeable(int16_t n);
// Writes the sectors and restarts the machine when a restart is pending;
// otherwise nothing is written.
void leave_editor();

// The result by which a prompt of the dialogue says the operator has left.
constexpr int16_t left_editor = -1;

void reset_dialogue();
