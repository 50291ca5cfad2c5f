// Running one statement: evaluating its expressions against the session's variables.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "evaluator.h"

#include <complex>
#include <cstdio>
#include <cstring>

#include "arithmetic.h"
#include "builtins.h"
#include "elements.h"
#include "language_error.h"
#include "print.h"

namespace minihost {

namespace {

// An evaluated expression: a named variable (by reference) or a value of its own.
struct Value {
  // Borrowed from the session and valid only until store() replaces that variable.
  Variable *ref = nullptr;
  // Null when ref is set. Both are null for a call that returned nothing, so test ptr() before
  // get() where that can happen.
  VarPtr own;
  const Variable &get() const { return ref ? *ref : *own; }
  Variable *ptr() { return ref ? ref : own.get(); }
};

Value owned(VarPtr v) {
  Value r;
  r.own = std::move(v);
  return r;
}

using Status = Interpreter::Status;

// Walks one statement tree. Expressions come back as Values, and variables are created or replaced
// through store(), while indexed assignment writes into the existing one. Errors leave as
// exceptions, and whatever earlier statements of a block have stored stays stored.
class Evaluator {
 public:
  explicit Evaluator(Interpreter::Variables &vars) : vars_(vars) {}

  Status run(const Stmt &s) {
    switch (s.kind) {
      case Stmt::Assign: assign(s); break;
      case Stmt::Value: {
        // Passing true lets a call without a result stand as a statement; there is then nothing to
        // show.
        Value v = eval_value(*s.expr, true);
        if (v.ptr()) show(print_text({&v.get()}));
        break;
      }
      case Stmt::Proc: return procedure(s.name, s.args);
      case Stmt::If: {
        Value c = eval(*s.expr);
        if (truth(c.get()))
          return run(*s.then_stmt);
        else if (s.else_stmt)
          return run(*s.else_stmt);
        // A false condition without an else branch does nothing and counts as Ok.
        break;
      }
      case Stmt::For: return for_loop(s);
      case Stmt::Block:
        for (const StmtPtr &each : s.statements) {
          Status status = run(*each);
          // Any status but Ok stops the block at once, so an EXIT nested in loops and blocks
          // passes up through all of them.
          if (status != Status::Ok) return status;
        }
        break;
    }
    return Status::Ok;
  }

 private:
  Interpreter::Variables &vars_;

  // Names come from the lexer, upper case already.
  Variable *find(const std::string &name) {
    auto it = vars_.find(name);
    return it == vars_.end() ? nullptr : it->second.get();
  }

  // Takes ownership of value and files it under name. The variable held there before is destroyed,
  // so references and pointers to it must not be used afterwards.
  void store(const std::string &name, VarPtr value) {
    value->name = name;
    value->temporary = false;
    vars_[name] = std::move(value);
  }

  static bool truth(const Variable &v) {
    need_defined(v);
    if (element_count(v) != 1) fail("Expression must be a scalar in this context: " + v.name + ".");
    // Any text at all counts as true; numbers are true when they differ from zero, so 2 and -1
    // both are.
    if (v.type() == String) return !v.strings[0].empty();
    return get_element(v, 0) != std::complex<double>(0);
  }

