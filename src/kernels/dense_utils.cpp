// Small dense-matrix tools: identity, symmetric packing, products, block
// copies, clearing, scaling, transposition, sums, trace of a product, an
// in-place inverse without pivoting and a sign-pattern test.
//
// Matrices are column-major.  Block routines address A(IOA+i, JOA+j) of an
// array with leading dimension LDA; contiguous routines address an r x c
// matrix stored in the r*c words after word IOA.  Sizes <= 0 give an empty
// operation; offsets are the caller's responsibility.

#include "frame/views.hpp"
#include "kernels/constants.hpp"
#include "kernels/dense.hpp"

namespace orvika {

// Y(IOY+i) := column i of the N x M matrix stored after word IOA, dotted with X(IOX+1..IOX+N), so
// Y gets that matrix's transpose times X; N <= 0 writes zeros.
void MTVMUL(IWORD M, IWORD N, IWORD IOA, const double* A, IWORD IOX, const double* X,
            IWORD IOY, double* Y) {
  if (M <= 0) return;
  const Mat1<const double> a(A + IOA, N);  // N x M
  const Vec1<const double> x(X + IOX);
  const Vec1<double> y(Y);
  for (IWORD i = 1; i <= M; ++i) {
    double s = 0.0;
    for (IWORD k = 1; k <= N; ++k) s += a(k, i) * x(k);
    y(IOY + i) = s;
  }
}

// Y(IOY+i) := row i of the M x N block at A(IOA+1, JOA+1), with leading dimension LDA, times
// X(IOX+1..IOX+N).
void MRVMUL(IWORD M, IWORD N, IWORD LDA, IWORD IOA, IWORD JOA, const double* A, IWORD IOX,
            const double* X, IWORD IOY, double* Y) {
  if (M <= 0) return;
  const Mat1<const double> a(A, LDA);
  const Vec1<const double> x(X);
  const Vec1<double> y(Y);
  for (IWORD i = 1; i <= M; ++i) {
    double s = 0.0;
    for (IWORD j = 1; j <= N; ++j) s += a(IOA + i, JOA + j) * x(IOX + j);
    y(IOY + i) = s;
  }
}

// C (K x M) := B (K x N) times A (N x M), all three contiguous after their offsets. REDHES relies
// on this to form P A and then AP Z.
void MRMULT(IWORD M, IWORD N, IWORD IOA, const double* A, IWORD K, IWORD IOB, const double* B,
            IWORD IOC, double* C) {
  if (M <= 0 || K <= 0) return;
  const Mat1<const double> am(A + IOA, N), bm(B + IOB, K);  // N x M, K x N
  const Mat1<double> cm(C + IOC, K);                          // K x M
  for (IWORD i = 1; i <= M; ++i) {
    const Vec1<double> c(cm.col(i));
    // Each column of C is cleared just before it is accumulated, so the caller need not zero C,
    // and N <= 0 leaves C all zeros.
    for (IWORD k = 1; k <= K; ++k) c(k) = 0.0;
    for (IWORD j = 1; j <= N; ++j) {
      const double a = am(j, i);
      const Vec1<const double> b(bm.col(j));
      for (IWORD k = 1; k <= K; ++k) c(k) += b(k) * a;
    }
  }
}

// C block := ALPHA A block + BETA B block, element by element. There is no size test: M or N <= 0
// simply runs no loop.
void MRADD(IWORD M, IWORD N, double ALPHA, IWORD LDA, IWORD IOA, IWORD JOA, const double* A,
           double BETA, IWORD LDB, IWORD IOB, IWORD JOB, const double* B, IWORD LDC, IWORD IOC,
           IWORD JOC, double* C) {
  const Mat1<const double> a(A, LDA), b(B, LDB);
  const Mat1<double> c(C, LDC);
  for (IWORD j = 1; j <= N; ++j)
    for (IWORD i = 1; i <= M; ++i)
      c(IOC + i, JOC + j) = ALPHA * a(IOA + i, JOA + j) + BETA * b(IOB + i, JOB + j);
}

void MRCOPY(IWORD M, IWORD N, IWORD LDA, IWORD IOA, IWORD JOA, const double* A, IWORD LDB,
            IWORD IOB, IWORD JOB, double* B) {
  const Mat1<const double> a(A, LDA);
  const Mat1<double> b(B, LDB);
  for (IWORD j = 1; j <= N; ++j)
    for (IWORD i = 1; i <= M; ++i) b(IOB + i, JOB + j) = a(IOA + i, JOA + j);
}

// The argument order is LDA, M, IOA, N, JOA, unlike the other block routines.
void MRZERO(IWORD LDA, IWORD M, IWORD IOA, IWORD N, IWORD JOA, double* A) {
  const Mat1<double> a(A, LDA);
  for (IWORD j = 1; j <= N; ++j)
    for (IWORD i = 1; i <= M; ++i) a(IOA + i, JOA + j) = 0.0;
}

// B(IOB+k) := X A(IOA+k) for the N*M words taken as one run.
void MRSCAL(IWORD N, IWORD M, IWORD IOA, const double* A, double X, IWORD IOB, double* B) {
  if (N <= 0 || M <= 0) return;
  const IWORD nm = N * M;
  const Vec1<const double> a(A + IOA);
  const Vec1<double> b(B + IOB);
  for (IWORD k = 1; k <= nm; ++k) b(k) = X * a(k);
}

// Every word of B(IOB+1..IOB+M*N) receives an element, so nothing outside
// that range is touched.
void MRTRAN(IWORD M, IWORD N, IWORD IOA, const double* A, IWORD IOB, double* B) {
  if (M <= 0 || N <= 0) return;
  const Mat1<const double> a(A + IOA, N);  // N x M
  const Mat1<double> b(B + IOB, M);        // M x N
  // A is read as N x M and B is written as M x N. For example, A(i, j) of a 3 x 2 A goes to B(j,
  // i) of a 2 x 3 B.
  for (IWORD j = 1; j <= M; ++j)
    for (IWORD i = 1; i <= N; ++i) b(j, i) = a(i, j);
}

void MVCOPY(IWORD NR, IWORD NC, IWORD IOFF, double* V, IWORD IOA, IWORD JOA, IWORD LDA,
            double* A, IWORD MODE) {
  if (MODE != kernel_k::kVectorToBlock && MODE != kernel_k::kBlockToVector) return;
  // The vector holds the block by rows: NC consecutive words per row. With NC = 3, V(IOFF+4) is
  // block element (2, 1), that is A(IOA+2, JOA+1).
  const Mat1<double> vm(V + IOFF, NC);  // vm(j, i) = V(IOFF+(i-1)NC+j)
  const Mat1<double> am(A, LDA);
  for (IWORD j = 1; j <= NC; ++j)
    for (IWORD i = 1; i <= NR; ++i) {
      double& v = vm(j, i);
      double& a = am(IOA + i, JOA + j);
      // MODE 1 copies the vector into the block and MODE 2 copies the block back; any other MODE
      // was already rejected above.
      if (MODE == kernel_k::kVectorToBlock)
        a = v;
      else
        v = a;
    }
}

// T := trace(A B) = the sum over i and j of A(i, j) B(j, i), read from the leading N x N parts. N
// <= 0 gives 0.
void TRPROD(IWORD N, IWORD LDA, const double* A, IWORD LDB, const double* B, double& T) {
  const Mat1<const double> a(A, LDA), b(B, LDB);
  double t = 0.0;
  for (IWORD i = 1; i <= N; ++i)
    for (IWORD j = 1; j <= N; ++j) t += a(i, j) * b(j, i);
  T = t;
}

// Gauss-Jordan inversion in place without pivoting. The step-k pivot is the diagonal element as
// left by the earlier steps, and it is not tested: a zero gives an infinite reciprocal. For N = 1,
// A = (4) becomes (0.25).
void MRINV(IWORD N, double* A) {
  if (N <= 0) return;
  const Mat1<double> a(A, N);
  for (IWORD k = 1; k <= N; ++k) {
    a(k, k) = 1.0 / a(k, k);
    const double piv = a(k, k);
    const Vec1<const double> ck(a.col(k));
    for (IWORD j = 1; j <= N; ++j) {
      if (j == k) continue;
      const Vec1<double> cj(a.col(j));
      cj(k) *= piv;
      const double akj = cj(k);
      // Row k is skipped because cj(k) already holds the scaled entry that the other rows subtract
      // with.
      for (IWORD i = 1; i <= k - 1; ++i) cj(i) -= ck(i) * akj;
      for (IWORD i = k + 1; i <= N; ++i) cj(i) -= ck(i) * akj;
    }
    // Column k is scaled only after every other column is updated, because those updates read its
    // old values through ck.
    for (IWORD i = 1; i <= N; ++i)
      if (i != k) a(i, k) = -a(i, k) * piv;
  }
}

void MSGNCK(IWORD N, const double* A, LWORD& L) {
  const Mat1<const double> a(A, N);
  for (IWORD j = 1; j <= N; ++j)
    for (IWORD i = 1; i <= N; ++i) {
      const double v = a(i, j);
      // L is true only when every diagonal element is >= 0 and every off-diagonal element is <= 0.
      // A NaN fails both tests, and N <= 0 gives true.
      const bool ok = (i == j) ? (v >= 0.0) : (v <= 0.0);
      if (!ok) {
        L = ORVK_FALSE;
        return;
      }
    }
  L = ORVK_TRUE;
}

}  // namespace orvika

