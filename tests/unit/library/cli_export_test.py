#!/usr/bin/env python3
"""harmel-cli export: from a library id or a project slot to .scl/.kbm, .tun or .syx; the written files
load back with the same frequencies; exact error texts."""
import json
import math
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


def dump_frequencies(path):
    """The 128 frequencies of a MIDI tuning bulk dump, after checking its frame and checksum."""
    with open(path, "rb") as f:
        data = f.read()
    check(path + " is 408 bytes", len(data) == 408)
    check(path + " header", data[:6] == bytes([0xF0, 0x7E, 0x7F, 0x08, 0x01, 0x00]) and data[407] == 0xF7)
    x = 0
    for b in data[1:406]:
        x ^= b
    check(path + " checksum", data[406] == x & 0x7F)
    table = data[22:406]
    return [440 * 2 ** ((table[3 * i] + ((table[3 * i + 1] << 7) | table[3 * i + 2]) / 16384 - 69) / 12)
            for i in range(128)]


def within_resolution(dumped, wanted):
    low, high = 440 * 2 ** (-69 / 12), 440 * 2 ** ((128 - 2 / 16384 - 69) / 12)
    return all(abs(1200 * math.log2(d / w)) <= 0.0062 for d, w in zip(dumped, wanted) if low <= w <= high)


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

        out_syx = os.path.join(root, "out", "z.syx")
        code, written = run("export", "--library", source_id, *extra, out_syx, env=env)
        check(source_id + " .syx export", code == 0 and written["files"] == [out_syx])
        check(source_id + " .syx holds the published notes",
              within_resolution(dump_frequencies(out_syx), original["frequencies"]))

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

    # A project slot is dumped with the project's reference and transpose.
    project["parameters"]["reference"] = 432.0
    project["parameters"]["transpose"] = -3
    tuned = os.path.join(root, "tuned.json")
    with open(tuned, "w") as f:
        json.dump(project, f)
    code, written = run("export", "--project", tuned, "--slot", "1", os.path.join(root, "slot.syx"))
    check("project slot .syx export", code == 0 and written["files"] == [os.path.join(root, "slot.syx")])
    wanted = [432 * 2 ** ((i - 3 - 69) / 12) for i in range(128)]
    check("slot .syx at 432 Hz, 3 semitones down", within_resolution(dump_frequencies(os.path.join(root, "slot.syx")), wanted))

    errors = [
        (["export", "--project", path, "--slot", "2", os.path.join(root, "a.tun")], 1, "Slot 2 is empty"),
        (["export", "--project", path, "--slot", "33", os.path.join(root, "a.tun")], 1,
         "Slot must be a number from 1 to 32"),
        (["export", "--library", "factory:12edo", os.path.join(root, "a.txt")], 1,
         "Choose a file name ending in .scl, .tun or .syx"),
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
