#!/usr/bin/env python3
"""Writes the seed sessions of tests/fuzz/corpus in the input layout that
session_input.h describes: one small file per prompt and road of the editor."""
import os
import sys

ALPHABET = "0123456789RWDrwd\r\r\r\x08\x03xZ"
TYPES = {0x01: 0, 0x04: 1, 0x05: 2, 0x50: 3, 0x51: 4, 0x00: 5, 0x96: 6, 0xFF: 7, 0x02: 14}
SIZES = {32679: 1, 32680: 2}


def entry(boot=0, type_=0, sectors=100 * 97):
    out = [{0: 0, 0x80: 1}.get(boot, boot | 3)]
    out += [TYPES[type_]] if type_ in TYPES else [15, type_]
    if sectors in SIZES:
        out.append(SIZES[sectors])
    elif sectors % 97 == 0 and sectors // 97 < 256 and (sectors // 97) % 4 == 0:
        out.append(sectors // 97)
    else:
        out += [3] + list(sectors.to_bytes(4, "little"))
    return out


def keys(text):
    out = []
    for c in text:
        if c in ALPHABET:
            out.append(ALPHABET.index(c))
        else:
            out += [0xF0, ord(c)]
    return out


def session(first, second=None, units=(), faults=(), typed="", ext=(21, 0, 1, 4, 2),
            first_marker=0, second_marker=None):
    """first/second: lists of entry() results; the marker choice follows
    the layout byte of session_input.h."""
    layout = first_marker | ((0 if second is None else second_marker) << 2)
    data = [layout, 0x11, 0x5A]
    for e in first:
        data += e
    for e in second or []:
        data += e
    data.append(0)  # no patches
    data.append(len(units))
    for letter_drive, r0, r1 in units:
        data += [letter_drive - 1, r0, r1]
    data += list(ext)
    data.append(len(faults))
    data += faults
    data += keys(typed)
    return bytes(data)


def four(*es):
    return [entry(*e) for e in es] + [entry()] * (4 - len(es))


def sixteen(*es):
    return [entry(*e) for e in es] + [entry()] * (16 - len(es))


ZAN, ZAN16, RO, WR, EXT = 0x01, 0x04, 0x50, 0x51, 0x05
UNIT_D = [(4, ord("D"), 0)]
DISK0 = four((0x80, ZAN16, 100000), (0, RO), (0, WR), (0, ZAN, 8000))
DISK1 = four((0, EXT), (0, WR), (0, 0x96), (0, RO))

SEEDS = {
    "unknown_marker": session(four((0x80, ZAN)), first_marker=3),
    "first_read_fails_carry": session(DISK0, faults=[0x10 | 4]),
    "first_read_fails_no_carry": session(DISK0, faults=[0x80, 0x00, 0x02]),
    "leave_at_once": session(DISK0, typed="\r"),
    "read_only_to_write_read": session(DISK0, DISK1, UNIT_D, typed="2W6R\r", second_marker=1),
    "zan_move_then_leave": session(DISK0, DISK1, UNIT_D, typed="3Dx3DW\r", second_marker=1),
    "active_to_unit_new_zan": session(DISK0, DISK1, UNIT_D, typed="1R950154\r", second_marker=1),
    "not_changeable_and_d_above_4": session(DISK0, DISK1, UNIT_D, typed="55D6D\r\r",
                                             second_marker=1),
    "leave_at_previous_type": session(DISK0, typed="4D\r"),
    "leave_at_new_zan": session(DISK0, typed="1W\r"),
    "no_zan_listed_move": session(four((0, RO, 32680), (0, WR, 32679)), units=UNIT_D, typed="1D2D\r"),
    "sixteen_numeric": session(sixteen((0x80, ZAN), (0, RO), (0, WR), (0, ZAN),
                                       *[(0, RO)] * 8), units=UNIT_D, first_marker=1,
                               typed="12\rW0\r99\r\x03\r"),
    "thirty_two_numeric": session(sixteen((0x80, ZAN), (0, RO)), sixteen((0, WR), (0, RO)),
                                  [(26, ord("Y"), 0)], first_marker=1, second_marker=2,
                                  typed="18\rR2\rD\r"),
    "write_faults_sticky": session(DISK0, DISK1, UNIT_D, faults=[0, 0, 0x20 | 0x10 | 10],
                                   typed="2W3D\rR\r", second_marker=1),
    "second_read_fails": session(DISK0, DISK1, UNIT_D, faults=[0, 0x10 | 2], typed="2W\r",
                                 second_marker=1),
    "unit_refused_then_high_reply": session(DISK0, None, [(1, ord("Q"), 7), (3, 0xC4, 0)],
                                            typed="2R\r"),
    "numeric_editing": session(sixteen((0x80, ZAN), (0, RO)), units=UNIT_D, first_marker=1,
                               typed="1\x08\x08x" + "9" * 60 + "\r\r"),
    "negative_extended_error": session(DISK0, faults=[0x10 | 8], ext=(0xFE, 0xFF, 0xFF, 0x80, 1)),
    "second_disk_active_to_unit": session(DISK0, four((0x80, ZAN)), UNIT_D, typed="5W2\r",
                                          second_marker=1),
    "active_selected_d_and_new_zan_errors": session(
        four((0x80, ZAN), (0, EXT), (0, RO), (0, WR)), typed="1DWx234DR\r"),
    # Tables other programs left with two active entries among 1 to 4.
    "two_active_move": session(four((0x80, ZAN16, 100000), (0, RO), (0x80, ZAN), (0, WR)), DISK1,
                               UNIT_D, typed="2DR\r", second_marker=1),
    "two_active_new_zan": session(four((0x80, ZAN16, 100000), (0, RO), (0x80, WR), (0, WR)),
                                  units=UNIT_D, typed="1W4\r"),
    # The new ZAN partition named is that already: only the others change.
    "all_active_new_zan_unchanged": session(
        four((0x80, ZAN16, 100000), (0x80, WR), (0x80, WR), (0x80, WR)), typed="4W1\r"),
}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
