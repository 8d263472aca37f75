"""Checks zantype's --json documents against the format 1 schema.

validate.py SCHEMA FILE...        every FILE must be a document that the
                                  schema accepts; prints how many were
validate.py --if-json SCHEMA FILE  the same for one FILE, which is let by
                                  when it is empty or not JSON at all (a run
                                  whose output was cut short or failed)

Run it with /usr/bin/python3: Debian's python3-jsonschema is the one that a
python3 first on PATH may not see.
"""

import json
import sys

import jsonschema


def main(argv):
    if_json = len(argv) > 1 and argv[1] == "--if-json"
    if if_json:
        argv = argv[1:]
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    validated = 0
    failed = 0
    for path in argv[2:]:
        with open(path, "rb") as f:
            text = f.read()
        try:
            document = json.loads(text)
        except ValueError as e:
            if if_json:
                continue
            print(f"{path}: not a JSON document: {e}", file=sys.stderr)
            failed += 1
            continue
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        for error in errors:
            where = "/".join(str(p) for p in error.absolute_path) or "(the document)"
            print(f"{path}: {where}: {error.message}", file=sys.stderr)
        if errors:
            print(f"{path}: the document:\n{text.decode('utf-8', 'replace')}", file=sys.stderr)
            failed += 1
        else:
            validated += 1
    if not if_json:
        print(f"{validated} documents validated")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
