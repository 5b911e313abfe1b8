#!/usr/bin/env python3
"""Runs the Windows build's tests as CTest lists them, the Windows ones under wine.

    run-tests.py BUILD_FOLDER RESULTS_FOLDER

Under wine a Qt Test program prints nothing on standard output, so each one writes its results to
RESULTS_FOLDER/<test>.txt (and .xml, JUnit); those files are read here: a failed check fails the
run, a skipped one is reported with its reason, and so is a check that fails as expected (a
Windows part not built yet). Tests CTest runs on this machine itself (no emulator) are judged by
their exit code; their output is kept in RESULTS_FOLDER/<test>.log. Wine's own variables
(WINEPREFIX, WINEPATH, DISPLAY, ...) come from the caller.
"""

import json
import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

LINE = re.compile(r"^(PASS|FAIL!|XFAIL|XPASS|SKIP|BPASS|BFAIL|BXPASS|BXFAIL|QFATAL|QWARN)\s*:\s*(.*)$")
TOTALS = re.compile(r"^Totals: (\d+) passed, (\d+) failed, (\d+) skipped")


def property_of(test, name, default=None):
    for prop in test.get("properties", []):
        if prop["name"] == name:
            return prop["value"]
    return default


def read_results(path):
    """The notable lines of a Qt Test text log, each with its indented details, and its totals."""
    notable, totals = [], None
    if not path.exists():
        return notable, totals
    lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
    for i, line in enumerate(lines):
        if m := TOTALS.match(line):
            totals = tuple(int(n) for n in m.groups())
            continue
        m = LINE.match(line)
        if not m or m.group(1) in ("PASS", "QWARN"):
            continue
        details = []
        for follow in lines[i + 1:]:
            if not follow.startswith(("   ", "\t")) or LINE.match(follow):
                break
            details.append(follow.strip())
        notable.append((m.group(1), m.group(2), details))
    return notable, totals


def run(test, results):
    name = test["name"]
    command = list(test["command"])
    qt_test = Path(command[0]).name == "wine"
    if qt_test:
        command += ["-o", f"{results / (name + '.txt')},txt",
                    "-o", f"{results / (name + '.xml')},junitxml"]
    environment = dict(os.environ)
    for assignment in property_of(test, "ENVIRONMENT", []):
        key, _, value = assignment.partition("=")
        environment[key] = value
    timeout = float(property_of(test, "TIMEOUT", 1500))
    cwd = property_of(test, "WORKING_DIRECTORY", None)
    started = time.monotonic()
    with open(results / f"{name}.log", "wb") as log:
        process = subprocess.Popen(command, cwd=cwd, env=environment, stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            status = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            status = None
    return status, time.monotonic() - started, qt_test


def main():
    build, results = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    results.mkdir(parents=True, exist_ok=True)
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    if not tests:
        print("no Windows tests found", file=sys.stderr)
        return 1

    passed = failed = skipped = 0
    failures, skips, expected = [], [], []
    for test in tests:
        name = test["name"]
        status, seconds, qt_test = run(test, results)
        notable, totals = read_results(results / f"{name}.txt") if qt_test else ([], None)
        problems = [f"{kind} {what}" + "".join(f"\n        {d}" for d in details)
                    for kind, what, details in notable
                    if kind in ("FAIL!", "XPASS", "QFATAL", "BFAIL")]
        if status is None:
            problems.append(f"did not end within {property_of(test, 'TIMEOUT', 1500)} s")
        elif status != 0 and not problems:
            problems.append(f"ended with exit code {status}")
        if qt_test and totals is None and status is not None:
            problems.append("wrote no totals (it ended before its results were complete)")
        for kind, what, details in notable:
            text = what + ("" if not details else " — " + " ".join(details))
            if kind == "SKIP":
                skips.append(f"{name}: {text}")
            elif kind in ("XFAIL", "BXFAIL"):
                expected.append(f"{name}: {text}")

        if totals:
            passed += totals[0]
            failed += totals[1]
            skipped += totals[2]
        elif not qt_test:
            passed, failed = (passed + 1, failed) if not problems else (passed, failed + 1)
        if problems and totals and totals[1] == 0:
            failed += 1
        summary = f"{totals[0]} passed, {totals[1]} failed, {totals[2]} skipped" if totals else ""
        verdict = "FAIL" if problems else "ok  "
        print(f"{verdict} {name:32} {seconds:6.1f} s  {summary}", flush=True)
        if problems:
            failures.append(name)
            for problem in problems:
                print(f"     {problem}")
            if not qt_test:
                print((results / f"{name}.log").read_text(errors="replace")[-3000:])

    if skips:
        print("\nSkipped, with the reason:")
        for skip in skips:
            print(f"  {skip}")
    if expected:
        print("\nFailed as expected (Windows parts not built yet):")
        for line in expected:
            print(f"  {line}")
    print(f"\nResults in {results}")
    print(f"Windows: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
