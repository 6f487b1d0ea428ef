#!/usr/bin/env python3
"""Times scripted sessions of ese1 against cat moving the same bytes.

For each N the session adds N tickets, lists all N (one key per block and
one for the pause), deletes half of them (one key after each removal) and
leaves. ese1 reads the session from a file and writes to /dev/null. Its
output is saved once, so that cat can move the same output bytes too.

Every program runs under bench/measure.cpp, a small launcher that reports
the child's status, wall time, CPU time (user + system) and peak resident
set. The rounds alternate ese1, cat on the input, cat on the output and the
list builder (below), so they share the load of the moment; the table keeps
the best round of each, and the ratios are taken on CPU time.

A lower limit for the whole session: cat on the same input and output
bytes plus bench/list_builder.cpp, built with the same compiler and flags,
which creates, fills and releases the session's records and does nothing
else. ese1's CPU time over the three is reported next to the ratio against
cat alone.

A straight-line reference: bench/reference.cpp, built with the same
compiler and flags, reads the session and writes the same bytes in one loop
with the same conversions and records. Before anything is timed its output
is compared byte for byte with ese1's for every size, and the script stops
if they differ. It runs in the rounds with the others; where valgrind is
installed, the instructions per ticket of both are counted with callgrind
on a smaller session (--instructions).

Start-up: `printf e | ese1` against a minimal C++ program, built with the
same compiler and flags, that writes the same bytes; the median of many
alternating runs.

Needs Python 3.8 or later (standard library only), CMake and a C++
compiler. Run it from anywhere:

    python3 bench/run.py
"""

import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

NAMES = ["Mario Rossi", "D'Angelo Anna", "UGO", "Giulia Bianchi", "luca verdi", "Bea"]
PRICES = ["100", "20.5", "1250", "89.99", "0.5", "999999"]
TAXES = ["20.5", "1", "35.25", "12", "0.0001", "7.5"]
AIRPORTS = ["FCO", "LIN", "mxp", "JFK", "a", "B'"]

# Texts the output holds once per ticket entered, per ticket listed and per
# ticket removed.
ENTERED = b"dati inseriti!!"
LISTED = b"nome passeggero : "
REMOVED = b"Elemento eliminato!!"


