// The minihost language: lexer, parser and evaluator.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "interpreter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace minihost {

namespace {

// An error the user sees as "% ROUTINE: text" (or "% text" without a routine). `shown`
// marks errors that minihost's call() has already printed.
struct Error {
  std::string routine;
  std::string text;
  bool shown = false;
};

[[noreturn]] void fail(const std::string &text) { throw Error{"", text, false}; }
[[noreturn]] void fail_in(const std::string &routine, const std::string &text) {
  throw Error{routine, text, false};
}

// ---------------------------------------------------------------- types and elements

bool is_integer(TypeCode t) { return t == Byte || t == Int || t == Long || t == Long64; }
bool is_complex(TypeCode t) { return t == Complex || t == DComplex; }

int rank(TypeCode t) {
  switch (t) {
    case Byte: return 1;
    case Int: return 2;
    case Long: return 3;
    case Long64: return 4;
    case Float: return 5;
    case Double: return 6;
    case Complex: return 7;
    case DComplex: return 8;
    default: return 0;
  }
}

// The wider of two numeric types; single-precision complex with double becomes double
// complex, so that no precision is lost.
TypeCode promote(TypeCode a, TypeCode b) {
  if ((a == Complex && b == Double) || (a == Double && b == Complex)) return DComplex;
  return rank(a) >= rank(b) ? a : b;
}

int64_t get_int(const Variable &v, size_t i) {
  const unsigned char *p = v.data.data() + i * element_size(v.type());
  switch (v.type()) {
    case Byte: return *p;
    case Int: {
      int16_t x;
      std::memcpy(&x, p, sizeof x);
      return x;
    }
    case Long: {
      int32_t x;
      std::memcpy(&x, p, sizeof x);
      return x;
    }
    case Long64: {
      int64_t x;
      std::memcpy(&x, p, sizeof x);
      return x;
    }
    default: {
      double x = get_element(v, i).real();
      if (std::isnan(x)) return 0;
      if (x <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
      if (x >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
      return int64_t(x);
    }
  }
}

// Integer stores wrap to the element's width, as the host's integer arithmetic does.
void set_int(Variable &v, size_t i, int64_t x) {
  unsigned char *p = v.data.data() + i * element_size(v.type());
  switch (v.type()) {
    case Byte: *p = uint8_t(uint64_t(x)); break;
    case Int: {
      auto y = int16_t(uint16_t(uint64_t(x)));
      std::memcpy(p, &y, sizeof y);
      break;
    }
    case Long: {
      auto y = int32_t(uint32_t(uint64_t(x)));
      std::memcpy(p, &y, sizeof y);
      break;
    }
    case Long64: std::memcpy(p, &x, sizeof x); break;
    default: set_element(v, i, double(x));
  }
}

// Copies element i of src into element j of dst, converting numeric types.
void put(Variable &dst, size_t j, const Variable &src, size_t i) {
  if (is_integer(dst.type()) && is_integer(src.type()))
    set_int(dst, j, get_int(src, i));
  else
    set_element(dst, j, get_element(src, i));
}

VarPtr make_shaped(TypeCode t, const std::vector<int64_t> &shape) {
  try {
    if (shape.empty()) return make_scalar(t, 0);
    return make_array(t, shape);
  } catch (const std::invalid_argument &e) {
    fail(e.what());
  } catch (const std::bad_alloc &) {
    fail("Unable to allocate memory: to make array.");
  }
}

VarPtr make_strings(const std::vector<std::string> &texts, const std::vector<int64_t> &shape) {
  if (shape.empty()) return make_string(texts.at(0));
  VarPtr v = make_string_array(texts);
  set_shape(*v, shape);
  return v;
}

void need_defined(const Variable &v, const std::string &routine = "") {
  if (v.type() == Undefined) fail_in(routine, "Variable is undefined: " + v.name + ".");
}

void need_numeric(const Variable &v, const std::string &routine) {
  need_defined(v, routine);
  if (v.type() == String)
    fail_in(routine, "String expression not allowed in this context: " + v.name + ".");
}

// v converted to type t, same shape.
VarPtr convert(const Variable &v, TypeCode t, const std::string &routine = "") {
  need_defined(v, routine);
  size_t n = element_count(v);
  if (t == String) {
    if (v.type() != String)
      fail_in(routine, "Numbers cannot be converted to strings here: " + v.name + ".");
    return copy_value(v);
  }
  VarPtr r = make_shaped(t, dims(v));
  for (size_t i = 0; i < n; ++i) {
    if (v.type() == String) {
      double x;
      if (!parse_number(v.strings[i], &x))
        fail_in(routine, std::string("Type conversion error: Unable to convert given STRING to ") +
                             type_name(t) + ".");
      set_element(*r, i, x);
    } else {
      put(*r, i, v, i);
    }
  }
  return r;
}

VarPtr element_of(const Variable &v, size_t i) {
  if (v.type() == String) return make_string(v.strings[i]);
  VarPtr r = make_scalar(v.type(), 0);
  size_t size = element_size(v.type());
  std::memcpy(r->data.data(), v.data.data() + i * size, size);
  return r;
}

// ---------------------------------------------------------------- printing

// Values as print shows them: scalars in a row, each array row on a line of its own,
// long rows wrapped at 80 columns.
std::string print_text(const std::vector<const Variable *> &values) {
  std::string out, line;
  auto add = [&](const std::string &item) {
    if (!line.empty() && line.size() + 1 + item.size() > 80) {
      out += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += item;
  };
  for (const Variable *v : values) {
    if (!v->is_array()) {
      add(format_value(*v));
      continue;
    }
    size_t n = element_count(*v), row = size_t(v->desc.dim[0]);
    for (size_t i = 0; i < n; ++i) {
      if (i && i % row == 0) {
        out += line + "\n";
        line.clear();
      }
      add(format_value(*element_of(*v, i)));
    }
    out += line + "\n";
    line.clear();
  }
  if (!line.empty() || out.empty()) out += line + "\n";
  return out;
}

std::string help_line(const Variable &v) {
  std::string desc;
  if (v.type() == Undefined) {
    desc = "<Undefined>";
  } else if (v.is_array()) {
    desc = "Array[";
    for (int64_t d : dims(v)) desc += (desc.size() > 6 ? ", " : "") + std::to_string(d);
    desc += "]";
  } else if (v.type() == String) {
    std::string s = v.strings[0];
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    desc = "'" + s + "'";
  } else {
    desc = format_value(v);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%-15s %-9s = ", v.name.c_str(), type_name(v.type()));
  return buf + desc + "\n";
}

// ---------------------------------------------------------------- lexer

enum class Tok {
  End,
  Ident,
  SysVar,
  Number,
  Str,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Colon,
  Assign,
  Plus,
  Minus,
  Star,
  Slash
};

struct Token {
  Tok kind;
  std::string text;  // identifiers upper case; string literals unquoted
  size_t column;     // 1-based
  TypeCode num_type = Undefined;
  int64_t ival = 0;
  double dval = 0;
};

[[noreturn]] void syntax(size_t column, const std::string &what) {
  fail("Syntax error at column " + std::to_string(column) + ": " + what + ".");
}

bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

Token lex_number(const std::string &s, size_t &i) {
  Token t{Tok::Number, "", i + 1};
  size_t start = i;
  bool is_float = false;
  auto digit = [&](size_t k) {
    return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]));
  };
  while (digit(i)) ++i;
  if (i < s.size() && s[i] == '.') {
    is_float = true;
    ++i;
    while (digit(i)) ++i;
  }
  if (i < s.size() && std::strchr("eEdD", s[i])) {
    size_t k = i + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (digit(k)) {
      is_float = true;
      i = k;
      while (digit(i)) ++i;
    } else if (k == i + 1 && (k >= s.size() || !ident_char(s[k]))) {
      is_float = true;  // 1d, 2e: a float with no exponent digits
      i = k;
    }
  }
  std::string literal = s.substr(start, i - start);
  for (char &c : literal)
    if (c == 'd' || c == 'D') c = 'e';
  t.text = literal;
  if (is_float) {
    if (literal == ".") syntax(t.column, "a number needs digits");
    t.num_type = Double;
    t.dval = std::strtod(literal.c_str(), nullptr);
    if (i < s.size() && ident_char(s[i])) syntax(i + 1, "unexpected character after a number");
    return t;
  }
  std::string suffix;
  while (i < s.size() && ident_char(s[i])) suffix += char(std::toupper(s[i++]));
  errno = 0;
  unsigned long long value = std::strtoull(literal.c_str(), nullptr, 10);
  bool too_big = errno == ERANGE || value > uint64_t(INT64_MAX);
  struct Suffix {
    const char *text;
    TypeCode type;
    uint64_t max;
  };
  static const Suffix suffixes[] = {{"B", Byte, 255},
                                    {"S", Int, 32767},
                                    {"L", Long, 2147483647u},
                                    {"LL", Long64, uint64_t(INT64_MAX)}};
  if (suffix.empty()) {
    t.num_type = value > 2147483647u ? Long64 : Long;
  } else {
    const Suffix *found = nullptr;
    for (const Suffix &x : suffixes)
      if (suffix == x.text) found = &x;
    if (!found) syntax(t.column, "unknown number suffix '" + suffix + "'");
    t.num_type = found->type;
    too_big = too_big || value > found->max;
  }
  if (too_big) syntax(t.column, "integer constant too large: " + literal);
  t.ival = int64_t(value);
  return t;
}

std::vector<Token> lex(const std::string &s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c == ';') break;
    size_t col = i + 1;
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i;
      while (i < s.size() && ident_char(s[i])) ++i;
      out.push_back({Tok::Ident, upper_case(s.substr(start, i - start)), col});
      continue;
    }
    if (c == '!') {
      size_t start = ++i;
      while (i < s.size() && ident_char(s[i])) ++i;
      if (i == start) syntax(col, "'!' must start a system variable name");
      out.push_back({Tok::SysVar, "!" + upper_case(s.substr(start, i - start)), col});
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      out.push_back(lex_number(s, i));
      continue;
    }
    if (c == '\'' || c == '"') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= s.size()) syntax(col, "unterminated string");
        if (s[i] == c) {
          if (i + 1 < s.size() && s[i + 1] == c) {  // a doubled quote stands for itself
            text += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += s[i++];
      }
      out.push_back({Tok::Str, text, col});
      continue;
    }
    static const struct {
      char c;
      Tok kind;
    } punct[] = {{'(', Tok::LParen}, {')', Tok::RParen}, {'[', Tok::LBracket}, {']', Tok::RBracket},
                 {',', Tok::Comma},  {':', Tok::Colon},  {'=', Tok::Assign},   {'+', Tok::Plus},
                 {'-', Tok::Minus},  {'*', Tok::Star},   {'/', Tok::Slash}};
    bool found = false;
    for (const auto &p : punct)
      if (p.c == c) {
        out.push_back({p.kind, std::string(1, c), col});
        found = true;
      }
    if (!found) syntax(col, std::string("unexpected character '") + c + "'");
    ++i;
  }
  out.push_back({Tok::End, "", s.size() + 1});
  return out;
}

