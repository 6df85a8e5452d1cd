#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks that every include arrow of the product code points down or sideways.

The rooms are ordered from the bottom up; a file may include headers of its own
room and of rooms on lower levels only. Prints each arrow that climbs and exits 1
when there is one.
"""
import os
import re
import sys

# Level of each room, bottom first. A room not listed is an error.
LEVELS = {
    "platform": 0,
    "platform/host": 1,
    "platform/screen": 2,
    "platform/keys": 2,
    "platform/drives/images": 2,
    "platform/drives": 3,
    "platform/console": 4,
    "platform/terminal": 4,
    # The processor, guest memory and the control of the running program
    # (ProgramControl) that the BIOS and the DOS kernel alike ask of the
    # machine.
    "platform/loader/machine/cpu": 5,
    # The BIOS stands below the DOS kernel and the machine: it asks what it
    # needs of the machine through an interface of its own (BiosHost, which
    # extends ProgramControl).
    "platform/loader/machine/bios": 6,
    # The DOS kernel stands below the machine that ties the rooms: it asks
    # what it needs of the machine through an interface of its own (DosHost,
    # which extends ProgramControl) and uses the BIOS for console output and
    # keys.
    "platform/loader/machine/dos": 7,
    "platform/loader/machine": 8,
    "platform/loader/archives": 5,
    "platform/loader": 9,
    "install/form": 10,
    "install": 11,
    "cfgsave": 11,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room_of(path):
    return os.path.dirname(path)


def source_files(tops):
    """The C++ files below the given folders of the project, in a fixed order."""
    for top in tops:
        for folder, _, files in sorted(os.walk(top)):
            for name in sorted(files):
                if name.endswith((".h", ".cc")):
                    yield os.path.join(folder, name)


def report(bad):
    """Prints the findings; the exit status for them."""
    for line in bad:
        print(line)
    return 1 if bad else 0


def main():
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    bad = []
    for path in source_files(("platform", "install", "cfgsave")):
        room = room_of(path)
        if room not in LEVELS:
            bad.append(f"{path}: room {room} has no level in tools/check_includes.py")
            continue
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target_room = room_of(m.group(1))
                if target_room not in LEVELS:
                    continue
                if LEVELS[target_room] > LEVELS[room]:
                    bad.append(f"{path}:{number}: includes {m.group(1)}, a room above its own")
    return report(bad)


if __name__ == "__main__":
    sys.exit(main())
