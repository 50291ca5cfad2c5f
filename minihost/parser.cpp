// Parsing one line of tokens into a statement.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "parser.h"

#include <algorithm>
#include <iterator>

#include "elements.h"

namespace minihost {

namespace {

// Builds a tree by recursive descent: one cursor, p_, moves forward through the tokens and is
// never moved back. line() splits at '&' and calls statement(), which picks IF, FOR or simple() by
// the first word; these read their operands with expr(), whose layers from additive() down to
// primary() bind ever tighter. Choices are made by looking ahead, not by undoing a step. The first
// syntax_error() ends the parse, so no partial tree is returned. The token list must not be empty
// and must close with an End token, on which the loops stop.
const char *const procedures[] = {"PRINT", "HELP", "MESSAGE", "EXIT", "QUIT"};

// Decides what a lone name means: `PRINT` by itself is a procedure call, while `a` by itself is an
// expression whose value is shown. With a comma after it, any name that is no keyword is taken as
// a procedure.
bool is_procedure(const std::string &name) {
  return std::find_if(std::begin(procedures), std::end(procedures),
                      [&](const char *p) { return name == p; }) != std::end(procedures);
}

// One object parses one line. The token vector does not change after construction, so references
// from peek() and next() stay valid while p_ moves on; simple() and primary() rely on that.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  // line := [statement] {& [statement]}; a lone statement stays as it is.
  StmtPtr line() {
    auto s = std::make_unique<Stmt>();
    s->kind = Stmt::Block;
    for (;;) {
      if (peek().kind == Tok::Amp) {  // an empty statement, as in `a = 1 &`
        ++p_;
        continue;
      }
      if (peek().kind == Tok::End) break;
      if (closes_block()) syntax_error(peek().column, peek().text + " without a BEGIN");
      s->statements.push_back(statement());
      // A stray closing word is let through here so that the next pass reports it as lacking a
      // BEGIN, which says more than "unexpected".
      if (peek().kind != Tok::Amp && peek().kind != Tok::End && !closes_block()) unexpected();
    }
    // `a = 1 &` also gives the bare statement, since empty ones are not stored. A line with no
    // statement at all gives an empty Block, not null.
    if (s->statements.size() == 1) return std::move(s->statements[0]);
    return s;
  }

 private:
  std::vector<Token> t_;
  size_t p_ = 0;

  // Looking past the last token yields the last token again, so any lookahead from the End token
  // still sees End.
  const Token &peek(size_t ahead = 0) const { return t_[std::min(p_ + ahead, t_.size() - 1)]; }
  // The comparison is exact, so keywords are recognised only when the token text is in upper case.
  bool word(const char *w, size_t ahead = 0) const {
    return peek(ahead).kind == Tok::Ident && peek(ahead).text == w;
  }
  // ELSE counts as an end so that `IF a THEN PRINT ELSE x = 1` sees PRINT as a call without
  // arguments. Callers for which ELSE is no valid end must test for it themselves, as block()
  // does.
  bool ends_statement(size_t ahead = 0) const {
    return peek(ahead).kind == Tok::End || peek(ahead).kind == Tok::Amp || word("ELSE", ahead) ||
           closes_block(ahead);
  }
  bool closes_block(size_t ahead = 0) const {
    return word("END", ahead) || word("ENDFOR", ahead) || word("ENDIF", ahead) ||
           word("ENDELSE", ahead);
  }
  // p_ goes on counting even when the last token is returned again; the clamp here and in peek()
  // keeps the index in range.
  const Token &next() { return t_[std::min(p_++, t_.size() - 1)]; }
  [[noreturn]] void unexpected() const {
    const Token &t = peek();
    syntax_error(t.column,
                 t.kind == Tok::End ? "unexpected end of line" : "unexpected '" + t.text + "'");
  }
  void expect(Tok kind, const char *what) {
    if (peek().kind != kind) syntax_error(peek().column, std::string("expected ") + what);
    ++p_;
  }

  StmtPtr statement() {
    if (word("IF")) {
      ++p_;
      auto s = std::make_unique<Stmt>();
      s->kind = Stmt::If;
      s->expr = expr();
      if (!word("THEN")) syntax_error(peek().column, "expected THEN");
      ++p_;
      // The branch stops in front of ELSE without consuming it, which leaves the word for the test
      // below.
      s->then_stmt = branch("ENDIF", "IF ... THEN BEGIN");
      if (word("ELSE")) {
        ++p_;
        s->else_stmt = branch("ENDELSE", "ELSE BEGIN");
      }
      return s;
    }
    if (word("FOR")) return for_loop();
    if (word("BEGIN"))
      syntax_error(peek().column, "BEGIN starts a block only after DO, THEN or ELSE");
    return simple();
  }

  // What THEN and ELSE run: a block, or a statement that is no IF, so that an ELSE always
  // belongs to the one IF.
  StmtPtr branch(const char *closer, const char *opening) {
    if (word("BEGIN")) return block(closer, opening);
    return word("FOR") ? for_loop() : simple();
  }

