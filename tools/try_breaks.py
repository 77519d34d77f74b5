#!/usr/bin/env python3
"""Applies one-line breaks to the source tree one at a time, rebuilds, runs the tests that should
catch each, and prints the breaks that survive. Not part of CI: a helper for checking that a test
guards the rule it claims to.

    tools/try_breaks.py BREAKS [--only NAME]

Its lists are in tools/breaks/try_breaks/ (the Windows layer, the Windows program, the launch and the
server query). Unlike tools/mutate.py, which runs CTest in a scratch copy, it names its own build
and test commands, so it also serves the Windows builds under wine.

BREAKS is a text file of blocks separated by blank lines; lines starting with # are comments:

    name: SW_MINIMIZE becomes SW_SHOWMINNOACTIVE
    file: src/platform/desktop_win32.cpp
    old: show_window(to_hwnd(window), 6 /* SW_MINIMIZE */)
    new: show_window(to_hwnd(window), 7 /* SW_MINIMIZE */)
    build: cmake --build build-win32 -j4
    test: cd build-win32 && ctest -R win32_desktop --output-on-failure

`old` must occur exactly once in the file; in `old` and `new`, \\n stands for a line break. The
file is restored after each break, also when the build or the test fails or the run is ended with
Ctrl-C or SIGTERM. A break whose build fails is reported as such, not as caught. Commands run
through bash from the repository root; prefix them with taskset as usual. Each result is printed as
soon as it is known.
"""
import pathlib
import signal
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def parse(text):
    breaks, current = [], {}
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if current:
                breaks.append(current)
                current = {}
            continue
        key, _, value = line.partition(":")
        value = value.strip()
        if key.strip() in ("old", "new"):
            value = value.replace("\\n", "\n")
        current[key.strip()] = value
    return breaks


def run(command):
    return subprocess.run(["bash", "-c", command], cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)


def stop(signum, frame):
    raise KeyboardInterrupt


def main():
    signal.signal(signal.SIGTERM, stop)
    args = sys.argv[1:]
    only = None
    if "--only" in args:
        only = args[args.index("--only") + 1]
    breaks = parse(pathlib.Path(args[0]).read_text())
    survivors, results = [], []

    def report(name, outcome):
        results.append((name, outcome))
        print("%s\n    %s" % (name, outcome), flush=True)

    for item in breaks:
        if only and only not in item["name"]:
            continue
        path = ROOT / item["file"]
        original = path.read_text()
        if original.count(item["old"]) != 1:
            report(item["name"], "old text found %d times" % original.count(item["old"]))
            continue
        try:
            path.write_text(original.replace(item["old"], item["new"]))
            build = run(item["build"])
            if build.returncode != 0:
                report(item["name"], "BUILD FAILED\n" + build.stdout[-2000:])
                continue
            test = run(item["test"])
            if test.returncode == 0:
                survivors.append(item["name"])
                report(item["name"], "SURVIVED")
            else:
                failed = [l for l in test.stdout.splitlines() if "FAIL" in l or "Failed" in l]
                report(item["name"], "caught: " + " | ".join(failed[:6]))
        finally:
            path.write_text(original)
    print("%d of %d breaks survived" % (len(survivors), len(results)))
    for name in survivors:
        print("  survived: " + name)
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