// ---------------------------------------------------------------- syntax tree

enum class BinOp { Add, Sub, Mul, Div, Eq, Ne, Lt, Le, Gt, Ge };

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Index {
  enum Kind { Single, Range, All } kind = Single;
  ExprPtr lo, hi;  // a Range with no hi runs to the end (a[i:*])
};

struct Expr {
  enum Kind { Const, Var, Sys, Neg, Bin, ArrayLit, Call, Subscript } kind;
  VarPtr value;                // Const
  std::string name;            // Var, Sys, Call
  BinOp op = BinOp::Add;       // Bin
  std::vector<ExprPtr> items;  // operands, call arguments, array elements; Subscript: base
  std::vector<Index> index;    // Subscript
  size_t column = 0;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

struct Stmt {
  enum Kind { Assign, Proc, Value, If } kind;
  std::string name;           // Assign target, Proc name
  std::vector<Index> index;   // Assign into a subscript
  ExprPtr expr;               // Assign source, Value, If condition
  std::vector<ExprPtr> args;  // Proc
  StmtPtr then_stmt, else_stmt;
};

const char *const procedures[] = {"PRINT", "HELP", "MESSAGE", "EXIT", "QUIT"};

bool is_procedure(const std::string &name) {
  return std::find_if(std::begin(procedures), std::end(procedures),
                      [&](const char *p) { return name == p; }) != std::end(procedures);
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  StmtPtr line() {
    StmtPtr s = statement();
    if (peek().kind != Tok::End) unexpected();
    return s;
  }

 private:
  std::vector<Token> t_;
  size_t p_ = 0;

  const Token &peek(size_t ahead = 0) const { return t_[std::min(p_ + ahead, t_.size() - 1)]; }
  bool word(const char *w, size_t ahead = 0) const {
    return peek(ahead).kind == Tok::Ident && peek(ahead).text == w;
  }
  bool ends_statement(size_t ahead = 0) const {
    return peek(ahead).kind == Tok::End || word("ELSE", ahead);
  }
  const Token &next() { return t_[std::min(p_++, t_.size() - 1)]; }
  [[noreturn]] void unexpected() const {
    const Token &t = peek();
    syntax(t.column, t.kind == Tok::End ? "unexpected end of line" : "unexpected '" + t.text + "'");
  }
  void expect(Tok kind, const char *what) {
    if (peek().kind != kind) syntax(peek().column, std::string("expected ") + what);
    ++p_;
  }

  StmtPtr statement() {
    if (word("IF")) {
      ++p_;
      auto s = std::make_unique<Stmt>();
      s->kind = Stmt::If;
      s->expr = expr();
      if (!word("THEN")) syntax(peek().column, "expected THEN");
      ++p_;
      s->then_stmt = simple();
      if (word("ELSE")) {
        ++p_;
        s->else_stmt = simple();
      }
      return s;
    }
    return simple();
  }

  StmtPtr simple() {
    auto s = std::make_unique<Stmt>();
    if (peek().kind == Tok::Ident && !keyword(peek().text)) {
      const std::string &name = peek().text;
      if (peek(1).kind == Tok::Assign) {
        p_ += 2;
        s->kind = Stmt::Assign;
        s->name = name;
        s->expr = expr();
        return s;
      }
      if (peek(1).kind == Tok::LBracket && subscript_assignment()) {
        s->kind = Stmt::Assign;
        s->name = name;
        p_ += 2;
        s->index = indices();
        expect(Tok::Assign, "'='");
        s->expr = expr();
        return s;
      }
      if (peek(1).kind == Tok::Comma || (ends_statement(1) && is_procedure(name))) {
        p_ += 1;
        s->kind = Stmt::Proc;
        s->name = name;
        while (peek().kind == Tok::Comma) {
          ++p_;
          s->args.push_back(expr());
        }
        return s;
      }
    }
    s->kind = Stmt::Value;
    s->expr = expr();
    return s;
  }

  static bool keyword(const std::string &w) {
    static const char *const words[] = {"IF", "THEN", "ELSE", "EQ", "NE", "LT", "LE", "GT", "GE"};
    return std::find_if(std::begin(words), std::end(words),
                        [&](const char *k) { return w == k; }) != std::end(words);
  }

  // Is `name [ ... ]` followed by '='?
  bool subscript_assignment() const {
    int depth = 0;
    for (size_t k = p_ + 1; k < t_.size(); ++k) {
      if (t_[k].kind == Tok::LBracket || t_[k].kind == Tok::LParen) ++depth;
      if (t_[k].kind == Tok::RBracket || t_[k].kind == Tok::RParen) {
        if (--depth == 0) return k + 1 < t_.size() && t_[k + 1].kind == Tok::Assign;
      }
      if (t_[k].kind == Tok::End) return false;
    }
    return false;
  }

  ExprPtr make(Expr::Kind kind, size_t column) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->column = column;
    return e;
  }

