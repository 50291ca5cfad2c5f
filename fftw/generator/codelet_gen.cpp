// Makes the vector builds' versions of FFTW 2's generated codelets from FFTW's own C files,
// statement for statement: each scalar temporary becomes a vector of WISEFFT_LANES
// butterflies (or sub-transforms), each load and store a vector load and store through the
// helpers of the build's instruction set (fftw/library/codelet_avx2.h,
// fftw/library/codelet_avx512.h, included as codelet_vec.h), so every radix and both builds come
// from one translation and the arithmetic is FFTW's own.
//   codelet_gen twiddle FILE   ftw_N.c / ftwi_N.c: WISEFFT_LANES butterflies a step, their
//                              twiddles in blocks (fftw/library/twiddle_blocks.h), adjacent when
//                              dist is 1 and gathered otherwise; the last few through the
//                              same code one at a time; with --loop-per-dist, dist is
//                              tested once, with a loop for each case
//   codelet_gen notw FILE      fn_N.c / fni_N.c: NAME_vec(in, out, istride, ostride, idist,
//                              odist), WISEFFT_LANES transforms at once, for the executor's
//                              loops over sub-transforms (fftw/library/leaves_vec.c); NAME, the
//                              same code on one transform
// FILE is rewritten in place; FFTW's copyright notice stays at its top. Input of any other
// shape stops it with the file and line and a non-zero exit, so that no codelet comes out
// computing something else: every name in a rewritten statement is a temporary the codelet
// declares, a constant its file defines or a stride parameter, every memory reference is
// one the rewrite knows, and no location is loaded once a store to it has been seen (the
// stores go out late). The reject table in tests/generator holds one input for each check.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Failure {
  std::string what;
  size_t line = 0;  // 1-based; 0 for the file as a whole
};

// The line being read, for a failure that does not know its own (a library exception).
size_t reading = 0;

std::vector<std::string> read_lines(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw Failure{"cannot read " + path};
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines after `open` (which ends in '{') up to the one closing it, not included.
// Braces in comments do not count.
size_t block_end(const std::vector<std::string> &lines, size_t open) {
  int depth = 0;
  bool comment = false;
  for (size_t i = open; i < lines.size(); ++i) {
    const std::string &s = lines[i];
    for (size_t k = 0; k < s.size(); ++k) {
      if (comment) {
        if (s.compare(k, 2, "*/") == 0) comment = false, ++k;
      } else if (s.compare(k, 2, "/*") == 0) {
        comment = true, ++k;
      } else {
        depth += (s[k] == '{') - (s[k] == '}');
      }
    }
    if (depth == 0) return i;
  }
  throw Failure{"unbalanced braces: no end to the block", open + 1};
}

// How the memory references of one codelet kind become vector ones.
struct Access {
  std::string load_array;              // the array the codelet reads
  std::string store_array;             // the one it writes
  std::string load_re, load_im;        // helper calls, "%" standing for the address
  std::string store;                   // "%" address, then re and im are appended
  std::string twiddle_re, twiddle_im;  // for W[k], or empty
  std::set<std::string> strides;       // the names an index may use
};

// The names a rewritten statement may use besides its temporaries: the constants its file
// defines (static const fftw_real K... = FFTW_KONST(...)), and what FFTW's codelets use.
std::set<std::string> file_constants(const std::vector<std::string> &lines) {
  static const std::regex constant(R"(^static const fftw_real (\w+) =)");
  std::set<std::string> names = {"wisefft_vec", "ASSERT_ALIGNED_DOUBLE"};
  std::smatch m;
  for (const std::string &line : lines)
    if (std::regex_search(line, m, constant)) names.insert(m[1]);
  return names;
}

// Fails on a name in `text` (source outside the memory references it has) that is not
// known: a memory reference of another form first (it would become a broadcast of one
// value to every lane), then any other name.
void check_names(const std::string &text, const std::set<std::string> &known,
                 const std::set<std::string> &arrays, size_t line) {
  static const std::regex name(R"(\b[A-Za-z_]\w*\b)");
  static const std::regex number(R"(\b\d+(\.\d*)?([eE][-+]?\d+)?\b)");
  static const std::regex comment(R"(/\*.*?\*/)");
  std::string code = std::regex_replace(std::regex_replace(text, comment, " "), number, " ");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(code.begin(), code.end(), name); it != std::sregex_iterator();
       ++it)
    names.push_back(it->str());
  for (const std::string &n : names)
    if (arrays.count(n) || n == "c_re" || n == "c_im")
      throw Failure{"unknown access form: " + n + ", not in c_re/c_im(array[index])", line};
  for (const std::string &n : names)
    if (!known.count(n)) throw Failure{"unknown name " + n, line};
}

