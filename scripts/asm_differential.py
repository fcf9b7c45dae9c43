#!/usr/bin/env python3
"""Assembles generated Redcode sources with two kraum-headless builds and
compares everything they print: a check that a faster assembler still reads
every source as a reference build does.

  scripts/asm_differential.py REFERENCE CANDIDATE SOURCES [--seed N] [--start N] [--keep DIR]
                              [--no-operand-texts]

Each source is random but plausible Redcode that leans on the preprocessor:
nested FOR/ROF blocks with counters appended to labels by &, EQU constants
and chains, EQU symbols in the label position and EQU texts holding whole
statements (some over several lines), labels that look like opcodes, the
predefined symbols, CURLINE, ;assert, ORG, END and PIN with expressions,
continuation lines, and now and then a line with an error. Labels go on
lines whose operands use EQU texts of one line or of several (the first
line an operand, the others statements of their own), and on lines where a
statement text in the label position takes more operands; --no-operand-texts
leaves these out and makes the sources of earlier versions of this script,
for builds that number such lines otherwise. Each source is assembled with
-A, -A -8, -r 0 and -V -A (sometimes with another core size,
length limit or distance), and standard output, standard error and the exit
status must match. A source that differs is kept in DIR (default: a scratch
directory that is named at the end) with the options, and the script ends
with status 1.

Some shapes read differently on purpose since older builds and are left out,
so that any difference points at a slip (see "Shapes left out" below).
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

OPCODES = ["DAT", "MOV", "ADD", "SUB", "MUL", "DIV", "MOD", "JMP", "JMZ", "JMN",
           "DJN", "SPL", "SLT", "CMP", "SEQ", "SNE", "NOP", "LDP", "STP"]
MODIFIERS = ["A", "B", "AB", "BA", "F", "X", "I"]
MODES = ["", "", "", "#", "$", "@", "<", ">", "*", "{", "}"]
PREDEFINED = ["CORESIZE", "MAXPROCESSES", "MAXCYCLES", "MAXLENGTH", "MINDISTANCE",
              "VERSION", "WARRIORS", "ROUNDS", "PSPACESIZE"]
# Label names that look like opcodes or keywords without being them.
LOOKALIKES = ["data", "Movx", "jmp1", "SPLIT", "organ", "END1", "pin_", "forx",
              "rofl", "equal", "addr", "Dat_", "cmp2", "nopq", "ldp3", "curlines"]
# The opcodes that may have one operand.
ONE_OPERAND = ["DAT", "JMP", "SPL", "NOP"]
OPTION_SETS = [["-A"], ["-A", "-8"], ["-r", "0"], ["-V", "-A"]]


# Shapes left out: the generator leaves no label pending where an EQU could
# take it. With --no-operand-texts it also uses statement texts alone on their
# line (after labels) and many-line texts only there: older builds numbered
# labels and CURLINE otherwise after an EQU text that expands to a statement
# word when more operands follow it on the line, in the later statements of a
# many-line EQU text used in an operand, and for the labels of the line that
# uses such a text.


class Source:
    """Builds one source line by line, keeping track of the names in scope."""

    def __init__(self, rng, operand_texts=True):
        self.rng = rng
        self.with_operand_texts = operand_texts
        # EQU texts that start in an operand: (symbol, form, labels), where form
        # is "open" when the last line takes one more operand, "whole" when the
        # first line holds both operands, "closed" otherwise; labels are those
        # the text declares (such a text is used once, outside blocks).
        self.operand_texts = []
        self.open_statements = set()  # statement texts whose last line takes one more operand
        # Lines with labels whose operands use an operand text of one line, of several.
        self.labelled_uses = [0, 0]
        self.lines = []
        self.labels = []        # labels declared so far (some are used forward)
        self.constants = []     # EQU symbols holding an expression
        self.statements = []    # EQU symbols holding whole statements
        self.label_equs = []    # EQU symbols holding labels or nothing
        self.counted_equs = []  # (symbol, counter): a label with that counter appended
        self.counters = []      # FOR counters in scope
        self.depth = 0          # FOR blocks open
        self.serial = 0
        # Names used before they are declared: most get declared later.
        self.forward = [self.fresh() for _ in range(rng.randint(0, 4))]

    def fresh(self, stem=None, unique=False):
        """A new name; now and then (unless unique) one that may be taken."""
        self.serial += 1
        rng = self.rng
        if stem is None:
            stem = rng.choice(LOOKALIKES) if rng.random() < 0.2 else rng.choice(
                ["l", "loop", "ptr", "bomb", "step", "gate", "x", "tab", "s"])
        return "%s%d" % (stem, self.serial) if unique or rng.random() < 0.95 else stem

    def number(self):
        rng = self.rng
        r = rng.random()
        if r < 0.6:
            return str(rng.randint(0, 20))
        if r < 0.9:
            return str(rng.randint(0, 9000))
        return rng.choice(["46341", "65536", "999999999", "2147483647", "4294967296"])

    def term(self, pseudo=False):
        rng = self.rng
        r = rng.random()
        if r < 0.35:
            return self.number()
        if r < 0.55 and self.labels:
            return rng.choice(self.labels)
        if r < 0.60 and self.forward:
            return rng.choice(self.forward)
        if r < 0.603:
            return self.fresh()  # undefined
        if r < 0.72 and self.constants:
            return rng.choice(self.constants)
        if r < 0.78:
            return rng.choice(PREDEFINED)
        if r < 0.83:
            return "CURLINE"
        if r < 0.90 and self.counters:
            return rng.choice(self.counters)
        if r < 0.93:
            return "(" + self.expression(pseudo, 2) + ")"
        if r < 0.95:
            return rng.choice("abz")  # register letters
        return self.number()

    def expression(self, pseudo=False, depth=3):
        rng = self.rng
        text = ("-" if rng.random() < 0.1 else "") + self.term(pseudo)
        for _ in range(rng.choice([0, 0, 0, 1, 1, 2, 3]) if depth > 0 else 0):
            op = rng.choice(["+", "-", "*", "+", "-", "*", "+", "/", "%", "==", "<", "&&", "||"])
            blank = " " if rng.random() < 0.4 else ""
            # Division mostly by a number that is not 0, so that most sources assemble.
            right = str(rng.randint(1, 9)) if op in "/%" and rng.random() < 0.9 else self.term(pseudo)
            text += blank + op + blank + ("-" if rng.random() < 0.05 else "") + right
        return text

    def operand(self):
        return self.rng.choice(MODES) + self.expression()

    def instruction(self, one_operand=False):
        rng = self.rng
        opcode = rng.choice(ONE_OPERAND if one_operand else OPCODES)
        word = opcode if rng.random() < 0.7 else opcode.lower() if rng.random() < 0.5 else opcode.title()
        if rng.random() < 0.4:
            word += "." + rng.choice(MODIFIERS)
        r = rng.random()
        if one_operand or r < 0.15 and opcode in ("DAT", "JMP", "SPL", "NOP") or r < 0.01:
            return word + " " + self.operand()
        comma = rng.choice([", ", ",", " , "])
        return word + " " + self.operand() + comma + self.operand()

    def label_prefix(self):
        """Labels (and EQU symbols in the label position) for a statement."""
        rng = self.rng
        words = []
        for _ in range(rng.choice([0, 0, 0, 1, 1, 1, 2])):
            if self.label_equs and self.depth == 0 and rng.random() < 0.25:
                # Once: the labels it stands for would be declared again, and
                # after that error they would stay pending for what follows.
                words.append(self.label_equs.pop(rng.randrange(len(self.label_equs))))
                continue
            name = self.fresh()
            if self.depth > 0:
                # In a block: a name for each pass, or one declared again (a warning).
                if self.counters and rng.random() < 0.9:
                    count = rng.randint(1, len(self.counters))
                    name += "".join("&" + c for c in rng.sample(self.counters, count))
            elif self.forward and rng.random() < 0.3:
                name = self.forward.pop()
                self.labels.append(name)
            else:
                self.labels.append(name)
            words.append(name + (":" if rng.random() < 0.1 else ""))
        return " ".join(words) + (" " if words else rng.choice(["", " ", "\t"]))

    def add(self, line):
        rng = self.rng
        if rng.random() < 0.05 and " " in line.strip() and not line.startswith(";"):
            # A continuation line: the break goes at a blank.
            cut = line.index(" ", len(line) - len(line.lstrip()) + 1)
            line = line[:cut] + "\\\n" + line[cut:]
        if rng.random() < 0.1:
            line += " ; " + rng.choice(["note", "a comment, with commas", "DAT 0", "x EQU 1"])
        self.lines.append(line)

    def equ(self, depth):
        rng = self.rng
        r = rng.random()
        name = self.fresh(rng.choice(["k", "step", "gap", "N", "len", "m", "q"]), unique=True)
        if depth > 0:
            # In a repeated block a name is declared again on every pass unless
            # the counters are appended to it; statement texts stay outside.
            if r < 0.8 and self.counters:
                name += "".join("&" + c for c in self.counters)
                self.add("%s EQU %s" % (name, self.expression()))
                self.add(self.label_prefix() + "DAT " + name + ", " + self.expression())
            else:
                self.add("%s EQU %s" % (name, self.expression()))  # redefined: an error
            return
        if self.with_operand_texts and rng.random() < 0.3:
            self.operand_text(name)
            return
        if r < 0.45:
            self.add("%s EQU %s" % (name, self.expression()))
            self.constants.append(name)
        elif r < 0.55:
            # A chain: a second name for the same text, or one built on another.
            base = rng.choice(self.constants) if self.constants else self.number()
            self.add("%s EQU %s %s" % (name, base, rng.choice(["", "+1", "*2", "-CURLINE"])))
            self.constants.append(name)
        elif r < 0.75 and self.with_operand_texts:
            lines = [self.instruction() for _ in range(1 + rng.choice([0, 0, 1, 2]))]
            if rng.random() < 0.4:
                # Operands after the symbol complete its last statement.
                lines[-1] = self.instruction(one_operand=True)
                self.open_statements.add(name)
            self.add("%s EQU %s" % (name, lines[0]))
            for line in lines[1:]:
                self.add(" EQU %s" % line)
            self.statements.append(name)
        elif r < 0.75:
            self.add("%s EQU %s" % (name, self.instruction()))
            for _ in range(rng.choice([0, 0, 1, 2])):
                self.add(" EQU %s" % self.instruction())
            self.statements.append(name)
        else:
            # Labels, or nothing, to stand where labels go; sometimes over two
            # lines, sometimes with the counter of a block still to come.
            texts = [" ".join(self.fresh() for _ in range(rng.choice([0, 1, 1, 2])))]
            if rng.random() < 0.5:
                counter = self.fresh("i", unique=True)
                self.add("%s EQU %s&%s" % (name, self.fresh(), counter))
                self.counted_equs.append((name, counter))
                return
            if rng.random() < 0.2:
                texts.append(self.fresh())
            self.add(("%s EQU %s" % (name, texts[0])).rstrip())
            for text in texts[1:]:
                self.add(" EQU " + text)
            self.label_equs.append(name)

    def operand_text(self, name, least=0, most=2):
        """An EQU text whose first line goes into an operand and whose other
        lines (none, one or two) are statements: some with labels of their
        own, CURLINE and references to those labels, now and then a label
        alone."""
        rng = self.rng
        whole = rng.random() < 0.2
        lines = [self.operand() + ", " + self.operand() if whole else self.expression()]
        labels = []
        for _ in range(min(most, max(least, rng.choice([0, 0, 1, 1, 1, 2])))):
            if rng.random() < 0.05:
                label = self.fresh(unique=True)
                labels.append(label)
                lines.append(label)
                continue
            prefix = ""
            if rng.random() < 0.3:
                labels.append(self.fresh(unique=True))
                prefix = labels[-1] + " "
            self.labels.extend(labels)  # the text may use its own labels
            statement = self.instruction(one_operand=rng.random() < 0.5)
            if rng.random() < 0.3:
                statement += ("+" if "," in statement else ", ") + rng.choice(labels + ["CURLINE"])
            del self.labels[len(self.labels) - len(labels):]
            lines.append(prefix + statement)
        form = "whole" if whole and len(lines) == 1 else "closed"
        if len(lines) > 1 and "," not in lines[-1] and not lines[-1] in labels:
            form = "open" if rng.random() < 0.7 else "closed"
        self.add("%s EQU %s" % (name, lines[0]))
        for line in lines[1:]:
            self.add(" EQU " + line)
        self.operand_texts.append((name, form, labels, len(lines)))

    def use_operand_text(self, depth, pending=False, labelled=False):
        """A statement with labels (or after a label alone when pending) whose
        operands use an operand text."""
        rng = self.rng
        usable = [k for k, text in enumerate(self.operand_texts) if depth == 0 or not text[2]]
        if not usable:
            return self.label_prefix() + self.instruction()
        k = rng.choice(usable)
        name, form, labels, count = self.operand_texts[k]
        if labels:
            # Its labels are declared where it is used: once.
            self.operand_texts.pop(k)
        prefix = self.label_prefix()
        if not prefix.strip() and not pending and depth == 0 and (labelled or rng.random() < 0.5):
            prefix = self.fresh(unique=True) + " "
            self.labels.append(prefix.strip())
        own = prefix.split()
        if own or pending:
            self.labelled_uses[count > 1] += 1
        ahead = form == "whole" or rng.random() < 0.7
        # The symbol first: the statement it starts has that one operand when
        # the text goes on with statements.
        opcode = rng.choice(ONE_OPERAND if ahead and count > 1 else OPCODES)
        word = opcode + ("." + rng.choice(MODIFIERS) if rng.random() < 0.3 else "")
        symbol = rng.choice(MODES) + name
        tail = own[0].rstrip(":") if own and rng.random() < 0.5 else self.expression()
        tail = rng.choice([", ", ",", " , "]) + rng.choice(MODES) + tail
        if form == "whole":
            line = word + " " + name
        elif ahead:
            line = word + " " + symbol + (tail if count == 1 or form == "open" and rng.random() < 0.8 else "")
        else:
            line = word + " " + rng.choice(MODES) + self.expression() + ", " + symbol
        self.labels.extend(labels)
        return prefix + line

    def use_statement(self):
        """Labels and a statement text, with the operands an open one takes."""
        rng = self.rng
        prefix = self.label_prefix()
        name = rng.choice(self.statements)
        if self.with_operand_texts and name in self.open_statements and rng.random() < 0.7:
            own = prefix.split()
            tail = own[0].rstrip(":") if own and rng.random() < 0.5 else self.expression()
            return prefix + name + rng.choice([", ", " , ", ","]) + rng.choice(MODES) + tail
        return prefix + name

    def error_line(self):
        rng = self.rng
        return rng.choice([
            "DAT 1,", "MOV", "xyz 1", "ROF", "DAT 1/0", "JMP nowhere_at_all", "$$$",
            "DAT 1 2", "MOV 0, 1, 2", "DAT.Q 1", "CURLINE DAT 1", "DAT 0\nEQU 5", "l%d l%d DAT 1" % (0, 0),
            "DAT (1", "DAT 1 %% 0", "SPL #", "JMP @", "FOR x", "DAT " + "9" * 12,
            "x&nocounter DAT 1", "END CURLINE+", ", 3"])

    def block(self, depth, budget):
        rng = self.rng
        for _ in range(budget):
            r = rng.random()
            if r < 0.45:
                self.add(self.label_prefix() + self.instruction())
            elif r < 0.55:
                self.equ(depth)
            elif r < 0.63 and self.statements:
                self.add(self.use_statement())
            elif r < 0.70 and depth < 3:
                counter = self.fresh(rng.choice(["i", "j", "n", "c"]), unique=rng.random() < 0.9)
                count = rng.choice(["0", "1", "2", "3", "2+1", "MAXLENGTH/50", "CORESIZE/4000"])
                if self.constants and rng.random() < 0.2:
                    # In parentheses: the symbol's text is substituted as it
                    # stands, and nested blocks of thousands of passes would
                    # only measure the work limit.
                    count = "(" + rng.choice(self.constants) + ")%3"
                label = (self.fresh() + " ") if depth == 0 and rng.random() < 0.2 else ""
                named = rng.random() < 0.85
                counted = None
                if named and depth == 0 and self.counted_equs and rng.random() < 0.9:
                    counted, counter = self.counted_equs.pop()
                self.add("%s%s FOR %s" % (label, counter, count) if named else "FOR " + count)
                if named:
                    self.counters.append(counter)
                self.depth += 1
                if counted:
                    # Where labels go, a name for each pass of the block.
                    self.add(counted + " " + self.instruction())
                self.block(depth + 1, rng.randint(1, 4))
                self.depth -= 1
                if named:
                    self.counters.remove(counter)
                self.add("ROF")
            elif r < 0.74:
                self.add(";assert " + rng.choice([
                    "1", "CORESIZE >= 100", "MAXLENGTH >= CURLINE", "VERSION > 0",
                    "CORESIZE % 2 == 0 || 1", self.expression(pseudo=True)]))
            elif r < 0.77:
                self.add(rng.choice([";debug", ";trace", ";trace off", ";break", ";debug static"]))
            elif r < 0.80:
                self.add("")
            elif r < 0.83:
                self.add(self.label_prefix() + "DAT " + self.expression())  # CURLINE, counters
            elif r < 0.86 and depth == 0:
                self.add(rng.choice(["ORG", "PIN"]) + " " + self.expression(pseudo=True))
            elif r < 0.88:
                # A label alone names the next instruction (before an EQU it
                # would name the symbol instead).
                self.add(self.label_prefix().strip())
                if self.with_operand_texts and self.operand_texts and rng.random() < 0.5:
                    self.add(self.use_operand_text(depth, pending=True))
                elif self.with_operand_texts and self.statements and rng.random() < 0.3:
                    self.add(self.use_statement())
                else:
                    self.add(self.instruction())
            elif r < 0.89:
                self.add(self.error_line())
            elif self.with_operand_texts and self.operand_texts and rng.random() < 0.6:
                self.add(self.use_operand_text(depth))
            else:
                self.add(self.label_prefix() + self.instruction())

    def build(self):
        rng = self.rng
        if rng.random() < 0.3:
            self.lines.append(";redcode-94")
        self.lines.append(";name gen")
        if self.with_operand_texts:
            # A text of one line and one of several, each used with a label at
            # the end if not before.
            self.operand_text(self.fresh("t", unique=True), most=0)
            self.operand_text(self.fresh("t", unique=True), least=1)
            first = self.operand_texts[-2:]
        self.block(0, rng.randint(3, 24))
        if self.with_operand_texts:
            for text in [text for text in first if text in self.operand_texts]:
                self.operand_texts = [text]
                self.add(self.use_operand_text(0, labelled=True))
        for name in self.forward:
            self.add(name + " " + self.instruction())
        r = rng.random()
        if r < 0.3:
            self.add("END " + self.expression(pseudo=True))
            self.lines.append("DAT after, end")
        elif r < 0.5:
            self.add("END")
        return "\n".join(self.lines) + ("\n" if rng.random() < 0.95 else "")


def run(binary, options, path):
    result = subprocess.run([binary] + options + [path], capture_output=True, timeout=60)
    return result.returncode, result.stdout, result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("reference")
    parser.add_argument("candidate")
    parser.add_argument("sources", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--start", type=int, default=1,
                        help="number of the first source, so that runs can share out a series")
    parser.add_argument("--keep", help="directory for the sources that differ")
    parser.add_argument("--no-operand-texts", action="store_true",
                        help="leave out EQU texts used in operands and operands after "
                             "statement texts (the sources of earlier versions)")
    args = parser.parse_args()

    keep = args.keep or tempfile.mkdtemp(prefix="asm_differential_")
    os.makedirs(keep, exist_ok=True)
    work = tempfile.mkdtemp(prefix="asm_differential_work_")
    path = os.path.join(work, "gen.red")
    different = 0
    assembled = 0
    labelled_uses = [0, 0]  # sources with such lines: of one-line texts, of many-line ones
    for n in range(args.start, args.start + args.sources):
        rng = random.Random("%d/%d" % (args.seed, n))
        source = Source(rng, not args.no_operand_texts)
        text = source.build()
        for k in range(2):
            labelled_uses[k] += source.labelled_uses[k] > 0
        with open(path, "w") as out:
            out.write(text)
        settings = rng.choice([[], [], [], ["-s", str(rng.randint(100, 60000))],
                               ["-l", str(rng.randint(1, 300))], ["-d", str(rng.randint(1, 200))]])
        for options in OPTION_SETS:
            expected = run(args.reference, settings + options, path)
            actual = run(args.candidate, settings + options, path)
            if options == ["-A"] and expected[0] == 0:
                assembled += 1
            if expected != actual:
                different += 1
                kept = os.path.join(keep, "differs%d.red" % n)
                with open(kept, "w") as out:
                    out.write(text)
                print("differs: %s %s" % (" ".join(settings + options), kept), flush=True)
        if n % 1000 == 0:
            print("%d sources, %d different" % (n - args.start + 1, different), flush=True)
    os.remove(path)
    os.rmdir(work)
    print("%d sources (%d assembled without error), %d options each, %d different"
          % (args.sources, assembled, len(OPTION_SETS), different))
    if not args.no_operand_texts:
        print("labels on lines whose operands use EQU texts: of one line in %d sources, "
              "of several lines in %d" % tuple(labelled_uses))
    if different:
        print("sources that differ are in " + keep)
    elif not args.keep:
        os.rmdir(keep)
    return 1 if different else 0


if __name__ == "__main__":
    sys.exit(main())
