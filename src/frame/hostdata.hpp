// Read access to the host's global words, by name.
#pragma once

#include "orvika/host.h"
#include "views.hpp"
#include "units.hpp"

namespace orvika::host {

// The host's blocks as 1-based views of their words, indexed by the
// VLK_W_ names (the host stand-in fills them through the same views).
inline Vec1<IWORD> global_words() { return {VLK_GLOBAL, VLK_GLOBAL_WORDS}; }
inline Vec1<double> rglob_words() { return {VLK_RGLOB, VLK_RGLOB_WORDS}; }
inline Vec1<IWORD> errtwo_words() { return {VLK_ERRTWO, VLK_ERRTWO_WORDS}; }
inline Vec1<IWORD> fles_words() { return {VLK_FLES, VLK_FLES_WORDS}; }
inline Vec1<double> ppriv_words() { return {VLK_PPRIV, VLK_PPRIV_WORDS}; }
inline Vec1<IWORD> dbgout_words() { return {VLK_DBGOUT, VLK_DBGOUT_WORDS}; }
inline Vec1<IWORD> ipoff4_words() { return {VLK_IPOFF4, VLK_IPOFF4_WORDS}; }
inline Vec1<IWORD> vlk_words() { return {VLK_VLK, VLK_VLK_WORDS}; }
inline Vec1<IWORD> initv_words() { return {VLK_INITV, VLK_INITV_WORDS}; }

inline IWORD repunit() { return global_words()(VLK_W_REPUNIT); }
inline const IWORD* msgctl() { return global_words().at(VLK_W_MSGCTL); }
inline const IWORD* imisval_addr() { return global_words().at(VLK_W_IMISVAL); }
inline IWORD imisval() { return global_words()(VLK_W_IMISVAL); }
inline IWORD hwfnum() { return global_words()(VLK_W_HWFNUM); }
inline IWORD notime() { return global_words()(VLK_W_NOTIME); }
inline double rmisval() { return rglob_words()(VLK_W_RMISVAL); }
inline double rtiny() { return rglob_words()(VLK_W_RTINY); }
inline double tlimit() { return rglob_words()(VLK_W_TLIMIT); }
inline double& tprev() { return rglob_words()(VLK_W_TPREV); }
inline char quotch() { return static_cast<char>(errtwo_words()(VLK_W_QUOTCH) & 0xFF); }
inline IWORD termon() { return fles_words()(VLK_W_TERMON); }
inline double ptiny() { return ppriv_words()(VLK_W_PTINY); }
inline double nonorm() { return ppriv_words()(VLK_W_NONORM); }
inline IWORD extprc() { return dbgout_words()(VLK_W_EXTPRC); }
inline IWORD namoff() { return ipoff4_words()(VLK_W_NAMOFF); }
inline IWORD hwfden() { return vlk_words()(VLK_W_HWFDEN); }
inline IWORD* dumarg() { return initv_words().at(VLK_W_DUMARG); }

// Writes TEXT (cut or blank-padded to 80 characters) into message line K
// (1-based) of VLK_ERROUT or VLK_MAXWRT.
void set_errout(int k, std::string_view text);
void set_maxwrt(int k, std::string_view text);

}  // namespace orvika::host
