// ORVK_QPSLV called as a client written from orvika/qp.h calls it: every
// array on the heap with exactly the length the header gives for it (so
// that AddressSanitizer sees any access beyond), the refusal code of a
// malformed row structure and of a work array one word short, and the
// note a cold start prints at every level when x = 0 binds more rows than
// N - MEQ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <string>

#include "qp/qp_test_util.hpp"
#include "support/capture.hpp"

namespace {

using namespace qp_test;

// The header's lengths for a problem of N variables, MEQ equality and
// MINEQ inequality rows with NNZ = nnz(H) + nnz(AC), NAC = nnz(AC) and
// NEQ the nonzeros of the equality rows.
struct Lengths {
  IWORD n, meq, mineq, nnz, nac, neq;
  Lengths(const Csr& h, const Csr& c, IWORD meq_)
      : n(h.n), meq(meq_), mineq(c.n - meq_),
        nnz(static_cast<IWORD>(h.ja.size() + c.ja.size())),
        nac(static_cast<IWORD>(c.ja.size())), neq(c.ia[meq_] - 1) {}
  static IWORD wfin(IWORD n, IWORD meq) {
    return 5 * n * n + n * meq + std::max(n * n, (n + 2) * (n + 3) / 2) + 13 * n + 4 * meq + 18;
  }
  // The phase-1 LP of the search for a first feasible point.
  IWORD wph1() const { return wfin(n + 1, 0) + 2 * n + 6 * meq + 3 * mineq + 6 + nac + neq; }
  IWORD kmax() const { return n + meq + std::min(mineq, std::max<IWORD>(0, n - meq)); }
  IWORD totr() const {
    return meq + 2 * mineq + 12 * n + 4 * std::max<IWORD>(0, 2 * meq + mineq - n) + 15 * nnz;
  }
  IWORD toti() const {
    return 8 * mineq + std::max<IWORD>(0, meq + mineq - 2 * n) + 3 * n + meq + 1 + 15 * nnz;
  }
  IWORD wfin() const { return wfin(n, meq); }
  // RWRKQP: the dense solver also keeps its packed triangle and the finish there.
  IWORD lrw(IWORD solver) const {
    const IWORD k = kmax();
    IWORD l = totr() + 5 * std::max<IWORD>(0, k - 2 * n);
    if (solver == ORVK_QP_KKT_DENSE) {
      l += std::max<IWORD>(0, k * (k + 1) / 2 - 15 * nnz);
      l = std::max(l, totr() - 15 * nnz + std::max({15 * nnz, wfin(), wph1()}));
    }
    return l;
  }
  IWORD lrwles(IWORD solver) const {
    const IWORD k = kmax(), m = std::min<IWORD>(2 * k, 50);
    if (solver == ORVK_QP_KKT_SPARSE) return std::max(7 * (k + mineq) + 60 * nnz + 1, wfin());
    if (solver == ORVK_QP_KKT_GMRES)
      return std::max(2 * (m + 1) * (m + 1) + m * (m + 1) + 9 * m + 5 + 2 * k * m + 8 * k, wfin());
    return 0;
  }
  IWORD liwles(IWORD solver) const {
    const IWORD k = kmax(), m = std::min<IWORD>(2 * k, 50);
    if (solver == ORVK_QP_KKT_SPARSE) return 11 * (k + mineq) + 3 * mineq + 60 * nnz + 6;
    if (solver == ORVK_QP_KKT_GMRES) return 2 * (m + 1) * (m + 1) + 4 * m + 11 + 2 * k;
    return 0;
  }
  IWORD ldc(IWORD solver) const {
    return solver == ORVK_QP_KKT_SPARSE ? std::min(mineq, std::max<IWORD>(0, n - meq)) : 0;
  }
};

// An array of exactly LEN elements on the heap (null for 0).
template <class T>
std::unique_ptr<T[]> exact(IWORD len) {
  return len > 0 ? std::make_unique<T[]>(static_cast<size_t>(len)) : nullptr;
}

struct Call {
  IWORD iret = -9, ifail = 0, ncact = -9, iter = -9, ising = 0;
  Vec x;
};

// One cold run of P (dense form) with the header's lengths, every array
// exactly sized; SHORT 1 (2) gives IWRKQP (RWRKQP) one word less than the
// total checked at entry.  HIN, CIN replace the compressed rows of P.
Call run_exact(const Problem& p, IWORD solver, int short_array = 0, const Csr* hin = nullptr,
               const Csr* cin = nullptr) {
  reset_blocks();
  ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = solver;
  const Csr h = hin ? *hin : lower_csr(p), c = cin ? *cin : rows_csr(p);
  const IWORD n = p.n, meq = p.meq, mineq = p.mineq, mact = ORVK_QP_MACT_ONE, iprint = 0;
  const IWORD nh = static_cast<IWORD>(h.ja.size()), nc = static_cast<IWORD>(c.ja.size());
  const Lengths L(h, c, meq);
  const IWORD liw = short_array == 1 ? L.toti() - 1 : L.toti();
  const IWORD lrw = short_array == 2 ? L.totr() - 1 : L.lrw(solver);
  const IWORD lrwles = L.lrwles(solver), liwles = L.liwles(solver), ldc = L.ldc(solver);
  auto iw = exact<IWORD>(liw), iwles = exact<IWORD>(liwles);
  auto rw = exact<double>(lrw), rwles = exact<double>(lrwles), cwork = exact<double>(ldc * L.kmax());
  auto g = exact<double>(n), b = exact<double>(meq + mineq), fes = exact<double>(mineq);
  auto x = exact<double>(n + meq + mineq);
  auto lact = exact<LWORD>(mineq);
  auto iah = exact<IWORD>(n + 1), jah = exact<IWORD>(nh), iac = exact<IWORD>(meq + mineq + 1);
  auto jac = exact<IWORD>(nc);
  auto hv = exact<double>(nh), av = exact<double>(nc);
  std::copy(p.g.begin(), p.g.end(), g.get());
  std::copy(p.b.begin(), p.b.end(), b.get());
  std::fill(fes.get(), fes.get() + mineq, -1e30);
  std::copy(h.ia.begin(), h.ia.end(), iah.get());
  std::copy(h.ja.begin(), h.ja.end(), jah.get());
  std::copy(h.a.begin(), h.a.end(), hv.get());
  std::copy(c.ia.begin(), c.ia.end(), iac.get());
  std::copy(c.ja.begin(), c.ja.end(), jac.get());
  std::copy(c.a.begin(), c.a.end(), av.get());
  Call r;
  double aphmax = 0;
  ORVK_QPSLV(&n, g.get(), iah.get(), jah.get(), hv.get(), &meq, &mineq, b.get(), iac.get(),
             jac.get(), av.get(), fes.get(), &mact, &r.ncact, &r.iter, x.get(), &lrw, rw.get(),
             &liw, iw.get(), nullptr, lact.get(), &iprint, &r.iret, &lrwles, rwles.get(), &liwles,
             iwles.get(), &r.ising, &aphmax, &ldc, cwork.get(), &r.ifail);
  r.x.assign(x.get(), x.get() + n + meq + mineq);
  return r;
}

// Ten streams blended into one unit of product: min sum c_j x_j + w/2
// sum (x_j - t_j)^2 with sum x_j = 1, a quality balance sum q_j x_j = 0.5
// (equalities), x_j <= 0.3 (rows 1..10), -x_j <= 0 (rows 11..20) and a
// vapour-pressure limit sum v_j x_j <= 0.45 (row 21).  At x = 0 the ten
// rows -x_j <= 0 hold with equality, more than N - MEQ = 8.
Problem blend() {
  Problem p;
  p.n = 10;
  p.meq = 2;
  p.mineq = 21;
  const int n = p.n;
  p.h.assign(n * n, 0.0);
  p.g.resize(n);
  for (int j = 0; j < n; ++j) {
    const double w = 2.0 + 0.1 * j, t = 0.1;
    p.h[j * n + j] = w;
    p.g[j] = (10.0 + 3.0 * ((j * 7) % 5)) / 10.0 - w * t;  // cost minus the target's pull
  }
  p.a.assign((p.meq + p.mineq) * n, 0.0);
  p.b.assign(p.meq + p.mineq, 0.0);
  for (int j = 0; j < n; ++j) {
    p.a[0 * n + j] = 1.0;
    p.a[1 * n + j] = 0.1 * j;  // quality of stream j
    p.a[(2 + j) * n + j] = 1.0;
    p.a[(12 + j) * n + j] = -1.0;
    p.a[22 * n + j] = 0.2 + 0.05 * ((j * 3) % 7);
  }
  p.b[0] = 1.0;
  p.b[1] = 0.5;
  for (int j = 0; j < n; ++j) p.b[2 + j] = 0.3;
  p.b[22] = 0.45;
  return p;
}

// Largest violation of the KKT conditions of P at the end layout of X:
// stationarity H x + g + A' (lambda, mu) = 0, the rows, mu >= 0 and
// complementarity.
double kkt_error(const Problem& p, const Vec& x) {
  const int n = p.n, m = p.meq + p.mineq;
  double err = 0;
  for (int j = 0; j < n; ++j) {
    double s = p.g[j];
    for (int i = 0; i < n; ++i) s += p.H(j, i) * x[i];
    for (int r = 0; r < m; ++r) s += p.A(r, j) * x[n + r];
    err = std::max(err, std::fabs(s));
  }
  for (int r = 0; r < m; ++r) {
    const double slack = p.b[r] - p.row_dot(r, x.data()), mu = x[n + r];
    if (r < p.meq) {
      err = std::max(err, std::fabs(slack));
    } else {
      err = std::max({err, -slack, -mu, std::fabs(mu * slack)});
    }
  }
  return err;
}

using QpslvLengthsTest = FreshBlocks;

// The arrays of one problem for a cold call and warm calls after it, each
// on the heap with exactly the length chosen, the work arrays of the KKT
// solvers null when their length is 0.
struct HeldRun {
  const Problem& p;
  IWORD solver, lrw, liw, lrwles, liwles, ldc;
  Csr h = lower_csr(p), c = rows_csr(p);
  IWORD n = p.n, meq = p.meq, mineq = p.mineq;
  std::unique_ptr<IWORD[]> iw = exact<IWORD>(liw), iwles = exact<IWORD>(liwles);
  std::unique_ptr<double[]> rw = exact<double>(lrw), rwles = exact<double>(lrwles),
                            cwork = exact<double>(ldc * (n + meq + mineq));
  std::unique_ptr<double[]> x = exact<double>(n + meq + mineq);
  std::unique_ptr<LWORD[]> lact = exact<LWORD>(mineq);

