#!/usr/bin/env python3
"""Plants one small fault at a time in the named folders and runs the tests.

Each mutant is a single-line change to a .cpp file: a comparison flipped or
its boundary shifted, a bound or constant off by one, a condition negated or
its && and || swapped, a call statement dropped, a `return true/false`
flipped. A mutant is killed when a test fails or times out, survives when the
suite passes, and is not built when it does not compile (not counted). The
same seed and counts pick the same mutants on every machine, and a larger
count keeps the mutants of a smaller one.

    tools/mutation-run.py [--seed N] [--count N] [--slots N] [--jobs N]
                          [--work DIR] [--out FILE] [--notes FILE]
                          [--only ID,...] [--list] [--table] FOLDER[:COUNT]...

Every slot is a copy of the tree with a release build of its own under
--work (default build/mutation), kept between runs so that a mutant rebuilds
only the object it touches. A test program of the mutated file's folder runs
first (the quickest kill); a mutant it misses meets the whole suite, without
the labels of --label-exclude.
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# --- picking the sites --------------------------------------------------------

RAW_STRING = re.compile(r'\bR"([^(\s]*)\(')
LOG_CALL = re.compile(r"\bLog::(print|line|detail|untraced)\s*\(")
COMPARISON = re.compile(r"(?<=\s)(<=|>=|==|!=|<|>)(?=\s)")
COMPARISON_SWAP = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
PLUS_MINUS_ONE = re.compile(r"\s([+-])\s1(?![\w.'])")
CONSTANT = re.compile(r"(?:(?<=[<>=!+\-*/%]\s)|(?<=\[))(\d+)(?![\w.'])")
LOGICAL = re.compile(r"\s(&&|\|\|)\s")
CONDITION = re.compile(r"\b(if|while)\s*\(")
RETURN_BOOL = re.compile(r"\breturn (true|false);")
STATEMENT_KEYWORDS = {
    "return", "delete", "throw", "if", "for", "while", "switch", "case", "do",
    "else", "goto", "co_return", "co_yield", "static_assert", "assert", "using",
    "typedef", "template", "namespace", "sizeof", "break", "continue", "default",
}
CALL_STATEMENT = re.compile(r"^\s*([A-Za-z_][\w:]*(?:(?:\.|->)[A-Za-z_]\w*|\(\))*)\s*\(.*\);\s*$")


def mask(line):
    """The line with string and character literals blanked and the trailing
    comment cut, so that nothing inside them is taken for code."""
    out = []
    quote = None
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("__")
                i += 2
                continue
            out.append(c if c == quote else "_")
            if c == quote:
                quote = None
        elif c in "\"'":
            # A digit separator (1'000) is not a quote.
            if c == "'" and i > 0 and line[i - 1].isalnum() and i + 1 < len(line) and line[i + 1].isalnum():
                out.append(c)
            else:
                quote = c
                out.append(c)
        elif line.startswith("//", i):
            break
        else:
            out.append(c)
        i += 1
    return "".join(out).ljust(len(line))[: len(line)]


def balanced(text, opening="(", closing=")"):
    return text.count(opening) == text.count(closing)


def closing_paren(text, start):
    """The index of the parenthesis that closes the one at start, or -1."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def code_lines(path):
    """(number, text, masked) for every line worth mutating: no comments,
    preprocessor lines, logging calls (their continuation lines too)."""
    lines = path.read_text(encoding="utf-8").split("\n")
    in_block = False
    in_log = 0
    raw_end = None
    for number, text in enumerate(lines, 1):
        # A raw string (a page's script, a shader) is text, not C++.
        if raw_end:
            if raw_end in text:
                raw_end = None
            continue
        raw = RAW_STRING.search(text)
        if raw and f'){raw.group(1)}"' not in text[raw.end() :]:
            raw_end = f'){raw.group(1)}"'
            continue
        masked = mask(text)
        if in_block:
            if "*/" in masked:
                in_block = False
            continue
        stripped = masked.strip()
        if stripped.startswith("/*"):
            in_block = "*/" not in stripped
            continue
        if not stripped or stripped.startswith("#"):
            continue
        if in_log:
            in_log += masked.count("(") - masked.count(")")
            continue
        if LOG_CALL.search(masked):
            in_log = max(0, masked.count("(") - masked.count(")"))
            continue
        if "static_assert" in masked or re.search(r"\bassert\s*\(", masked):
            continue
        yield number, text, masked


