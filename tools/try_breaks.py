#!/usr/bin/env python3
"""Breaks one rule at a time and prints the breaks that no test notices. Not part of CI: a helper for
whoever writes or reviews the tests.

    taskset -c 2-7 python3 tools/try_breaks.py LIST... [--only TEXT] [--check]

Each break is a small change of one source file. For each one in turn the tool changes the file in
this tree, runs the break's build command and then its test command, and puts the file back (also
when a command fails or the run is ended with Ctrl-C or SIGTERM). A break is caught when the build
succeeds and the test command fails; a break whose build fails is reported as such, not as caught.
Each result is printed as soon as it is known, and the run ends with the breaks that survived and
those that did not apply or build; the exit status is 1 when there are any. Last, every build
command of the run runs once more, so the builds match the unbroken tree again.

A list is a text file of blocks separated by blank lines; lines starting with # are comments.
A block without `file:` sets the commands (and `tests:`) for the blocks after it in that list, so a
list names its own build and test commands once, at its top, for the Linux build as well as for the
Windows builds under wine. A break's block:

    name: SW_MINIMIZE becomes SW_SHOWMINNOACTIVE
    file: src/platform/desktop_win32.cpp
    old: show_window(to_hwnd(window), 6 /* SW_MINIMIZE */)
    new: show_window(to_hwnd(window), 7 /* SW_MINIMIZE */)
    occurrence: 1
    tests: win32_desktop
    build: taskset -c 2-7 cmake --build build-win32 -j3
    test: cd build-win32 && ctest -R "$TESTS_REGEX" --output-on-failure

`old` is the text to replace, `new` its replacement; in both, \\n stands for a line break and \\\\ for
one backslash (so the two characters \\n of a C string are written \\\\n), and the white space around
the value is dropped (so indentation before `old` stays as it is). `old` must occur exactly once in
the file, unless `occurrence` says which of its occurrences (counted from 1) to change; a break
whose `old` occurs more than once without it is not applied, and the message names the lines of
each occurrence. `name` defaults to the file and the new text. `build` and `test` run through bash
from the repository root, with TESTS set to the `tests` field and TESTS_REGEX to a CTest pattern of
exactly those names, "^(a|b)$". Prefix them with taskset as usual.
--only runs the breaks whose name contains TEXT; --check only says whether each break applies.
"""
import argparse
import os
import re
import pathlib
import signal
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIELDS = ("name", "file", "old", "new", "occurrence", "tests", "build", "test")


def parse(path):
    """The breaks of one list, each with the list's commands filled in where it names none."""
    breaks, block, defaults = [], {}, {}

    def finish():
        if not block:
            return
        if "file" not in block:
            defaults.update(block)
            return
        item = dict(defaults, **block)
        for key in ("old", "new", "build", "test"):
            if key not in item:
                sys.exit("%s: break at line %d has no %s" % (path, item["line"], key))
        item.setdefault("name", "%s: %s" % (item["file"], item["new"]))
        breaks.append(item)

    for number, line in enumerate(pathlib.Path(path).read_text(encoding="utf-8").splitlines() + [""], 1):
        if line.startswith("#"):
            continue
        if not line.strip():
            finish()
            block = {}
            continue
        key, _, value = line.partition(":")
        key = key.strip()
        if key not in FIELDS:
            sys.exit("%s:%d: unknown field %r" % (path, number, key))
        value = value.strip()
        if key in ("old", "new"):
            value = re.sub(r"\\(\\|n)", lambda m: "\n" if m.group(1) == "n" else "\\", value)
        block.setdefault("line", number)
        block[key] = value
    return breaks


# Line ends stay as the file has them.
def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def occurrences(text, old):
    found, start = [], text.find(old)
    while start != -1:
        found.append(start)
        start = text.find(old, start + 1)
    return found


def broken_text(item, original):
    """The file's text with the break applied, or the reason it cannot be applied."""
    found = occurrences(original, item["old"])
    lines = ", ".join(str(original.count("\n", 0, at) + 1) for at in found)
    if "occurrence" in item:
        index = int(item["occurrence"])
        if not 1 <= index <= len(found):
            return None, "occurrence %d asked, old text found %d times (lines %s)" % (index, len(found), lines)
    elif len(found) != 1:
        return None, "old text found %d times%s" % (len(found), " (lines %s): name the occurrence" % lines if found else "")
    else:
        index = 1
    at = found[index - 1]
    return original[:at] + item["new"] + original[at + len(item["old"]):], None


def run(command, tests):
    names = tests.split()
    env = dict(os.environ, TESTS=" ".join(names), TESTS_REGEX="^(%s)$" % "|".join(names))
    return subprocess.run(["bash", "-c", command], cwd=ROOT, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)


def stop(signum, frame):
    raise KeyboardInterrupt


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lists", nargs="+")
    parser.add_argument("--only", help="run only the breaks whose name contains this text")
    parser.add_argument("--check", action="store_true", help="only say whether each break applies")
    options = parser.parse_args()
    signal.signal(signal.SIGTERM, stop)

    breaks = [item for path in options.lists for item in parse(path)]
    if options.only:
        breaks = [item for item in breaks if options.only in item["name"]]
    survivors, not_applied, builds = [], [], []

    def report(item, outcome):
        print("%s\n    %s" % (item["name"], outcome), flush=True)

    for item in breaks:
        path = ROOT / item["file"]
        original = read(path)
        text, problem = broken_text(item, original)
        if problem:
            not_applied.append(item)
            report(item, "NOT APPLIED: " + problem)
            continue
        if options.check:
            report(item, "applies")
            continue
        tests = item.get("tests", "")
        if (item["build"], tests) not in builds:
            builds.append((item["build"], tests))
        try:
            write(path, text)
            build = run(item["build"], tests)
            if build.returncode != 0:
                not_applied.append(item)
                report(item, "BUILD FAILED\n" + build.stdout[-2000:])
                continue
            test = run(item["test"], tests)
            if test.returncode == 0:
                survivors.append(item)
                report(item, "SURVIVED")
            else:
                failed = [l for l in test.stdout.splitlines() if "FAIL" in l or "Failed" in l]
                report(item, "caught: " + " | ".join(failed[:6]))
        finally:
            write(path, original)
    for command, tests in builds:
        run(command, tests)
    print("%d breaks, %d survived, %d did not apply or build" % (len(breaks), len(survivors), len(not_applied)))
    for item in survivors:
        print("  survived: " + item["name"])
    for item in not_applied:
        print("  did not apply or build: " + item["name"])
    return 1 if survivors or not_applied else 0


if __name__ == "__main__":
    sys.exit(main())
