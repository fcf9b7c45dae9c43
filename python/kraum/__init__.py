"""Assemble Redcode warriors and battle them in process.

    import kraum
    imp = kraum.assemble(open("warriors/imp.red").read())
    print(kraum.battle([imp, imp], rounds=10))

Battles and hills release the GIL, so several Python threads play at once;
Ctrl-C stops a long battle and raises KeyboardInterrupt. Settings are checked
as kraum-headless checks its options, and bad ones raise ValueError with the
command line's message.
"""

import json as _json

from . import _kraum
from ._kraum import Instruction, Warrior

__all__ = ["AssemblyError", "Instruction", "Warrior", "Result", "WarriorResult",
           "assemble", "battle", "hill", "hill_pairs", "hill_table"]


class AssemblyError(ValueError):
    """A source that did not assemble. diagnostics lists every message, as
    kraum-headless prints it ("Error in line 3: '...'" and the message)."""

    def __init__(self, diagnostics):
        self.diagnostics = list(diagnostics)
        errors = [d for d in self.diagnostics if not d.startswith("Warning")]
        super().__init__(errors[0] if errors else "the source did not assemble")


def assemble(source, *, core_size=8000, max_length=100, icws88=False, rounds=1,
             cycles=80000, max_processes=8000, min_distance=None, pspace_size=None,
             warriors=2):
    """Assembles Redcode text into a Warrior for a core of core_size cells.

    The other settings give the source its predefined constants (CORESIZE,
    MAXLENGTH, ROUNDS, MAXCYCLES, MAXPROCESSES, MINDISTANCE, PSPACESIZE,
    WARRIORS) as the command line would. Raises AssemblyError after errors;
    the warnings of a source that assembled are in Warrior.warnings."""
    warrior, diagnostics = _kraum.assemble(
        source, core_size=core_size, max_length=max_length, icws88=icws88, rounds=rounds,
        cycles=cycles, max_processes=max_processes, min_distance=min_distance,
        pspace_size=pspace_size, warriors=warriors)
    if warrior is None:
        raise AssemblyError(diagnostics)
    return warrior


class WarriorResult:
    """One warrior's outcome: wins (rounds it alone survived), ties (rounds it
    survived with others), losses, score (kraum-headless's, under the battle's
    formula), and results: for W warriors, entry k < W the rounds it survived
    with k others, entry W + j - 2 the rounds it died in while j warriors were
    alive (2W - 1 entries)."""

    __slots__ = ("name", "author", "wins", "ties", "losses", "score", "results")

    def __init__(self, warrior, counts, score):
        count = (len(counts) + 1) // 2
        self.name = warrior.name
        self.author = warrior.author
        self.results = list(counts)
        self.wins = counts[0]
        self.ties = sum(counts[1:count])
        self.losses = sum(counts[count:])
        self.score = score

    def __repr__(self):
        return (f"WarriorResult(name={self.name!r}, wins={self.wins}, ties={self.ties}, "
                f"losses={self.losses}, score={self.score})")


class Result:
    """A battle's outcome: warriors holds a WarriorResult per warrior, in the
    order given; str() gives the lines kraum-headless prints. fixed_position
    is the -F text the battle played with and seed the seed it drew when it
    was given neither seed, fixed_position nor fixed_series (else None):
    battle(..., seed=result.seed) or kraum-headless -F <fixed_position> plays
    it again."""

    def __init__(self, warriors, counts, scores, text, rounds, fixed_position=None, seed=None):
        self.rounds = rounds
        self.warriors = [WarriorResult(w, c, s) for w, c, s in zip(warriors, counts, scores)]
        self.fixed_position = fixed_position or None
        self.seed = seed
        self._text = text

    def __getitem__(self, index):
        return self.warriors[index]

    def __len__(self):
        return len(self.warriors)

    def __str__(self):
        return self._text

    def __repr__(self):
        return f"Result(rounds={self.rounds}, warriors={self.warriors!r})"