  // for name = start, end [, step] do body, as in the host: the variable takes the start
  // value's type, to which end and step are converted; the end is inclusive and a
  // negative step counts down. The test comes before each pass, so a loop may make none,
  // and afterwards the variable holds the first value past the end. The body may change
  // the variable; the next pass steps on from what it holds.
  Status for_loop(const Stmt &s) {
    Value start = eval(*s.bounds[0]);
    need_loop_value(start.get());
    TypeCode t = start.get().type();
    VarPtr end = loop_value(*s.bounds[1], t);
    VarPtr step = s.bounds.size() > 2 ? loop_value(*s.bounds[2], t) : make_scalar(t, 1);
    // Tested after the conversion, because a step that was not zero as written may become zero in
    // the start value's type.
    if (get_element(*step, 0) == std::complex<double>(0))
      fail(std::string("FOR loop step must not be 0 (the step takes the start value's type, ") +
           type_name(t) + ").");
    bool down = get_element(*step, 0).real() < 0;
    // The copy is complete before store() replaces anything, so "for i = i, 9" works. start may
    // refer to the replaced variable and is not read again.
    store(s.name, copy_value(start.get()));
    for (;;) {
      const Variable &now = loop_variable(s.name);
      // With bounds 3, 1 and step -1 the test is >=: the body sees 3, 2 and 1, then 0 fails the
      // test and stays in the variable.
      if (!truth(*binary_operation(down ? BinOp::Ge : BinOp::Le, now, *end))) return Status::Ok;
      Status status = run(*s.body);
      if (status != Status::Ok) return status;
      // Looked up again because the body may have stored a new value, which destroys the one that
      // now refers to.
      const Variable &last = loop_variable(s.name);
      VarPtr next = binary_operation(BinOp::Add, last, *step);
      // Integers wrap and a floating step can vanish in rounding: either would loop for
      // ever. A wrapped integer is past the end, so the loop ends there.
      if (!truth(*binary_operation(down ? BinOp::Lt : BinOp::Gt, *next, last))) {
        // This is the floating case: a Float at 16777216 plus 1 rounds back to 16777216, so the
        // loop would never advance.
        if (!is_integer(next->type())) fail("FOR loop step is too small to change " + s.name + ".");
        // For example, an Int counting up to 32767 steps to -32768, which is not greater than the
        // last value; the loop ends with -32768 in the variable.
        store(s.name, std::move(next));
        return Status::Ok;
      }
      // Destroys the value that last refers to, so this has to follow the comparison above.
      store(s.name, std::move(next));
    }
  }

  const Variable &loop_variable(const std::string &name) {
    Variable *v = find(name);
    if (!v || v->type() == Undefined) fail("Variable is undefined: " + name + ".");
    return *v;
  }

  // A loop's start, end and step are real scalars.
  static void need_loop_value(const Variable &v) {
    need_numeric(v, "");
    // Stricter than scalar_int: even a one-element array is refused as a loop value.
    if (v.is_array()) fail("Expression must be a scalar in this context: " + v.name + ".");
    if (is_complex(v.type())) fail("FOR loop values must be real numbers: " + v.name + ".");
  }

  VarPtr loop_value(const Expr &e, TypeCode t) {
    Value v = eval(e);
    need_loop_value(v.get());
    // convert returns a separate value, so the end and step stay fixed even if the body changes
    // the variables they came from.
    return convert(v.get(), t);
  }

  void assign(const Stmt &s) {
    if (s.index.empty()) {
      Value v = eval(*s.expr);
      // Assigning a variable to itself needs no copy.
      if (v.ref && v.ref == find(s.name)) return;
      // A computed value is moved in, but a named variable is copied, so that the two names never
      // share storage.
      store(s.name, v.own ? std::move(v.own) : copy_value(*v.ref));
      return;
    }
    Variable *target = find(s.name);
    if (!target || target->type() == Undefined) fail("Variable is undefined: " + s.name + ".");
    // Positions are worked out and checked before the right-hand side is evaluated.
    std::vector<size_t> idx = select(*target, s.index, nullptr);
    Value v = eval(*s.expr);
    // Conversion and the size check both finish before the first write, so a failure in either
    // leaves the target's elements as they were. The source is also a separate copy, so assigning
    // elements of a variable to other places in the same variable reads the old values.
    VarPtr src = convert(v.get(), target->type());
    size_t n = element_count(*src);
    if (src->is_array() && n != idx.size())
      fail("Array subscript for " + s.name + " must have same size as source expression.");
    for (size_t k = 0; k < idx.size(); ++k) {
      // A scalar source fills every selected position. With an array, positions are written in
      // order and a repeated one keeps the last value: a[[1,1]] = [5,6] leaves 6 in a[1].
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
      // Negative positions count from the end when wrap is set: with n = 5, -1 becomes 4, while -6
      // becomes -1 and is still refused.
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
      // Without an upper bound the range runs to the last element. The temporary Value lives until
      // the whole expression ends, so the reference passed to scalar_int stays valid.
      size_t b = ix.hi ? position(scalar_int(eval(*ix.hi).get(), ""), true) : size_t(n - 1);
      if (b < a)
        fail(
            "Subscript range values of the form low:high must be >= 0, < size, with low <= "
            "high: " +
            v.name + ".");
      // Both ends are included: for five elements, -3:-1 selects 2, 3 and 4.
      for (size_t i = a; i <= b; ++i) out.push_back(i);
      return out;
    }
    const Variable &iv = lo.get();
    need_numeric(iv, "");
    // Only a true scalar sets *scalar; a one-element array used as subscript selects one element
    // but still yields an array.
    if (!iv.is_array()) {
      if (scalar) *scalar = true;
      out.push_back(position(scalar_int(iv, ""), true));
      return out;
    }
    // Unlike scalar subscripts, negative entries in a subscript array do not count from the end
    // but fail. Fractions are truncated by get_int, and repeats are kept in order.
    for (size_t k = 0; k < element_count(iv); ++k) out.push_back(position(get_int(iv, k), false));
    return out;
  }