  // BEGIN [&] statement {& statement} [&] closer, on one line: the script and the prompt run
  // a line at a time, as the host does its batch files. END closes any block.
  StmtPtr block(const char *closer, const char *opening) {
    // The column of BEGIN is kept because a missing closer is noticed only at the end of the line,
    // where the column would not tell which block is open.
    size_t begin = next().column;
    auto s = std::make_unique<Stmt>();
    s->kind = Stmt::Block;
    for (;;) {
      if (peek().kind == Tok::Amp) {
        ++p_;
        continue;
      }
      // This test has to come before closes_block(), which is true for the right closer as well.
      // In nested blocks the innermost one takes the first END.
      if (word("END") || word(closer)) {
        ++p_;
        return s;
      }
      if (peek().kind == Tok::End)
        syntax_error(begin, std::string("BEGIN without ") + closer +
                                ": a block ends on the line it starts (BEGIN & ... & " + closer +
                                ")");
      if (closes_block())
        syntax_error(peek().column, peek().text + " does not close " + opening + ": expected " +
                                        closer + " or END");
      s->statements.push_back(statement());
      // An ELSE directly after a statement inside the block belongs to no IF: statement() has
      // already taken the one that could.
      if (!ends_statement() || word("ELSE")) unexpected();
    }
  }

  // FOR name = start, end [, step] DO statement, or DO BEGIN ... ENDFOR
  StmtPtr for_loop() {
    ++p_;
    auto s = std::make_unique<Stmt>();
    s->kind = Stmt::For;
    if (peek().kind != Tok::Ident || keyword(peek().text))
      syntax_error(peek().column, "expected the loop variable's name after FOR");
    s->name = next().text;
    expect(Tok::Assign, "'=' after the loop variable");
    s->bounds.push_back(expr());
    expect(Tok::Comma, "',' and the loop's end value");
    s->bounds.push_back(expr());
    if (peek().kind == Tok::Comma) {
      ++p_;
      s->bounds.push_back(expr());
    }
    if (!word("DO")) syntax_error(peek().column, "expected DO");
    ++p_;
    // BEGIN must be caught here, since statement() rejects it. A body without BEGIN may be an IF,
    // which branch() does not allow.
    s->body = word("BEGIN") ? block("ENDFOR", "FOR ... DO BEGIN") : statement();
    return s;
  }

  // Tries assignment, subscript assignment and procedure call in that order, and takes what is
  // left as an expression. Thus `PRINT = 3` assigns to a variable named PRINT, and a keyword in
  // first place ends in the error from primary().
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
        // Skips the name and the '[', because indices() starts behind the bracket.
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

  // These words cannot be variable, function or procedure names. The relational operators are
  // among them because they arrive as plain identifiers.
  static bool keyword(const std::string &w) {
    static const char *const words[] = {"IF",  "THEN",   "ELSE",  "FOR",     "DO", "BEGIN",
                                        "END", "ENDFOR", "ENDIF", "ENDELSE", "EQ", "NE",
                                        "LT",  "LE",     "GT",    "GE"};
    return std::find_if(std::begin(words), std::end(words),
                        [&](const char *k) { return w == k; }) != std::end(words);
  }

  // Is `name [ ... ]` followed by '='?
  bool subscript_assignment() const {
    int depth = 0;
    for (size_t k = p_ + 1; k < t_.size(); ++k) {
      if (t_[k].kind == Tok::LBracket || t_[k].kind == Tok::LParen) ++depth;
      if (t_[k].kind == Tok::RBracket || t_[k].kind == Tok::RParen) {
        // The depth returns to 0 at the bracket that matches the first one. In `a[b[0]] = 1` it
        // runs 1, 2, 1, 0 and '=' follows, so this is an assignment. In `a[1][2] = 3` it reaches 0
        // after the 1, where '[' follows, so the answer is false.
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

  // The loosest level: `a + 1 LT b` compares the sum. Comparisons chain from the left, so `1 LT 2
  // LT 3` is `(1 LT 2) LT 3`.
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
      // next() consumes the operator while the arguments are evaluated, so binary() finds the
      // cursor on the right operand.
      left = binary(found->op, std::move(left), next().column, &Parser::additive);
    }
  }

  // The operand method is one level tighter than its caller. It leaves a second operator of the
  // same level to the caller's loop, so `8 - 3 - 2` becomes `(8 - 3) - 2`.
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
      // Reached for `-5[0]` too: the subscript binds tighter than the sign, so the constant must
      // not be folded there.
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
      // The integer does not pass through make_scalar(), whose double holds whole numbers exactly
      // only up to 2^53.
      set_int(*e->value, 0, negative ? -t.ival : t.ival);
    }
    return e;
  }

  // Each further bracket wraps what was read so far: `a[1][2]` is subscript 2 of the result of
  // `a[1]`.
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
      // No expression can start with '*', so a star here stands for the whole dimension. `a[*,
      // 1:*]` gives an All, then a Range with lo 1 and a null hi.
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
          // list() needs at least one item, so `f()` is recognised first and keeps its items
          // empty.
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
        // Parentheses leave no node of their own; the nesting of the tree already holds the
        // grouping.
        ExprPtr e = expr();
        expect(Tok::RParen, "')'");
        return e;
      }
      case Tok::LBracket: {
        ExprPtr e = make(Expr::ArrayLit, next().column);
        if (peek().kind == Tok::RBracket) syntax_error(peek().column, "an array needs elements");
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

}  // namespace

StmtPtr parse_line(std::vector<Token> tokens) { return Parser(std::move(tokens)).line(); }

}  // namespace minihost