// "%" in a pattern stands for the address, "#" for the index alone.
std::string fill(const std::string &pattern, const std::string &array, const std::string &index) {
  std::string out = pattern;
  size_t at = out.find('%');
  if (at != std::string::npos) return out.replace(at, 1, array + " + (" + index + ")");
  at = out.find('#');
  if (at == std::string::npos) throw Failure{"a helper pattern without an address: " + pattern};
  return out.replace(at, 1, index);
}

// One codelet body, whose first line is line `first` of the file, statement for statement.
// Stores wait for both parts of their location and go out at the end of the statement that
// completes them. `known`: the names besides the body's temporaries.
std::vector<std::string> vectorize(const std::vector<std::string> &body, size_t first,
                                   const Access &a, std::set<std::string> known) {
  static const std::regex ref(R"(c_(re|im)\((\w+)\[([^\]]*)\]\)(\s*=(?!=))?)");
  static const std::regex real(R"(\bfftw_real\b)");
  static const std::regex temporary(R"(^\s*fftw_real (\w+);$)");
  static const std::regex space(R"(\s+)");
  std::smatch d;
  for (const std::string &line : body)
    if (std::regex_match(line, d, temporary)) known.insert(d[1]);
  const std::set<std::string> arrays = {a.load_array, a.store_array, "W"};
  std::map<std::string, int> ids;  // store location -> id
  std::map<int, int> parts;        // id -> parts stored (bit 1 re, bit 2 im)
  std::set<std::string> stored;    // array[index] of every store seen
  std::vector<std::string> out, ready;
  std::vector<std::string> locations;
  for (size_t k = 0; k < body.size(); ++k) {
    const std::string &line = body[k];
    size_t at = reading = first + k;
    std::string text = std::regex_replace(line, real, "wisefft_vec");
    std::string result;
    auto begin = std::sregex_iterator(text.begin(), text.end(), ref);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
      const std::smatch &m = *it;
      check_names(text.substr(last, m.position() - last), known, arrays, at);
      result += text.substr(last, m.position() - last);
      last = m.position() + m.length();
      std::string part = m[1], array = m[2], index = m[3];
      bool re = part == "re";
      check_names(index, a.strides, arrays, at);
      std::string location = array + "[" + std::regex_replace(index, space, "") + "]";
      if (m[4].matched) {
        if (array != a.store_array) throw Failure{"store to " + array, at};
        stored.insert(location);
        auto found = ids.find(index);
        int id = found != ids.end() ? found->second : int(ids.size());
        if (found == ids.end()) {
          ids[index] = id;
          locations.push_back(index);
        }
        int bit = re ? 1 : 2;
        if (parts[id] & bit) throw Failure{"location stored twice: " + index, at};
        parts[id] |= bit;
        std::string var = std::string(re ? "wisefft_re" : "wisefft_im") + std::to_string(id);
        result += var + " =";
        if (parts[id] == 3)
          ready.push_back(fill(a.store, a.store_array, index) + ", wisefft_re" +
                          std::to_string(id) + ", wisefft_im" + std::to_string(id) + ");");
      } else if (stored.count(location)) {
        throw Failure{"load of " + location + " after a store to it", at};
      } else if (array == a.load_array) {
        result += fill(re ? a.load_re : a.load_im, array, index);
      } else if (array == "W" && !a.twiddle_re.empty()) {
        result += fill(re ? a.twiddle_re : a.twiddle_im, array, index);
      } else {
        throw Failure{"unknown reference to " + array, at};
      }
    }
    check_names(text.substr(last), known, arrays, at);
    result += text.substr(last);
    out.push_back(result);
    if (!ready.empty() && result.find(';') != std::string::npos) {
      std::string indent = line.substr(0, line.find_first_not_of(" \t"));
      for (const std::string &s : ready) out.push_back(indent + s);
      ready.clear();
    }
  }
  for (auto &[id, bits] : parts)
    if (bits != 3) throw Failure{"a location stored in one part only: " + locations[id], first};
  std::string declare = "wisefft_vec";
  for (size_t id = 0; id < locations.size(); ++id)
    declare += std::string(id ? "," : "") + " wisefft_re" + std::to_string(id) + ", wisefft_im" +
               std::to_string(id);
  out.insert(out.begin(), declare + ";");
  return out;
}

