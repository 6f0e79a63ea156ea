// A small stand-in for the host simulator's services, so that the library
// can be built, tested and demonstrated without the host.  It keeps logs
// that tests read back through host_stub.h.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../frame/hostdata.hpp"
#include "orvika/host_stub.h"

extern "C" {
// The host's global blocks, defined with C linkage so that the views of hostdata.hpp resolve to
// them; the static Init below fills them when this file is loaded.
ORVK_HOST_API IWORD VLK_GLOBAL[VLK_GLOBAL_WORDS];
ORVK_HOST_API double VLK_RGLOB[VLK_RGLOB_WORDS];
ORVK_HOST_API IWORD VLK_ERRTWO[VLK_ERRTWO_WORDS];
ORVK_HOST_API IWORD VLK_FLES[VLK_FLES_WORDS];
ORVK_HOST_API double VLK_PPRIV[VLK_PPRIV_WORDS];
ORVK_HOST_API IWORD VLK_DBGOUT[VLK_DBGOUT_WORDS];
ORVK_HOST_API IWORD VLK_IPOFF4[VLK_IPOFF4_WORDS];
ORVK_HOST_API IWORD VLK_VLK[VLK_VLK_WORDS];
ORVK_HOST_API IWORD VLK_INITV[VLK_INITV_WORDS];
ORVK_HOST_API IWORD VLK_PLEX[VLK_PLEX_WORDS];
// Message lines are fixed-width, blank-padded texts with no terminator, read back with their
// trailing blanks removed.
ORVK_HOST_API char VLK_ERROUT[VLK_ERROUT_LINES][VLK_MSGLINE_LEN];
ORVK_HOST_API char VLK_MAXWRT[VLK_MAXWRT_LINES][VLK_MSGLINE_LEN];
}

