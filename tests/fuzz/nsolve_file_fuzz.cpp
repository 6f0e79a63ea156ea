// The text file of the sparse Newton family: NSOLVE_FOPEN, NSOLVE_WRITELN
// and NSOLVE_FCLOSE in any order, on any units (negative, beyond 32 bits,
// the standard ones), with names and texts of the input's characters and
// lengths.  Files are made only inside one temporary directory of the
// process; a name is that directory, a slash and a file name from the
// input (printable, a NUL, trailing blanks, too long for the file system,
// "." or ".."), or a name the system must refuse (a missing
// subdirectory, the directory itself, nothing but blanks), and its length
// may cut it short.  A model keeps what each file must hold.  Promises
// checked:
//  - NSOLVE_FOPEN returns 0 exactly when the name (its first NAME_LEN
//    characters, trailing blanks removed) is a file that can be made, and
//    then the file is empty; otherwise 1 and the unit keeps its file;
//  - NSOLVE_WRITELN appends TEXT without its trailing blanks (nothing for a
//    length of 0 or less) and a line end to the file of the unit (units
//    compared by their low 32 bits), and writes nowhere else;
//  - NSOLVE_FCLOSE closes the unit: the file then holds exactly the records
//    written to it, in order, and later records no longer reach it; a unit
//    that is not open is left alone.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "fuzz_input.hpp"
#include "orvika/nsolve.h"
#include "orvika/units.h"

using namespace orvika_fuzz;

namespace {

[[noreturn]] void wrong(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "WRONG: %s %s\n", what, detail.c_str());
  std::abort();
}

// The directory every file of the target lives in, made once.
std::string g_dir;

void remove_dir() {
  if (g_dir.empty()) return;
  if (DIR* d = opendir(g_dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") std::remove((g_dir + "/" + n).c_str());
    }
    closedir(d);
  }
  rmdir(g_dir.c_str());
}

const std::string& dir() {
  if (g_dir.empty()) {
    char tmpl[] = "/tmp/orvika_nsolve_file_XXXXXX";
    if (!mkdtemp(tmpl)) wrong("no temporary directory");
    g_dir = tmpl;
    std::atexit(remove_dir);
  }
  return g_dir;
}