def ticket_keys(i):
    """The keys that enter ticket i, from "a" to the key after the
    confirmation. Every field is valid, so each entry is accepted at once."""
    keys = [
        "a",
        NAMES[i % len(NAMES)], "\n",
        PRICES[i % len(PRICES)], "\r",
        TAXES[(i // 7) % len(TAXES)], "\r",
        AIRPORTS[i % len(AIRPORTS)], "\n",
    ]
    for value in (1 + i % 28, 1 + i % 12, 2025 + i % 3, i % 24, i % 60):
        keys += [str(value), "\r"]
    keys += [AIRPORTS[(i + 1) % len(AIRPORTS)], "\n"]
    for value in (1 + (i + 3) % 28, 1 + (i + 1) % 12, 2026, (i + 5) % 24, (i + 7) % 60):
        keys += [str(value), "\r"]
    keys.append(" ")
    return "".join(keys)


def write_session(path, n):
    """Writes the session of n tickets; returns its size, one byte per key."""
    with open(path, "w", encoding="ascii", newline="") as out:
        for start in range(0, n, 10000):
            out.write("".join(ticket_keys(i) for i in range(start, min(n, start + 10000))))
        out.write("v" + " " * n + " ")
        out.write("d " * (n // 2))
        out.write("e")
    return os.path.getsize(path)


class Launcher:
    """Runs programs through the measure launcher."""

    def __init__(self, path):
        self.path = path

    def run(self, argv, stdin, stdout=os.devnull):
        """stdin is a path, or =TEXT for a pipe holding TEXT. Returns the
        child's (status, wall s, CPU s, peak KiB)."""
        done = subprocess.run([self.path, stdin, stdout, *argv], stdout=subprocess.PIPE,
                              text=True, check=True)
        status, wall, cpu, peak = done.stdout.split()
        return int(status), int(wall) / 1e9, int(cpu) / 1e9, int(peak)


def count_in_file(path, needles):
    """Counts each byte string of needles in the file, read in pieces. None
    of the needles can overlap itself."""
    counts = dict.fromkeys(needles, 0)
    keep = max(len(needle) for needle in needles) - 1
    tail = b""
    with open(path, "rb") as f:
        while piece := f.read(1 << 24):
            data = tail + piece
            for needle in needles:
                # What lies wholly in the tail was counted with the piece before.
                counts[needle] += data.count(needle) - tail.count(needle)
            tail = data[-keep:]
    return counts


def cache_value(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DESE1_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j2", "--target", "ese1"], check=True,
                   stdout=subprocess.DEVNULL)


def compile_program(build_dir, sources, program, options=()):
    """Compiles source files into one program with the compiler and Release
    flags of the build, and its link-time optimization."""
    compiler = cache_value(build_dir, "CMAKE_CXX_COMPILER")
    flags = (cache_value(build_dir, "CMAKE_CXX_FLAGS") + " " +
             cache_value(build_dir, "CMAKE_CXX_FLAGS_RELEASE")).split()
    if cache_value(build_dir, "ESE1_LTO_RELEASE") == "ON":
        # Optimized across its source files, as the build makes ese1.
        flags.append("-flto")
    subprocess.run([compiler, "-std=c++20", *flags, *options, "-o", program, *sources],
                   check=True)
    return program


def first_screen(program):
    """What `printf e | program` writes."""
    return subprocess.run([program], input=b"e", stdout=subprocess.PIPE, check=True).stdout


def build_minimal(build_dir, work_dir, screen):
    """A C++ program that writes screen and nothing else."""
    literal = "".join("\\x%02x" % byte for byte in screen)
    source = os.path.join(work_dir, "first_screen.cpp")
    with open(source, "w", encoding="ascii") as out:
        out.write("// Writes the bytes of ese1's first screen, and nothing else.\n"
                  "#include <cstdio>\n\n"
                  "int main()\n{\n"
                  '    static const char screen[] = "%s";\n'
                  "    std::fwrite(screen, 1, sizeof screen - 1, stdout);\n"
                  "    return 0;\n}\n" % literal)
    return compile_program(build_dir, [source], os.path.join(work_dir, "first_screen"))


def build_list_builder(build_dir, work_dir):
    """bench/list_builder.cpp with the program's records and their memory
    functions (src/tickets/memoria.cpp)."""
    src = os.path.join(ROOT, "src")
    return compile_program(build_dir, [os.path.join(ROOT, "bench", "list_builder.cpp"),
                                       os.path.join(src, "tickets", "memoria.cpp")],
                           os.path.join(work_dir, "list_builder"), ["-I", src])


def build_reference(build_dir, work_dir):
    """bench/reference.cpp with the program's records and their memory
    functions, linked with the C++ runtime inside where ese1 is."""
    src = os.path.join(ROOT, "src")
    options = ["-I", src]
    if cache_value(build_dir, "ESE1_STATIC_RUNTIME") == "ON" and platform.system() != "Darwin":
        options += ["-static-libstdc++", "-static-libgcc"]
    return compile_program(build_dir, [os.path.join(ROOT, "bench", "reference.cpp"),
                                       os.path.join(src, "tickets", "memoria.cpp")],
                           os.path.join(work_dir, "reference"), options)


def output_difference(program, session, expected):
    """Runs program on the session and compares what it writes, byte for
    byte, with the file expected. Returns None when the two are the same and
    the program ends with status 0, else what went wrong."""
    piece = 1 << 20
    with open(session, "rb") as stdin, open(expected, "rb") as want:
        child = subprocess.Popen([program], stdin=stdin, stdout=subprocess.PIPE)
        offset = 0
        difference = None
        while difference is None:
            got = child.stdout.read(piece)
            wanted = want.read(piece)
            if got != wanted:
                same = next((i for i, (a, b) in enumerate(zip(got, wanted)) if a != b),
                            min(len(got), len(wanted)))
                difference = "the outputs differ from byte %d on" % (offset + same)
            elif not got:
                break
            offset += len(got)
        # A reader gone away ends a program still writing.
        child.stdout.close()
        status = child.wait()
    if difference is None and status != 0:
        difference = "it ended with status %d" % status
    return difference


# The environment of the programs that callgrind counts: the same on every
# machine and in every shell, so that the counts are too.
COUNTED_ENVIRONMENT = {"LC_ALL": "C"}


def count_instructions(valgrind, program, session):
    """The instructions that program runs on the session, counted by
    callgrind, its output to /dev/null."""
    with open(session, "rb") as stdin:
        done = subprocess.run([valgrind, "--tool=callgrind", "--callgrind-out-file=" + os.devnull,
                               program], stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, check=False,
                              env=COUNTED_ENVIRONMENT)
    collected = re.search(r"Collected : (\d+)", done.stderr)
    if done.returncode != 0 or collected is None:
        sys.exit("callgrind on %s: status %d\n%s" % (program, done.returncode, done.stderr))
    return int(collected.group(1))


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    system = platform.system()
    try:
        with open("/etc/os-release", encoding="utf-8") as release:
            for line in release:
                if line.startswith("PRETTY_NAME="):
                    system = line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return "%d cores (%s), %s, %s, kernel %s" % (os.cpu_count() or 0, model, platform.machine(),
                                                 system, platform.release())


def prepare_size(launcher, ese1, reference, work_dir, n):
    """Writes the session of n tickets, runs ese1 on it once with its output
    saved, checks what it wrote and that the reference writes the same.
    Returns the session, the output and the number of keys."""
    session = os.path.join(work_dir, "session-%d.txt" % n)
    output = os.path.join(work_dir, "output-%d.txt" % n)
    keys = write_session(session, n)
    status = launcher.run([ese1], session, output)[0]
    expected = {ENTERED: n, LISTED: n, REMOVED: n // 2}
    counts = count_in_file(output, list(expected))
    if status != 0 or counts != expected:
        sys.exit("N=%d: status %d and counts %s, expected status 0 and counts %s"
                 % (n, status, counts, expected))
    difference = output_difference(reference, session, output)
    if difference is not None:
        sys.exit("N=%d: the reference does not write what ese1 writes: %s; nothing is timed"
                 % (n, difference))
    return session, output, keys


def measure_size(launcher, ese1, builder, reference, prepared, n, repeat, keep):
    session, output, keys = prepared
    builder_argv = [builder, str(n)]
    status, _, _, builder_peak = launcher.run(builder_argv, os.devnull)
    if status != 0:
        sys.exit("N=%d: the list builder ended with status %d" % (n, status))
    rounds = []
    for _ in range(repeat):
        status, wall, cpu, peak = launcher.run([ese1], session)
        if status != 0:
            sys.exit("N=%d: ese1 ended with status %d" % (n, status))
        cat_in = launcher.run(["cat"], session)[2]
        cat_out = launcher.run(["cat"], output)[2]
        status, _, built, _ = launcher.run(builder_argv, os.devnull)
        if status != 0:
            sys.exit("N=%d: the list builder ended with status %d" % (n, status))
        status, _, straight, _ = launcher.run([reference], session)
        if status != 0:
            sys.exit("N=%d: the reference ended with status %d" % (n, status))
        rounds.append((wall, cpu, peak, cat_in, cat_out, built, straight))
    out_bytes = os.path.getsize(output)
    if not keep:
        os.remove(session)
        os.remove(output)
    wall, cpu, peak, cat_in, cat_out, built, straight = zip(*rounds)
    return {"n": n, "keys": keys, "out_bytes": out_bytes, "wall": min(wall), "cpu": min(cpu),
            "peak": statistics.median(peak), "cat_in": min(cat_in), "cat_out": min(cat_out),
            "built": min(built), "builder_peak": builder_peak, "straight": min(straight),
            "ratio_median": statistics.median(c / (i + o) for c, i, o in zip(cpu, cat_in, cat_out)),
            "limit_median": statistics.median(c / (i + o + b)
                                              for c, i, o, b in zip(cpu, cat_in, cat_out, built)),
            "reference_median": statistics.median(c / r for c, r in zip(cpu, straight))}


def measure_startup(launcher, programs, runs):
    times = {name: [] for name in programs}
    for _ in range(runs):
        for name, program in programs.items():
            status, wall, cpu, _ = launcher.run([program], "=e")
            if status != 0:
                sys.exit("%s ended with status %d on `e`" % (program, status))
            times[name].append((wall, cpu))
    return {name: {"wall": statistics.median(w for w, _ in pairs),
                   "cpu": statistics.median(c for _, c in pairs)}
            for name, pairs in times.items()}


def verdict(holds):
    return "holds" if holds else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--sizes", default="10000,100000,1000000",
                        help="comma-separated ticket counts (default %(default)s)")
    parser.add_argument("--repeat", type=int, default=3,
                        help="rounds per size, the best is kept (default %(default)s)")
    parser.add_argument("--startup-runs", type=int, default=200,
                        help="start-up runs of each program (default %(default)s)")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"),
                        help="Release build directory (default %(default)s)")
    parser.add_argument("--no-build", action="store_true",
                        help="use the ese1 already built in the build directory")
    parser.add_argument("--keep", action="store_true",
                        help="keep the session and output files in BUILD_DIR/bench")
    parser.add_argument("--instructions", type=int, default=10000, metavar="N",
                        help="count instructions with callgrind on the session of N tickets, "
                             "where valgrind is installed; 0 skips it (default %(default)s)")
    args = parser.parse_args()
    sizes = sorted({int(size) for size in args.sizes.split(",")})
    if not sizes or sizes[0] <= 0:
        parser.error("sizes must be positive")
    if args.instructions < 0:
        parser.error("--instructions must be 0 or positive")

    date = subprocess.run(["date"], stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    if not args.no_build:
        build(args.build_dir)
    ese1 = os.path.join(args.build_dir, "ese1")
    work_dir = os.path.join(args.build_dir, "bench")
    os.makedirs(work_dir, exist_ok=True)
    launcher = Launcher(compile_program(args.build_dir, [os.path.join(ROOT, "bench", "measure.cpp")],
                                        os.path.join(work_dir, "measure"),
                                        ["-I", os.path.join(ROOT, "tests")]))
    builder = build_list_builder(args.build_dir, work_dir)
    reference = build_reference(args.build_dir, work_dir)

    screen = first_screen(ese1)
    minimal = build_minimal(args.build_dir, work_dir, screen)
    if first_screen(minimal) != screen:
        sys.exit("the minimal program does not write ese1's first screen")

    # The empty session: the same script with no tickets. The peak resident
    # set of one program varies from run to run by a few pages (where the
    # libraries land), so the median of several runs is kept.
    empty = os.path.join(work_dir, "session-0.txt")
    write_session(empty, 0)
    empty_peak = statistics.median(launcher.run([ese1], empty)[3] for _ in range(7))
    builder_empty_peak = statistics.median(launcher.run([builder, "0"], os.devnull)[3]
                                           for _ in range(7))
    empty_output = os.path.join(work_dir, "output-0.txt")
    launcher.run([ese1], empty, empty_output)
    difference = output_difference(reference, empty, empty_output)
    if difference is not None:
        sys.exit("the empty session: the reference does not write what ese1 writes: %s" % difference)

    # Every size is checked before anything is timed.
    prepared = {}
    for n in sizes:
        print("N=%d: checking the outputs ..." % n, file=sys.stderr, flush=True)
        prepared[n] = prepare_size(launcher, ese1, reference, work_dir, n)

    instructions = None
    valgrind = shutil.which("valgrind")
    if args.instructions > 0 and valgrind is not None:
        n = args.instructions
        print("N=%d: callgrind ..." % n, file=sys.stderr, flush=True)
        session = (prepared[n] if n in prepared
                   else prepare_size(launcher, ese1, reference, work_dir, n))[0]
        # Per ticket: the count above that of the empty session, which is
        # the start-up and the leaving.
        counts = {name: (count_instructions(valgrind, program, session),
                         count_instructions(valgrind, program, empty))
                  for name, program in (("ese1", ese1), ("reference", reference))}
        instructions = {"n": n, **{name: (full - none) / n for name, (full, none) in counts.items()},
                        "totals": counts}
        if n not in prepared and not args.keep:
            os.remove(session)
            os.remove(os.path.join(work_dir, "output-%d.txt" % n))

    results = []
    for n in sizes:
        print("N=%d ..." % n, file=sys.stderr, flush=True)
        r = measure_size(launcher, ese1, builder, reference, prepared[n], n, args.repeat, args.keep)
        # The builder holds the same records as the session at its peak, so
        # its peak grows about as much; far less means it built no list.
        if (r["builder_peak"] - builder_empty_peak) * 2 < r["peak"] - empty_peak:
            sys.exit("N=%d: the list builder's peak grew by %d KiB, ese1's by %d KiB"
                     % (n, r["builder_peak"] - builder_empty_peak, r["peak"] - empty_peak))
        results.append(r)
    print("start-up ...", file=sys.stderr, flush=True)
    start = measure_startup(launcher, {"ese1": ese1, "minimal": minimal}, args.startup_runs)

    print("Date: %s  " % date)
    print("Machine: %s  " % machine())
    print("Rounds: %d per size: best time, median peak RSS; start-up: median of %d alternating runs each."
          % (args.repeat, args.startup_runs))
    print()
    print("| N | keys | output bytes | ese1 CPU s | ese1 wall s | keys/s | µs/ticket "
          "| peak RSS KiB | bytes/ticket above empty | bytes/ticket since previous N "
          "| cat input s | cat output s | ratio vs cat (median) "
          "| list builder s | ratio vs cat + list (median) "
          "| reference s | ratio vs reference (median) |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    previous = None
    for r in results:
        r["per_ticket_bytes"] = (r["peak"] - empty_peak) * 1024 / r["n"]
        r["ratio"] = r["cpu"] / (r["cat_in"] + r["cat_out"])
        r["limit"] = r["cpu"] / (r["cat_in"] + r["cat_out"] + r["built"])
        r["against_reference"] = r["cpu"] / r["straight"]
        slope = "-"
        if previous is not None:
            slope = "%.1f" % ((r["peak"] - previous["peak"]) * 1024 / (r["n"] - previous["n"]))
        previous = r
        print("| %d | %d | %d | %.3f | %.3f | %.3g | %.3f | %d | %.1f | %s | %.4f | %.4f "
              "| %.1f (%.1f) | %.4f | %.2f (%.2f) | %.4f | %.2f (%.2f) |"
              % (r["n"], r["keys"], r["out_bytes"], r["cpu"], r["wall"], r["keys"] / r["cpu"],
                 r["cpu"] / r["n"] * 1e6, r["peak"], r["per_ticket_bytes"], slope, r["cat_in"],
                 r["cat_out"], r["ratio"], r["ratio_median"], r["built"], r["limit"],
                 r["limit_median"], r["straight"], r["against_reference"], r["reference_median"]))
    print()
    if instructions is not None:
        print("Instructions (callgrind) on the session of %d tickets, per ticket above the "
              "empty session:" % instructions["n"])
        print()
        print("| | instructions/ticket | whole session | empty session |")
        print("|---|---:|---:|---:|")
        for name in ("ese1", "reference"):
            full, none = instructions["totals"][name]
            print("| %s | %.0f | %d | %d |" % (name, instructions[name], full, none))
        print("| ratio | %.2f | | |" % (instructions["ese1"] / instructions["reference"]))
        print()
    elif args.instructions > 0:
        print("Instructions: not counted, valgrind is not installed.")
        print()
    print("Empty session (`v`, a key, `e`): peak RSS %d KiB." % empty_peak)
    print()
    e, m = start["ese1"], start["minimal"]
    print("| start-up, `printf e \\| ...` | wall ms | CPU ms |")
    print("|---|---:|---:|")
    print("| ese1 | %.3f | %.3f |" % (e["wall"] * 1e3, e["cpu"] * 1e3))
    print("| minimal C++ program | %.3f | %.3f |" % (m["wall"] * 1e3, m["cpu"] * 1e3))
    print("| ratio | %.2f | %.2f |" % (e["wall"] / m["wall"], e["cpu"] / m["cpu"]))
    print()

    print("Goals:")
    # A run that did not end with status 0 has stopped the script already.
    print("- N = %d completes with status 0: holds" % sizes[-1])
    worst = max(results, key=lambda r: r["ratio"])
    print("- time at most 8 times cat's: worst ratio %.1f (N = %d), %s"
          % (worst["ratio"], worst["n"], verdict(worst["ratio"] <= 8)))
    print("- against cat + list builder (reported, no target): %s"
          % ", ".join("%.2f (N = %d)" % (r["limit"], r["n"]) for r in results))
    slowest = max(results, key=lambda r: r["against_reference"])
    print("- time within 1.25 times the reference's: worst ratio %.2f (N = %d), %s"
          % (slowest["against_reference"], slowest["n"], verdict(slowest["against_reference"] <= 1.25)))
    if instructions is not None:
        ratio = instructions["ese1"] / instructions["reference"]
        print("- instructions per ticket within 1.3 times the reference's: ratio %.2f (N = %d), %s"
              % (ratio, instructions["n"], verdict(ratio <= 1.3)))
    fattest = max(results, key=lambda r: r["per_ticket_bytes"])
    print("- at most 200 bytes per ticket above an empty session: worst %.1f (N = %d), %s"
          % (fattest["per_ticket_bytes"], fattest["n"], verdict(fattest["per_ticket_bytes"] <= 200)))
    if len(results) > 1:
        small, large = results[0], results[-1]
        linear = (large["cpu"] / large["n"]) / (small["cpu"] / small["n"])
        print("- time per ticket at %d within 1.5 times that at %d: ratio %.2f, %s"
              % (large["n"], small["n"], linear, verdict(linear <= 1.5)))
    ratio = e["wall"] / m["wall"]
    print("- start-up within 1.5 times the minimal program: ratio %.2f (wall; CPU %.2f), %s"
          % (ratio, e["cpu"] / m["cpu"], verdict(ratio <= 1.5)))


if __name__ == "__main__":
    main()