  ExprPtr expr() {
    ExprPtr left = additive();
    static const struct {
      const char *word;
      BinOp op;
    } rel[] = {{"EQ", BinOp::Eq}, {"NE", BinOp::Ne}, {"LT", BinOp::Lt},
               {"LE", BinOp::Le}, {"GT", BinOp::Gt}, {"GE", BinOp::Ge}};
    for (;;) {
      const auto *found =
          std::find_if(std::begin(rel), std::end(rel), [&](const auto &r) { return word(r.word); });
      if (found == std::end(rel)) return left;
      left = binary(found->op, std::move(left), next().column, &Parser::additive);
    }
  }

  ExprPtr binary(BinOp op, ExprPtr left, size_t column, ExprPtr (Parser::*operand)()) {
    ExprPtr e = make(Expr::Bin, column);
    e->op = op;
    e->items.push_back(std::move(left));
    e->items.push_back((this->*operand)());
    return e;
  }

  ExprPtr additive() {
    ExprPtr left = term();
    for (;;) {
      if (peek().kind == Tok::Plus)
        left = binary(BinOp::Add, std::move(left), next().column, &Parser::term);
      else if (peek().kind == Tok::Minus)
        left = binary(BinOp::Sub, std::move(left), next().column, &Parser::term);
      else
        return left;
    }
  }

  ExprPtr term() {
    ExprPtr left = unary();
    for (;;) {
      if (peek().kind == Tok::Star)
        left = binary(BinOp::Mul, std::move(left), next().column, &Parser::unary);
      else if (peek().kind == Tok::Slash)
        left = binary(BinOp::Div, std::move(left), next().column, &Parser::unary);
      else
        return left;
    }
  }

  ExprPtr unary() {
    if (peek().kind == Tok::Plus) {
      ++p_;
      return unary();
    }
    if (peek().kind == Tok::Minus) {
      size_t column = next().column;
      // A negative constant folds here, so that the most negative integer can be written.
      if (peek().kind == Tok::Number && peek(1).kind != Tok::LBracket) return number(true);
      ExprPtr e = make(Expr::Neg, column);
      e->items.push_back(unary());
      return e;
    }
    return postfix();
  }

