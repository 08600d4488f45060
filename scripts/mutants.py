#!/usr/bin/env python3
"""The project's mutation run: does the test suite notice each small fault of the catalogue?

    scripts/mutants.py [--catalogue tests/mutants.txt] [--workers N] [--jobs J] [--only TEXT]
                       [--timeout S] [--keep]

The catalogue has one mutant a line, `FILE[:LINE]: ORIGINAL => REPLACEMENT    # what it means`
(blank lines and lines starting with # are skipped). ORIGINAL is exact text: on LINE when it is
given, else its first occurrence in FILE.

The working tree itself is never changed: each of N workers gets a copy of the tree as it stands
(committed or not) with a build directory of its own, and takes mutants from a shared queue. For
each mutant it changes its copy, rebuilds, and runs the tests in three rounds by the time they took
on the unmutated tree (under two seconds, under twenty, the rest), so most mutants die within
seconds and one that a medium test kills does not wait for the longest ones; the first failing
test ends the run (one failure is tried again, so a flaky test kills nothing). The file is put
back byte for byte, with a new time so the next build compiles it again.

A mutant is KILLED when a test fails or passes its time, SURVIVED when every test passes,
NOBUILD when it does not compile and MISSING when ORIGINAL is not in the file (the catalogue is
stale). The last lines are the counts, the run's time, and "N killed, M survived"; the exit status
is 1 when any mutant survived or is missing.
"""
import argparse
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# The rounds' upper bounds, in seconds a test took on the unmutated tree; the last round has none.
ROUND_SECONDS = (2.0, 20.0)


def parse_catalogue(path):
    mutants = []
    with open(path, encoding="utf-8") as catalogue:
        for number, raw in enumerate(catalogue, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            line, _, note = line.partition("    #")
            match = re.match(r"^\s*([^:\s]+)(?::(\d+))?:\s(.*?)\s=>\s(.*?)\s*$", line)
            if not match:
                sys.exit("%s:%d: not FILE[:LINE]: ORIGINAL => REPLACEMENT" % (path, number))
            mutants.append({
                "file": match.group(1),
                "line": int(match.group(2)) if match.group(2) else None,
                "original": match.group(3),
                "replacement": match.group(4),
                "note": note.strip(),
            })
    return mutants


def label(mutant):
    where = mutant["file"] + (":%d" % mutant["line"] if mutant["line"] else "")
    return "%s: %s => %s" % (where, mutant["original"], mutant["replacement"])


def mutated_text(text, mutant):
    """The file's text with the mutant applied, or None when its original is not there."""
    if mutant["line"]:
        lines = text.split("\n")
        index = mutant["line"] - 1
        if index >= len(lines) or mutant["original"] not in lines[index]:
            return None
        lines[index] = lines[index].replace(mutant["original"], mutant["replacement"], 1)
        return "\n".join(lines)
    if mutant["original"] not in text:
        return None
    return text.replace(mutant["original"], mutant["replacement"], 1)


def tracked_files(root):
    """The files of the tree as it stands: tracked ones and new ones git does not ignore."""
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            check=True, capture_output=True).stdout
    return [name for name in listed.decode("utf-8", "surrogateescape").split("\0") if name]


def copy_tree(root, files, destination):
    for name in files:
        source = os.path.join(root, name)
        if not os.path.isfile(source) and not os.path.islink(source):
            continue  # deleted but not yet committed
        target = os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target, follow_symlinks=False)
    # What the set-up installed beside the sources and git ignores (the browser test's npm
    # packages) is shared, not copied.
    for folder, subfolders, _ in os.walk(root):
        subfolders[:] = [s for s in subfolders if s != ".git" and not s.startswith("build")]
        if "node_modules" in subfolders:
            subfolders.remove("node_modules")
            relative = os.path.relpath(os.path.join(folder, "node_modules"), root)
            if os.path.isdir(os.path.join(destination, os.path.dirname(relative))):
                os.symlink(os.path.join(root, relative), os.path.join(destination, relative))