def battle(warriors, *, rounds=1, core_size=8000, cycles=80000, max_processes=8000,
           max_length=100, min_distance=None, pspace_size=None, seed=None,
           fixed_position=None, fixed_series=False, permutate=False,
           formula="(W*W-1)/S", threads=1):
    """Battles 1 to 36 warriors for rounds rounds and returns a Result equal
    to kraum-headless's with the same settings.

    Positions: fixed_position as -F (an int: warrior 2's first position; a
    text with a letter: the key of keyed positions); seed, an int or a text,
    is the key "seed:<seed>", so a seed plays as -F seed:<seed>; fixed_series
    as -f; none of them: a fresh seed per battle, reported as Result.seed.
    min_distance None is max_length; pspace_size None is a sixteenth of the
    core or so, as on the command line. threads: threads for the rounds."""
    if seed is not None:
        if fixed_position is not None:
            raise ValueError("give seed or fixed_position, not both")
        if not isinstance(seed, (int, str)) or isinstance(seed, bool):
            raise TypeError("seed must be an int or a str")
        fixed_position = f"seed:{seed}"
    if not isinstance(formula, str):
        raise TypeError("formula must be a str")
    counts, scores, text, position, drawn = _kraum.battle(
        warriors, rounds=rounds, core_size=core_size, cycles=cycles,
        max_processes=max_processes, max_length=max_length, min_distance=min_distance,
        pspace_size=pspace_size, fixed_position=fixed_position, fixed_series=fixed_series,
        permutate=permutate, formula=formula, threads=threads)
    return Result(list(warriors), counts, scores, text, rounds, position,
                  drawn if drawn is not None else seed)


def _hill_call(entry, warriors, against, rounds, core_size, cycles, max_processes,
               max_length, min_distance, pspace_size, formula, seed, extra):
    if not isinstance(seed, int) or isinstance(seed, bool) or not 0 <= seed < 2**64:
        raise ValueError("seed must be a whole number from 0 to 2**64 - 1")
    if not isinstance(formula, str):
        raise TypeError("formula must be a str")
    return entry(warriors, against, rounds, core_size, cycles, max_processes, max_length,
                 min_distance, pspace_size, formula, seed, extra)


def hill(warriors, *, against=None, rounds=250, threads=None, seed=0, core_size=8000,
         cycles=80000, max_processes=8000, max_length=100, min_distance=None,
         pspace_size=None, formula="(W*W-1)/S"):
    """Plays a hill as kraum-hill does and returns its table: a round robin of
    warriors, or (with against) each warrior against the benchmark set.

    The table is kraum-hill's JSON output as a dict: "warriors" ranked (rank,
    name, author, hash, points, wins, losses, ties, rounds, score, percent;
    "file" is "warriors[i]" or "against[j]"), "pairs" with each pair's counts.
    Each pair plays with positions keyed by seed and both programs' hashes, so
    the table depends on the programs and the seed only. threads None: as
    kraum-hill (KRAUM_THREADS, else the processors)."""
    if threads is None:
        threads = _kraum.hill_threads()
    text = _hill_call(_kraum.hill_run, warriors, against, rounds, core_size, cycles,
                      max_processes, max_length, min_distance, pspace_size, formula, seed,
                      threads)
    return _json.loads(text)


def hill_pairs(warriors, *, against=None, rounds=250, seed=0, core_size=8000, cycles=80000,
               max_processes=8000, max_length=100, min_distance=None, pspace_size=None,
               formula="(W*W-1)/S"):
    """The pairs hill() plays, for playing them elsewhere (a Dask cluster):
    (first, second, position) per pair, first and second indexes into
    warriors + against in the order to load them. The pair's counts are those
    of battle([all[first], all[second]], rounds=rounds, fixed_position=position,
    ...): (first, second, wins of first, wins of second, ties) for hill_table."""
    return _hill_call(_kraum.hill_pairs, warriors, against, rounds, core_size, cycles,
                      max_processes, max_length, min_distance, pspace_size, formula, seed,
                      None)


def hill_table(warriors, counts, *, against=None, rounds=250, seed=0, core_size=8000,
               cycles=80000, max_processes=8000, max_length=100, min_distance=None,
               pspace_size=None, formula="(W*W-1)/S"):
    """The table hill() would give, from every pair's counts played elsewhere:
    counts holds (first, second, wins_first, wins_second, ties) per pair of
    hill_pairs() with the same arguments."""
    text = _hill_call(_kraum.hill_table, warriors, against, rounds, core_size, cycles,
                      max_processes, max_length, min_distance, pspace_size, formula, seed,
                      [list(c) for c in counts])
    return _json.loads(text)