// The line of `#include "fftw.h"`, after which the helpers are included.
void include_helpers(std::vector<std::string> &lines) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "#include \"fftw.h\"") {
      lines.insert(lines.begin() + i + 1, "#include \"codelet_vec.h\"");
      return;
    }
  throw Failure{"no #include \"fftw.h\""};
}

void add_notice(std::vector<std::string> &lines, const std::string &what) {
  // After FFTW's notice (the first comment), ours.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == " */") {
      lines.insert(lines.begin() + i + 1,
                   {"", "/* " + what + " by wisefft's fftw/generator/codelet_gen.cpp from the file",
                    " * FFTW's generator made. Copyright (C) 2027 the wisefft developers.",
                    " * GPL-2.0-or-later. */"});
      return;
    }
  throw Failure{"no copyright notice"};
}

// A step function: its comment, head, the parameter some steps leave unused, and body.
void add_function(std::vector<std::string> &out, const std::string &comment,
                  const std::string &head, const std::string &unused,
                  const std::vector<std::string> &body) {
  out.push_back(comment);
  out.push_back(head);
  out.push_back("{");
  out.push_back("     (void) " + unused + ";");
  for (const std::string &s : body) out.push_back("     " + s);
  out.push_back("}");
  out.push_back("");
}

// The radix in a codelet's name, e.g. 16 in "void fftwi_twiddle_16(".
int r_of(const std::string &head) {
  static const std::regex name(R"(^void \w+_(\d+)\()");
  std::smatch m;
  if (!std::regex_search(head, m, name)) throw Failure{"no radix in " + head};
  return std::stoi(m[1]);
}