  VarPtr subscript(const Variable &v, const std::vector<Index> &index) {
    bool scalar;
    std::vector<size_t> idx = select(v, index, &scalar);
    // A single named element comes back as a scalar, not as an array of one.
    if (scalar) return element_of(v, idx[0]);
    std::vector<int64_t> shape{int64_t(idx.size())};
    if (v.type() == String) {
      std::vector<std::string> texts;
      for (size_t i : idx) texts.push_back(v.strings[i]);
      return make_strings(texts, shape);
    }
    VarPtr r = make_shaped(v.type(), shape);
    // Source and result have the same type, so the bytes are copied without conversion.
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
      // Copied because the same tree is evaluated again on each pass of a loop, while callers may
      // move or change the value they receive.
      case Expr::Const: return owned(copy_value(*e.value));
      case Expr::Var: {
        Variable *v = find(e.name);
        // Expressions may not read an undefined name. Routine arguments may name one, which is why
        // arguments() handles plain names itself.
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
        return owned(binary_operation(e.op, a.get(), b.get()));
      }
      case Expr::ArrayLit: return owned(array_literal(e.items));
      case Expr::Subscript: {
        // base owns any intermediate result and must outlive the call; subscript copies the
        // elements it selects.
        Value base = eval(*e.items[0]);
        return owned(subscript(base.get(), e.index));
      }
      case Expr::Call: {
        Value r = call(e);
        // The call has already run by now, so its side effects, such as printed text, remain.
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
      // The first item sets the kind and each later one must match it, hence the size test.
      if (values.size() > 1 && s != strings)
        fail("Unable to concatenate strings with numbers: " + v.name + ".");
      strings = s;
      // The type widens item by item before any storage is made: an Int scalar, a two-element Int
      // array and a Float scalar give a Float array of total 4.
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
        Variable *v = find(e->name);
        if (!v) {
          keep.push_back(make_undefined(e->name));
          // The pointer refers to the variable itself, not to its slot in keep, so it survives
          // when keep grows. keep must outlive the returned list.
          v = keep.back().get();
        }
        args.push_back(v);
        continue;
      }
      Value v = eval(*e);
      keep.push_back(v.own ? std::move(v.own) : copy_value(*v.ref));
      // Marks the value as a computed argument, which keep_outputs must not turn into a variable.
      keep.back()->temporary = true;
      args.push_back(keep.back().get());
    }
    return args;
  }

  // A function that gave a value to an unknown name it was passed (randomu's seed) has
  // made that variable, as in the host.
  void keep_outputs(std::vector<VarPtr> &keep) {
    for (VarPtr &v : keep)
      if (!v->temporary && v->type() != Undefined) {
        std::string name = v->name;
        store(name, std::move(v));
      }
  }