  // One call; WARM keeps the active set of the call before.
  Call run(IWORD mact, bool warm, IWORD iprint = 0) {
    ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = solver;
    ORVK_NLPINT[ORVK_NLPINT_WARM - 1] = warm ? ORVK_TRUE : ORVK_FALSE;
    Vec g = p.g, b = p.b, fes(std::max(mineq, IWORD(1)), -1e30);
    Call r;
    double aphmax = 0;
    ORVK_QPSLV(&n, g.data(), h.ia.data(), h.ja.data(), h.a.data(), &meq, &mineq, b.data(),
               c.ia.data(), c.ja.data(), c.a.data(), fes.data(), &mact, &r.ncact, &r.iter,
               x.get(), &lrw, rw.get(), &liw, iw.get(), nullptr, lact.get(), &iprint, &r.iret,
               &lrwles, rwles.get(), &liwles, iwles.get(), &r.ising, &aphmax, &ldc, cwork.get(),
               &r.ifail);
    r.x.assign(x.get(), x.get() + n + meq + mineq);
    return r;
  }
};

// Six variables, H tridiagonal (4 on the diagonal, 1 beside it, positive
// definite by Gershgorin), two equality rows, the bounds 0 <= x <= 4 as
// inequalities 1..12 and four general rows, all met by x0 = (2.3, 1.1,
// 2.7, 2.6, 2.6, 2.5).  At x = 0 the six rows -x_j <= 0 bind (four start
// active), and the iteration meets degenerate changes of the active set
// that leave x where it is and active sets it has solved before.
Problem tridiagonal_six() {
  const int n = 6;
  Vec h(n * n, 0.0);
  for (int i = 0; i < n; ++i) {
    h[i * n + i] = 4;
    if (i + 1 < n) h[i * n + i + 1] = h[(i + 1) * n + i] = 1;
  }
  return boxed(n, h, {7.7, 9.1, 9.0, 2.4, 2.8, 9.0}, 0.0, 4.0,
               {{0.0, 0.7, -0.4, 0.8, -1.0, 0.2}, {-0.1, -0.5, -0.5, 1.0, 0.9, -0.6}},
               {-0.33, 1.31},
               {{-0.1, -0.1, -0.5, 0.7, -0.4, -0.4},
                {0.6, -0.5, 0.7, 0.5, -0.1, -0.8},
                {-0.2, 0.5, -0.6, -0.9, 0.3, -1.0},
                {0.4, -0.4, -0.3, -0.5, -0.7, -0.3}},
               {-1.88, 1.81, -5.47, -4.01});
}

// A sparse strictly convex QP of N variables: H with about three random
// off-diagonal entries per row and a diagonal above the sum of their
// magnitudes, MEQ equality rows and NGEN general rows of up to eight
// random entries, all met by a point x0 inside the box [-1, 1] (the general
// rows with a slack below 0.05, so that many of them bind).
Problem sparse_box_problem(unsigned seed, int n, int meq, int ngen) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1), u01(0, 1);
  std::uniform_int_distribution<int> col(0, n - 1);
  Vec h(n * n, 0.0), g(n), x0(n);
  for (int i = 0; i < n; ++i)
    for (int t = 0; t < 3; ++t) {
      const int j = col(rng);
      const double v = u(rng);
      if (j == i) continue;
      h[i * n + j] += v;
      h[j * n + i] += v;
    }
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j)
      if (j != i) s += std::fabs(h[i * n + j]);
    h[i * n + i] = s + 0.5 + u01(rng);
  }
  for (double& v : g) v = 5 * u(rng);
  for (double& v : x0) v = 0.5 * u(rng);
  std::vector<Vec> ea(meq, Vec(n, 0.0)), ga(ngen, Vec(n, 0.0));
  Vec eb, gb;
  auto dot0 = [&](const Vec& r) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += r[j] * x0[j];
    return s;
  };
  for (Vec& r : ea) {
    for (int t = 0; t < 8; ++t) r[col(rng)] = u(rng);
    eb.push_back(dot0(r));
  }
  for (Vec& r : ga) {
    for (int t = 0; t < 8; ++t) r[col(rng)] = u(rng);
    gb.push_back(dot0(r) + 0.05 * u01(rng));
  }
  return boxed(n, h, g, -1, 1, ea, eb, ga, gb);
}