void twiddle(std::vector<std::string> &lines, bool loop_per_dist) {
  static const std::regex loop(
      R"(^(\s*)for \(i = m; i > 0; i = i - 1, inout = inout \+ dist, W = W \+ (\d+)\) \{$)");
  const std::set<std::string> known = file_constants(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    reading = i + 1;
    if (!std::regex_match(lines[i], m, loop)) continue;
    std::string indent = m[1], twiddles = m[2];
    size_t end = block_end(lines, i);
    std::vector<std::string> body(lines.begin() + i + 1, lines.begin() + end);
    // Twiddles in blocks of WISEFFT_LANES butterflies (fftw/library/twiddle_blocks.h); the last few
    // butterflies' in FFTW's order.
    std::string block_re = "wisefft_vec_load(&c_re(W[WISEFFT_LANES * (#)]))";
    std::string block_im = "wisefft_vec_load(&c_re(W[WISEFFT_LANES * (#) + WISEFFT_LANES / 2]))";
    Access adjacent{
        "inout",  "inout",  "wisefft_vec_re(%)", "wisefft_vec_im(%)", "wisefft_vec_store(%",
        block_re, block_im, {"iostride"}};
    Access strided = adjacent;
    strided.load_re = "wisefft_vec_gather_re(%, dist)";
    strided.load_im = "wisefft_vec_gather_im(%, dist)";
    strided.store = "wisefft_vec_scatter(%, dist";
    Access single{"inout",
                  "inout",
                  "wisefft_vec_one_re(%)",
                  "wisefft_vec_one_im(%)",
                  "wisefft_vec_store_one(%",
                  "wisefft_vec_one_re(%)",
                  "wisefft_vec_one_im(%)",
                  {"iostride"}};
    // The steps before the function, the loops over them at the function's start.
    size_t head = i;
    while (head > 0 && lines[head].rfind("void ", 0) != 0) --head;
    reading = head + 1;
    std::string r = std::to_string(r_of(lines[head]));
    std::vector<std::string> fn;
    auto add_step = [&](const std::string &comment, const std::string &step, const Access &x) {
      add_function(fn, comment,
                   "static __inline__ __attribute__((always_inline)) void " + step +
                       "(fftw_complex *inout, const fftw_complex *W, int iostride, int dist)",
                   "dist", vectorize(body, i + 2, x, known));
    };
    add_step("/* WISEFFT_LANES adjacent butterflies at once (wisefft). */", "wisefft_lanes_" + r,
             adjacent);
    add_step("/* WISEFFT_LANES butterflies dist apart at once (wisefft). */",
             "wisefft_lanes_strided_" + r, strided);
    // The same code with every lane on one butterfly: a butterfly has the same bits however
    // the executor or its threads split the loop.
    add_step("/* One butterfly in every lane (wisefft). */", "wisefft_one_" + r, single);
    // A loop over the butterflies, indented by `in` more, and its body.
    auto loop = [&](const std::string &in, std::vector<std::string> body) {
      std::vector<std::string> out = {
          indent + in + "for (; m >= WISEFFT_LANES; m = m - WISEFFT_LANES,",
          indent + in + "     inout = inout + WISEFFT_LANES * dist, W = W + WISEFFT_LANES * " +
              twiddles + ")"};
      for (const std::string &b : body) out.push_back(indent + in + "     " + b);
      return out;
    };
    std::string run_adjacent = "wisefft_lanes_" + r + "(inout, W, iostride, dist);";
    std::string run_strided = "wisefft_lanes_strided_" + r + "(inout, W, iostride, dist);";
    std::vector<std::string> block = {indent +
                                      "/* Every butterfly through the vector code (wisefft). */"};
    auto add = [&](const std::vector<std::string> &more) {
      block.insert(block.end(), more.begin(), more.end());
    };
    // With 8 vector registers (32-bit code) one loop of both steps costs registers: GCC
    // loads the twiddles, common to both, above the test of dist, where they take the
    // data's. There the test goes outside, a loop for each; with more registers one loop
    // is as fast or faster (docs/performance.md, the Windows DLLs).
    if (loop_per_dist) {
      add({indent + "if (dist == 1)"});
      add(loop("     ", {run_adjacent}));
      add({indent + "else"});
      add(loop("     ", {run_strided}));
    } else {
      add(loop("", {"if (dist == 1)", "     " + run_adjacent, "else", "     " + run_strided}));
    }
    block.push_back(indent + "for (; m > 0; m = m - 1, inout = inout + dist, W = W + " + twiddles +
                    ")");
    block.push_back(indent + "     wisefft_one_" + r + "(inout, W, iostride, dist);");
    lines.erase(lines.begin() + i, lines.begin() + end + 1);
    lines.insert(lines.begin() + i, block.begin(), block.end());
    // FFTW's loop counter, now unused.
    for (size_t k = head; k < i; ++k)
      if (lines[k] == "     int i;") {
        lines.erase(lines.begin() + k);
        break;
      }
    lines.insert(lines.begin() + head, fn.begin(), fn.end());
    add_notice(lines, "The vector code");
    include_helpers(lines);
    return;
  }
  throw Failure{"no twiddle loop"};
}

