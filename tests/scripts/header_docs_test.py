#!/usr/bin/env python3
"""Usage: header_docs_test.py LIBRARY INCLUDE_DIR

Every symbol a shared library exports must be declared in an installed
header with a comment: the comment block that ends right above its
declaration (or above the group of declarations it belongs to, with no
blank line between), or a comment of the same header that names it.
No header may point to a source file."""
import re, subprocess, sys, pathlib

lib, incdir = sys.argv[1], pathlib.Path(sys.argv[2])
out = subprocess.run(["nm", "-D", "--defined-only", lib], capture_output=True, text=True, check=True).stdout
syms = sorted({f[2] for f in (l.split() for l in out.splitlines()) if len(f) == 3 and f[1] in "TBD"})
syms = [s for s in syms if not s.startswith("_")]
headers = {p.name: p.read_text() for p in sorted(incdir.glob("*.h"))}

def comments(text):
    return [m.group(0) for m in re.finditer(r"/\*.*?\*/|//[^\n]*", text, re.S)]

def code_only(text):
    # Comments blanked, line breaks kept, so that line numbers stay.
    return re.sub(r"/\*.*?\*/|//[^\n]*", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)

def decl_line(text, s):
    if s not in text:
        return None
    for pat in (r"\b%s\s*\(" % s, r"^[ \t]*extern\b[^;\n]*\b%s\s*(\[[^;]*)?;" % s):
        m = re.search(pat, text, re.M)
        if m:
            return text.count("\n", 0, m.start())
    return None

def comment_above(lines, i):
    # Walk up over the declaration group (no blank line) to a comment end.
    j = i
    while j >= 0 and lines[j].strip():
        if lines[j].rstrip().endswith("*/") and j < i:
            return True
        if lines[j].lstrip().startswith(("/*", " *", "*")) and j < i:
            return True
        j -= 1
    return False

code = {h: code_only(t) for h, t in headers.items()}
notes = {h: comments(t) for h, t in headers.items()}
bad = []
for s in syms:
    found = {h: decl_line(code[h], s) for h in headers}
    decl = {h: i for h, i in found.items() if i is not None}
    if not decl:
        bad.append(f"{s}: declared in no installed header")
        continue
    ok = any(any(re.search(r"\b%s\b" % s, c) for c in notes[h]) or
             comment_above(headers[h].split("\n"), i) for h, i in decl.items())
    # A data block is described above the struct type of the same name.
    for h in decl:
        m = re.search(r"^typedef struct %s_T\b" % s, headers[h], re.M)
        ok = ok or bool(m and comment_above(headers[h].split("\n"), headers[h].count("\n", 0, m.start())))
    if not ok:
        bad.append(f"{s}: declared in {', '.join(decl)} without a comment")
for h, t in headers.items():
    for m in re.finditer(r"[\w/.-]+\.(?:cpp|hpp|cc)\b", t):
        bad.append(f"{h}: points to a source file ({m.group(0)})")
print(f"{lib}: {len(syms)} exported symbols, {len(headers)} headers, {len(bad)} problems")
for b in bad:
    print("  " + b)
sys.exit(1 if bad else 0)