  ExprPtr number(bool negative) {
    const Token &t = next();
    ExprPtr e = make(Expr::Const, t.column);
    if (t.num_type == Double) {
      e->value = make_scalar(Double, negative ? -t.dval : t.dval);
    } else {
      e->value = make_scalar(t.num_type, 0);
      set_int(*e->value, 0, negative ? -t.ival : t.ival);
    }
    return e;
  }

  ExprPtr postfix() {
    ExprPtr e = primary();
    while (peek().kind == Tok::LBracket) {
      ExprPtr s = make(Expr::Subscript, next().column);
      s->items.push_back(std::move(e));
      s->index = indices();
      e = std::move(s);
    }
    return e;
  }

  // After '[': one subscript and the closing ']'.
  std::vector<Index> indices() {
    std::vector<Index> list;
    for (;;) {
      Index ix;
      if (peek().kind == Tok::Star) {
        ++p_;
        ix.kind = Index::All;
      } else {
        ix.lo = expr();
        if (peek().kind == Tok::Colon) {
          ++p_;
          ix.kind = Index::Range;
          if (peek().kind == Tok::Star)
            ++p_;
          else
            ix.hi = expr();
        }
      }
      list.push_back(std::move(ix));
      if (peek().kind != Tok::Comma) break;
      ++p_;
    }
    expect(Tok::RBracket, "']'");
    return list;
  }

  ExprPtr primary() {
    const Token &t = peek();
    switch (t.kind) {
      case Tok::Number: return number(false);
      case Tok::Str: {
        ExprPtr e = make(Expr::Const, next().column);
        e->value = make_string(t.text);
        return e;
      }
      case Tok::SysVar: {
        ExprPtr e = make(Expr::Sys, next().column);
        e->name = t.text;
        return e;
      }
      case Tok::Ident: {
        if (keyword(t.text)) unexpected();
        ++p_;
        if (peek().kind == Tok::LParen) {
          ExprPtr e = make(Expr::Call, t.column);
          e->name = t.text;
          ++p_;
          if (peek().kind != Tok::RParen) e->items = list();
          expect(Tok::RParen, "')'");
          return e;
        }
        ExprPtr e = make(Expr::Var, t.column);
        e->name = t.text;
        return e;
      }
      case Tok::LParen: {
        ++p_;
        ExprPtr e = expr();
        expect(Tok::RParen, "')'");
        return e;
      }
      case Tok::LBracket: {
        ExprPtr e = make(Expr::ArrayLit, next().column);
        if (peek().kind == Tok::RBracket) syntax(peek().column, "an array needs elements");
        e->items = list();
        expect(Tok::RBracket, "']'");
        return e;
      }
      default: unexpected();
    }
  }

  std::vector<ExprPtr> list() {
    std::vector<ExprPtr> items;
    items.push_back(expr());
    while (peek().kind == Tok::Comma) {
      ++p_;
      items.push_back(expr());
    }
    return items;
  }
};

// ---------------------------------------------------------------- arithmetic

std::vector<int64_t> result_shape(const Variable &a, const Variable &b, size_t *count) {
  bool aa = a.is_array(), ba = b.is_array();
  if (!aa && !ba) {
    *count = 1;
    return {};
  }
  // Two arrays combine over the shorter one's elements, as in the host.
  const Variable &s = (aa && ba) ? (element_count(b) < element_count(a) ? b : a) : (aa ? a : b);
  *count = element_count(s);
  return dims(s);
}

VarPtr string_op(BinOp op, const Variable &a, const Variable &b) {
  if (a.type() != String || b.type() != String)
    fail("Strings combine only with strings here: " + (a.type() == String ? b.name : a.name) + ".");
  if (op != BinOp::Add && op != BinOp::Eq && op != BinOp::Ne)
    fail("Operation illegal with strings.");
  size_t n;
  std::vector<int64_t> shape = result_shape(a, b, &n);
  std::vector<std::string> texts;
  VarPtr flags = op == BinOp::Add ? nullptr : make_shaped(Byte, shape);
  for (size_t i = 0; i < n; ++i) {
    const std::string &x = a.strings[a.is_array() ? i : 0], &y = b.strings[b.is_array() ? i : 0];
    if (op == BinOp::Add)
      texts.push_back(x + y);
    else
      set_int(*flags, i, (x == y) == (op == BinOp::Eq));
  }
  return flags ? std::move(flags) : make_strings(texts, shape);
}

VarPtr binary(BinOp op, const Variable &a, const Variable &b) {
  need_defined(a);
  need_defined(b);
  if (a.type() == String || b.type() == String) return string_op(op, a, b);
  TypeCode t = promote(a.type(), b.type());
  bool relational = op >= BinOp::Eq;
  if (relational && op != BinOp::Eq && op != BinOp::Ne && is_complex(t))
    fail("Illegal comparison of complex values.");
  size_t n;
  std::vector<int64_t> shape = result_shape(a, b, &n);
  VarPtr r = make_shaped(relational ? Byte : t, shape);
  for (size_t i = 0; i < n; ++i) {
    size_t ia = a.is_array() ? i : 0, ib = b.is_array() ? i : 0;
    if (is_integer(t)) {
      int64_t x = get_int(a, ia), y = get_int(b, ib), z = 0;
      switch (op) {
        case BinOp::Add: z = int64_t(uint64_t(x) + uint64_t(y)); break;
        case BinOp::Sub: z = int64_t(uint64_t(x) - uint64_t(y)); break;
        case BinOp::Mul: z = int64_t(uint64_t(x) * uint64_t(y)); break;
        case BinOp::Div:
          if (y == 0) fail("Program caused arithmetic error: Integer divide by 0");
          z = (y == -1) ? int64_t(0 - uint64_t(x)) : x / y;
          break;
        case BinOp::Eq: z = x == y; break;
        case BinOp::Ne: z = x != y; break;
        case BinOp::Lt: z = x < y; break;
        case BinOp::Le: z = x <= y; break;
        case BinOp::Gt: z = x > y; break;
        case BinOp::Ge: z = x >= y; break;
      }
      set_int(*r, i, z);
      continue;
    }
    std::complex<double> x = get_element(a, ia), y = get_element(b, ib), z;
    // Single-precision operands compare as the host sees them: rounded to float.
    if (t == Float || t == Complex) {
      x = {float(x.real()), float(x.imag())};
      y = {float(y.real()), float(y.imag())};
    }
    switch (op) {
      case BinOp::Add: z = x + y; break;
      case BinOp::Sub: z = x - y; break;
      case BinOp::Mul: z = x * y; break;
      case BinOp::Div: z = x / y; break;
      case BinOp::Eq: z = x == y; break;
      case BinOp::Ne: z = x != y; break;
      case BinOp::Lt: z = x.real() < y.real(); break;
      case BinOp::Le: z = x.real() <= y.real(); break;
      case BinOp::Gt: z = x.real() > y.real(); break;
      case BinOp::Ge: z = x.real() >= y.real(); break;
    }
    set_element(*r, i, z);
  }
  return r;
}

