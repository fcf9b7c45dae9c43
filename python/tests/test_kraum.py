"""The kraum Python module against kraum-headless, and its behaviour on bad
input, Ctrl-C, pickling and threads. Run with PYTHONPATH at the build's
python/ folder and KRAUM_HEADLESS, KRAUM_SOURCE_DIR set (ctest sets them)."""

import json
import os
import pickle
import signal
import subprocess
import sys
import threading

import pytest

import kraum

SOURCE_DIR = os.environ.get("KRAUM_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
HEADLESS = os.environ.get("KRAUM_HEADLESS", "kraum-headless")
SAMPLES = sorted(f[:-4] for f in os.listdir(os.path.join(SOURCE_DIR, "warriors"))
                 if f.endswith(".red"))


def sample_path(name):
    return os.path.join(SOURCE_DIR, "warriors", name + ".red")


def sample(name, **settings):
    with open(sample_path(name)) as f:
        return kraum.assemble(f.read(), **settings)


def headless(*args):
    done = subprocess.run([HEADLESS, *args], capture_output=True, text=True, timeout=300)
    return done.returncode, done.stdout, done.stderr


# Battles as the command line takes them: warriors, then kraum-headless's
# options and the same settings as keywords. Duels, melees, P-space warriors,
# permutation, keyed and numbered positions, another core size and tight limits.
BATTLES = [
    (["stone", "paper"], ["-r", "30", "-F", "seed:7"], dict(rounds=30, seed=7)),
    (["scanner", "imp"], ["-r", "20", "-P", "-F", "1234"],
     dict(rounds=20, permutate=True, fixed_position=1234)),
    (["switcher", "stone"], ["-r", "25", "-F", "key-one"],
     dict(rounds=25, fixed_position="key-one")),
    (["clear", "switcher", "vampire"], ["-r", "12", "-F", "2500"],
     dict(rounds=12, fixed_position=2500)),
    (["twin", "quartet", "spiral", "abacus"], ["-r", "8", "-c", "20000", "-p", "500", "-F", "777"],
     dict(rounds=8, cycles=20000, max_processes=500, fixed_position=777)),
    (["imp", "stone"], ["-r", "15", "-s", "8004", "-l", "50", "-d", "300", "-S", "100", "-F", "k"],
     dict(rounds=15, core_size=8004, max_length=50, min_distance=300, pspace_size=100,
          fixed_position="k")),
    (["vampire", "oldguard"], ["-r", "10", "-f", "-=", "W*S+1"],
     dict(rounds=10, fixed_series=True, formula="W*S+1")),
    (["clear", "clear"], ["-r", "16", "-F", "150", "-P"],
     dict(rounds=16, fixed_position=150, permutate=True)),
    # Scores beyond 32 bits, as the command line adds them.
    (["stone", "paper"], ["-r", "10", "-F", "seed:3", "-=", "2147483647"],
     dict(rounds=10, seed=3, formula="2147483647")),
    (["imp", "stone", "paper"], ["-r", "9", "-F", "600", "-=", "2147483647*(S==1)-S"],
     dict(rounds=9, fixed_position=600, formula="2147483647*(S==1)-S")),
]


@pytest.mark.parametrize("names,options,keywords", BATTLES)
def test_battle_equals_kraum_headless(names, options, keywords):
    core_size = keywords.get("core_size", 8000)
    max_length = keywords.get("max_length", 100)
    warriors = [sample(n, core_size=core_size, max_length=max_length,
                       warriors=len(names)) for n in names]
    status, out, err = headless("-b", *options, *[sample_path(n) for n in names])
    assert status == 0, err
    result = kraum.battle(warriors, **keywords)
    assert str(result) + "\n" == out
    # The tallies agree with the lines printed.
    for w in result.warriors:
        assert w.wins + w.ties + w.losses == keywords["rounds"]


def test_sample_warriors_list_and_assemble_back():
    for name in SAMPLES:
        warrior = sample(name)
        status, out, _ = headless("-r", "0", sample_path(name))
        assert status == 0
        listing = [line.rstrip() for line in out.splitlines()]
        # Each instruction's text is its listing line after the label column.
        for instruction in warrior.instructions:
            assert any(line[7:] == str(instruction) for line in listing), (name, instruction)
        assert len(warrior) == len(warrior.instructions)
        again = kraum.assemble(warrior.redcode())
        assert again == warrior and again.hash == warrior.hash
        copy = pickle.loads(pickle.dumps(warrior))
        assert copy == warrior and copy.warnings == warrior.warnings
        assert copy.instructions == warrior.instructions


def test_instruction_fields():
    warrior = kraum.assemble(";name Pair\n;author me\nstart spl.b #2, <-1\n"
                             "mov.i }1, >-3\nend start\n")
    assert (warrior.name, warrior.author, warrior.start, len(warrior)) == ("Pair", "me", 0, 2)
    spl, mov = warrior.instructions
    assert (spl.opcode, spl.modifier, spl.a_mode, spl.a_value, spl.b_mode, spl.b_value) == \
        ("SPL", "B", "#", 2, "<", 7999)
    assert (mov.opcode, mov.modifier, mov.a_mode, mov.b_mode, mov.b_value) == \
        ("MOV", "I", "}", ">", 7997)
    assert str(spl) == "SPL.B  #     2, <    -1"


def test_hash_ignores_names_and_layout():
    a = kraum.assemble(";name A\nmov 0, 1\n")
    b = kraum.assemble(";name B\n;author x\n  MOV.I $0 , $1 ; copy\n")
    assert a.hash == b.hash and a != b
    assert a.hash != kraum.assemble("mov 0, 2\n").hash


def test_assembly_errors_match_kraum_headless(tmp_path):
    source = ";name Broken\nstart mov 0, 1\n  jmp nowhere\n  jmp elsewhere\nend start\n"
    path = tmp_path / "broken.red"
    path.write_text(source)
    status, _, err = headless("-b", str(path))
    assert status == 3
    with pytest.raises(kraum.AssemblyError) as caught:
        kraum.assemble(source)
    printed = "\n".join(caught.value.diagnostics) + "\n"
    assert printed == err[:len(printed)]
    assert "Error in line 3" in printed and "Error in line 4" in printed


def test_predefined_sizes_are_derived_even_for_settings_a_battle_refuses():
    # Two warriors do not fit a core of 100 cells; the sizes are derived all the same.
    for keywords, pspace in ((dict(core_size=100), 10), (dict(min_distance=50), 500)):
        warrior = kraum.assemble("dat #PSPACESIZE, #0\n", **keywords)
        assert warrior.instructions[0].a_value == pspace, keywords


def test_warnings_kept_on_the_warrior():
    warrior = kraum.assemble("a mov 0, 1\na dat 0, 0\n")
    assert warrior.warnings == [
        "Warning in line 2: 'a dat 0, 0'\n        Ignored, redefinition of label 'a'"]


def test_too_many_diagnostics_raise_instead_of_ending_python():
    source = "".join(f"jmp missing{n}\n" for n in range(20))
    with pytest.raises(kraum.AssemblyError) as caught:
        kraum.assemble(source)
    assert caught.value.diagnostics[-1] == "Too many errors or warnings.\nProgram aborted."
    assert len(kraum.assemble("dat 0, 0\n")) == 1  # the assembler works on


IMP = kraum.assemble("mov 0, 1\n")
DAT = kraum.assemble("dat 0, 0\n")


def forged(change):
    """Unpickles IMP from its pickled state after change(state) edits it."""
    rebuild, args, state = IMP.__reduce_ex__(2)[:3]
    state = list(state)
    state[9] = list(state[9])
    change(state)
    warrior = rebuild(*args)
    warrior.__setstate__(tuple(state))
    return warrior


# Bad calls: what is called, the exception and a part of its message.
BAD_CALLS = [
    (lambda: kraum.assemble(b"mov 0, 1"), TypeError, "source must be a str"),
    (lambda: kraum.assemble(None), TypeError, "source must be a str"),
    (lambda: kraum.assemble("mov 0, 1\0"), ValueError, "NUL"),
    (lambda: kraum.assemble("mov 0,1", core_size=0), ValueError,
     'core_size: Option "-s" value must be in the range 1 - 1073741824'),
    (lambda: kraum.assemble("mov 0,1", max_length=1001), ValueError, 'Option "-l"'),
    (lambda: kraum.assemble("mov 0,1", core_size="8000"), TypeError, ""),
    (lambda: kraum.battle([]), ValueError, "No warrior file specified"),
    (lambda: kraum.battle([IMP] * 37), ValueError, "at most 36 warriors"),
    (lambda: kraum.battle(IMP), TypeError, "list of kraum.Warrior"),
    (lambda: kraum.battle("imp"), TypeError, "list of kraum.Warrior"),
    (lambda: kraum.battle([IMP, "mov 0, 1"]), TypeError, "holding str"),
    (lambda: kraum.battle([IMP], rounds=-1), ValueError, 'Option "-r"'),
    (lambda: kraum.battle([IMP], rounds=2**31), ValueError, 'Option "-r"'),
    (lambda: kraum.battle([IMP], rounds=2**70), TypeError, ""),
    (lambda: kraum.battle([IMP], cycles=0), ValueError, 'Option "-c"'),
    (lambda: kraum.battle([IMP], max_processes=0), ValueError, 'Option "-p"'),
    (lambda: kraum.battle([IMP], min_distance=5), ValueError,
     "Warrior distance cannot be smaller than warrior length"),
    (lambda: kraum.battle([IMP] * 2, core_size=150), ValueError, "assembled for a core of 8000"),
    (lambda: kraum.battle([IMP], pspace_size=9000), ValueError, "P-space is bigger than core"),
    (lambda: kraum.battle([IMP] * 3, permutate=True), ValueError,
     "Permutation cannot be used in multiwarrior battles"),
    (lambda: kraum.battle([IMP] * 2, fixed_position=5), ValueError,
     "Position of warrior #2 cannot be smaller than warrior distance"),
    (lambda: kraum.battle([IMP] * 2, fixed_position=1.5), TypeError, "fixed_position"),
    (lambda: kraum.battle([IMP] * 2, fixed_position=1000, fixed_series=True), ValueError,
     "Only one of -f and -F can be given"),
    (lambda: kraum.battle([IMP] * 2, formula="(W"), ValueError, "Bad score formula"),
    (lambda: kraum.battle([IMP] * 2, threads=0), ValueError, "threads"),
    (lambda: kraum.battle([IMP] * 2, seed=1.5), TypeError, "seed"),
    (lambda: kraum.hill([IMP]), ValueError, "at least two"),
    (lambda: kraum.hill([IMP, kraum.assemble(";name other\nmov 0, 1")]), ValueError,
     "same program"),
    (lambda: kraum.hill([IMP], against=[]), ValueError, "against holds no warrior"),
    (lambda: kraum.hill([IMP], against=[kraum.assemble("dat 0,0")], seed=-1), ValueError,
     "seed"),
    (lambda: pickle.loads(pickle.dumps(IMP).replace(b"Anonymous", b"Anonymouz")[:40]),
     Exception, ""),
    # Settings go through the command line's checks, the hill's own included.
    (lambda: kraum.hill([IMP, DAT], rounds=0), ValueError, "Rounds per pair must be at least 1"),
    (lambda: kraum.hill([IMP, DAT], core_size=150), ValueError, "Core size is too small"),
    (lambda: kraum.hill([IMP, DAT], formula="(W"), ValueError, "Bad score formula"),
    # Wrong types raise TypeError, numbers beyond any range ValueError.
    (lambda: kraum.battle([IMP] * 2, min_distance="100"), TypeError, "min_distance must be an int"),
    (lambda: kraum.battle([IMP] * 2, pspace_size=2**70), ValueError, "pspace_size"),
    (lambda: kraum.battle([IMP] * 2, fixed_position=2**70), ValueError, "fixed_position"),
    (lambda: kraum.hill([IMP, DAT], rounds=2, threads="2"), TypeError, "threads must be an int"),
    (lambda: kraum.hill([IMP, DAT], min_distance=[1]), TypeError, "min_distance must be an int"),
    (lambda: kraum.hill_table([IMP, DAT], [("a", 1, 2, 3, 4)], rounds=9), TypeError,
     "whole numbers"),
    # An unpickled warrior is checked as an assembled one.
    (lambda: forged(lambda s: s.__setitem__(1, "8000")), TypeError, "wrong type"),
    (lambda: forged(lambda s: s.__setitem__(1, 0)), ValueError, "core size"),
    (lambda: forged(lambda s: s.__setitem__(6, 8000)), ValueError, "bad instruction"),
    (lambda: forged(lambda s: s[9].__setitem__(0, (0, 1, 6, 9, 1, 0))), ValueError,
     "bad instruction"),
    (lambda: forged(lambda s: s[9].__setitem__(0, (0, 1, 6, 1, 0x85, 0))), ValueError,
     "bad instruction"),
    (lambda: forged(lambda s: s.__setitem__(9, s[9] * 1001)), ValueError, "bad instruction"),
    (lambda: forged(lambda s: s[9].__setitem__(0, (0, 1.5, 6, 1, 1, 0))), TypeError,
     "wrong type"),
]


@pytest.mark.parametrize("call,error,text", BAD_CALLS)
def test_bad_calls_raise(call, error, text):
    with pytest.raises(error) as caught:
        call()
    assert text in str(caught.value)


LONG_BATTLE = """
import sys, kraum
imp = kraum.assemble("mov 0, 1")
print("ready", flush=True)
try:
    kraum.battle([imp, imp], rounds=2000000, threads=1)
except KeyboardInterrupt:
    print("interrupted", flush=True)
    sys.exit(0)
print("finished", flush=True)
"""


def test_ctrl_c_stops_a_long_battle():
    child = subprocess.Popen([sys.executable, "-c", LONG_BATTLE], stdout=subprocess.PIPE,
                             text=True, env=dict(os.environ))
    try:
        assert child.stdout.readline() == "ready\n"
        threading.Event().wait(0.5)  # inside the battle by now
        child.send_signal(signal.SIGINT)
        # The whole battle would take minutes; a prompt stop takes a moment.
        out, _ = child.communicate(timeout=30)
    finally:
        child.kill()
    assert out == "interrupted\n"
    assert child.returncode == 0


OWN_HANDLER = """
import signal, time, kraum
caught = []
signal.signal(signal.SIGINT, lambda number, frame: caught.append(number))
imp = kraum.assemble("mov 0, 1")
print("ready", flush=True)
result = kraum.battle([imp, imp], rounds=6000, threads=1)
for _ in range(100):  # a machine fast enough to end first still sees the signal
    if caught:
        break
    time.sleep(0.1)
print(sum(result[0].results), caught == [signal.SIGINT], flush=True)
"""


def test_ctrl_c_leaves_a_battle_alone_under_a_handler_of_the_programs_own():
    child = subprocess.Popen([sys.executable, "-c", OWN_HANDLER], stdout=subprocess.PIPE,
                             text=True, env=dict(os.environ))
    try:
        assert child.stdout.readline() == "ready\n"
        threading.Event().wait(0.5)  # inside the battle by now
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        child.kill()
    assert (out, child.returncode) == ("6000 True\n", 0)


def test_unseeded_battles_differ_and_their_seed_replays_them():
    paper, clear = sample("paper"), sample("clear")
    results = [kraum.battle([paper, clear], rounds=60) for _ in range(6)]
    assert len({r.seed for r in results}) == 6
    assert len({str(r) for r in results}) > 1
    for r in results:
        assert r.fixed_position == f"seed:{r.seed}"
        assert str(kraum.battle([paper, clear], rounds=60, seed=r.seed)) == str(r)
        status, out, err = headless("-b", "-r", "60", "-F", r.fixed_position,
                                    sample_path("paper"), sample_path("clear"))
        assert (status, out) == (0, str(r) + "\n"), err
    given = kraum.battle([paper, clear], rounds=5, seed="mine")
    assert (given.seed, given.fixed_position) == ("mine", "seed:mine")
    fixed = kraum.battle([paper, clear], rounds=5, fixed_series=True)
    assert (fixed.seed, fixed.fixed_position) == (None, None)


TOO_BIG = """
import resource, kraum
resource.setrlimit(resource.RLIMIT_AS, (8 << 30, 8 << 30))
a = kraum.assemble("mov 0, 1")
try:
    kraum.battle([a, a] * 18, rounds=1, max_processes=2**31 - 1, cycles=10)
except MemoryError as error:
    print("MemoryError:", error)
print(kraum.battle([a, a] * 18, rounds=1, max_processes=8, cycles=10)[0].ties)
"""


def test_a_battle_too_big_for_memory_raises_memory_error():
    done = subprocess.run([sys.executable, "-c", TOO_BIG], capture_output=True, text=True,
                          timeout=120)
    assert (done.returncode, done.stdout) == (0, "MemoryError: Out of memory\n1\n"), done.stderr


@pytest.mark.parametrize("threads", ["abc", "0", "257", "2x"])
def test_a_bad_kraum_threads_is_refused_as_kraum_hill_refuses_it(threads, monkeypatch):
    monkeypatch.setenv("KRAUM_THREADS", threads)
    with pytest.raises(ValueError) as caught:
        kraum.hill([IMP, DAT], rounds=2)
    assert str(caught.value) == f'KRAUM_THREADS must be a whole number from 1 to 256, not "{threads}"'
    assert kraum.hill([IMP, DAT], rounds=2, threads=1)["warriors"][0]["rounds"] == 2


def test_battles_on_two_threads_play_at_once():
    kraum._kraum.engine_peak(True)
    results = []

    def play():
        results.append(kraum.battle([IMP, IMP], rounds=300, seed=1))

    threads = [threading.Thread(target=play) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert kraum._kraum.engine_peak(False) == 2
    assert str(results[0]) == str(results[1])


def test_registers_start_at_zero_for_every_assembly():
    source = "DAT #S, #0\nDAT #W, #Z\n"
    before = kraum.assemble(source)
    kraum.battle([IMP, IMP], rounds=2, seed=1, formula="(Z=W*W-1)/S")
    kraum.hill([IMP, kraum.assemble("jmp 0\n")], rounds=2, seed=1)
    after = kraum.assemble(source)
    assert [str(i) for i in after.instructions] == [str(i) for i in before.instructions] == \
        ["DAT.F  #     0, #     0", "DAT.F  #     0, #     0"]


def test_hill_equals_its_pairs_played_one_by_one():
    warriors = [sample(n) for n in ("stone", "paper", "imp", "scanner")]
    table = kraum.hill(warriors, rounds=20, seed=5, threads=2)
    counts = []
    for first, second, position in kraum.hill_pairs(warriors, rounds=20, seed=5):
        r = kraum.battle([warriors[first], warriors[second]], rounds=20,
                         fixed_position=position)
        counts.append((first, second, r[0].wins, r[1].wins, r[0].ties))
    assert kraum.hill_table(warriors, counts, rounds=20, seed=5) == table
    assert [w["hash"] for w in table["warriors"]] != []
    assert sorted(w["hash"] for w in table["warriors"]) == sorted(w.hash for w in warriors)
    # Another seed, other positions.
    assert kraum.hill(warriors, rounds=20, seed=6, threads=1)["pairs"] != table["pairs"]


def test_benchmark_hill_against_a_set():
    population = [sample("stone"), sample("paper")]
    benchmark = [sample("imp"), sample("clear"), sample("vampire")]
    table = kraum.hill(population, against=benchmark, rounds=10, threads=1)
    assert table["mode"] == "benchmark"
    assert len(table["warriors"]) == 2 and len(table["pairs"]) == 6
    assert all(w["rounds"] == 30 for w in table["warriors"])


def without_files(table):
    for entry in table["warriors"] + table["set"]:
        entry.pop("file")
    return table


@pytest.mark.parametrize("against", [False, True])
def test_hill_equals_kraum_hill(against):
    hill_program = os.path.join(os.path.dirname(HEADLESS), "kraum-hill")
    names = ["stone", "paper", "scanner"]
    benchmark = ["imp", "clear"] if against else []
    args = [hill_program, "--json", "--matrix", "-r", "12", "--seed", "9"]
    for name in benchmark:
        args += ["--against", sample_path(name)]
    done = subprocess.run(args + [sample_path(n) for n in names], capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    table = kraum.hill([sample(n) for n in names], rounds=12, seed=9, threads=2,
                       against=[sample(n) for n in benchmark] or None)
    assert without_files(table) == without_files(json.loads(done.stdout))
