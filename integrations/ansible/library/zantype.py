#!/usr/bin/python3
# -*- coding: utf-8 -*-
# An Ansible module around the zantype command: it lists, sets or restores
# the partition roles of a ZAN machine's BIOS disks 0x80 and 0x81.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: zantype
short_description: Set the partition roles on the hard disks of a ZAN PC
description:
  - Runs C(zantype) on the disks that serve as BIOS hard disks 0x80 and 0x81
    (block devices or disk images) and reports what it changed.
  - With C(partitions), each partition named there is given its role in one
    session, as C(zantype --set N=ROLE ...) does; a role the partition has
    already changes nothing, so a second identical run reports no change and
    writes nothing.
  - With C(restore), sector 0 of each disk is put back from a backup, as
    C(zantype --restore PREFIX HD0 [HD1]) does.
  - With neither, the partitions are only listed (C(zantype --list)); the
    listing is returned in C(document) and nothing is ever changed.
  - Every run has C(--json); the task's C(changed) is the document's
    top-level C(changed).
  - A refusal (zantype's status 2), a failed write (status 3) or any other
    status than 0 fails the task with zantype's message (its standard error)
    as C(msg) and its status as C(rc).
version_added: "1.1.0"
author: the zantype developers
requirements:
  - zantype on the managed host's PATH, or named by C(executable)
options:
  hd0:
    description:
      - The disk image or block device that serves as BIOS disk 0x80.
      - Best an absolute path; a relative one is taken from the directory the
        module runs in.
    type: path
    required: true
  hd1:
    description:
      - The disk image or block device that serves as BIOS disk 0x81.
    type: path
  partitions:
    description:
      - A mapping from partition number (as the editor and C(zantype --list)
        number them, on across both disks, disk 0x81's after disk 0x80's) to
        the role it is to have.
      - A role is C(zan) (also C(d)), C(read-only) (also C(read_only) or C(r)) or
        C(write-read) (also C(write_read) or C(w)), in any case.
      - The changes are made in the order of the mapping, in one session.
      - Mutually exclusive with C(restore).
    type: dict
  demote_to:
    description:
      - With a partition made C(zan), what the previous ZAN partition becomes.
      - zantype refuses such a move without it.
    type: str
    choices: [read-only, read_only, r, write-read, write_read, w]
  unit:
    description:
      - The drive letter (A to Z) at which a unit driver answers; each change
        to read-only or write/read is told to it (C(--unit)).
    type: str
  backup:
    description:
      - Save each disk's sector 0 as read at the start to PREFIX-0x80.bin and
        PREFIX-0x81.bin (new files); a PREFIX ending in a slash names the files
        by disk and time in that folder (C(--backup)).
      - No backup is made in check mode.
    type: str
  lock_wait:
    description:
      - Seconds (0 to 3600, up to three decimals) to wait for a disk that
        another program has locked (C(--lock-wait)); zantype's default is 5.
    type: float
  sector_size:
    description:
      - The logical sector of image files in bytes (C(--sector-size)); a block
        device has its own.
    type: int
    choices: [512, 1024, 2048, 4096]
  log:
    description:
      - Append a line to this file for every unit mode switch, sector write and
        restart (C(--log)); nothing is logged in check mode.
    type: path
  restore:
    description:
      - A backup to put back, as C(zantype --restore PREFIX HD0 [HD1]) takes
        it, the PREFIX of C(backup) or a backup file.
      - Mutually exclusive with C(partitions).
    type: str
  executable:
    description:
      - The zantype program to run; by default the C(zantype) found on the PATH.
    type: path
attributes:
  check_mode:
    support: full
    description:
      - Runs zantype with C(--dry-run), which opens the disks read-only and
        writes, logs and backs up nothing; C(changed) is what a real run would
        report, and a disk that could not take the write fails the task as the
        real run would.
  diff_mode:
    support: full
    description:
      - "Shows, per disk, each byte of sector 0 that changes, as lines
        C(0x1D2: 0x50) before and C(0x1D2: 0x51) after."
      - Outside check mode the bytes come from a dry run made just before the
        real run; only disks the real run changed are shown.
notes:
  - The list-only form never reports a change, in check mode or not.
  - A ZAN move restarts nothing on the host that runs the module; the
    document's C(restart) says whether the session asked for the restart.
seealso:
  - name: zantype(8)
    description: The manual page, for the roles, the checks and the JSON documents.
    link: man:zantype(8)
"""

EXAMPLES = r"""
- name: Make partition 2 of disk 0x80 write/read and partition 17 read-only
  zantype:
    hd0: /dev/sda
    hd1: /dev/sdb
    partitions:
      2: write-read
      17: read-only
    backup: /var/backups/zantype/

- name: Boot partition 3 from now on; the old ZAN partition becomes read-only
  zantype:
    hd0: /dev/sda
    partitions:
      3: zan
    demote_to: read-only

- name: List the partitions of both disks
  zantype:
    hd0: /dev/sda
    hd1: /dev/sdb
  register: zan

- name: Show the roles of disk 0x80
  ansible.builtin.debug:
    msg: "{{ zan.document.disks[0].partitions | map(attribute='role') | list }}"

- name: Put sector 0 of both disks back as a backup holds it
  zantype:
    hd0: /dev/sda
    hd1: /dev/sdb
    restore: /var/backups/before-upgrade
"""

RETURN = r"""
document:
  description:
    - zantype's JSON document, parsed; see zantype(8).
    - For a listing, C(format) and C(disks), each disk with its C(partitions).
    - For C(partitions), C(format), C(dry_run), C(changes), C(disks) (in check
      mode each with the C(bytes) that would change), C(unit_switches),
      C(changed) and C(restart).
    - For C(restore), C(format), C(dry_run), C(restore), C(disks) (each with
      C(backup), C(written), C(changed), C(bytes)), C(changed) and C(boots).
    - Also on a failure, where zantype printed one (for instance the disks
      whose write failed, with their C(error)).
  returned: when zantype printed a document
  type: dict
  sample:
    format: 1
    dry_run: false
    changes:
      - set: "2=write-read"
        partition: 2
        bios_number: 128
        entry: 2
        old: {boot_indicator: 0, active: false, type: 80, role: read_only}
        new: {boot_indicator: 0, active: false, type: 81, role: write_read}
        changed: true
    disks:
      - {bios_number: 128, path: /dev/sda, written: true, changed: true}
    unit_switches: []
    changed: true
    restart: false
cmd:
  description: The command line that was run (the last one, after a dry run for the diff).
  returned: always
  type: list
  elements: str
  sample: [/usr/sbin/zantype, --set, "2=write-read", --json, --, /dev/sda]
rc:
  description: zantype's exit status.
  returned: always
  type: int
  sample: 0
stderr:
  description:
    - zantype's standard error; on success its lines are also given as
      warnings (the listing's warnings about a disk's table, for instance).
  returned: always
  type: str
  sample: ""
"""

import json

from ansible.module_utils.basic import AnsibleModule

# The role words of zantype --set, and the spellings of the JSON document
# and the one-letter keys of the editor that mean the same.
ROLE_WORDS = {
    "zan": "zan",
    "d": "zan",
    "read-only": "read-only",
    "read_only": "read-only",
    "r": "read-only",
    "write-read": "write-read",
    "write_read": "write-read",
    "w": "write-read",
}


def role_word(value):
    if isinstance(value, str):
        word = ROLE_WORDS.get(value.strip().lower())
        if word is not None:
            return word
    return None


def seconds(value):
    # zantype takes whole seconds with up to three decimals: 5, 0.5, 0.125.
    text = "%.3f" % value
    return text.rstrip("0").rstrip(".")


def set_arguments(module):
    args = []
    for number, role in module.params["partitions"].items():
        try:
            part = int(str(number).strip(), 10)
        except ValueError:
            part = 0
        if part < 1:
            module.fail_json(msg="partitions: %r is not a partition number" % (number,))
        word = role_word(role)
        if word is None:
            module.fail_json(
                msg="partitions: the role of partition %d is zan, read-only or write-read"
                " (read_only, write_read; d, r, w), not %r" % (part, role)
            )
        args += ["--set", "%d=%s" % (part, word)]
    return args


def option_arguments(module):
    p = module.params
    args = []
    if p["demote_to"] is not None:
        args += ["--demote-to", role_word(p["demote_to"])]
    if p["unit"] is not None:
        args += ["--unit", p["unit"]]
    if p["backup"] is not None:
        args += ["--backup", p["backup"]]
    if p["lock_wait"] is not None:
        args += ["--lock-wait", seconds(p["lock_wait"])]
    if p["sector_size"] is not None:
        args += ["--sector-size", str(p["sector_size"])]
    if p["log"] is not None:
        args += ["--log", p["log"]]
    return args


def disk_arguments(module):
    # "--": a path that begins with a dash is a disk all the same.
    disks = ["--", module.params["hd0"]]
    if module.params["hd1"] is not None:
        disks.append(module.params["hd1"])
    return disks


def run(module, argv):
    rc, out, err = module.run_command(argv, check_rc=False)
    try:
        document = json.loads(out) if out.strip() else None
    except ValueError:
        document = None
    return rc, out, err, document


def fail(module, argv, rc, out, err, document):
    result = dict(cmd=argv, rc=rc, stderr=err)
    # The document where there is one (the disks whose write failed, with
    # why), else whatever was printed.
    if document is not None:
        result["document"] = document
    else:
        result["stdout"] = out
    if err.strip():
        message = err.strip()
    elif rc == 0:
        message = "zantype printed no JSON document"
    else:
        message = "zantype ended with status %d" % rc
    module.fail_json(msg=message, **result)


def disk_name(disk):
    number = disk.get("bios_number")
    label = "disk 0x%02X" % number if isinstance(number, int) else "disk"
    return "%s (%s)" % (disk.get("path", ""), label)


def byte_lines(changes, side):
    return "".join("0x%03X: 0x%02X\n" % (b["offset"], b[side]) for b in changes)


def disk_diffs(document, preview=None):
    """One before/after per disk whose sector 0 changes, from the bytes of
    the document or, where it has none, of the dry run made before it."""
    previewed = {}
    for disk in (preview or {}).get("disks", []):
        previewed[disk.get("bios_number")] = disk.get("bytes") or []
    diffs = []
    for disk in document.get("disks", []):
        if "bytes" in disk:
            changes = disk["bytes"] or []
        elif disk.get("changed"):
            changes = previewed.get(disk.get("bios_number"), [])
        else:
            changes = []
        if not changes:
            continue
        name = disk_name(disk)
        diffs.append(
            dict(
                before_header=name,
                after_header=name,
                before=byte_lines(changes, "old"),
                after=byte_lines(changes, "new"),
            )
        )
    return diffs


def main():
    module = AnsibleModule(
        argument_spec=dict(
            hd0=dict(type="path", required=True),
            hd1=dict(type="path"),
            partitions=dict(type="dict"),
            demote_to=dict(
                type="str",
                choices=["read-only", "read_only", "r", "write-read", "write_read", "w"],
            ),
            unit=dict(type="str"),
            backup=dict(type="str"),
            lock_wait=dict(type="float"),
            sector_size=dict(type="int", choices=[512, 1024, 2048, 4096]),
            log=dict(type="path"),
            restore=dict(type="str"),
            executable=dict(type="path"),
        ),
        mutually_exclusive=[["partitions", "restore"]],
        supports_check_mode=True,
    )
    p = module.params
    program = p["executable"] or module.get_bin_path("zantype", required=True)

    if p["restore"] is not None:
        action = ["--restore", p["restore"]]
    elif p["partitions"]:
        action = set_arguments(module)
    else:
        action = None

    if action is None:
        # A listing only reads; check mode changes nothing about it.
        argv = [program, "--list", "--json"] + option_arguments(module) + disk_arguments(module)
        rc, out, err, document = run(module, argv)
        if rc != 0 or document is None:
            fail(module, argv, rc, out, err, document)
        for line in err.splitlines():
            module.warn(line)
        module.exit_json(changed=False, document=document, cmd=argv, rc=rc, stderr=err)

    argv = [program] + action + option_arguments(module)
    dry_run = argv + ["--dry-run", "--json"] + disk_arguments(module)
    real_run = argv + ["--json"] + disk_arguments(module)

    preview = None
    if module.check_mode:
        argv = dry_run
    else:
        if module._diff:
            # The real run's document has no bytes: a dry run first tells
            # them, and it refuses what the real run would refuse.
            rc, out, err, preview = run(module, dry_run)
            if rc != 0 or preview is None:
                fail(module, dry_run, rc, out, err, preview)
        argv = real_run

    rc, out, err, document = run(module, argv)
    if rc != 0 or document is None:
        fail(module, argv, rc, out, err, document)
    for line in err.splitlines():
        module.warn(line)
    result = dict(
        changed=bool(document.get("changed")),
        document=document,
        cmd=argv,
        rc=rc,
        stderr=err,
    )
    if module._diff:
        result["diff"] = disk_diffs(document, preview)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