VarPtr negate(const Variable &v) {
  need_defined(v);
  if (v.type() == String) fail("Operation illegal with strings.");
  VarPtr zero = make_scalar(v.type(), 0);
  return binary(BinOp::Sub, *zero, v);
}

// ---------------------------------------------------------------- evaluation

// An evaluated expression: a named variable (by reference) or a value of its own.
struct Value {
  Variable *ref = nullptr;
  VarPtr own;
  const Variable &get() const { return ref ? *ref : *own; }
  Variable *ptr() { return ref ? ref : own.get(); }
};

Value owned(VarPtr v) {
  Value r;
  r.own = std::move(v);
  return r;
}

int64_t scalar_int(const Variable &v, const std::string &routine) {
  need_numeric(v, routine);
  if (element_count(v) != 1)
    fail_in(routine, "Expression must be a scalar in this context: " + v.name + ".");
  if (is_integer(v.type())) return get_int(v, 0);
  double x = get_element(v, 0).real();
  if (!(x > -9.2e18 && x < 9.2e18))
    fail_in(routine, "Value is out of range for an integer: " + v.name + ".");
  return int64_t(x);
}

}  // namespace

class Evaluator {
 public:
  explicit Evaluator(Interpreter &in) : in_(in) {}

  Interpreter::Status run(const Stmt &s) {
    switch (s.kind) {
      case Stmt::Assign: assign(s); break;
      case Stmt::Value: {
        Value v = eval_value(*s.expr, true);
        if (v.ptr()) output(print_text({&v.get()}));
        break;
      }
      case Stmt::Proc: return procedure(s.name, s.args);
      case Stmt::If: {
        Value c = eval(*s.expr);
        if (truth(c.get()))
          return run(*s.then_stmt);
        else if (s.else_stmt)
          return run(*s.else_stmt);
        break;
      }
    }
    return Interpreter::Status::Ok;
  }

 private:
  Interpreter &in_;

  static void output(const std::string &text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }

  static bool truth(const Variable &v) {
    need_defined(v);
    if (element_count(v) != 1) fail("Expression must be a scalar in this context: " + v.name + ".");
    if (v.type() == String) return !v.strings[0].empty();
    return get_element(v, 0) != std::complex<double>(0);
  }

  Variable &define(const std::string &name) {
    VarPtr &slot = in_.vars_[name];
    if (!slot) slot = make_undefined(name);
    return *slot;
  }

  void assign(const Stmt &s) {
    if (s.index.empty()) {
      Value v = eval(*s.expr);
      if (v.ref && v.ref == in_.variable(s.name)) return;
      VarPtr value = v.own ? std::move(v.own) : copy_value(*v.ref);
      value->name = s.name;
      value->temporary = false;
      in_.vars_[s.name] = std::move(value);
      return;
    }
    Variable *target = in_.variable(s.name);
    if (!target || target->type() == Undefined) fail("Variable is undefined: " + s.name + ".");
    std::vector<size_t> idx = select(*target, s.index, nullptr);
    Value v = eval(*s.expr);
    VarPtr src = convert(v.get(), target->type());
    size_t n = element_count(*src);
    if (src->is_array() && n != idx.size())
      fail("Array subscript for " + s.name + " must have same size as source expression.");
    for (size_t k = 0; k < idx.size(); ++k) {
      size_t from = src->is_array() ? k : 0;
      if (target->type() == String)
        target->strings[idx[k]] = src->strings[from];
      else
        put(*target, idx[k], *src, from);
    }
  }

  // Element positions a subscript selects; *scalar tells whether it names one element.
  std::vector<size_t> select(const Variable &v, const std::vector<Index> &index, bool *scalar) {
    need_defined(v);
    if (index.size() != 1) fail("Only one subscript is supported: " + v.name + ".");
    const Index &ix = index[0];
    int64_t n = int64_t(element_count(v));
    std::vector<size_t> out;
    if (scalar) *scalar = false;
    auto position = [&](int64_t i, bool wrap) {
      if (wrap && i < 0) i += n;
      if (i < 0 || i >= n)
        fail("Attempt to subscript " + v.name + " with " + std::to_string(i) + " is out of range.");
      return size_t(i);
    };
    if (ix.kind == Index::All) {
      for (int64_t i = 0; i < n; ++i) out.push_back(size_t(i));
      return out;
    }
    Value lo = eval(*ix.lo);
    if (ix.kind == Index::Range) {
      size_t a = position(scalar_int(lo.get(), ""), true);
      size_t b = ix.hi ? position(scalar_int(eval(*ix.hi).get(), ""), true) : size_t(n - 1);
      if (b < a)
        fail(
            "Subscript range values of the form low:high must be >= 0, < size, with low <= "
            "high: " +
            v.name + ".");
      for (size_t i = a; i <= b; ++i) out.push_back(i);
      return out;
    }
    const Variable &iv = lo.get();
    need_numeric(iv, "");
    if (!iv.is_array()) {
      if (scalar) *scalar = true;
      out.push_back(position(scalar_int(iv, ""), true));
      return out;
    }
    for (size_t k = 0; k < element_count(iv); ++k) out.push_back(position(get_int(iv, k), false));
    return out;
  }