// The sparse solver at N = 160 with every array at exactly the header's
// length for the fill room LJ = max(15 NNZ, KMAX (KMAX + 3) / 2), the room
// that is enough for any run: the factors fill far beyond 15 entries per
// entry of the KKT matrix, and the run reaches the minimiser.  One word less
// of IWRKQP or RWRKQP is refused at entry with its line.
TEST_F(QpslvLengthsTest, SparseFillRoomGrowsWithTheArraysGiven) {
  const Problem p = sparse_box_problem(0, 160, 10, 30);
  const Csr h = lower_csr(p), c = rows_csr(p);
  const Lengths L(h, c, p.meq);
  const IWORD k = L.kmax(), extra = std::max<IWORD>(0, k * (k + 3) / 2 - 15 * L.nnz);
  for (int short_array = 0; short_array <= 2; ++short_array) {
    SCOPED_TRACE(short_array);
    HeldRun held{p,
                 ORVK_QP_KKT_SPARSE,
                 L.lrw(ORVK_QP_KKT_SPARSE) + extra - (short_array == 2 ? extra + 1 : 0),
                 L.toti() + extra - (short_array == 1 ? extra + 1 : 0),
                 L.lrwles(ORVK_QP_KKT_SPARSE) + 4 * extra,
                 L.liwles(ORVK_QP_KKT_SPARSE) + 4 * extra,
                 L.ldc(ORVK_QP_KKT_SPARSE)};
    orvika_test::UnitCapture cap(77);
    const Call r = held.run(ORVK_QP_MACT_ALL_OUT, false);
    if (short_array == 0) {
      EXPECT_EQ(r.iret, ORVK_QP_SOLVED) << cap.text();
      EXPECT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_LT(kkt_error(p, r.x), 1e-9);
    } else {
      EXPECT_EQ(r.iret, ORVK_QP_REFUSED);
      EXPECT_EQ(r.ifail, ORVK_QP_WORK_SHORT);
      const std::string total =
          std::to_string(short_array == 1 ? L.toti() : L.totr());
      EXPECT_EQ(cap.text(), std::string("\n     WORKING STORAGE FOR ") +
                                (short_array == 1 ? "IWRKQP" : "RWRKQP") +
                                " HAS TO BE INCREASED TO" +
                                std::string(6 - total.size(), ' ') + total + "\n\n");
    }
  }
}

