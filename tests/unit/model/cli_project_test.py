#!/usr/bin/env python3
"""harmel-cli project default | decode FILE: output shape, exit status and exact error texts."""
import json
import os
import subprocess
import sys
import tempfile

cli = sys.argv[1]


def run(*args):
    done = subprocess.run([cli, "project", *args], capture_output=True, text=True)
    return done.returncode, done.stdout.rstrip("\n")


failures = []


def check(name, condition):
    if not condition:
        failures.append(name)


code, default_text = run("default")
check("default exits 0", code == 0)
default = json.loads(default_text)
check("default has 32 slots", len(default["slots"]) == 32)
check("default keys in order", list(default) == ["version", "parameters", "slots", "allocated_slots", "scale_set",
                                                 "set_collapsed", "held_log", "held_name"])

with tempfile.TemporaryDirectory() as folder:
    good = os.path.join(folder, "good.json")
    with open(good, "w") as f:
        f.write(default_text)
    code, out = run("decode", good)
    check("decode exits 0", code == 0)
    check("decode writes the project back byte for byte", out == '{"ok":true,"project":' + default_text + "}")

    short = dict(default)
    short["slots"] = default["slots"][:31]
    bad = os.path.join(folder, "bad.json")
    with open(bad, "w") as f:
        json.dump(short, f)
    code, out = run("decode", bad)
    check("bad exits 1", code == 1)
    check("bad error text", out == '{"ok":false,"error":"Unsupported project version or slot count"}')

    code, out = run("decode", os.path.join(folder, "missing.json"))
    check("missing exits 1", code == 1)
    check("missing error text", out == '{"ok":false,"error":"No such file or directory (os error 2)"}')

    # One byte over 72 MiB is refused before parsing; at the limit the JSON reader gets to see it.
    limit = 75497472
    huge = os.path.join(folder, "huge.json")
    with open(huge, "wb") as f:
        f.truncate(limit + 1)
    code, out = run("decode", huge)
    check("too large exits 1", code == 1)
    check("too large error text", out == '{"ok":false,"error":"Project state is too large"}')
    with open(huge, "r+b") as f:
        f.truncate(limit)
    code, out = run("decode", huge)
    check("at the limit is parsed", code == 1 and "too large" not in out)

for name in failures:
    print("FAILED:", name)
sys.exit(1 if failures else 0)
