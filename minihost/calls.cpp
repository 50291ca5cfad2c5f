// Loading a module, its routine registry, and one routine call with the host's error
// jump and temporary reclamation.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "call_state.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace minihost {

namespace detail {

CallState call_state;
bool echo = false;

// As the host does, a temporary that cannot be had fails the call (the module is C: no
// exception may pass through it). The jump leaves from outside the handler, which it would
// otherwise never finish, keeping the exception alive.
// A new record is named "<Expression>" as it is made: the host names a temporary when it
// shows it, and a call should not pay for naming it again.
Variable *new_temporary() {
  Variable *t = nullptr;
  try {
    t = new Variable;
    t->temporary = true;
    call_state.temporaries.push_back(t);
    return t;
  } catch (const std::bad_alloc &) {
    delete t;
  }
  fail("Unable to allocate memory: to make array.");
}

static void echo_line(const char *text) {
  if (echo) std::fprintf(stderr, "%% %s: %s\n", call_state.routine, text);
}

void show(int action, const char *text) {
  if (!call_state.active) {
    std::fprintf(stderr, "%% %s\n", text);
    return;
  }
  try {
    call_state.messages.push_back({action, text});
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "%% %s: %s\n", call_state.routine, text);  // shown, not kept
    return;
  }
  echo_line(text);
}

void fail(const char *format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (!call_state.active) {
    std::fprintf(stderr, "minihost: error outside a routine call: %s\n", text);
    std::abort();
  }
  call_state.error = text;  // within the capacity call() reserved: no allocation
  std::longjmp(call_state.jump, 1);
}

}  // namespace detail

using detail::call_state;

static std::vector<Registration> registered;
static int register_result = 1;

const std::vector<Registration> &registrations() { return registered; }
void set_register_result(int result) { register_result = result; }
void set_echo(bool on) { detail::echo = on; }
size_t live_temporaries() { return call_state.temporaries.size(); }

std::string upper_case(std::string s) {
  for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Table names are upper case; the host matches names in any case (ASCII, as toupper in
// the C locale).
static bool same_name(const std::string &name, const char *upper_name) {
  size_t i = 0;
  for (; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (upper_name[i] == '\0' || c != upper_name[i]) return false;
  }
  return upper_name[i] == '\0';
}

// The last name looked up, as given, and what it found: a program calls the same routine
// over and over. Forgotten whenever a module registers routines.
static std::string last_name;
static const host_routine_def *last_found = nullptr;

const host_routine_def *find_routine(const std::string &name) {
  if (last_found && name == last_name) return last_found;
  for (auto r = registered.rbegin(); r != registered.rend(); ++r)
    for (int i = 0; i < r->count; ++i)
      if (r->defs[i].name && same_name(name, r->defs[i].name)) {
        last_name = name;
        last_found = &r->defs[i];
        return last_found;
      }
  return nullptr;
}

// The frame that an error jumps back to holds nothing but the result pointer.
static host_var *run(const host_routine_def *def, std::vector<host_var *> &argv) {
  host_var *volatile result = nullptr;
  if (setjmp(call_state.jump) == 0) {
#if WISEFFT_HOST_API
    result = def->entry(int(argv.size()), argv.data(), nullptr);
#else
    result = def->entry(int(argv.size()), argv.data());
#endif
  }
  return result;
}

static CallResult refuse(const std::string &routine, const std::string &error) {
  CallResult r;
  r.error = error;
  if (detail::echo) std::fprintf(stderr, "%% %s: %s\n", routine.c_str(), error.c_str());
  return r;
}

CallResult call(const std::string &name, const std::vector<Variable *> &args) {
  const host_routine_def *def = find_routine(name);
  if (!def)
    return refuse(upper_case(name),
                  "Attempt to call undefined function: " + upper_case(name) + ".");
  if (args.size() < def->min_args || args.size() > def->max_args)
    return refuse(def->name, "Incorrect number of arguments.");

  std::vector<host_var *> &argv = call_state.argv;
  argv.clear();
  for (Variable *a : args) argv.push_back(&a->rec);
  call_state.active = true;
  call_state.routine = def->name;
  call_state.messages.clear();
  call_state.error.clear();
  if (call_state.error.capacity() < 1024) call_state.error.reserve(1024);  // fail()'s longest text

  host_var *result = run(def, argv);

  call_state.active = false;
  CallResult r;
  r.messages = std::move(call_state.messages);
  if (!call_state.error.empty() || !result) {
    r.error = call_state.error.empty() ? "Routine returned no value." : call_state.error;
    detail::echo_line(r.error.c_str());
  } else {
    auto &temps = call_state.temporaries;
    auto it = std::find(temps.begin(), temps.end(), from_record(result));
    if (it != temps.end()) {
      r.value.reset(*it);
      r.value->temporary = false;
      temps.erase(it);
    } else {
      r.value = copy_value(*from_record(result));
    }
  }
  for (Variable *t : call_state.temporaries) delete t;
  call_state.temporaries.clear();
  return r;
}

typedef int (*load_entry)(void);

bool load_module(const std::string &path, int *load_result, std::string *error) {
#if defined(_WIN32)
  HMODULE lib = LoadLibraryA(path.c_str());
  if (!lib) {
    *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  auto entry =
      reinterpret_cast<load_entry>(reinterpret_cast<void *>(GetProcAddress(lib, "IDL_Load")));
#else
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    *error = dlerror();
    return false;
  }
  auto entry = reinterpret_cast<load_entry>(dlsym(lib, "IDL_Load"));
#endif
  if (!entry) {
    *error = path + " has no IDL_Load";
    return false;
  }
  *load_result = entry();
  return true;
}

std::string default_module_path() {
#if defined(_WIN32)
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string self(buf, n);
  return self.substr(0, self.find_last_of("\\/") + 1) + "wisefft.dll";
#else
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self(buf, n > 0 ? size_t(n) : 0);
  return self.substr(0, self.find_last_of('/') + 1) + "wisefft.so";
#endif
}

}  // namespace minihost

extern "C" int host_register_functions(const host_routine_def *defs, int is_function, int count) {
  minihost::registered.push_back({defs, is_function, count});
  minihost::last_found = nullptr;
  return minihost::register_result;
}