// N = 33 variables, six independent equality rows and six combinations of
// them (MEQ = 12, rank 6), the box [-1, 1] and three general rows, the
// gradient large enough that many bounds bind.  The dependent rows allow
// N - 6 active rows, K up to 2N + 6; RWRKQP holds that order (5 words per
// order above 2N), IWLES and RWLES GMRES's lengths for KMAX = 2N exactly.
// The run takes active rows beyond N - MEQ only as far as GMRES's arrays
// hold the order, and reaches the minimiser; one word less of IWRKQP or
// RWRKQP is refused at entry.
TEST_F(QpslvLengthsTest, DependentRowsKeepGmresWithinItsLengths) {
  const int n = 33, nind = 6, ndep = 6;
  std::mt19937 rng(0);
  std::uniform_real_distribution<double> u(-1, 1), u01(0, 1);
  Vec m(n * n), hm(n * n, 0.0), g(n), x0(n);
  for (double& v : m) v = u(rng);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = i == j ? 0.5 : 0.0;
      for (int q = 0; q < n; ++q) s += m[q * n + i] * m[q * n + j] / n;
      hm[i * n + j] = s;
    }
  for (double& v : g) v = 20 * u(rng);
  for (double& v : x0) v = 0.5 * u(rng);
  std::vector<Vec> ea(nind, Vec(n));
  for (Vec& r : ea)
    for (double& v : r) v = u01(rng) < 0.6 ? u(rng) : 0.0;
  for (int d = 0; d < ndep; ++d) {
    Vec r(n, 0.0);
    for (int i = 0; i < nind; ++i) {
      const double cf = u01(rng) < 0.5 ? 0.0 : u(rng);
      for (int j = 0; j < n; ++j) r[j] += cf * ea[i][j];
    }
    ea.push_back(r);
  }
  Vec eb, gb;
  for (const Vec& r : ea) eb.push_back(std::inner_product(r.begin(), r.end(), x0.begin(), 0.0));
  std::vector<Vec> ga(3, Vec(n));
  for (Vec& r : ga) {
    for (double& v : r) v = u(rng);
    gb.push_back(std::inner_product(r.begin(), r.end(), x0.begin(), 0.0) + 0.1 + 0.5 * u01(rng));
  }
  const Problem p = boxed(n, hm, g, -1, 1, ea, eb, ga, gb);
  const Lengths L(lower_csr(p), rows_csr(p), p.meq);
  ASSERT_EQ(L.kmax(), 2 * n);
  const IWORD wider = 5 * (p.meq - nind);
  for (int short_array = 0; short_array <= 2; ++short_array) {
    SCOPED_TRACE(short_array);
    HeldRun held{p,
                 ORVK_QP_KKT_GMRES,
                 short_array == 2 ? L.totr() - 1 : L.lrw(ORVK_QP_KKT_GMRES) + wider,
                 L.toti() - (short_array == 1 ? 1 : 0),
                 L.lrwles(ORVK_QP_KKT_GMRES),
                 L.liwles(ORVK_QP_KKT_GMRES),
                 0};
    orvika_test::UnitCapture cap(77);
    const Call r = held.run(ORVK_QP_MACT_ONE, false);
    if (short_array == 0) {
      EXPECT_EQ(r.iret, ORVK_QP_SOLVED) << cap.text();
      EXPECT_EQ(r.ifail, ORVK_QP_WORK_OK);
      std::string why;
      EXPECT_TRUE(local_minimiser(p, r.x, 1e-8, why)) << why;
    } else {
      EXPECT_EQ(r.iret, ORVK_QP_REFUSED);
      EXPECT_EQ(r.ifail, ORVK_QP_WORK_SHORT);
      EXPECT_NE(cap.text().find(short_array == 1 ? "IWRKQP" : "RWRKQP"), std::string::npos);
    }
  }
}