using namespace orvika;

/* ORVK_MIDENT: documented in <orvika/kernels_dense.h>. */
extern "C" ORVK_API void ORVK_MIDENT(const IWORD* N, const IWORD* IOFF, double* A) {
  const IWORD n = *N, ioff = *IOFF;
  if (n < 1 || ioff < 0) return;
  const Vec1<double> v(A + ioff);
  const Mat1<double> a(A + ioff, n);
  // All n*n words after IOFF are cleared first, so only the diagonal ends nonzero.
  for (IWORD k = 1; k <= n * n; ++k) v(k) = 0.0;
  for (IWORD i = 1; i <= n; ++i) a(i, i) = 1.0;
}

/* ORVK_MPACK: documented in <orvika/kernels_dense.h>. */
extern "C" ORVK_API void ORVK_MPACK(const IWORD* N, const double* A, double* AP, const IWORD* MODE) {
  const IWORD n = *N, mode = *MODE;
  if (n < 1) return;
  const Mat1<const double> a(A, n);
  const Vec1<double> ap(AP);
  // The packed triangle holds n(n+1)/2 words, for example 6 for n = 3. It is cleared first, so a
  // MODE other than 1 or 2 leaves AP all zeros.
  const IWORD np = n * (n + 1) / 2;
  for (IWORD k = 1; k <= np; ++k) ap(k) = 0.0;
  IWORD pos = 0;
  if (mode == kernel_k::kPackUpper) {
    // Upper packing goes by columns: A(1,1), A(1,2), A(2,2), A(1,3) and so on. Lower packing gives
    // A(1,1), A(2,1), ..., A(n,1), A(2,2) and so on.
    for (IWORD j = 1; j <= n; ++j)
      for (IWORD i = 1; i <= j; ++i) ap(++pos) = a(i, j);
  } else if (mode == kernel_k::kPackLower) {
    for (IWORD j = 1; j <= n; ++j)
      for (IWORD i = j; i <= n; ++i) ap(++pos) = a(i, j);
  }
}

/* ORVK_MUNPAK: documented in <orvika/kernels_dense.h>. */
extern "C" ORVK_API void ORVK_MUNPAK(const IWORD* N, const double* AP, double* A, const IWORD* MODE) {
  const IWORD n = *N, mode = *MODE;
  if (n < 1 || (mode != kernel_k::kPackUpper && mode != kernel_k::kPackLower)) return;
  const Vec1<const double> ap(AP);
  const Mat1<double> a(A, n);
  IWORD pos = 0;
  // The packed words are read in the order MPACK writes them for the same MODE, and each value
  // goes to both (i, j) and (j, i), so A comes out symmetric.
  for (IWORD j = 1; j <= n; ++j) {
    const IWORD i0 = (mode == kernel_k::kPackUpper) ? 1 : j;
    const IWORD i1 = (mode == kernel_k::kPackUpper) ? j : n;
    for (IWORD i = i0; i <= i1; ++i) {
      const double v = ap(++pos);
      a(i, j) = v;
      a(j, i) = v;
    }
  }
}