void notw(std::vector<std::string> &lines) {
  static const std::regex head(
      R"(^void (fftwi?_no_twiddle_\d+)\(const fftw_complex \*input, fftw_complex \*output,$)");
  const std::set<std::string> known = file_constants(lines);
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    std::smatch m;
    reading = i + 1;
    if (!std::regex_match(lines[i], m, head)) continue;
    std::string name = m[1];
    if (lines[i + 2] != "{") throw Failure{"unexpected function head", i + 3};
    size_t end = block_end(lines, i + 2);
    std::vector<std::string> body(lines.begin() + i + 3, lines.begin() + end);
    Access gathered{"input",
                    "output",
                    "wisefft_vec_gather_re(%, idist)",
                    "wisefft_vec_gather_im(%, idist)",
                    "wisefft_vec_scatter(%, odist",
                    "",
                    "",
                    {"istride", "ostride"}};
    Access adjacent = gathered;
    adjacent.load_re = "wisefft_vec_re(%)";
    adjacent.load_im = "wisefft_vec_im(%)";
    std::vector<std::string> fn;
    auto add_step = [&](const std::string &comment, const std::string &step, const Access &x) {
      add_function(fn, comment,
                   "static __attribute__((noinline)) void " + step +
                       "(const fftw_complex *input, fftw_complex *output,\n"
                       "\t\tint istride, int ostride, int idist, int odist)",
                   "idist", vectorize(body, i + 4, x, known));
    };
    // Two functions, not one with both inlined: GCC then keeps both's addresses live and
    // spills them (docs/performance.md, the vector builds).
    add_step("/* WISEFFT_LANES adjacent transforms (wisefft). */", "wisefft_adjacent", adjacent);
    add_step("/* WISEFFT_LANES transforms idist apart (wisefft). */", "wisefft_gathered", gathered);
    std::vector<std::string> dispatch = {
        "/* WISEFFT_LANES transforms at once, the s-th at input + s * idist, output + s * "
        "odist (wisefft). */",
        "void " + name + "_vec(const fftw_complex *input, fftw_complex *output,",
        "\t\tint istride, int ostride, int idist, int odist)",
        "{",
        "     if (idist == 1)",
        "          wisefft_adjacent(input, output, istride, ostride, idist, odist);",
        "     else",
        "          wisefft_gathered(input, output, istride, ostride, idist, odist);",
        "}",
        ""};
    fn.insert(fn.end(), dispatch.begin(), dispatch.end());
    // One transform: the same vector code with every lane on it, so that a transform has
    // the same bits whether the executor ran it with others or alone (threads split them
    // apart); broadcast loads and lane 0's stores keep it as quick as FFTW's scalar code.
    Access single{"input",
                  "output",
                  "wisefft_vec_one_re(%)",
                  "wisefft_vec_one_im(%)",
                  "wisefft_vec_store_one(%",
                  "",
                  "",
                  {"istride", "ostride"}};
    std::vector<std::string> one = {lines[i], lines[i + 1], "{"};
    for (const std::string &s : vectorize(body, i + 4, single, known)) one.push_back("     " + s);
    one.push_back("}");
    lines.erase(lines.begin() + i, lines.begin() + end + 1);
    lines.insert(lines.begin() + i, one.begin(), one.end());
    lines.insert(lines.begin() + i, fn.begin(), fn.end());
    add_notice(lines, "The vector version added");
    include_helpers(lines);
    return;
  }
  throw Failure{"no no-twiddle codelet"};
}

}  // namespace

int main(int argc, char **argv) {
  bool loop_per_dist = argc == 4 && std::string(argv[3]) == "--loop-per-dist";
  if (argc != 3 && !loop_per_dist) {
    std::cerr << "usage: codelet_gen twiddle|notw FILE [--loop-per-dist]\n";
    return 2;
  }
  std::string kind = argv[1], path = argv[2];
  try {
    std::vector<std::string> lines = read_lines(path);
    if (kind == "twiddle")
      twiddle(lines, loop_per_dist);
    else if (kind == "notw")
      notw(lines);
    else
      throw Failure{"unknown kind " + kind};
    std::ofstream out(path);
    for (const std::string &line : lines) out << line << '\n';
    if (!out.flush()) throw Failure{"cannot write " + path};
  } catch (const Failure &f) {
    std::cerr << "codelet_gen: " << path << (f.line ? ":" + std::to_string(f.line) : "") << ": "
              << f.what << '\n';
    return 1;
  } catch (const std::exception &e) {
    std::cerr << "codelet_gen: " << path << ":" << reading << ": failed: " << e.what() << '\n';
    return 1;
  } catch (...) {
    std::cerr << "codelet_gen: " << path << ":" << reading << ": failed\n";
    return 1;
  }
  return 0;
}