// Empties the directory between inputs.
void clear_dir() {
  if (DIR* d = opendir(dir().c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") std::remove((g_dir + "/" + n).c_str());
    }
    closedir(d);
  }
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

int low32(IWORD u) { return static_cast<int>(static_cast<std::uint32_t>(u)); }

// What the model knows: the file (full path) each unit writes to, and what
// each file must hold.  A file written through two units at once is
// buffered twice and no longer compared.
struct Model {
  std::map<int, std::string> unit_file;
  std::map<std::string, std::string> content;
  std::map<std::string, bool> shared;
  std::map<std::string, std::string> closed;  // files no unit writes to any more

  int users(const std::string& path) const {
    int k = 0;
    for (const auto& [u, p] : unit_file) k += p == path;
    return k;
  }
  void close(int u) {
    auto it = unit_file.find(u);
    if (it == unit_file.end()) return;
    const std::string path = it->second;
    unit_file.erase(it);
    if (!shared[path] && users(path) == 0) {
      const std::string got = slurp(path);
      if (got != content[path])
        wrong("file content after close", path + " [" + got + "] want [" + content[path] + "]");
      closed[path] = got;
    }
  }
  // Files closed and not opened again hold what they held at their close.
  void check_closed() const {
    for (const auto& [path, held] : closed)
      if (slurp(path) != held) wrong("a closed file changed", path);
  }
};

// A unit number: small, one of the standard ones, or any word (its low 32
// bits name the unit).
IWORD unit(Input& in) {
  const std::uint8_t s = in.byte();
  switch (s & 3) {
    case 0:
      return 10 + (s >> 2) % 6;
    case 1:
      return (IWORD{1} << 32) + 10 + (s >> 2) % 6;  // the same units, high bits set
    case 2:
      return s & 4 ? 6 : 0;
    default:
      return in.word();
  }
}

// A file name from the input: characters of a small alphabet, sometimes a
// NUL, "." or "..", or 300 characters (beyond the file system's limit).
std::string base_name(Input& in) {
  static const char kAlpha[] = "abcXYZ019._-";
  const std::uint8_t s = in.byte();
  if (s == 0xf0) return ".";
  if (s == 0xf1) return "..";
  if (s == 0xf2) return std::string(300, 'n');
  std::string b;
  const int len = 1 + s % 6;
  for (int k = 0; k < len; ++k) {
    const std::uint8_t c = in.byte();
    b.push_back(c == 0xee ? '\0' : kAlpha[c % (sizeof kAlpha - 1)]);
  }
  return b;
}

void fopen_op(Input& in, Model& m) {
  IWORD u = unit(in);
  const std::uint8_t kind = in.byte();
  std::string name, file;  // FILE: the path that must open ("" when none must)
  bool may_open = false;
  if (kind < 200) {
    const std::string b = base_name(in);
    name = dir() + "/" + b;
    const bool valid = b.find('\0') == std::string::npos && b != "." && b != ".." && b.size() <= 255;
    may_open = valid;
    file = name;
  } else if (kind < 215) {
    name = dir() + "/missing/x";
  } else if (kind < 230) {
    name = dir();
  } else {
    name = "";
  }
  name.append(in.byte() % 4, ' ');  // trailing blanks, removed by the opener
  std::int64_t len = static_cast<std::int64_t>(name.size());
  const std::uint8_t cut = in.byte();
  if (cut >= 0xf8) {
    len = -(cut & 3);  // no name at all
    may_open = false;
  } else if (cut >= 0xe0 && kind < 200) {
    // Cut inside the file name, never in the directory part.
    const std::int64_t keep = static_cast<std::int64_t>(dir().size()) + 1;
    len = keep + (cut & 0x1f) % (static_cast<std::int64_t>(name.size()) - keep + 1);
    std::string kept = name.substr(0, static_cast<std::size_t>(len));
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    const std::string b = kept.substr(dir().size() + 1 > kept.size() ? kept.size() : dir().size() + 1);
    may_open = kept.size() > dir().size() + 1 && b.find('\0') == std::string::npos && b != "." &&
               b != ".." && b.size() <= 255;
    file = kept;
  }
  const IWORD code = NSOLVE_FOPEN(&u, name.data(), len);
  if (code != (may_open ? 0 : 1))
    wrong("NSOLVE_FOPEN code", std::to_string(code) + " for [" + name.substr(0, static_cast<std::size_t>(len < 0 ? 0 : len)) + "]");
  if (code != 0) return;  // the unit keeps what it had
  const int lu = low32(u);
  // The old file of the unit is closed and keeps its records (unless the
  // same file is opened again: it is then made empty).
  if (m.unit_file.count(lu) && m.unit_file[lu] != file) m.close(lu);
  m.unit_file[lu] = file;
  m.content[file].clear();
  m.closed.erase(file);
  m.shared[file] = m.users(file) > 1;
  if (!m.shared[file] && !slurp(file).empty()) wrong("NSOLVE_FOPEN left the file not empty", file);
}

void writeln_op(Input& in, Model& m) {
  const IWORD u = unit(in);
  std::string text;
  const int len = in.byte() & 0x80 ? in.range(0, 2000) : in.range(0, 20);
  for (int k = 0; k < len; ++k) {
    const std::uint8_t c = in.byte();
    text.push_back(c % 4 == 0 ? ' ' : static_cast<char>(' ' + c % 95));
  }
  text.append(in.byte() % 5, ' ');
  std::int64_t pass = static_cast<std::int64_t>(text.size());
  const std::uint8_t cut = in.byte();
  if (cut >= 0xf0) pass = -(cut & 7);
  else if (cut >= 0xc0 && pass > 0) pass = (cut & 0x3f) % (pass + 1);
  NSOLVE_WRITELN(text.data(), &u, pass);
  const int lu = low32(u);
  auto it = m.unit_file.find(lu);
  if (it == m.unit_file.end()) return;  // standard output or error
  std::string rec = pass > 0 ? text.substr(0, static_cast<std::size_t>(pass)) : std::string();
  while (!rec.empty() && rec.back() == ' ') rec.pop_back();
  m.content[it->second] += rec + "\n";
}

void fclose_op(Input& in, Model& m) {
  const IWORD u = unit(in);
  NSOLVE_FCLOSE(&u);
  m.close(low32(u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  orvk_host_reset();
  clear_dir();
  Model m;
  for (int op = 0; op < 24 && !in.empty(); ++op) {
    switch (in.byte() % 3) {
      case 0:
        fopen_op(in, m);
        break;
      case 1:
        writeln_op(in, m);
        break;
      default:
        fclose_op(in, m);
        break;
    }
  }
  // Close what is still open and compare; the standard units go back to
  // their streams.
  while (!m.unit_file.empty()) {
    IWORD u = m.unit_file.begin()->first;
    NSOLVE_FCLOSE(&u);
    m.close(static_cast<int>(u));
  }
  m.check_closed();
  for (int u : {0, 6}) orvk_unit_disconnect(u);
  return 0;
}