  VarPtr subscript(const Variable &v, const std::vector<Index> &index) {
    bool scalar;
    std::vector<size_t> idx = select(v, index, &scalar);
    if (scalar) return element_of(v, idx[0]);
    std::vector<int64_t> shape{int64_t(idx.size())};
    if (v.type() == String) {
      std::vector<std::string> texts;
      for (size_t i : idx) texts.push_back(v.strings[i]);
      return make_strings(texts, shape);
    }
    VarPtr r = make_shaped(v.type(), shape);
    size_t size = element_size(v.type());
    for (size_t k = 0; k < idx.size(); ++k)
      std::memcpy(r->data.data() + k * size, v.data.data() + idx[k] * size, size);
    return r;
  }

  Value eval(const Expr &e) {
    Value v = eval_value(e, false);
    return v;
  }

  // Evaluates e; a call that returns nothing (print) is allowed only at statement level.
  Value eval_value(const Expr &e, bool statement) {
    switch (e.kind) {
      case Expr::Const: return owned(copy_value(*e.value));
      case Expr::Var: {
        Variable *v = in_.variable(e.name);
        if (!v || v->type() == Undefined) fail("Variable is undefined: " + e.name + ".");
        Value r;
        r.ref = v;
        return r;
      }
      case Expr::Sys: return owned(system_variable(e.name));
      case Expr::Neg: return owned(negate(eval(*e.items[0]).get()));
      case Expr::Bin: {
        Value a = eval(*e.items[0]);
        Value b = eval(*e.items[1]);
        return owned(binary(e.op, a.get(), b.get()));
      }
      case Expr::ArrayLit: return owned(array_literal(e.items));
      case Expr::Subscript: {
        Value base = eval(*e.items[0]);
        return owned(subscript(base.get(), e.index));
      }
      case Expr::Call: {
        Value r = call(e);
        if (!r.ptr() && !statement) fail_in(e.name, "Procedure has no value to use here.");
        return r;
      }
    }
    fail("Internal error: unknown expression.");
  }

  static VarPtr system_variable(const std::string &name) {
    if (name == "!PI") return make_scalar(Float, 3.14159265358979323846);
    if (name == "!DPI") return make_scalar(Double, 3.14159265358979323846);
    fail("Not a legal system variable: " + name + ".");
  }

  VarPtr array_literal(const std::vector<ExprPtr> &items) {
    std::vector<Value> values;
    TypeCode t = Undefined;
    bool strings = false;
    size_t total = 0;
    for (const ExprPtr &item : items) {
      values.push_back(eval(*item));
      const Variable &v = values.back().get();
      if (v.is_array() && v.desc.n_dim > 1)
        fail("Array literals take scalars and one-dimensional arrays only.");
      bool s = v.type() == String;
      if (values.size() > 1 && s != strings)
        fail("Unable to concatenate strings with numbers: " + v.name + ".");
      strings = s;
      if (!s) t = t == Undefined ? v.type() : promote(t, v.type());
      total += element_count(v);
    }
    if (strings) {
      std::vector<std::string> texts;
      for (const Value &v : values)
        for (const std::string &s : v.get().strings) texts.push_back(s);
      return make_strings(texts, {int64_t(texts.size())});
    }
    VarPtr r = make_shaped(t, {int64_t(total)});
    size_t j = 0;
    for (const Value &v : values)
      for (size_t i = 0; i < element_count(v.get()); ++i) put(*r, j++, v.get(), i);
    return r;
  }

  // Arguments for a routine: named variables by reference (an unknown name becomes an
  // undefined variable of that name), everything else as a value of its own.
  std::vector<Variable *> arguments(const std::vector<ExprPtr> &exprs, std::vector<VarPtr> &keep) {
    std::vector<Variable *> args;
    for (const ExprPtr &e : exprs) {
      if (e->kind == Expr::Var) {
        Variable *v = in_.variable(e->name);
        if (!v) {
          keep.push_back(make_undefined(e->name));
          v = keep.back().get();
        }
        args.push_back(v);
        continue;
      }
      Value v = eval(*e);
      keep.push_back(v.own ? std::move(v.own) : copy_value(*v.ref));
      keep.back()->temporary = true;
      args.push_back(keep.back().get());
    }
    return args;
  }

  Value call(const Expr &e) {
    std::vector<VarPtr> keep;
    if (const Builtin *b = builtin(e.name)) {
      std::vector<Variable *> args = arguments(e.items, keep);
      if (args.size() < b->min_args || args.size() > b->max_args)
        fail_in(e.name, "Incorrect number of arguments.");
      return owned(b->run(*this, args));
    }
    if (find_routine(e.name)) {
      std::vector<Variable *> args = arguments(e.items, keep);
      std::fflush(stdout);  // the routine's messages go to standard error, keep them in order
      CallResult r = minihost::call(e.name, args);
      if (!r.ok()) throw Error{e.name, r.error, true};
      r.value->temporary = false;
      r.value->name = "<Expression>";
      return owned(std::move(r.value));
    }
    if (Variable *v = in_.variable(e.name)) {  // a(i) subscripts a variable, as in the host
      if (e.items.size() != 1) fail("Only one subscript is supported: " + e.name + ".");
      Index ix;
      ix.lo = std::make_unique<Expr>();
      ix.lo->kind = Expr::Const;
      Value i = eval(*e.items[0]);
      ix.lo->value = copy_value(i.get());
      std::vector<Index> index;
      index.push_back(std::move(ix));
      return owned(subscript(*v, index));
    }
    fail("Attempt to call undefined function: " + e.name + ".");
  }