class Worker:
    def __init__(self, number, root, files, args, base):
        self.number = number
        self.args = args
        self.tree = os.path.join(base, "tree-%d" % number)
        self.build = os.path.join(self.tree, "build-mutants")
        copy_tree(root, files, self.tree)
        self.rounds = None

    def run(self, command, timeout=None):
        return subprocess.run(command, cwd=self.tree, capture_output=True, timeout=timeout)

    def prepare(self):
        """Configures and builds the copy and times its tests: None, or why the run cannot go on."""
        configure = ["cmake", "-S", ".", "-B", self.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                     "-DINVOICEPRINT_WERROR=ON"]
        if self.run(configure).returncode != 0:
            return "the unmutated tree does not configure"
        if not self.build_tree():
            return "the unmutated tree does not build"
        # A test that fails once and passes when tried again is flaky, not a broken tree.
        baseline = self.run(["ctest", "--test-dir", self.build, "-j", str(self.args.jobs), "--timeout", "300",
                             "--repeat", "until-pass:2"])
        if baseline.returncode != 0:
            sys.stdout.write(baseline.stdout.decode(errors="replace")[-3000:])
            return "the unmutated tree fails its tests: mend that first"
        # A value-parameterised test's name is followed by its parameter ("  # GetParam() = ...").
        timings = re.findall(rb"Test\s+#(\d+): \S+(?: [^\n]*?)? \.+\s+Passed\s+([\d.]+) sec", baseline.stdout)
        self.rounds = [[] for _ in range(len(ROUND_SECONDS) + 1)]
        for n, seconds in timings:
            self.rounds[sum(float(seconds) >= bound for bound in ROUND_SECONDS)].append(int(n))
        # A test whose line this did not read still runs, in the last round.
        total = re.search(rb"tests passed, 0 tests failed out of (\d+)", baseline.stdout)
        timed = {int(n) for n, _ in timings}
        self.rounds[-1] += [n for n in range(1, int(total.group(1)) + 1 if total else 0) if n not in timed]
        return None

    def build_tree(self):
        return self.run(["cmake", "--build", self.build, "-j", str(self.args.jobs)]).returncode == 0

    def tests(self, numbers):
        """Runs the numbered tests, stopping at the first failure: the failing test's name, or None."""
        if not numbers:
            return None
        command = ["ctest", "--test-dir", self.build, "-j", str(self.args.jobs), "--stop-on-failure",
                   "--repeat", "until-pass:2", "--timeout", str(self.args.timeout),
                   "-I", "0,0,0," + ",".join(str(n) for n in numbers)]
        try:
            result = self.run(command, timeout=self.args.timeout * 2 + 60)
        except subprocess.TimeoutExpired:
            return "a run past its time"
        if result.returncode == 0:
            return None
        failed = re.findall(rb"Test\s+#\d+: (\S+)(?: [^\n]*?)? \.+\*+(?:Failed|Timeout|Exception|Not Run)", result.stdout)
        return failed[0].decode() if failed else "a failing test"

    def try_mutant(self, mutant):
        path = os.path.join(self.tree, mutant["file"])
        if not os.path.isfile(path):
            return "MISSING", "no such file"
        with open(path, "rb") as source:
            original = source.read()
        changed = mutated_text(original.decode("utf-8", "surrogateescape"), mutant)
        if changed is None:
            return "MISSING", "original text not found"
        try:
            with open(path, "wb") as target:
                target.write(changed.encode("utf-8", "surrogateescape"))
            if not self.build_tree():
                return "NOBUILD", ""
            killer = None
            for numbers in self.rounds:
                killer = self.tests(numbers)
                if killer:
                    break
            return ("KILLED", "by " + killer) if killer else ("SURVIVED", "")
        finally:
            with open(path, "wb") as target:
                target.write(original)
            os.utime(path, None)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--catalogue", default="tests/mutants.txt")
    parser.add_argument("--workers", type=int, default=max(1, min(4, (os.cpu_count() or 2) // 4)))
    parser.add_argument("--jobs", type=int, default=max(2, (os.cpu_count() or 2) // 2))
    parser.add_argument("--timeout", type=int, default=300, help="seconds for one test")
    parser.add_argument("--only", default="", help="only the mutants whose line holds this text")
    parser.add_argument("--keep", action="store_true", help="keep the copies of the tree afterwards")
    args = parser.parse_args()

    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True, capture_output=True,
                          text=True).stdout.strip()
    mutants = [m for m in parse_catalogue(os.path.join(root, args.catalogue))
               if not args.only or args.only in label(m) + m["note"]]
    started = time.monotonic()
    base = tempfile.mkdtemp(prefix="invoiceprint-mutants-")
    # Other users (the tests that run the tool as nobody) must reach the copies, as a clone.
    os.chmod(base, 0o755)
    try:
        files = tracked_files(root)
        workers = [Worker(n, root, files, args, base) for n in range(max(1, min(args.workers, len(mutants))))]
        problems = [None] * len(workers)

        def prepare(index):
            problems[index] = workers[index].prepare()

        threads = [threading.Thread(target=prepare, args=(i,)) for i in range(len(workers))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for problem in problems:
            if problem:
                sys.exit(problem)

        pending = queue.Queue()
        for index, mutant in enumerate(mutants):
            pending.put((index, mutant))
        counts = {"KILLED": 0, "SURVIVED": 0, "NOBUILD": 0, "MISSING": 0}
        lock = threading.Lock()

        def work(worker):
            while True:
                try:
                    _, mutant = pending.get_nowait()
                except queue.Empty:
                    return
                t0 = time.monotonic()
                result, detail = worker.try_mutant(mutant)
                with lock:
                    counts[result] += 1
                    note = ("    # " + mutant["note"]) if mutant["note"] else ""
                    print("%-8s %s%s  %s(%.0f s)" % (result, label(mutant), note, detail + " " if detail else "",
                                                     time.monotonic() - t0), flush=True)

        threads = [threading.Thread(target=work, args=(w,)) for w in workers]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        if args.keep:
            print("copies kept in " + base)
        else:
            shutil.rmtree(base, ignore_errors=True)
    print("%d mutants, %d NOBUILD, %d MISSING, in %.0f s with %d workers" %
          (len(mutants), counts["NOBUILD"], counts["MISSING"], time.monotonic() - started, len(workers)))
    print("%d killed, %d survived" % (counts["KILLED"], counts["SURVIVED"]))
    sys.exit(1 if counts["SURVIVED"] or counts["MISSING"] else 0)


if __name__ == "__main__":
    main()