def previous_ends_statement(previous):
    return previous is None or previous.rstrip().endswith((";", "{", "}", ":"))


def sites_of(path, relative):
    previous = None
    for number, text, masked in code_lines(path):
        candidates = []
        for m in COMPARISON.finditer(masked):
            op = m.group(1)
            candidates.append(("comparison", m.start(), op, COMPARISON_SWAP[op]))
        for m in PLUS_MINUS_ONE.finditer(masked):
            sign = m.group(1)
            start = m.start(1)
            other = "-" if sign == "+" else "+"
            candidates.append(("bound", start, f"{sign} 1", f"{other} 1"))
            if sign == "+":
                candidates.append(("bound-dropped", m.start(), f" + 1", ""))
        for m in CONSTANT.finditer(masked):
            value = int(m.group(1))
            if PLUS_MINUS_ONE.match(masked, max(0, m.start() - 3)):
                continue
            candidates.append(("constant", m.start(1), m.group(1), str(value + 1)))
        for m in LOGICAL.finditer(masked):
            op = m.group(1)
            candidates.append(("logical", m.start(1), op, "||" if op == "&&" else "&&"))
        for m in CONDITION.finditer(masked):
            open_at = m.end() - 1
            close_at = closing_paren(masked, open_at)
            # `if (auto x = ...)` and `if (init; cond)` do not take a `!`.
            inner = masked[open_at + 1 : close_at]
            if close_at < 0 or ";" in inner or re.match(r"\s*(auto|const|[\w:<>]+\s+[\w]+\s*=)", inner):
                continue
            candidates.append(("negated", open_at, text[open_at : close_at + 1], f"(!{text[open_at : close_at + 1]})"))
        m = RETURN_BOOL.search(masked)
        if m:
            value = m.group(1)
            candidates.append(("return", m.start(1), value, "false" if value == "true" else "true"))
        m = CALL_STATEMENT.match(masked)
        if m and previous_ends_statement(previous) and balanced(masked):
            head = m.group(1)
            first = re.match(r"[A-Za-z_]\w*", head).group(0)
            if first not in STATEMENT_KEYWORDS and " = " not in masked:
                candidates.append(("call-dropped", 0, text.strip(), ""))
        for kind, column, before, after in candidates:
            if kind == "call-dropped":
                mutated = ""
            elif kind == "bound-dropped":
                mutated = text[:column] + text[column + len(before) :]
            else:
                mutated = text[:column] + after + text[column + len(before) :]
            if mutated == text:
                continue
            yield {
                "id": f"{relative}:{number}:{column}:{kind}",
                "file": relative,
                "line": number,
                "kind": kind,
                "original": text,
                "mutated": mutated,
            }
        previous = masked


def pick(folder, count, seed, exclude):
    """Up to count mutants of folder, each site as likely as any other, so
    that a file gets mutants by how much code it holds. A larger count keeps
    the mutants of a smaller one."""
    files = sorted(p for p in (ROOT / folder).rglob("*.cpp") if p.is_file())
    sites = []
    for path in files:
        relative = path.relative_to(ROOT).as_posix()
        if any(Path(relative).match(pattern) for pattern in exclude):
            continue
        sites += sites_of(path, relative)
    random.Random(f"{seed}:{folder}").shuffle(sites)
    return sites[:count]


# --- running them -------------------------------------------------------------