  Interpreter::Status procedure(const std::string &name, const std::vector<ExprPtr> &exprs) {
    if (name == "EXIT" || name == "QUIT") {
      if (!exprs.empty()) fail_in(name, "Incorrect number of arguments.");
      return Interpreter::Status::Exit;
    }
    if (name == "PRINT") {
      print(exprs);
      return Interpreter::Status::Ok;
    }
    if (name == "HELP") {
      std::string text;
      if (exprs.empty()) {
        for (const auto &kv : in_.vars_) text += help_line(*kv.second);
      } else {
        std::vector<VarPtr> keep;
        for (Variable *v : arguments(exprs, keep)) text += help_line(*v);
      }
      output(text);
      return Interpreter::Status::Ok;
    }
    if (name == "MESSAGE") {
      if (exprs.size() != 1) fail_in(name, "Incorrect number of arguments.");
      Value v = eval(*exprs[0]);
      if (v.get().type() != String || v.get().is_array())
        fail_in(name, "Expression must be a scalar string: " + v.get().name + ".");
      fail_in("$MAIN$", v.get().strings[0]);
    }
    fail("Attempt to call undefined procedure: " + name + ".");
  }

  void print(const std::vector<ExprPtr> &exprs) {
    std::vector<Value> values;
    std::vector<const Variable *> list;
    for (const ExprPtr &e : exprs) values.push_back(eval(*e));
    for (const Value &v : values) {
      need_defined(v.get());
      list.push_back(&v.get());
    }
    output(print_text(list));
  }

  // ---------------------------------------------------------------- built-in functions

  struct Builtin {
    const char *name;
    size_t min_args, max_args;
    std::function<VarPtr(Evaluator &, const std::vector<Variable *> &)> run;
  };

  static const Builtin *builtin(const std::string &name);

  friend struct Builtins;
};

namespace {

std::vector<int64_t> dimensions(const std::vector<Variable *> &args, const std::string &routine) {
  std::vector<int64_t> d;
  if (args.size() == 1 && args[0]->is_array()) {
    need_numeric(*args[0], routine);
    for (size_t i = 0; i < element_count(*args[0]); ++i) d.push_back(get_int(*args[0], i));
  } else {
    for (Variable *a : args) d.push_back(scalar_int(*a, routine));
  }
  if (d.size() > HOST_MAX_DIMS) fail_in(routine, "Arrays have 1 to 8 dimensions.");
  for (int64_t n : d)
    if (n < 1) fail_in(routine, "Array dimensions must be greater than 0.");
  return d;
}

VarPtr make_in(const std::string &routine, TypeCode t, const std::vector<int64_t> &shape) {
  try {
    return make_shaped(t, shape);
  } catch (Error &e) {
    e.routine = routine;
    throw;
  }
}

// An element-wise function of one numeric argument.
VarPtr map_elements(const Variable &v, const std::string &routine, TypeCode result,
                    const std::function<std::complex<double>(std::complex<double>)> &f) {
  need_numeric(v, routine);
  VarPtr r = make_in(routine, result, dims(v));
  for (size_t i = 0; i < element_count(v); ++i) set_element(*r, i, f(get_element(v, i)));
  return r;
}

// Float for single-precision and integer input, double for double, complex kept.
TypeCode float_result(TypeCode t) {
  if (t == Double || t == DComplex || t == Complex) return t;
  return t == Long64 ? Double : Float;
}
TypeCode real_of(TypeCode t) {
  if (t == Complex) return Float;
  if (t == DComplex) return Double;
  return t;
}

// The element of v that compares greatest (sign 1) or least (sign -1); complex by modulus.
VarPtr extreme(const Variable &v, const std::string &routine, int sign) {
  need_numeric(v, routine);
  size_t best = 0;
  auto key = [&](size_t i) {
    std::complex<double> x = get_element(v, i);
    return is_complex(v.type()) ? std::abs(x) : x.real();
  };
  for (size_t i = 1; i < element_count(v); ++i) {
    double a = key(i), b = key(best);
    if (is_integer(v.type())) {
      int64_t x = get_int(v, i), y = get_int(v, best);
      if (sign > 0 ? x > y : x < y) best = i;
    } else if (sign > 0 ? a > b : a < b) {
      best = i;
    }
  }
  return element_of(v, best);
}

VarPtr to_type(const std::vector<Variable *> &args, const std::string &routine, TypeCode t) {
  if (args.size() == 1) return convert(*args[0], t, routine);
  // Two arguments make a complex value from real and imaginary parts.
  const Variable &re = *args[0], &im = *args[1];
  need_numeric(re, routine);
  need_numeric(im, routine);
  size_t n;
  std::vector<int64_t> shape = result_shape(re, im, &n);
  VarPtr r = make_in(routine, t, shape);
  for (size_t i = 0; i < n; ++i)
    set_element(*r, i,
                {get_element(re, re.is_array() ? i : 0).real(),
                 get_element(im, im.is_array() ? i : 0).real()});
  return r;
}

}  // namespace

struct Builtins {
  using B = Evaluator::Builtin;
  using Args = const std::vector<Variable *> &;

  static B array_maker(const char *name, TypeCode t) {
    return {name, 1, HOST_MAX_DIMS,
            [name, t](Evaluator &, Args a) { return make_in(name, t, dimensions(a, name)); }};
  }
  static B index_maker(const char *name, TypeCode t) {
    return {name, 1, HOST_MAX_DIMS, [name, t](Evaluator &, Args a) {
              VarPtr r = make_in(name, t, dimensions(a, name));
              for (size_t i = 0; i < element_count(*r); ++i) set_int(*r, i, int64_t(i));
              return r;
            }};
  }
  static B converter(const char *name, TypeCode t) {
    size_t max = is_complex(t) ? 2 : 1;
    return {name, 1, max, [name, t](Evaluator &, Args a) { return to_type(a, name, t); }};
  }
  // Real input uses the real function (sqrt(-1.0) is NaN, as in the host), complex input
  // the complex one.
  static B math(const char *name, double (*real)(double),
                std::complex<double> (*cplx)(const std::complex<double> &)) {
    return {name, 1, 1, [name, real, cplx](Evaluator &, Args a) {
              const Variable &v = *a[0];
              need_numeric(v, name);
              if (is_complex(v.type())) return map_elements(v, name, v.type(), cplx);
              return map_elements(v, name, float_result(v.type()),
                                  [real](std::complex<double> x) { return real(x.real()); });
            }};
  }

