#!/usr/bin/env python3
"""The Python module's costs beside the engine's, measured side by side:

1. one battle through kraum.battle against the same battle through the match
   API in a C++ program (kraum_match_timing);
2. assembling a 100-instruction warrior through kraum.assemble against
   assemble_program in that program;
3. many short battles (two small warriors, one round, cycles=1000) from a
   Python loop against the same battles through kraum-headless processes.

Each figure is a median; the comparisons alternate the two sides several
times and quote the median ratio.

    PYTHONPATH=build/python python3 bench/python_bench.py build
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import kraum

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def hundred_instruction_source():
    """A warrior of 100 instructions with labels, EQU constants, comments and an ;assert."""
    shapes = ["MOV.I  @l{a:02d}, <l{b:02d}+{n}   ; move a cell along",
              "ADD.AB #step*{n}, l{a:02d}+{n}",
              "SPL    l{a:02d}, }}l{b:02d}-{n}",
              "DJN.B  l{a:02d}, #{n}+l{b:02d}",
              "SEQ.I  *l{a:02d}, {{l{b:02d}+{n}",
              "JMZ.F  l{a:02d}, >l{b:02d}-{n}",
              "SUB.BA #{n}, l{a:02d}",
              "DAT.F  #l{a:02d}, #l{b:02d}*{n}"]
    lines = [";redcode-94", ";name Hundred", ";author bench", ";assert CORESIZE == 8000",
             "step EQU 7", "gap  EQU (step*3+1)"]
    for i in range(100):
        text = shapes[i % 8].format(a=(i * 7) % 96, b=(i * 13 + 5) % 96, n=i % 9 + 1)
        lines.append(f"l{i:02d} {text}" if i < 96 else f"     {text}")
    lines.append("END l00")
    return "\n".join(lines) + "\n"


def median_time(reps, body):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        body()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def timing(build, *args):
    out = subprocess.run([os.path.join(build, "bench", "kraum_match_timing"), *args],
                         check=True, capture_output=True, text=True).stdout
    return float(out)


def side_by_side(label, python_side, engine_side, turns=5):
    ratios, py_times, engine_times = [], [], []
    for _ in range(turns):
        p = python_side()
        e = engine_side()
        py_times.append(p)
        engine_times.append(e)
        ratios.append(p / e)
    print(f"{label}: module {statistics.median(py_times) * 1e3:.3f} ms, "
          f"in process {statistics.median(engine_times) * 1e3:.3f} ms, "
          f"ratio {statistics.median(ratios):.3f} (min {min(ratios):.3f}, max {max(ratios):.3f})")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    short_count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    headless = os.path.join(build, "kraum-headless")
    stone = os.path.join(ROOT, "warriors", "stone.red")
    paper = os.path.join(ROOT, "warriors", "paper.red")
    imp = os.path.join(ROOT, "warriors", "imp.red")
    warriors = [kraum.assemble(open(f).read()) for f in (stone, paper)]

    # 1. A battle of 40 rounds, one thread each side.
    side_by_side(
        "battle (stone vs paper, 40 rounds)",
        lambda: median_time(5, lambda: kraum.battle(warriors, rounds=40,
                                                    fixed_position="seed:1")),
        lambda: timing(build, "battle", "5", "40", "80000", "seed:1", stone, paper))

    # 2. Assembling a 100-instruction warrior.
    source = hundred_instruction_source()
    with tempfile.NamedTemporaryFile("w", suffix=".red", delete=False) as f:
        f.write(source)
    try:
        assert len(kraum.assemble(source)) == 100
        side_by_side("assemble (100 instructions)",
                     lambda: median_time(2000, lambda: kraum.assemble(source)),
                     lambda: timing(build, "assemble", "2000", f.name))
    finally:
        os.unlink(f.name)

    # 3. Short battles: a Python loop against kraum-headless processes.
    small = [kraum.assemble(open(f).read()) for f in (imp, stone)]
    start = time.perf_counter()
    for n in range(short_count):
        kraum.battle(small, rounds=1, cycles=1000, fixed_position=100 + n % 7000)
    in_process = time.perf_counter() - start
    start = time.perf_counter()
    for n in range(short_count):
        subprocess.run([headless, "-b", "-r", "1", "-c", "1000", "-F", str(100 + n % 7000),
                        imp, stone], check=True, capture_output=True)
    processes = time.perf_counter() - start
    print(f"{short_count} short battles: module {in_process:.2f} s, "
          f"kraum-headless processes {processes:.2f} s, {processes / in_process:.1f}x faster")


if __name__ == "__main__":
    main()
