"""same_meaning.py OLD NEW: whether document NEW says what OLD says.

NEW may carry keys OLD has not (format 1 only gains keys); restricted to
OLD's keys it must equal OLD, arrays item by item. A path is compared by
its last name, as the two runs ran in folders of their own. Prints each
difference; the status is 1 when there is one.
"""

import json
import os
import sys


def differences(old, new, where):
    if isinstance(old, dict):
        if not isinstance(new, dict):
            return [f"{where}: an object before, now {json.dumps(new)}"]
        found = []
        for key, value in old.items():
            if key not in new:
                found.append(f"{where}/{key}: no longer there")
            elif key == "path" and isinstance(value, str) and isinstance(new[key], str):
                if os.path.basename(value) != os.path.basename(new[key]):
                    found.append(f"{where}/{key}: {value!r} before, now {new[key]!r}")
            else:
                found += differences(value, new[key], f"{where}/{key}")
        return found
    if isinstance(old, list):
        if not isinstance(new, list) or len(new) != len(old):
            return [f"{where}: {json.dumps(old)} before, now {json.dumps(new)}"]
        found = []
        for i, (a, b) in enumerate(zip(old, new)):
            found += differences(a, b, f"{where}/{i}")
        return found
    # true and 1 are not the same value here.
    if type(old) is not type(new) or old != new:
        return [f"{where}: {json.dumps(old)} before, now {json.dumps(new)}"]
    return []


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        old = json.load(f)
    with open(argv[2], "rb") as f:
        new = json.load(f)
    found = differences(old, new, "")
    for line in found:
        print(f"{argv[2]}: {line}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
