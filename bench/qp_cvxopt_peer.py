"""Peer of bench/qp_bench.cpp: solves the QPs of a problem file with
cvxopt.solvers.qp and prints, per problem, its status, time (seconds per
solve, inside Python, start-up excluded) and x.

Problem file: for each problem a line "P n meq mineq repeats", then lines
"H" (n*n values, row-major), "g" (n), "A" ((meq+mineq)*n, row-major,
equality rows first) and "b" (meq+mineq).  Inequality rows whose b is
1e20 or more are left out (absent bounds).
Output per problem: "R status seconds x_1 ... x_n".
Run with /usr/bin/python3 (Debian's python3-cvxopt)."""
import sys
import time

try:
    import cvxopt
    from cvxopt import matrix, solvers
except ImportError:
    print("NOPEER")
    sys.exit(0)

solvers.options["show_progress"] = False
solvers.options["abstol"] = 1e-10
solvers.options["reltol"] = 1e-10
solvers.options["feastol"] = 1e-10
solvers.options["maxiters"] = 200


def read(path):
    toks = open(path).read().split()
    i = 0
    probs = []
    while i < len(toks):
        assert toks[i] == "P"
        n, meq, mineq, rep = (int(t) for t in toks[i + 1:i + 5])
        i += 5
        data = {}
        for key, cnt in (("H", n * n), ("g", n), ("A", (meq + mineq) * n), ("b", meq + mineq)):
            assert toks[i] == key
            data[key] = [float(t) for t in toks[i + 1:i + 1 + cnt]]
            i += 1 + cnt
        probs.append((n, meq, mineq, rep, data))
    return probs


def solve(n, meq, mineq, rep, d):
    P = matrix(d["H"], (n, n))  # symmetric: row-major equals column-major
    q = matrix(d["g"])
    rows = [r for r in range(meq, meq + mineq) if d["b"][r] < 1e20]
    G = h = None
    if rows:
        G = matrix([d["A"][r * n + j] for r in rows for j in range(n)], (n, len(rows))).T
        h = matrix([d["b"][r] for r in rows])
    kw = {}
    if meq > 0:
        kw["A"] = matrix([d["A"][r * n + j] for r in range(meq) for j in range(n)], (n, meq)).T
        kw["b"] = matrix(d["b"][:meq])
    best = None
    for _ in range(rep):
        t0 = time.perf_counter()
        try:
            sol = solvers.qp(P, q, G, h, **kw)
        except Exception:  # singular KKT systems and the like
            sol = None
        t = time.perf_counter() - t0
        best = t if best is None else min(best, t)
    if sol is None:
        return "error", best, [0.0] * n
    return sol["status"].replace(" ", "_"), best, list(sol["x"])


for prob in read(sys.argv[1]):
    status, t, x = solve(*prob)
    print("R", status, repr(t), " ".join(repr(v) for v in x))
    sys.stdout.flush()