// The dense solver with RWLES and IWLES null and of length 0, RWRKQP at the
// header's length for them (the finish's words beyond the partitions):
// every update variant, cold and then warm, reaches the minimiser (KKT
// conditions, and the one point of the enumeration of active sets, H being
// positive definite), and no curvature verdict is printed for this H.
TEST_F(QpslvLengthsTest, NullSolverWorkSufficesForEveryVariant) {
  const Problem p = tridiagonal_six();
  Vec xref;
  ASSERT_TRUE(brute_force(p, xref));
  const Lengths L(lower_csr(p), rows_csr(p), p.meq);
  for (IWORD mact : kVariants) {
    HeldRun held{p, ORVK_QP_KKT_DENSE, L.lrw(ORVK_QP_KKT_DENSE), L.toti(), 0, 0, 0};
    for (bool warm : {false, true}) {
      SCOPED_TRACE(testing::Message() << "MACT " << mact << (warm ? " warm" : " cold"));
      orvika_test::UnitCapture cap(77);
      const Call r = held.run(mact, warm, 1);
      ASSERT_EQ(r.iret, ORVK_QP_SOLVED);
      std::string why;
      EXPECT_TRUE(local_minimiser(p, r.x, 1e-9, why)) << why;
      for (int j = 0; j < p.n; ++j) EXPECT_NEAR(r.x[j], xref[j], 1e-9);
      EXPECT_EQ(cap.text().find("INDEFINITE"), std::string::npos);
    }
  }
}

