#!/usr/bin/env bash
# Counts three conventions of the library's sources, for the whole of src/
# and per package (rerunnable; no build needed):
#   literals  lines with a bare floating literal: comments, string texts and
#             lines declaring constants (constexpr / const) are left out, and
#             so are the common values 0, 0.25, 0.5, 1, 2, 3, 4, 10 and 100 in
#             any spelling (1.0, 2.0e0, 0.5e0 ...); the lines of a
#             constexpr table's initialiser count as its declaration;
#   strict    the same, but a const declaration is left out only when its
#             initialiser is made of literals (a local `const double a =
#             v - 14.0;` counts);
#   minus1    raw subscripts ending in `- 1]` (comments and texts left out);
#   long      functions over 100 lines: a head at column 0 (or indented two
#             inside a class; exported routines' extern "C" heads included)
#             whose body's braces are matched.
# Usage: scripts/conventions_counts.sh [-v] [ROOT]   (ROOT defaults to the
# repository of this script; -v lists each counted line and function.)
set -euo pipefail
verbose=0
if [[ "${1:-}" == "-v" ]]; then verbose=1; shift; fi
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
exec python3 - "$root" "$verbose" <<'PY'
import glob, os, re, sys

root, verbose = sys.argv[1], sys.argv[2] == "1"
FLOAT = re.compile(r"(?<![\w.])((?:\d+\.\d*|\.\d+)(?:[eE][-+]?\d+)?|\d+[eE][-+]?\d+)"
                   r"[fFlLqQ]?(?![\w.'])")
COMMON = {0.0, 0.25, 0.5, 1.0, 2.0, 3.0, 4.0, 10.0, 100.0}
MINUS1 = re.compile(r"-\s*1\s*\]")
CONTROL = re.compile(r"^\s*(if|for|while|switch|catch|do|else|return|namespace|"
                     r"struct|class|union|enum|extern)\b")


def strip(text):
    """The text with comments removed and string/char literals emptied,
    line numbers kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
            continue
        c = text[i]
        if c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def bare(line):
    return [m.group(1) for m in FLOAT.finditer(line) if float(m.group(1)) not in COMMON]


def declares_constant(line, strict):
    if re.search(r"\bconstexpr\b", line):
        return True
    m = re.search(r"\bconst\b[^=;(]*=\s*(.*)", line) if strict else re.search(r"\bconst\b", line)
    if not m:
        return False
    if not strict:
        return True
    rhs = re.sub(r"std::numeric_limits<\w+>::\w+\(\)", "0", FLOAT.sub("0", m.group(1)))
    return not re.search(r"[A-Za-z_]", re.sub(r"\b0[xX][0-9a-fA-F]+\b", "0", rhs))


def long_functions(lines):
    """(name, first line, length) of each function over 100 lines."""
    found, k, n = [], 0, len(lines)
    while k < n:
        line = lines[k]
        indent = len(line) - len(line.lstrip(" "))
        # an exported routine's head: extern "C" (its text emptied) and the
        # export macro before the type
        head = re.sub(r'^extern\s*""\s*(ORVK_API\s+)?', "", line.strip())
        if (indent in (0, 2) and "(" in head and not CONTROL.match(head)
                and not head.startswith(("#", "}", ":", ",", ")"))
                and (re.match(r"[\w:<>*&\[\], ]*[\w>*&]\s+[*&]*[\w:~]+\s*\(", head)
                     or re.match(r"\w+::~?\w+\s*\(", head)) and "=" not in head.split("(")[0]):
            # the body opens at the first '{' before any ';'
            j, text = k, ""
            while j < n and j < k + 12:
                text += lines[j] + "\n"
                if "{" in lines[j] or ";" in lines[j]:
                    break
                j += 1
            brace = text.find("{")
            semi = text.find(";")
            if brace >= 0 and (semi < 0 or brace < semi):
                depth, end = 0, None
                for m in range(j, n):
                    start = text.find("{") - sum(len(l) + 1 for l in lines[k:j]) if m == j else 0
                    for ch in lines[m][max(start, 0):]:
                        if ch == "{":
                            depth += 1
                        elif ch == "}":
                            depth -= 1
                            if depth == 0:
                                end = m
                                break
                    if end is not None:
                        break
                if end is not None:
                    length = end - k + 1
                    if length > 100:
                        name = re.match(r"[\w:~<>*&\[\], ]+?(\w+)\s*\(", head)
                        found.append((name.group(1) if name else head[:30], k + 1, length))
                    if indent == 0:
                        k = end + 1
                        continue
        k += 1
    return found


packages = {}
for path in sorted(glob.glob(os.path.join(root, "src", "**", "*.[ch]pp"), recursive=True)):
    rel = os.path.relpath(path, root)
    pkg = rel.split(os.sep)[1]
    counts = packages.setdefault(pkg, [0, 0, 0, 0])
    lines = strip(open(path, encoding="utf-8").read()).split("\n")
    in_table = False  # inside a constant table's initialiser, over lines
    for no, line in enumerate(lines, 1):
        b = bare(line)
        table_line = in_table
        if re.search(r"\bconstexpr\b", line) and ";" not in line:
            in_table = True
        if in_table and ";" in line:
            in_table = False
        if table_line:
            b = []
        if b and not declares_constant(line, False):
            counts[0] += 1
            if verbose:
                print(f"literal {rel}:{no}: {' '.join(b)}")
        if b and not declares_constant(line, True):
            counts[1] += 1
        hits = len(MINUS1.findall(line))
        counts[2] += hits
        if hits and verbose:
            print(f"minus1  {rel}:{no}: {line.strip()}")
    for name, first, length in long_functions(lines):
        counts[3] += 1
        if verbose:
            print(f"long    {rel}:{first}: {name} ({length} lines)")

print(f"{'package':<10} {'literals':>8} {'strict':>7} {'minus1':>7} {'long':>5}")
total = [0, 0, 0, 0]
for pkg, c in sorted(packages.items()):
    print(f"{pkg:<10} {c[0]:>8} {c[1]:>7} {c[2]:>7} {c[3]:>5}")
    total = [a + b for a, b in zip(total, c)]
print(f"{'src':<10} {total[0]:>8} {total[1]:>7} {total[2]:>7} {total[3]:>5}")
PY
