#!/usr/bin/env python3
"""Evolves a warrior against a benchmark set and plots its progress.

    evolve.py warriors/stone.red --benchmark warriors/ --generations 20 --seed 1
    evolve.py seed.red --benchmark bench/ --scheduler tcp://head:8786

Each generation keeps the best quarter and fills up with mutants of it (an
opcode, modifier, mode or number changed, an instruction copied or dropped),
each playing a hill of one (kraum.hill) against the benchmark on threads, or on
Dask with --scheduler (warriors travel pickled). Generation g plays on fresh
positions, hill seed --seed + g - 1, so the champion must win on many; one
--seed gives one champion.
"""

import argparse
import glob
import os
import random
from concurrent.futures import ThreadPoolExecutor

import kraum

OPCODES = "DAT MOV ADD SUB MUL DIV MOD JMP JMZ JMN DJN SPL SLT CMP SEQ SNE NOP LDP STP".split()
MODES = "# $ @ < > * { }".split()
# What a cell's fields may become; None for the numbers.
CHOICES = (OPCODES, "A B AB BA F X I".split(), MODES, None, MODES, None)
CORE = 8000
LONGEST = 20  # the most instructions a mutant may have


def read_warriors(paths):
    """Assembles the .red files named (a folder: its .red files in name order)."""
    files = [file for path in paths for file in
             (sorted(glob.glob(os.path.join(path, "*.red"))) if os.path.isdir(path) else [path])]
    return [kraum.assemble(open(file).read()) for file in files]


def redcode(genome, name, author, notes=()):
    """Redcode for genome = (start, pin, cells); a cell: [op, modifier, a_mode, a, b_mode, b]."""
    start, pin, cells = genome
    signed = lambda v: v - CORE if v > CORE // 2 else v
    lines = [";redcode-94", f";name {name}", f";author {author}", *(";" + n for n in notes)]
    lines += [f"PIN {pin}"] * (pin is not None) + [f"ORG {start}"]
    lines += [f"{op}.{mod} {am}{signed(a)}, {bm}{signed(b)}" for op, mod, am, a, bm, b in cells]
    return "\n".join(lines + ["END"]) + "\n"


def mutate(genome, rng):
    """A copy of genome with one to three changes."""
    start, pin, cells = genome[0], genome[1], [list(c) for c in genome[2]]
    for _ in range(rng.randint(1, 3)):
        cell, what = rng.choice(cells), rng.randrange(8)
        if what < 6 and CHOICES[what]:  # an opcode, a modifier or a mode
            cell[what] = rng.choice(CHOICES[what])
        elif what < 6:  # a number: mostly a nudge, sometimes anywhere
            step = rng.randint(-8, 8) if rng.random() < 0.7 else rng.randrange(CORE)
            cell[what] = (cell[what] + step) % CORE
        elif what == 6 and len(cells) < LONGEST:
            at = rng.randrange(len(cells) + 1)
            cells.insert(at, list(rng.choice(cells)))
            start += at <= start
        elif what == 7 and len(cells) > 1:
            at = rng.randrange(len(cells))
            del cells[at]
            start = min(start - (at < start), len(cells) - 1)
    return start, pin, cells


def score_one(warrior, benchmark, rounds, seed):
    """One candidate's score: a hill of one against the benchmark."""
    table = kraum.hill([warrior], against=benchmark, rounds=rounds, seed=seed, threads=1)
    return table["warriors"][0]["score"]


def evaluate(warriors, benchmark, rounds, seed, executor):
    """Scores of distinct warriors, on threads or a Dask cluster (both submit tasks):
    a warrior's score depends on it, the benchmark and the seed only."""
    futures = [executor.submit(score_one, w, benchmark, rounds, seed) for w in warriors]
    return [future.result() for future in futures]


def evolve(args, seed_warrior, benchmark, executor):
    """The champion (score, genome, warrior) and (best, mean) per generation."""
    name, author = seed_warrior.name + " evolved", seed_warrior.author
    cells = [[i.opcode, i.modifier, i.a_mode, i.a_value, i.b_mode, i.b_value]
             for i in seed_warrior.instructions]
    parents = [(seed_warrior.start, seed_warrior.pin, cells)]
    rng = random.Random(args.seed)
    history, taken = [], {w.hash for w in benchmark}  # a hill refuses two equal programs
    for generation in range(args.generations):
        candidates = parents + [mutate(rng.choice(parents), rng)
                                for _ in range(args.population - len(parents))]
        programs = {}  # hash -> (genome, warrior): each program plays once
        for genome in candidates:
            warrior = kraum.assemble(redcode(genome, name, author))
            if warrior.hash not in taken:
                programs.setdefault(warrior.hash, (genome, warrior))
        scores = evaluate([w for _, w in programs.values()], benchmark, args.rounds,
                          args.seed + generation, executor)
        ranked = sorted(((score, genome, warrior) for score, (genome, warrior)
                         in zip(scores, programs.values())), key=lambda entry: -entry[0])
        history.append((ranked[0][0], sum(s for s, _, _ in ranked) / len(ranked)))
        print(f"generation {generation + 1}: best {history[-1][0]:.2f}, mean {history[-1][1]:.2f}")
        parents = [genome for _, genome, _ in ranked[:max(1, args.population // 4)]]
    return ranked[0], history


def plot(history, path):
    from matplotlib.figure import Figure
    figure = Figure(figsize=(6, 3.5), dpi=100, layout="tight")
    axes = figure.subplots()
    axes.plot(range(1, len(history) + 1), history, label=["best", "mean"], marker="o")
    axes.set(xlabel="generation", ylabel="score against the benchmark", title="evolve.py")
    axes.locator_params(axis="x", integer=True)
    axes.legend()
    figure.savefig(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("warrior", help="the seed warrior (a .red file)")
    parser.add_argument("--benchmark", nargs="+", required=True, help="warrior files or folders")
    for option, default in (("generations", 20), ("population", 24), ("rounds", 50), ("seed", 1)):
        parser.add_argument("--" + option, type=int, default=default)
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--out", default="champion.red")
    parser.add_argument("--plot", default="evolve.png")
    args = parser.parse_args()
    if min(args.generations, args.population, args.rounds, args.seed + 1) < 1:
        parser.error("--generations, --population, --rounds must be positive, --seed not negative")
    seed_warrior = read_warriors([args.warrior])[0]
    benchmark = [w for w in read_warriors(args.benchmark) if w.hash != seed_warrior.hash]
    if args.scheduler:  # imported here: playing in this process needs no Dask
        from dask.distributed import Client
    executor = Client(args.scheduler) if args.scheduler else ThreadPoolExecutor(os.cpu_count())
    with executor:
        (score, genome, warrior), history = evolve(args, seed_warrior, benchmark, executor)
    notes = [f"strategy evolved from {seed_warrior.name} by evolve.py --seed {args.seed}",
             f"score {score:.2f} against {len(benchmark)} warriors, {args.rounds} rounds, "
             f"hill seed {args.seed + args.generations - 1}; hash {warrior.hash}"]
    with open(args.out, "w") as f:
        f.write(redcode(genome, warrior.name, warrior.author, notes))
    plot(history, args.plot)
    print(f"champion: {args.out}, score {score:.2f}, {len(warrior)} instructions")


if __name__ == "__main__":
    main()