// With exactly the header's lengths each KKT solver reaches the minimiser
// (KKT conditions to 1e-9); one word less of IWRKQP or RWRKQP is refused
// with IRET 5 and IFAIL 1 before anything is done.
TEST_F(QpslvLengthsTest, DocumentedLengthsSufficeAndOneWordLessIsRefused) {
  const Problem p = blend();
  for (IWORD solver : kKktSolvers) {
    SCOPED_TRACE(solver);
    {
      orvika_test::UnitCapture cap(77);
      const Call r = run_exact(p, solver);
      EXPECT_EQ(r.iret, ORVK_QP_SOLVED);
      EXPECT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_LT(kkt_error(p, r.x), 1e-9);
    }
    for (int which = 0; which < 2; ++which) {
      orvika_test::UnitCapture cap(77);
      const Call r = run_exact(p, solver, which + 1);
      EXPECT_EQ(r.iret, ORVK_QP_REFUSED);
      EXPECT_EQ(r.ifail, ORVK_QP_WORK_SHORT);
      // nnz(H) = 10, nnz(AC) = 10 + 9 + 10 + 10 + 10 = 49 (stream 0 has
      // quality 0).  IWRKQP: 8*21 + 3 + 30 + 2 + 1 + 15*59 = 1089 words;
      // RWRKQP: 2 + 42 + 120 + 4*15 + 15*59 = 1109 words.
      EXPECT_EQ(cap.text(), which == 0
                                ? "\n     WORKING STORAGE FOR IWRKQP HAS TO BE INCREASED TO  1089\n\n"
                                : "\n     WORKING STORAGE FOR RWRKQP HAS TO BE INCREASED TO  1109\n\n");
    }
  }
}

// At x = 0 ten rows -x_j <= 0 bind against N - MEQ = 8: the cold start
// takes eight and says so at print level 0, the one line of the run.
TEST_F(QpslvLengthsTest, ColdStartNoteIsPrintedAtLevelZero) {
  const Problem p = blend();
  orvika_test::UnitCapture cap(77);
  const Call r = run_exact(p, ORVK_QP_KKT_DENSE);
  EXPECT_EQ(r.iret, ORVK_QP_SOLVED);
  EXPECT_EQ(cap.text(), "\n    NO. of ACTIVE CONSTRAINTS > N-MEQ\n");
}

// Row pointers from 0 (a C caller's habit) are refused with their line,
// IRET 5 and IFAIL 1, not IRET 0.
TEST_F(QpslvLengthsTest, ZeroBasedRowsAreRefused) {
  const Problem p = blend();
  for (int which = 0; which < 2; ++which) {
    Csr h = lower_csr(p), c = rows_csr(p);
    Csr& z = which == 0 ? h : c;
    for (IWORD& v : z.ia) --v;
    orvika_test::UnitCapture cap(77);
    const Call r = run_exact(p, ORVK_QP_KKT_DENSE, 0, &h, &c);
    EXPECT_EQ(r.iret, ORVK_QP_REFUSED) << which;
    EXPECT_EQ(r.ifail, ORVK_QP_WORK_SHORT);
    EXPECT_EQ(cap.text(), "\n     INVALID PROBLEM SIZE OR ROW STRUCTURE\n");
  }
}

}  // namespace
