#!/usr/bin/env python3
"""Reads a map that `quillet L` wrote, with Python's own readers, and prints it in one plain form
for the tests to compare: a JSON document is parsed with the json module and validated against
the schema with jsonschema; CSV text is parsed with the csv module. Each sector becomes one
line of tab-separated fields: number, cylinder, head, sector ("-" where the map gives none),
code, meaning, then each file. A JSON map's first two lines are "image\\t..." and "format\\t...".
Ends with status 1 and the reason on standard error when the file does not parse or validate.

Usage: read_error_map.py json MAP SCHEMA | read_error_map.py csv MAP
"""
import csv
import json
import sys

COLUMNS = ["number", "cylinder", "head", "sector", "code", "meaning", "files"]


def field(value):
    return "-" if value is None or value == "" else str(value)


def main():
    form, path = sys.argv[1], sys.argv[2]
    out = []
    if form == "json":
        import jsonschema

        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        with open(sys.argv[3], encoding="utf-8") as f:
            schema = json.load(f)
        jsonschema.validators.validator_for(schema).check_schema(schema)
        jsonschema.validate(document, schema, cls=jsonschema.validators.validator_for(schema))
        out.append("image\t" + document["image"])
        out.append("format\t" + document["format"])
        for s in document["sectors"]:
            out.append("\t".join([field(s[c]) for c in COLUMNS[:-1]] + s["files"]))
    else:
        with open(path, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f, strict=True))
        if not rows or rows[0] != COLUMNS:
            raise SystemExit("read_error_map: the header is not %s: %r" % (COLUMNS, rows[:1]))
        for row in rows[1:]:
            if len(row) != len(COLUMNS):
                raise SystemExit("read_error_map: a row of %d fields: %r" % (len(row), row))
            out.append("\t".join([field(v) for v in row[:-1]] + row[-1].split("\n")))
    sys.stdout.buffer.write("".join(line + "\n" for line in out).encode("utf-8"))


if __name__ == "__main__":
    try:
        main()
    except SystemExit:
        raise
    except Exception as error:  # a file that does not parse or validate
        sys.stderr.write("read_error_map: %s: %s\n" % (type(error).__name__, error))
        sys.exit(1)