def tree_files():
    listed = subprocess.run(
        ["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        check=True, capture_output=True).stdout.decode().split("\0")
    return [name for name in listed if name and (ROOT / name).is_file()]


def sync(source_dir):
    """Makes source_dir a copy of the tree, writing only the files that
    differ, so that the build there rebuilds only what changed."""
    names = set(tree_files())
    for name in names:
        source, target = ROOT / name, source_dir / name
        data = source.read_bytes()
        if target.is_file() and target.read_bytes() == data:
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
        shutil.copymode(source, target)
    for path in sorted(source_dir.rglob("*"), reverse=True):
        if path.is_file() and path.relative_to(source_dir).as_posix() not in names:
            path.unlink()


class Slot:
    def __init__(self, index, args):
        self.index = index
        self.args = args
        self.dir = Path(args.work).resolve() / f"slot{index}"
        self.source = self.dir / "src"
        self.build = self.dir / "build"
        self.log = self.dir / "last.log"

    def run(self, command, cwd=None, timeout=None, env=None):
        try:
            done = subprocess.run(command, cwd=cwd, timeout=timeout, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            return done.returncode, done.stdout.decode(errors="replace")
        except subprocess.TimeoutExpired as e:
            return "timeout", (e.stdout or b"").decode(errors="replace")

    def prepare(self):
        self.source.mkdir(parents=True, exist_ok=True)
        sync(self.source)
        if not (self.build / "build.ninja").exists():
            rc, out = self.run(["cmake", "-S", str(self.source), "-B", str(self.build), "-G", "Ninja",
                                "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DTELLUMBO_BENCH=OFF"])
            if rc != 0:
                raise SystemExit(f"slot {self.index}: cmake failed\n{out}")

    def compile(self):
        return self.run(["ninja", "-C", str(self.build), f"-j{self.args.jobs}"],
                        timeout=self.args.build_timeout)

    def folder_programs(self, relative):
        """The test programs of the folder nearest the file's in tests/."""
        folder = Path(relative).parent
        while folder.parts:
            found = sorted(p for p in (self.build / "tests" / folder).glob("*_tests")
                           if p.is_file() and os.access(p, os.X_OK))
            if found:
                return found
            folder = folder.parent
        return []

    def quick_tests(self, relative):
        """The folder's programs in --jobs shards; the first failing test."""
        for program in self.folder_programs(relative):
            shards = []
            for shard in range(self.args.jobs):
                env = dict(os.environ, GTEST_TOTAL_SHARDS=str(self.args.jobs),
                           GTEST_SHARD_INDEX=str(shard))
                # A session of its own, so that a timeout ends the processes
                # the tests started too (they hold the output open).
                shards.append(subprocess.Popen(
                    [str(program), "--gtest_fail_fast", "--gtest_brief=1"], cwd=program.parent,
                    env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                    start_new_session=True))
            verdict = None
            deadline = time.monotonic() + self.args.test_timeout * 3
            for process in shards:
                try:
                    out, _ = process.communicate(timeout=max(1, deadline - time.monotonic()))
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    out, _ = process.communicate()
                    verdict = verdict or f"{program.name}: timed out"
                    continue
                if process.returncode != 0 and verdict is None:
                    failed = re.search(r"\[  FAILED  \] (\S+)", out.decode(errors="replace"))
                    verdict = f"{program.name}: " + (failed.group(1) if failed else f"exit {process.returncode}")
            if verdict:
                return verdict
        return None

    def suite(self):
        command = ["ctest", "--test-dir", str(self.build), "--stop-on-failure", f"-j{self.args.jobs}",
                   "--timeout", str(self.args.test_timeout)]
        if self.args.label_exclude:
            command += ["-LE", self.args.label_exclude]
        rc, out = self.run(command)
        if rc == 0:
            return None
        failed = re.search(r"Test\s+#\d+: (\S+) \.+\**\s*(Failed|Timeout|Exception|Subprocess|Not Run)[^\n]*", out)
        return failed.group(1) + (" (timeout)" if failed.group(2) == "Timeout" else "") if failed else f"ctest exit {rc}"

    def baseline(self):
        rc, out = self.compile()
        if rc != 0:
            raise SystemExit(f"slot {self.index}: the unmutated tree does not build\n{out[-4000:]}")
        for folder in self.args.folders:
            verdict = self.quick_tests(folder + "/x.cpp")
            if verdict:
                raise SystemExit(f"slot {self.index}: the unmutated tree fails {verdict}")
        verdict = self.suite()
        if verdict:
            raise SystemExit(f"slot {self.index}: the unmutated tree fails {verdict}")

    def try_mutant(self, mutant):
        path = self.source / mutant["file"]
        original = path.read_text(encoding="utf-8")
        lines = original.split("\n")
        if lines[mutant["line"] - 1] != mutant["original"]:
            raise SystemExit(f"{mutant['id']}: the line changed since it was picked")
        lines[mutant["line"] - 1] = mutant["mutated"]
        path.write_text("\n".join(lines), encoding="utf-8")
        started = time.monotonic()
        try:
            rc, out = self.compile()
            if rc != 0:
                self.log.write_text(out)
                return "not built", "", time.monotonic() - started
            verdict = self.quick_tests(mutant["file"]) or self.suite()
            return ("killed" if verdict else "survived"), verdict or "", time.monotonic() - started
        finally:
            path.write_text(original, encoding="utf-8")


def read_notes(path):
    """ID<TAB>equivalent|tested<TAB>why, one mutant a line."""
    notes = {}
    if path and Path(path).exists():
        for line in Path(path).read_text(encoding="utf-8").splitlines():
            if line.strip() and not line.startswith("#"):
                parts = line.split("\t")
                notes[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return notes


def cell(text):
    return "`" + text.strip().replace("|", "\\|").replace("`", "'") + "`" if text.strip() else "(dropped)"


def write_table(path, mutants, results, notes, args, seconds):
    rows = []
    totals = {}
    for mutant in mutants:
        result = results.get(mutant["id"])
        if not result:
            continue
        outcome, verdict = result["outcome"], result["verdict"]
        note = notes.get(mutant["id"])
        if outcome == "survived" and note and note[0] == "equivalent":
            outcome = "equivalent"
        folder = next((f for f in args.folders if mutant["file"].startswith(f + "/")), "?")
        totals.setdefault(folder, {}).setdefault(outcome, 0)
        totals[folder][outcome] += 1
        rows.append((mutant, outcome, verdict if outcome == "killed" else (note[1] if note else "")))
    lines = [f"# Mutation run", "",
             "```sh", "tools/mutation-run.py " + " ".join(sys.argv[1:]), "```", ""]
    lines.append("| folder | mutants | not built | killed | survived | equivalent | score |")
    lines.append("|---|---|---|---|---|---|---|")
    overall = {}
    for folder in args.folders + ["all"]:
        counts = totals.get(folder, {}) if folder != "all" else overall
        if folder != "all":
            for key, value in counts.items():
                overall[key] = overall.get(key, 0) + value
        killed, survived = counts.get("killed", 0), counts.get("survived", 0)
        score = f"{100.0 * killed / (killed + survived):.1f} %" if killed + survived else "-"
        lines.append(f"| {folder} | {sum(counts.values())} | {counts.get('not built', 0)} | {killed} | "
                     f"{survived} | {counts.get('equivalent', 0)} | {score} |")
    lines += ["", f"Run time: {seconds / 60:.1f} min.", "",
              "| file | line | kind | original | mutated | result | by / why |", "|---|---|---|---|---|---|---|"]
    for mutant, outcome, why in rows:
        lines.append(f"| {mutant['file']} | {mutant['line']} | {mutant['kind']} | {cell(mutant['original'])} | "
                     f"{cell(mutant['mutated'])} | {outcome} | {why.replace('|', '/')} |")
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    Path(path).write_text("\n".join(lines) + "\n", encoding="utf-8")
    return overall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folders", nargs="+", metavar="FOLDER[:COUNT]")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=50, help="mutants per folder without a :COUNT")
    parser.add_argument("--slots", type=int, default=2, help="copies of the tree building at once")
    parser.add_argument("--jobs", type=int, default=3, help="build and test jobs of each slot")
    parser.add_argument("--work", default=str(ROOT / "build" / "mutation"))
    parser.add_argument("--out", help="the table (Markdown); default WORK/results.md")
    parser.add_argument("--notes", help="ID<TAB>equivalent<TAB>why lines: survivors left out of the score")
    parser.add_argument("--only", help="run only these mutant IDs (comma-separated)")
    parser.add_argument("--exclude", action="append", default=[], help="a file pattern to leave out")
    parser.add_argument("--label-exclude", default="slurm", help="ctest labels the suite leaves out")
    parser.add_argument("--test-timeout", type=int, default=120)
    parser.add_argument("--build-timeout", type=int, default=1800)
    parser.add_argument("--list", action="store_true", help="print the mutants and stop")
    parser.add_argument("--table", action="store_true", help="write the table of the results so far and stop")
    args = parser.parse_args()

    counts = {}
    folders = []
    for entry in args.folders:
        folder, _, count = entry.partition(":")
        folder = folder.rstrip("/")
        folders.append(folder)
        counts[folder] = int(count) if count else args.count
    args.folders = folders
    mutants = []
    for folder in folders:
        mutants += pick(folder, counts[folder], args.seed, args.exclude)
    if args.list:
        for mutant in mutants:
            print(json.dumps(mutant))
        return 0
    chosen = [m for m in mutants if not args.only or m["id"] in args.only.split(",")]

    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    results_path = work / "results.jsonl"
    results = {}
    texts = {m["id"]: (m["original"], m["mutated"]) for m in mutants}
    if results_path.exists():
        for line in results_path.read_text().splitlines():
            entry = json.loads(line)
            # A result for other text at the same place (the file changed
            # since) belongs to another mutant: this one is tried afresh.
            if texts.get(entry["id"]) == (entry.get("original"), entry.get("mutated")):
                results[entry["id"]] = entry
    if args.table:
        queue = []
        slots = []
    else:
        # A mutant already tried is not tried again unless named by --only.
        queue = [m for m in chosen if args.only or m["id"] not in results]
        slots = [Slot(i, args) for i in range(args.slots)]
    started = time.monotonic()
    lock = threading.Lock()
    errors = []

    def work_slot(slot):
        try:
            slot.prepare()
            slot.baseline()
            while True:
                with lock:
                    if not queue:
                        return
                    mutant = queue.pop(0)
                outcome, verdict, seconds = slot.try_mutant(mutant)
                entry = {
                    "id": mutant["id"],
                    "original": mutant["original"],
                    "mutated": mutant["mutated"],
                    "outcome": outcome,
                    "verdict": verdict,
                    "seconds": round(seconds, 1),
                }
                with lock:
                    results[mutant["id"]] = entry
                    with results_path.open("a") as stream:
                        stream.write(json.dumps(entry) + "\n")
                    print(f"[{len(results)}] {outcome:9} {mutant['id']} {verdict}", flush=True)
        except BaseException as e:  # a slot that stops says why; the others go on
            errors.append(f"slot {slot.index}: {e}")

    threads = [threading.Thread(target=work_slot, args=(slot,)) for slot in slots]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for error in errors:
        print(error, file=sys.stderr)
    overall = write_table(args.out or work / "results.md", mutants, results, read_notes(args.notes), args,
                          time.monotonic() - started)
    killed, survived = overall.get("killed", 0), overall.get("survived", 0)
    if killed + survived:
        print(f"score {killed}/{killed + survived} = {100.0 * killed / (killed + survived):.1f} %")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
