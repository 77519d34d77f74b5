#!/usr/bin/env python3
"""Breaks one rule at a time and says which breaks no test notices.

Each break is one changed line of a source file. The tool copies the tree into a scratch folder
(once; later runs reuse it and its build), applies one break, builds the tests that should notice
it, runs them, puts the line back, and goes on with the next break. At the end it prints the breaks
that survived: no named test failed on them.

A list of breaks is a text file; each break is three lines, separated from the next by an empty
line, and lines starting with '#' are comments:

    file: src/utils/fernet.cpp
    tests: test_crypto test_config_store
    old: if (CRYPTO_memcmp(expected.data(), bytes + signed_size, HMAC_SIZE) != 0)
    new: if (CRYPTO_memcmp(expected.data(), bytes + signed_size, HMAC_SIZE - 1) != 0)

`old` must occur exactly once in the file (leading white space is ignored and kept). `tests` are
CTest names; `run:` instead of `tests:` gives a test executable with arguments (for one function).

Usage: taskset -c 2-7 python3 tools/mutate.py LIST... [--scratch DIR] [--jobs N]
Not part of CI: it is a tool for whoever writes or reviews the tests.
"""

import argparse
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_breaks(path):
    breaks, current = [], {}
    for line_no, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.rstrip("\n")
        if line.startswith("#"):
            continue
        if not line.strip():
            if current:
                breaks.append(current)
                current = {}
            continue
        key, _, value = line.partition(":")
        if key not in ("file", "tests", "run", "old", "new"):
            sys.exit(f"{path}:{line_no}: unknown field {key!r}")
        current[key] = value[1:] if value.startswith(" ") else value
        current.setdefault("where", f"{path}:{line_no}")
    if current:
        breaks.append(current)
    return breaks


def sync_tree(scratch):
    """Copies the tree into the scratch folder, touching only files that differ (so the scratch
    build stays incremental)."""
    target_root = os.path.join(scratch, "src-tree")
    for folder, dirs, files in os.walk(ROOT):
        rel = os.path.relpath(folder, ROOT)
        if rel == ".":
            dirs[:] = [d for d in dirs if not d.startswith("build") and d not in ("dist", ".git")]
        os.makedirs(os.path.join(target_root, rel), exist_ok=True)
        for name in files:
            source, target = os.path.join(folder, name), os.path.join(target_root, rel, name)
            with open(source, "rb") as f:
                data = f.read()
            if os.path.exists(target):
                with open(target, "rb") as f:
                    if f.read() == data:
                        continue
            shutil.copy2(source, target)


def configure(scratch):
    build = os.path.join(scratch, "build")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(
            ["cmake", "-S", os.path.join(scratch, "src-tree"), "-B", build, "-DCMAKE_BUILD_TYPE=Debug",
             "-DVANTOREL_SERVER_HOST=127.0.0.1", f"-DVANTOREL_TEST_DATA_DIR={os.path.dirname(ROOT)}/shared/testdata"],
            check=True, stdout=subprocess.DEVNULL,
        )
    return build


def offline(command):
    return ["unshare", "--net", "--", "bash", "-c", 'ip link set lo up; exec "$@"', "offline"] + command


def test_fails(build, brk, jobs):
    """True when a named test fails (the break is caught); None when the build fails."""
    names = brk.get("tests", "").split()
    targets = names if names else [brk["run"].split()[0]]
    built = subprocess.run(["cmake", "--build", build, f"-j{jobs}", "--target"] + targets,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if built.returncode != 0:
        return None
    if names:
        regex = "^(" + "|".join(names) + ")$"
        run = subprocess.run(offline(["ctest", "--test-dir", build, "-R", regex, f"-j{jobs}"]),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        exe, *args = brk["run"].split()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run(offline([os.path.join(build, "tests", exe)] + args), cwd=os.path.join(os.path.dirname(build), "src-tree"),
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return run.returncode != 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lists", nargs="+")
    parser.add_argument("--scratch", default="/tmp/vantorel-mutate")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()

    breaks = [b for path in options.lists for b in read_breaks(path)]
    sync_tree(options.scratch)
    build = configure(options.scratch)
    survivors, broken_builds = [], []
    for brk in breaks:
        path = os.path.join(options.scratch, "src-tree", brk["file"])
        original = open(path, encoding="utf-8").read()
        lines = original.split("\n")
        hits = [i for i, line in enumerate(lines) if line.strip() == brk["old"].strip()]
        if len(hits) != 1:
            hits = [i for i, line in enumerate(lines) if brk["old"].strip() in line]
        if len(hits) != 1:
            print(f"{brk['where']}: 'old' found {len(hits)} times in {brk['file']}", flush=True)
            broken_builds.append(brk)
            continue
        line = lines[hits[0]]
        indent = line[: len(line) - len(line.lstrip())]
        if line.strip() == brk["old"].strip():
            lines[hits[0]] = indent + brk["new"].strip()
        else:
            lines[hits[0]] = line.replace(brk["old"].strip(), brk["new"].strip())
        try:
            open(path, "w", encoding="utf-8").write("\n".join(lines))
            caught = test_fails(build, brk, options.jobs)
        finally:
            open(path, "w", encoding="utf-8").write(original)
        label = {True: "caught  ", False: "SURVIVED", None: "NO BUILD"}[caught]
        print(f"{label} {brk['file']}: {brk['new'].strip()}", flush=True)
        if caught is False:
            survivors.append(brk)
        elif caught is None:
            broken_builds.append(brk)
    # Leave the scratch build matching the unbroken tree.
    subprocess.run(["cmake", "--build", build, f"-j{options.jobs}"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print(f"\n{len(breaks)} breaks, {len(survivors)} survived, {len(broken_builds)} did not apply or build")
    for brk in survivors:
        print(f"  survived: {brk['where']} {brk['file']}: {brk['new'].strip()}")
    return 1 if survivors or broken_builds else 0


if __name__ == "__main__":
    sys.exit(main())