namespace {

using Lines = std::vector<std::string>;

struct HostState {
  // The answer VLK_IRRCHK gives once the call number has run past the script.
  IWORD filter_answer = 1;
  std::vector<IWORD> filter_script;
  std::vector<orvk_host_filter_call> filter_calls;
  std::vector<Lines> messages;
  std::vector<Lines> pages;
  // pool: offset -> size of each live reservation, by handle
  std::map<IWORD, std::pair<IWORD, IWORD>> reservations;
  // Handles only grow and are never reused until a reset, so 0 can stand for no reservation.
  IWORD next_handle = 1;
  // How many of the coming VLK_ALLOCI calls fail on purpose.
  IWORD fail_next = 0;
  std::map<IWORD, std::string> varnames;
  std::map<IWORD, IWORD> varname_lengths;  // forced lengths of VLK_IAPWRI
  std::vector<IWORD> hook_script;
  bool hook_disabled = false;
  size_t hook_calls = 0;
  // The 80 pointers of the last QL_ACNVGD call.
  void* hook_args[80] = {};
  orvk_host_hook_fn hook_fn = nullptr;
  void* hook_ctx = nullptr;
  // When positive, VLK_TIMINT reports a simulated clock that advances by this step on each call,
  // in place of real time.
  double timer_step = 0.0;
  double timer_now = 0.0;
  IWORD pp_ent = 0, pp_iter = 0, pp_ext = 0;
};

// Made on first use, so the state is ready even when it is reached during the static
// initialization of another file.
HostState& st() {
  static HostState s;
  return s;
}

// LINE without its trailing blanks.
std::string_view trimmed_view(const char* line, size_t len) {
  // The result points into LINE, so it stays valid only as long as LINE does.
  std::string_view s(line, len);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string trimmed(const char* line, size_t len) { return std::string(trimmed_view(line, len)); }

// The defaults of the host's words, as a host sets them up for a run: the
// report unit 6, the missing markers (-999999, 1e35), the negligible
// magnitude 1e-30 of the simulator and of its root finders, no time limit
// (1e35 s), the packing ratio 4 / 1, the double quote around values,
// terminal output on, species names from pool position 1.
constexpr IWORD kReportUnit = 6;
constexpr IWORD kIntMissing = -999999;
constexpr IWORD kPackNumerator = 4;
constexpr IWORD kPackDenominator = 1;
constexpr double kRealMissing = 1.0e35;
constexpr double kTiny = 1.0e-30;
constexpr double kNoTimeLimit = 1.0e35;
// The quote character in the low byte, the other seven bytes blank.
constexpr IWORD kQuoteWord =
    '"' | (static_cast<IWORD>(0x20202020) << 32) | (static_cast<IWORD>(0x202020) << 8);
constexpr IWORD kTerminalOn = 1;
constexpr IWORD kNamesAt = 1;
// The handle VLK_GETFNC gives QL_ACNVGD of QUELTOOL, the only routine the
// stand-in knows (0: none).
constexpr IWORD kAcnvgdHandle = 1;
// A variable's text is at most 80 characters, the length the library
// passes to VLK_IAPWRI.
constexpr int64_t kVarTextChars = 80;

// The memsets come first, so every word not set below holds 0 and every message line is all
// blanks.
void set_defaults() {
  std::memset(VLK_GLOBAL, 0, sizeof VLK_GLOBAL);
  std::memset(VLK_RGLOB, 0, sizeof VLK_RGLOB);
  std::memset(VLK_ERRTWO, 0, sizeof VLK_ERRTWO);
  std::memset(VLK_FLES, 0, sizeof VLK_FLES);
  std::memset(VLK_PPRIV, 0, sizeof VLK_PPRIV);
  std::memset(VLK_DBGOUT, 0, sizeof VLK_DBGOUT);
  std::memset(VLK_IPOFF4, 0, sizeof VLK_IPOFF4);
  std::memset(VLK_VLK, 0, sizeof VLK_VLK);
  std::memset(VLK_INITV, 0, sizeof VLK_INITV);
  std::memset(VLK_PLEX, 0, sizeof VLK_PLEX);
  std::memset(VLK_ERROUT, ' ', sizeof VLK_ERROUT);
  std::memset(VLK_MAXWRT, ' ', sizeof VLK_MAXWRT);
  using namespace orvika::host;
  global_words()(VLK_W_REPUNIT) = kReportUnit;
  global_words()(VLK_W_IMISVAL) = kIntMissing;
  global_words()(VLK_W_HWFNUM) = kPackNumerator;
  vlk_words()(VLK_W_HWFDEN) = kPackDenominator;
  rglob_words()(VLK_W_RMISVAL) = kRealMissing;
  rglob_words()(VLK_W_RTINY) = kTiny;
  rglob_words()(VLK_W_TLIMIT) = kNoTimeLimit;
  errtwo_words()(VLK_W_QUOTCH) = kQuoteWord;
  fles_words()(VLK_W_TERMON) = kTerminalOn;
  ppriv_words()(VLK_W_PTINY) = kTiny;
  ipoff4_words()(VLK_W_NAMOFF) = kNamesAt;
}

// The stand-in's blocks hold their defaults from load time on.
struct Init {
  // Runs set_defaults during this file's static initialization, before any test can read the
  // blocks.
  Init() { set_defaults(); }
} g_init;

}  // namespace

extern "C" {

// Restores the default words and clears every log, script, reservation, counter, hook callback and
// the simulated clock.
ORVK_HOST_API void orvk_host_reset(void) {
  set_defaults();
  st() = HostState{};
}

// Clears the script, so the fixed answer applies from the next call on.
ORVK_HOST_API void orvk_host_set_filter(IWORD answer) {
  st().filter_answer = answer;
  st().filter_script.clear();
}

// Entries are indexed by the number of filter calls since the last reset, not since the script was
// set. After 3 calls, a script {0, 1} gives call index 3, which is past its end, so filter_answer
// is used.
ORVK_HOST_API void orvk_host_set_filter_script(const IWORD* script, size_t count) {
  st().filter_script.assign(script, script + count);
}

ORVK_HOST_API size_t orvk_host_filter_calls(void) { return st().filter_calls.size(); }

// Returns -1 for an out-of-range K or a null OUT, and 0 after copying the record.
ORVK_HOST_API int orvk_host_filter_call_get(size_t k, orvk_host_filter_call* out) {
  if (k >= st().filter_calls.size() || !out) return -1;
  *out = st().filter_calls[k];
  return 0;
}

ORVK_HOST_API size_t orvk_host_messages(void) { return st().messages.size(); }
ORVK_HOST_API size_t orvk_host_message_lines(size_t msg) {
  return msg < st().messages.size() ? st().messages[msg].size() : 0;
}
// Null when MSG or LINE is out of range.
ORVK_HOST_API const char* orvk_host_message_line(size_t msg, size_t line) {
  if (msg >= st().messages.size() || line >= st().messages[msg].size()) return nullptr;
  return st().messages[msg][line].c_str();
}
ORVK_HOST_API size_t orvk_host_terminal_pages(void) { return st().pages.size(); }
ORVK_HOST_API size_t orvk_host_terminal_lines(size_t page) {
  return page < st().pages.size() ? st().pages[page].size() : 0;
}
ORVK_HOST_API const char* orvk_host_terminal_line(size_t page, size_t line) {
  if (page >= st().pages.size() || line >= st().pages[page].size()) return nullptr;
  return st().pages[page][line].c_str();
}

// Counts the reservations not yet freed by VLK_ATFREE.
ORVK_HOST_API IWORD orvk_host_pool_outstanding(void) {
  return static_cast<IWORD>(st().reservations.size());
}
// The next COUNT VLK_ALLOCI calls fail and return handle 0.
ORVK_HOST_API void orvk_host_pool_fail_next(IWORD count) { st().fail_next = count; }

// VLK_IAPWRI reports LENGTH for VALUE in place of the real length; the text it writes is
// unchanged.
ORVK_HOST_API void orvk_host_set_varname_length(IWORD value, IWORD length) {
  st().varname_lengths[value] = length;
}

// Names are cut to 80 characters; a null NAME stores an empty name, which still replaces the VAR
// default.
ORVK_HOST_API void orvk_host_set_varname(IWORD value, const char* name) {
  st().varnames[value] = name ? std::string(name).substr(0, 80) : std::string();
}

// Indexed like the filter script, by the number of QL_ACNVGD calls since the last reset.
ORVK_HOST_API void orvk_host_set_hook_script(const IWORD* script, size_t count) {
  st().hook_script.assign(script, script + count);
}
ORVK_HOST_API void orvk_host_set_hook_disabled(int disabled) { st().hook_disabled = disabled != 0; }
ORVK_HOST_API size_t orvk_host_hook_calls(void) { return st().hook_calls; }
ORVK_HOST_API void* const* orvk_host_hook_last_args(void) { return st().hook_args; }
ORVK_HOST_API void orvk_host_set_hook_callback(orvk_host_hook_fn fn, void* ctx) {
  st().hook_fn = fn;
  st().hook_ctx = ctx;
}

// Restarts the simulated clock at 0; a step of 0 or less switches back to real time.
ORVK_HOST_API void orvk_host_set_timer_step(double step) {
  st().timer_step = step;
  st().timer_now = 0.0;
}

// Any null pointer is skipped.
ORVK_HOST_API void orvk_host_pp_counts(IWORD* ent, IWORD* iter, IWORD* ext) {
  if (ent) *ent = st().pp_ent;
  if (iter) *iter = st().pp_iter;
  if (ext) *ext = st().pp_ext;
}

// ---- the host routines -------------------------------------------------------

ORVK_HOST_API IWORD VLK_IRRCHK(const IWORD* name2, const IWORD* three, const IWORD* msgclass,
                               const IWORD* opt, const IWORD* imisval, const IWORD* zero1,
                               const IWORD* zero2, const IWORD* two) {
  // Every pointer may be null and is then read as 0. The call is logged, and the answer is the
  // script entry for this call's index, or filter_answer past its end.
  HostState& s = st();
  orvk_host_filter_call c{};
  if (name2) {
    // Takes the first four bytes in memory of each of the two words, giving an eight-character
    // name.
    std::memcpy(c.name, &name2[0], 4);
    std::memcpy(c.name + 4, &name2[1], 4);
  }
  c.name[8] = '\0';
  c.three = three ? *three : 0;
  c.msgclass = msgclass ? *msgclass : 0;
  c.opt0 = opt ? *opt : 0;
  c.imisval = imisval ? *imisval : 0;
  c.zero1 = zero1 ? *zero1 : 0;
  c.zero2 = zero2 ? *zero2 : 0;
  c.two = two ? *two : 0;
  // Keeps the pointer itself as well, so tests can see which address was passed.
  c.opt = opt;
  const size_t call = s.filter_calls.size();  // 0-based, as the script
  s.filter_calls.push_back(c);
  if (call < s.filter_script.size()) return s.filter_script[call];
  return s.filter_answer;
}

// Logs the first N lines of VLK_ERROUT as one message. N is capped at the line count, and a null,
// zero or negative N still logs an empty message.
ORVK_HOST_API void VLK_ERRPRT(const IWORD* n) {
  Lines msg;
  IWORD m = n ? *n : 0;
  if (m > VLK_ERROUT_LINES) m = VLK_ERROUT_LINES;
  for (IWORD k = 0; k < m; ++k) msg.push_back(trimmed(VLK_ERROUT[k], VLK_MSGLINE_LEN));
  st().messages.push_back(msg);
}

// The same as VLK_ERRPRT, for the terminal lines of VLK_MAXWRT.
ORVK_HOST_API void VLK_WRTTRM(const IWORD* n) {
  Lines page;
  IWORD m = n ? *n : 0;
  if (m > VLK_MAXWRT_LINES) m = VLK_MAXWRT_LINES;
  for (IWORD k = 0; k < m; ++k) page.push_back(trimmed(VLK_MAXWRT[k], VLK_MSGLINE_LEN));
  st().pages.push_back(page);
}

ORVK_HOST_API void VLK_NLARGE(const IWORD* n, const IWORD* nmax, const IWORD* mode, const double* v,
                              const double* scale, const double* thresh, IWORD* nfound, IWORD* ilist,
                              double* val) {
  // The largest |V(i)*S(i)| above the threshold, in descending order.
  const orvika::Vec1<const double> V(v), S(scale);
  const orvika::Vec1<IWORD> IL(ilist);
  const orvika::Vec1<double> VAL(val);
  IWORD cnt = 0;
  constexpr IWORD kMostListed = 10;  // the host lists at most ten values
  // With NMAX null the limit is 10; an NMAX of 0 or less keeps nothing.
  IWORD lim = (nmax && *nmax < kMostListed) ? *nmax : kMostListed;
  IWORD nn = n ? *n : 0;
  double th = thresh ? *thresh : 0.0;
  for (IWORD i = 1; i <= nn; ++i) {
    // A null SCALE counts as a factor of 1 for each value.
    double a = V(i) * (scale ? S(i) : 1.0);
    double aa = a < 0 ? -a : a;
    // Written as a negation so that a NaN product is skipped too.
    if (!(aa > th)) continue;
    // The slot of A among the CNT kept: smaller ones move one slot down.
    IWORD pos = cnt + 1;
    // Insertion sort on magnitude. Equal magnitudes keep the earlier index above. When the list is
    // full, the smallest entry is shifted out. With lim 2 holding |5| and |3|, a new 4 leaves pos
    // 3 uncopied (so 3 drops out), moves 3 up to pos 2, stops under 5, and ends as {5, 4} with cnt
    // still 2.
    while (pos > 1) {
      const IWORD above = pos - 1;
      double b = VAL(above) < 0 ? -VAL(above) : VAL(above);
      if (b >= aa) break;
      if (pos <= lim) {
        IL(pos) = IL(above);
        VAL(pos) = VAL(above);
      }
      pos = above;
    }
    if (pos <= lim) {
      IL(pos) = i;
      VAL(pos) = a;
      if (cnt < lim) ++cnt;
    }
  }
  *nfound = cnt;
}

ORVK_HOST_API void VLK_TIMINT(const IWORD* mode, double* ref, double* t) {
  HostState& s = st();
  // Simulated time: 0.5, 1.0, 1.5 and so on for a step of 0.5.
  if (s.timer_step > 0) {
    s.timer_now += s.timer_step;
    *t = s.timer_now;
    return;
  }
  using clock = std::chrono::steady_clock;
  // Set on the first real-time call, so real time counts seconds from that call.
  static const clock::time_point start = clock::now();
  *t = std::chrono::duration<double>(clock::now() - start).count();
}

// Counters that tests read back through orvk_host_pp_counts.
ORVK_HOST_API void VLK_PPENT(void) { ++st().pp_ent; }
ORVK_HOST_API void VLK_PPITER(void) { ++st().pp_iter; }
ORVK_HOST_API void VLK_PPEXT(void) { ++st().pp_ext; }

// kAcnvgdHandle stands for QL_ACNVGD of module QUELTOOL, the only routine known.
ORVK_HOST_API void VLK_GETFNC(const IWORD* mod4, const IWORD* func5, IWORD* handle) {
  // Each word gives its first four bytes, making a 16-character module name and a 20-character
  // function name. The extra zeroed byte ends each text, and both are trimmed before comparison.
  char mod[17] = {}, fn[21] = {};
  for (int k = 0; k < 4; ++k) std::memcpy(mod + 4 * k, &mod4[k], 4);
  for (int k = 0; k < 5; ++k) std::memcpy(fn + 4 * k, &func5[k], 4);
  std::string m = trimmed(mod, 16), f = trimmed(fn, 20);
  *handle = (!st().hook_disabled && m == "QUELTOOL" && f == "QL_ACNVGD") ? kAcnvgdHandle : 0;
}

// Lists the 80 parameter names a1..a10 through h1..h10 in order, for forwarding them unchanged.
#define ORVK_PASS10(p) p##1, p##2, p##3, p##4, p##5, p##6, p##7, p##8, p##9, p##10
#define ORVK_PASS80 ORVK_PASS10(a), ORVK_PASS10(b), ORVK_PASS10(c), ORVK_PASS10(d), \
  ORVK_PASS10(e), ORVK_PASS10(f), ORVK_PASS10(g), ORVK_PASS10(h)

ORVK_HOST_API void VLK_DOCALL(const IWORD* handle, ORVK_ARGS80) {
  // Only kAcnvgdHandle dispatches; a null handle or any other value does nothing.
  if (!handle || *handle != kAcnvgdHandle) return;
  QL_ACNVGD(ORVK_PASS80);
}

// Saves the 80 pointers, then sets the word that a5 points to to this call's script flag (0 past
// the script's end). After that it calls the test callback, if one is set, with the saved array.
ORVK_HOST_API void QL_ACNVGD(ORVK_ARGS80) {
  HostState& s = st();
  void* args[80] = {ORVK_PASS80};
  std::memcpy(s.hook_args, args, sizeof args);
  const size_t call = s.hook_calls++;  // 0-based, as the script
  IWORD flag = call < s.hook_script.size() ? s.hook_script[call] : 0;
  if (a5) *static_cast<IWORD*>(a5) = flag;
  if (s.hook_fn) s.hook_fn(s.hook_ctx, s.hook_args);
}

// A first-fit allocator over the VLK_PLEX_WORDS pool. On failure the handle is 0 and OFFSET is
// left untouched.
ORVK_HOST_API void VLK_ALLOCI(const IWORD* n, IWORD* handle, IWORD* offset) {
  HostState& s = st();
  *handle = 0;
  if (s.fail_next > 0) {
    --s.fail_next;
    return;
  }
  IWORD need = n ? *n : 0;
  // More words than the pool has never fit; refusing them here also keeps
  // the offset sums below in range.
  if (need < 0 || need > VLK_PLEX_WORDS) return;
  // first fit between live reservations (offsets are 1-based)
  IWORD start = 1;
  // Reservations are visited in handle order, not offset order, so jumping past one can land on
  // one already visited; the scan repeats until a whole pass moves nothing. A zero-word request
  // counts as one word wide. Example with need 2 and reservations h1 at 5..7 and h2 at 1..4: pass
  // 1 moves start to 5, pass 2 moves it to 8, pass 3 moves nothing, so start is 8.
  bool moved = true;
  while (moved) {
    moved = false;
    for (auto& [h, r] : s.reservations) {
      IWORD ro = r.first, rn = r.second;
      if (start < ro + rn && ro < start + (need > 0 ? need : 1)) {
        start = ro + rn;
        moved = true;
      }
    }
  }
  if (start + need - 1 > VLK_PLEX_WORDS) return;
  IWORD h = s.next_handle++;
  s.reservations[h] = {start, need};
  *handle = h;
  *offset = start;
}

// An unknown handle frees nothing; the caller's handle is zeroed either way.
ORVK_HOST_API void VLK_ATFREE(IWORD* handle) {
  if (!handle) return;
  st().reservations.erase(*handle);
  *handle = 0;
}

// The name is the one set by orvk_host_set_varname, or "VAR" followed by the number. It is copied
// up to min(TEXT_LEN, 80) characters, and the whole TEXT_LEN is blank-padded. Value 7 with
// TEXT_LEN 10 gives "VAR7" and six blanks, length 4, unless a forced length replaces that length
// afterwards.
ORVK_HOST_API void VLK_IAPWRI(const IWORD* value, char* text, IWORD* length, int64_t text_len) {
  auto& names = st().varnames;
  std::string name;
  auto it = names.find(*value);
  if (it != names.end()) {
    name = it->second;
  } else {
    char buf[40];
    std::snprintf(buf, sizeof buf, "VAR%lld", static_cast<long long>(*value));
    name = buf;
  }
  int64_t cap = text_len < kVarTextChars ? text_len : kVarTextChars;
  int64_t n = static_cast<int64_t>(name.size()) < cap ? static_cast<int64_t>(name.size()) : cap;
  if (n > 0) std::memcpy(text, name.data(), static_cast<size_t>(n));
  for (int64_t k = n; k < text_len; ++k) text[k] = ' ';
  *length = n;
  auto forced = st().varname_lengths.find(*value);
  if (forced != st().varname_lengths.end()) *length = forced->second;
}

ORVK_HOST_API IWORD VLK_STRLEN(const char* text, int64_t text_len) {
  // A TEXT_LEN of 0 or less is returned as it stands; otherwise the result is the length without
  // trailing blanks, 0 for an all-blank text.
  if (text_len <= 0) return text_len;
  return static_cast<IWORD>(trimmed_view(text, static_cast<size_t>(text_len)).size());
}

}  // extern "C"