  static std::vector<B> all() {
    std::vector<B> list = {
        array_maker("BYTARR", Byte),
        array_maker("INTARR", Int),
        array_maker("LONARR", Long),
        array_maker("LON64ARR", Long64),
        array_maker("FLTARR", Float),
        array_maker("DBLARR", Double),
        array_maker("COMPLEXARR", Complex),
        array_maker("DCOMPLEXARR", DComplex),
        index_maker("INDGEN", Int),
        index_maker("LINDGEN", Long),
        index_maker("FINDGEN", Float),
        index_maker("DINDGEN", Double),
        converter("BYTE", Byte),
        converter("FIX", Int),
        converter("LONG", Long),
        converter("LONG64", Long64),
        converter("FLOAT", Float),
        converter("DOUBLE", Double),
        converter("COMPLEX", Complex),
        converter("DCOMPLEX", DComplex),
        math("SQRT", std::sqrt, std::sqrt),
        math("EXP", std::exp, std::exp),
        math("COS", std::cos, std::cos),
        math("SIN", std::sin, std::sin),
        {"N_ELEMENTS", 1, 1,
         [](Evaluator &, Args a) {
           return make_scalar(Long, double(a[0]->type() == Undefined ? 0 : element_count(*a[0])));
         }},
        {"STRLEN", 1, 1,
         [](Evaluator &, Args a) {
           need_defined(*a[0], "STRLEN");
           if (a[0]->type() != String)
             fail_in("STRLEN", "Expression must be a string: " + a[0]->name + ".");
           VarPtr r = make_in("STRLEN", Long, dims(*a[0]));
           for (size_t i = 0; i < a[0]->strings.size(); ++i)
             set_int(*r, i, int64_t(a[0]->strings[i].size()));
           return r;
         }},
        {"ABS", 1, 1,
         [](Evaluator &, Args a) {
           const Variable &v = *a[0];
           need_numeric(v, "ABS");
           if (!is_integer(v.type()))
             return map_elements(v, "ABS", real_of(v.type()),
                                 [](std::complex<double> x) { return std::abs(x); });
           VarPtr r = copy_value(v);
           for (size_t i = 0; i < element_count(v); ++i) {
             int64_t x = get_int(v, i);
             set_int(*r, i, x < 0 ? int64_t(0 - uint64_t(x)) : x);
           }
           return r;
         }},
        {"ROUND", 1, 1,
         [](Evaluator &, Args a) {
           const Variable &v = *a[0];
           need_numeric(v, "ROUND");
           if (is_integer(v.type())) return copy_value(v);
           auto round = [](std::complex<double> x) {
             return std::complex<double>(std::round(x.real()), std::round(x.imag()));
           };
           if (is_complex(v.type())) return map_elements(v, "ROUND", v.type(), round);
           // Real input rounds to integers: 32-bit while every value fits, else 64-bit.
           bool wide = false;
           for (size_t i = 0; i < element_count(v); ++i)
             wide = wide || std::fabs(std::round(get_element(v, i).real())) > 2147483647.0;
           return map_elements(v, "ROUND", wide ? Long64 : Long, round);
         }},
        {"REAL_PART", 1, 1,
         [](Evaluator &, Args a) {
           need_numeric(*a[0], "REAL_PART");
           return map_elements(*a[0], "REAL_PART", real_of(float_result(a[0]->type())),
                               [](std::complex<double> x) { return x.real(); });
         }},
        {"IMAGINARY", 1, 1,
         [](Evaluator &, Args a) {
           need_numeric(*a[0], "IMAGINARY");
           return map_elements(*a[0], "IMAGINARY", real_of(float_result(a[0]->type())),
                               [](std::complex<double> x) { return x.imag(); });
         }},
        {"CONJ", 1, 1,
         [](Evaluator &, Args a) {
           need_numeric(*a[0], "CONJ");
           TypeCode t = is_complex(a[0]->type()) ? a[0]->type() : float_result(a[0]->type());
           return map_elements(*a[0], "CONJ", t,
                               [](std::complex<double> x) { return std::conj(x); });
         }},
        {"MAX", 1, 1, [](Evaluator &, Args a) { return extreme(*a[0], "MAX", 1); }},
        {"MIN", 1, 1, [](Evaluator &, Args a) { return extreme(*a[0], "MIN", -1); }},
        {"TOTAL", 1, 1,
         [](Evaluator &, Args a) {
           const Variable &v = *a[0];
           need_numeric(v, "TOTAL");
           std::complex<double> sum = 0;
           for (size_t i = 0; i < element_count(v); ++i) sum += get_element(v, i);
           return make_scalar(float_result(v.type()), sum);
         }},
        {"PRINT", 0, 1000,
         [](Evaluator &, Args a) -> VarPtr {
           std::vector<const Variable *> list;
           for (Variable *v : a) {
             need_defined(*v);
             list.push_back(v);
           }
           Evaluator::output(print_text(list));
           return nullptr;
         }},
    };
    return list;
  }
};

const Evaluator::Builtin *Evaluator::builtin(const std::string &name) {
  static const std::vector<Builtin> table = Builtins::all();
  for (const Builtin &b : table)
    if (name == b.name) return &b;
  return nullptr;
}

Variable *Interpreter::variable(const std::string &name) {
  auto it = vars_.find(upper_case(name));
  return it == vars_.end() ? nullptr : it->second.get();
}

Interpreter::Status Interpreter::run_line(const std::string &line) {
  try {
    std::vector<Token> tokens = lex(line);
    if (tokens.size() == 1) return Status::Ok;  // blank or a comment
    StmtPtr s = Parser(std::move(tokens)).line();
    Evaluator ev(*this);
    return ev.run(*s);
  } catch (const Error &e) {
    if (!e.shown) {
      std::fflush(stdout);
      if (e.routine.empty())
        std::fprintf(stderr, "%% %s\n", e.text.c_str());
      else
        std::fprintf(stderr, "%% %s: %s\n", e.routine.c_str(), e.text.c_str());
    }
    return Status::Error;
  } catch (const std::bad_alloc &) {
    std::fflush(stdout);
    std::fprintf(stderr, "%% Unable to allocate memory.\n");
    return Status::Error;
  } catch (const std::exception &e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%% %s\n", e.what());
    return Status::Error;
  }
}

}  // namespace minihost
