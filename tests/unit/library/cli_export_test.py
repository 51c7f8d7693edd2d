#!/usr/bin/env python3
"""harmel-cli export: from a library id or a project slot to .scl/.kbm or .tun; the written files load
back with the same frequencies; exact error texts."""
import json
import os
import subprocess
import sys
import tempfile

cli = sys.argv[1]
failures = []


def run(*args, env=None):
    done = subprocess.run([cli, *args], capture_output=True, text=True, env=env)
    return done.returncode, json.loads(done.stdout)


def check(name, condition):
    if not condition:
        failures.append(name)


def close(a, b):
    return all(abs(x / y - 1) < 1e-9 for x, y in zip(a, b)) and len(a) == len(b) == 128


def source_frequencies(prepared):
    return [f * prepared["reference_frequency"] / 440 for f in prepared["frequencies"]]


with tempfile.TemporaryDirectory() as root:
    env = dict(os.environ, HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"),
               XDG_DATA_HOME=os.path.join(root, "data"))
    scales = os.path.join(root, "scales")
    os.makedirs(scales)
    with open(os.path.join(scales, "mean.scl"), "w") as f:
        f.write("! mean.scl\nMeantone\n 5\n 193.157\n 503.422\n 696.578\n 889.735\n 1200.0\n")
    with open(os.path.join(scales, "mean.kbm"), "w") as f:
        f.write("! mapping\n5\n0\n127\n60\n62\n300.0\n5\n0\n1\n2\n3\n4\n")

    original_id = "factory:13ed3"
    for source_id, folder in ((original_id, None), ("user:" + os.path.join(scales, "mean.scl"), scales)):
        extra = ["--folder", folder] if folder else []
        code, original = run("library", "load", source_id, *extra, env=env)
        check(source_id + " loads", code == 0)

        out_tun = os.path.join(root, "out", "x.tun")
        code, written = run("export", "--library", source_id, *extra, out_tun, env=env)
        check(source_id + " .tun export", code == 0 and written["files"] == [out_tun])
        code, imported = run("library", "import", out_tun, "--folder", os.path.join(root, "back"), env=env)
        code, back = run("library", "load", imported["id"], "--folder", os.path.join(root, "back"), env=env)
        check(source_id + " .tun round trip", code == 0 and close(source_frequencies(back), source_frequencies(original)))

        out_scl = os.path.join(root, "out", "y.SCL")
        code, written = run("export", "--library", source_id, *extra, out_scl, env=env)
        check(source_id + " .scl export files",
              code == 0 and written["files"] == [os.path.join(root, "out", "y.kbm"), out_scl])
        code, back = run("prepare", out_scl, os.path.join(root, "out", "y.kbm"))
        check(source_id + " .scl round trip", code == 0 and back["frequencies"] == original["frequencies"])

    code, project = run("project", "default")
    path = os.path.join(root, "project.json")
    with open(path, "w") as f:
        json.dump(project, f)
    code, written = run("export", "--project", path, "--slot", "1", os.path.join(root, "slot.tun"))
    check("project slot export", code == 0 and written["name"] == "12 EDO")
    with open(os.path.join(root, "slot.tun")) as f:
        text = f.read()
    check("slot .tun has note 69 at 6900 cents", "\nnote 69 = 6900\n" in text.replace("\r", ""))

    errors = [
        (["export", "--project", path, "--slot", "2", os.path.join(root, "a.tun")], 1, "Slot 2 is empty"),
        (["export", "--project", path, "--slot", "33", os.path.join(root, "a.tun")], 1,
         "Slot must be a number from 1 to 32"),
        (["export", "--library", "factory:12edo", os.path.join(root, "a.txt")], 1,
         "Choose a file name ending in .scl or .tun"),
        (["export", "--library", "factory:nope", os.path.join(root, "a.tun")], 1,
         "Scale is no longer in this library; rescan"),
        (["export", "--library", "factory:12edo", "--slot", "1", os.path.join(root, "a.tun")], 2, None),
        (["export", os.path.join(root, "a.tun")], 2, None),
    ]
    for args, status, message in errors:
        code, out = run(*args, env=env)
        check(" ".join(args[1:3]) + " status", code == status and out["ok"] is False)
        if message:
            check(message, out["error"] == message)
    check("nothing written on errors", not os.path.exists(os.path.join(root, "a.tun")))

if failures:
    print("FAILED:", *failures, sep="\n  ")
    sys.exit(1)
print("ok")
