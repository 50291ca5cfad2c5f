// The minihost language's syntax tree: what the parser makes of one line and the
// evaluator runs. A line is one statement, or a Block of them when '&' joins several;
// a loop's or an if's BEGIN ... END is a Block too. Expressions nest.
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_SYNTAX_H
#define MINIHOST_SYNTAX_H

#include <memory>
#include <string>
#include <vector>

#include "minihost.h"

namespace minihost {

enum class BinOp { Add, Sub, Mul, Div, Eq, Ne, Lt, Le, Gt, Ge };  // relational from Eq on

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// One subscript: a[i] (or an array of indices), a[i:j], a[i:*], a[*].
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
  // Assign: name = expr, name[index] = expr. Proc: name, args. Value: expr, printed.
  // If: if expr then then_stmt [else else_stmt]. For: for name = bounds do body.
  // Block: statements, run in order.
  enum Kind { Assign, Proc, Value, If, For, Block } kind;
  std::string name;                 // Assign target, Proc name, For loop variable
  std::vector<Index> index;         // Assign into a subscript
  ExprPtr expr;                     // Assign source, Value, If condition
  std::vector<ExprPtr> args;        // Proc
  StmtPtr then_stmt, else_stmt;     // If
  std::vector<ExprPtr> bounds;      // For: start, end and, when given, step
  StmtPtr body;                     // For
  std::vector<StmtPtr> statements;  // Block
};

}  // namespace minihost

#endif