  Value call(const Expr &e) {
    std::vector<VarPtr> keep;
    // Built-ins are tried first, then the module's routines, then variables, so an earlier kind
    // hides a later one of the same name in this call form.
    if (const Builtin *b = find_builtin(e.name)) {
      std::vector<Variable *> args = arguments(e.items, keep);
      if (args.size() < b->min_args || args.size() > b->max_args)
        fail_in(e.name, "Incorrect number of arguments.");
      VarPtr r = b->run(args);
      // Only after the function has run can it be seen which unknown names received a value.
      keep_outputs(keep);
      return owned(std::move(r));
    }
    if (find_routine(e.name)) {
      std::vector<Variable *> args = arguments(e.items, keep);
      std::fflush(stdout);  // the routine's messages go to standard error, keep them in order
      CallResult r = minihost::call(e.name, args);
      if (!r.ok()) throw LanguageError{e.name, r.error, true};
      r.value->temporary = false;
      r.value->name = "<Expression>";
      // r may be null here; eval_value decides whether that is allowed.
      return owned(std::move(r.value));
    }
    if (Variable *v = find(e.name)) {  // a(i) subscripts a variable, as in the host
      if (e.items.size() != 1) fail("Only one subscript is supported: " + e.name + ".");
      Index ix;
      // Wraps the subscript as a constant expression, so that a(i) follows the same rules in
      // select() as the bracketed form.
      ix.lo = std::make_unique<Expr>();
      ix.lo->kind = Expr::Const;
      Value i = eval(*e.items[0]);
      // The expression node owns its value, while i may only refer to a variable, so it gets a
      // copy.
      ix.lo->value = copy_value(i.get());
      std::vector<Index> index;
      index.push_back(std::move(ix));
      return owned(subscript(*v, index));
    }
    fail("Attempt to call undefined function: " + e.name + ".");
  }

  Status procedure(const std::string &name, const std::vector<ExprPtr> &exprs) {
    if (name == "EXIT" || name == "QUIT") {
      if (!exprs.empty()) fail_in(name, "Incorrect number of arguments.");
      // Nothing is shut down here; the status travels up through run() to the caller of
      // run_statement.
      return Status::Exit;
    }
    if (name == "PRINT") {
      print(exprs);
      return Status::Ok;
    }
    if (name == "HELP") {
      std::string text;
      if (exprs.empty()) {
        for (const auto &kv : vars_) text += help_line(*kv.second);
      } else {
        std::vector<VarPtr> keep;
        // Going through arguments() rather than eval() lets HELP describe a name that is still
        // undefined. keep holds computed values alive for the loop.
        for (Variable *v : arguments(exprs, keep)) text += help_line(*v);
      }
      show(text);
      return Status::Ok;
    }
    if (name == "MESSAGE") {
      if (exprs.size() != 1) fail_in(name, "Incorrect number of arguments.");
      Value v = eval(*exprs[0]);
      if (v.get().type() != String || v.get().is_array())
        fail_in(name, "Expression must be a scalar string: " + v.get().name + ".");
      // MESSAGE never returns: its text is raised as an error under the name $MAIN$.
      fail_in("$MAIN$", v.get().strings[0]);
    }
    fail("Attempt to call undefined procedure: " + name + ".");
  }

  void print(const std::vector<ExprPtr> &exprs) {
    std::vector<Value> values;
    std::vector<const Variable *> list;
    // Every argument is evaluated before anything is shown, so an error in a later one prints none
    // of them. values must stay alive until print_text has read the pointers in list.
    for (const ExprPtr &e : exprs) values.push_back(eval(*e));
    for (const Value &v : values) {
      need_defined(v.get());
      list.push_back(&v.get());
    }
    show(print_text(list));
  }
};

}  // namespace

// A new Evaluator serves each statement, so all that lasts from one statement to the next is in
// vars.
Interpreter::Status run_statement(const Stmt &s, Interpreter::Variables &vars) {
  return Evaluator(vars).run(s);
}

}  // namespace minihost
