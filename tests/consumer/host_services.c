/* The services of a host simulator, written from orvika/host.h alone: a
 * program that defines them links the library without the stand-in
 * (`orvika::orvika`, `pkg-config orvika`).  Built with a client of
 * tests/consumer, it shows that the list of services is complete and that
 * the library runs on a host's own definitions.
 *
 * This host is minimal: messages and terminal pages go to standard output,
 * the pool has no room, no variable has a name and no host module exists. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "orvika/host.h"

IWORD VLK_GLOBAL[VLK_GLOBAL_WORDS] = {[VLK_W_REPUNIT - 1] = 6, [VLK_W_IMISVAL - 1] = -999999};
double VLK_RGLOB[VLK_RGLOB_WORDS] = {[VLK_W_RMISVAL - 1] = 1e35, [VLK_W_RTINY - 1] = 1e-30,
                                     [VLK_W_TLIMIT - 1] = 1e35};
IWORD VLK_ERRTWO[VLK_ERRTWO_WORDS] = {[VLK_W_QUOTCH - 1] = '"'};
IWORD VLK_FLES[VLK_FLES_WORDS] = {[VLK_W_TERMON - 1] = 1};
double VLK_PPRIV[VLK_PPRIV_WORDS];
IWORD VLK_DBGOUT[VLK_DBGOUT_WORDS];
IWORD VLK_IPOFF4[VLK_IPOFF4_WORDS] = {[VLK_W_NAMOFF - 1] = 1};
IWORD VLK_VLK[VLK_VLK_WORDS] = {[VLK_W_HWFDEN - 1] = 1};
IWORD VLK_INITV[VLK_INITV_WORDS];
IWORD VLK_PLEX[VLK_PLEX_WORDS];
char VLK_ERROUT[VLK_ERROUT_LINES][VLK_MSGLINE_LEN];
char VLK_MAXWRT[VLK_MAXWRT_LINES][VLK_MSGLINE_LEN];

/* Every message is let through. */
IWORD VLK_IRRCHK(const IWORD *name2, const IWORD *three, const IWORD *msgclass, const IWORD *opt,
                 const IWORD *imisval, const IWORD *zero1, const IWORD *zero2, const IWORD *two) {
  (void)name2, (void)three, (void)msgclass, (void)opt, (void)imisval, (void)zero1, (void)zero2,
      (void)two;
  return 1;
}

static void show(const char (*lines)[VLK_MSGLINE_LEN], IWORD n) {
  for (IWORD k = 0; k < n; ++k) {
    int len = VLK_MSGLINE_LEN;
    while (len > 0 && lines[k][len - 1] == ' ') --len;
    printf("host: %.*s\n", len, lines[k]);
  }
}
void VLK_ERRPRT(const IWORD *n) { show((const char (*)[VLK_MSGLINE_LEN])VLK_ERROUT, *n); }
void VLK_WRTTRM(const IWORD *n) { show((const char (*)[VLK_MSGLINE_LEN])VLK_MAXWRT, *n); }

/* The largest |V(i) SCALE(i)| above THRESH, largest first. */
void VLK_NLARGE(const IWORD *n, const IWORD *nmax, const IWORD *mode, const double *v,
                const double *scale, const double *thresh, IWORD *nfound, IWORD *ilist,
                double *val) {
  (void)mode;
  *nfound = 0;
  for (IWORD i = 1; i <= *n; ++i) {
    const double a = v[i - 1] * scale[i - 1], m = a < 0 ? -a : a;
    if (!(m > *thresh)) continue;
    IWORD k = *nfound < *nmax ? (*nfound)++ : *nmax;
    while (k > 0) {
      const double b = val[k - 1] < 0 ? -val[k - 1] : val[k - 1];
      if (b >= m) break;
      if (k < *nmax) ilist[k] = ilist[k - 1], val[k] = val[k - 1];
      --k;
    }
    if (k < *nmax) ilist[k] = i, val[k] = a;
  }
}

void VLK_TIMINT(const IWORD *mode, double *ref, double *t) {
  (void)mode, (void)ref;
  *t = (double)clock() / CLOCKS_PER_SEC;
}

void VLK_PPENT(void) {}
void VLK_PPITER(void) {}
void VLK_PPEXT(void) {}

/* No host module: every look-up fails, so nothing is ever called. */
void VLK_GETFNC(const IWORD *mod4, const IWORD *func5, IWORD *handle) {
  (void)mod4, (void)func5;
  *handle = 0;
}
void VLK_DOCALL(const IWORD *handle, ORVK_ARGS80) { (void)handle; }

/* No room in the pool: the callers report without their lists. */
void VLK_ALLOCI(const IWORD *n, IWORD *handle, IWORD *offset) {
  (void)n;
  *handle = 0;
  *offset = 1;
}
void VLK_ATFREE(IWORD *handle) { *handle = 0; }

void VLK_IAPWRI(const IWORD *value, char *text, IWORD *length, int64_t text_len) {
  (void)value, (void)text, (void)text_len;
  *length = 0;
}
IWORD VLK_STRLEN(const char *text, int64_t text_len) {
  while (text_len > 0 && text[text_len - 1] == ' ') --text_len;
  return text_len;
}

/* Text files are not offered: the open fails. */
IWORD RTO_SHARE_OPENEW(IWORD *unit, const char *name, IWORD *priv, int64_t name_len) {
  (void)unit, (void)name, (void)priv, (void)name_len;
  return 1;
}
