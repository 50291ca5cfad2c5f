// The wisdom file's rewrite on Windows: the name taken as it is, in UTF-16 at every call
// to the system, LockFileEx for the writer lock, CREATE_NEW for the writer's mark,
// MoveFileEx for the replacement, and the
// file written in place where another program holding it open refuses the move.
// Inside the store a name is UTF-8: the system's UTF-16, converted exactly both ways, so
// that every character a folder or file name may hold reaches the system as it was set.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#if defined(_WIN32)
#define _CRT_RAND_S  // rand_s: the system's random numbers
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "file_os.h"

#ifndef WC_ERR_INVALID_CHARS
#define WC_ERR_INVALID_CHARS 0x80
#endif

static const char lock_suffix[] = ".lock";
static const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// From this length on a full name is given to the system in its \\?\ form: the classic
// form takes MAX_PATH - 1 characters for a file, MAX_PATH - 12 for a folder.
static const size_t classic_name_limit = MAX_PATH - 12;
// A program that holds the file open without sharing its deletion (the C runtime's fopen
// shares reading and writing only) stops the move over it. Scanners, indexers, backups
// and a session's own first read hold a file for milliseconds; a second is ample for
// them, and short enough that the host's pause goes unnoticed. A holder still there is
// written around: the file is written in place, as it allows.
static const long replace_wait_ms = 1000;
static const long replace_poll_ms = 10;

// UTF-8 to UTF-16 and back; null for memory, or for a text that is not exactly
// convertible (an unpaired surrogate in a name): such a name is never used altered.
static wchar_t *to_utf16(const char *s) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, nullptr, 0);
  wchar_t *w = n > 0 ? static_cast<wchar_t *>(malloc(size_t(n) * sizeof *w)) : nullptr;
  if (w && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, w, n) != n) {
    free(w);
    w = nullptr;
  }
  return w;
}

static char *to_utf8(const wchar_t *w) {
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, -1, nullptr, 0, nullptr, nullptr);
  char *s = n > 0 ? static_cast<char *>(malloc(size_t(n))) : nullptr;
  if (s && WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, -1, s, n, nullptr, nullptr) != n) {
    free(s);
    s = nullptr;
  }
  return s;
}

static bool starts_with(const wchar_t *s, const wchar_t *prefix) {
  return wcsncmp(s, prefix, wcslen(prefix)) == 0;
}

// The full name exactly as the system makes it of the classic form (the folder joined,
// "." and ".." applied, separators made backslashes); null when it cannot.
static wchar_t *full_name(const wchar_t *name) {
  DWORD n = GetFullPathNameW(name, 0, nullptr, nullptr);
  wchar_t *full = n ? static_cast<wchar_t *>(malloc(n * sizeof *full)) : nullptr;
  if (full && GetFullPathNameW(name, n, full, nullptr) >= n) {
    free(full);
    full = nullptr;
  }
  return full;
}

// The \\?\ form of a full name: the system takes it literally, beyond the classic
// length limit. Null for a full name that has no such form.
static wchar_t *literal_form(const wchar_t *full) {
  const wchar_t *prefix = nullptr, *rest = full;
  if (starts_with(full, L"\\\\")) {
    prefix = L"\\\\?\\UNC\\";  // \\server\share\... as \\?\UNC\server\share\...
    rest = full + 2;
  } else if (full[0] && full[1] == L':' && full[2] == L'\\') {
    prefix = L"\\\\?\\";
  }
  if (!prefix) return nullptr;
  size_t lp = wcslen(prefix), lr = wcslen(rest);
  wchar_t *form = static_cast<wchar_t *>(malloc((lp + lr + 1) * sizeof *form));
  if (form) {
    wmemcpy(form, prefix, lp);
    wmemcpy(form + lp, rest, lr + 1);
  }
  return form;
}

// What the system is given for a store's name: its UTF-16 as it is, or where its full
// name is too long for the classic form, that full name's \\?\ form, which names the
// same file; null when it cannot be given unaltered. Freed by the caller.
static wchar_t *system_name(const char *path) {
  wchar_t *name = to_utf16(path);
  if (!name || starts_with(name, L"\\\\?\\")) return name;
  wchar_t *full = full_name(name);
  if (!full || wcslen(full) < classic_name_limit || starts_with(full, L"\\\\.\\")) {
    free(full);
    return name;  // the system's own judgement of it, as for any name of classic length
  }
  wchar_t *form = literal_form(full);
  free(full);
  free(name);
  return form;
}

static HANDLE create_file(const char *path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags) {
  wchar_t *name = system_name(path);
  HANDLE h = name ? CreateFileW(name, access, share, nullptr, disposition, flags, nullptr)
                  : INVALID_HANDLE_VALUE;
  DWORD error = name ? GetLastError() : ERROR_INVALID_NAME;
  free(name);
  SetLastError(error);  // the callers tell the failures apart
  return h;
}

// The C runtime's stream on a handle; the handle is closed when that fails.
static FILE *stream_on(HANDLE h, int flags, const char *mode) {
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  int fd = _open_osfhandle(intptr_t(h), flags);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE *f = _fdopen(fd, mode);
  if (!f) _close(fd);
  return f;
}

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

bool system_random(uint64_t *r) {
  unsigned a, b;
  if (rand_s(&a) != 0 || rand_s(&b) != 0) return false;
  *r = (uint64_t(a) << 32) | b;
  return true;
}

uint64_t clock_ticks(void) {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return uint64_t(t.QuadPart);
}

long process_id(void) { return long(_getpid()); }

long long monotonic_ms(void) { return (long long)GetTickCount(); }  // differences only

void pause_ms(long ms) { Sleep(DWORD(ms)); }

mark_made make_mark(const char *path, const char *text) {
  HANDLE h = create_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return mark_taken;
    // A mark its maker has deleted while another session still reads it stays until that
    // read ends, and refuses creation meanwhile: taken, not a folder that refuses files.
    wchar_t *name = e == ERROR_ACCESS_DENIED ? system_name(path) : nullptr;
    bool pending = name && GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
    free(name);
    return pending ? mark_taken : mark_refused;
  }
  DWORD put;
  WriteFile(h, text, DWORD(strlen(text)), &put, nullptr);  // a mark whose text is lost holds
  CloseHandle(h);
  return mark_made_here;
}

static long long file_time_s(FILETIME t) {
  return (long long)((uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000000u);
}

bool read_mark(const char *path, mark_seen *seen, bool *regular) {
  *regular = true;
  HANDLE h =
      create_file(path, GENERIC_READ, share_all, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // Access denied: a folder, or a mark deleted while another session reads it.
    wchar_t *name = e == ERROR_ACCESS_DENIED ? system_name(path) : nullptr;
    DWORD a = name ? GetFileAttributesW(name) : INVALID_FILE_ATTRIBUTES;
    free(name);
    *regular = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ||
               e == ERROR_SHARING_VIOLATION ||
               (e == ERROR_ACCESS_DENIED &&
                (a == INVALID_FILE_ATTRIBUTES ||
                 !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))));
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  DWORD got = 0;
  bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  *regular = ok;
  ok = ok && ReadFile(h, seen->text, DWORD(sizeof seen->text - 1), &got, nullptr);
  CloseHandle(h);
  if (!ok) return false;
  seen->text[got] = 0;
  seen->identity[0] = info.dwVolumeSerialNumber;
  seen->identity[1] = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  seen->age_s = file_time_s(now) - file_time_s(info.ftLastWriteTime);
  return true;
}

bool remove_mark_if(const char *path, const mark_seen *seen, const char *aside) {
  wchar_t *from = system_name(path), *to = system_name(aside);
  bool moved = from && to && MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING);
  bool removed = false;
  if (moved) {
    mark_seen now;
    bool regular;
    if (read_mark(aside, &now, &regular) && now.identity[0] == seen->identity[0] &&
        now.identity[1] == seen->identity[1]) {
      removed = DeleteFileW(to) != 0;
    } else {
      MoveFileExW(to, from, 0);  // another session's mark, made since: back, unless taken
      DeleteFileW(to);
    }
  }
  free(from);
  free(to);
  return removed;
}

bool this_host(char *name, size_t size) {
  DWORD n = DWORD(size);
  return GetComputerNameA(name, &n) && n > 0;
}

bool process_gone(long id) {
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, DWORD(id));
  if (!p) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  bool ended = WaitForSingleObject(p, 0) == WAIT_OBJECT_0;
  CloseHandle(p);
  return ended;
}

// The process's own environment block, where the system keeps what the C runtimes'
// _putenv and _wputenv set as well as SetEnvironmentVariable: a change the host makes
// by any of them is seen at the next lookup. (The runtime's getenv and _wgetenv read
// only their own runtime's copy.)
bool environment_value(const char *variable, char **value) {
  *value = nullptr;
  wchar_t *wide_variable = to_utf16(variable);
  if (!wide_variable) return true;
  wchar_t *wide_value = nullptr;
  bool set = true;
  for (DWORD size = 256;;) {
    free(wide_value);
    wide_value = static_cast<wchar_t *>(malloc(size * sizeof *wide_value));
    if (!wide_value) break;
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wide_variable, wide_value, size);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
      set = false;
      break;
    }
    if (n < size) {  // n == 0 without an error: set to an empty value
      wide_value[n] = 0;
      *value = to_utf8(wide_value);
      break;
    }
    size = n;  // the length the value needs, its terminator included
  }
  free(wide_value);
  free(wide_variable);
  return set;
}

// Reading shares everything, so a session's read never stops another's write or delete;
// a move over the file waits the read out (replace_target). A device (NUL, CON, a pipe)
// holds no wisdom: only a disk file is read.
FILE *open_file_stream(const char *path, const char *mode) {
  bool read = mode[0] == 'r';
  HANDLE h = create_file(path, read ? GENERIC_READ : GENERIC_WRITE, share_all,
                         read ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (read && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return nullptr;
  }
  return stream_on(h, (read ? _O_RDONLY : _O_WRONLY) | _O_TEXT, mode);
}

bool remove_file(const char *path) {
  wchar_t *name = system_name(path);
  bool ok = name && DeleteFileW(name);
  free(name);
  return ok;
}

// The new text replaces whatever is at that name, a link included, and is never written
// through one.
char *resolve_target(const char *name) { return concat(name, "", ""); }

// By the name's attributes, without opening the file (an open file cannot be replaced);
// a name the attributes cannot tell, opened to see whether it is a device.
void inspect_target(wisdom_rewrite *w) {
  wchar_t *name = system_name(w->path);
  WIN32_FILE_ATTRIBUTE_DATA info;
  bool known = name && GetFileAttributesExW(name, GetFileExInfoStandard, &info);
  DWORD error = GetLastError();
  free(name);
  if (known) {
    w->in_place = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;  // fails as a plain write
    w->existed = true;
    w->mode = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
    return;
  }
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
  HANDLE h = create_file(w->path, 0, share_all, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  // A device or a pipe: there is nothing to damage, and nothing to move over.
  w->in_place = w->existed = GetFileType(h) != FILE_TYPE_DISK;
  w->mode = 0666;
  CloseHandle(h);
}

// False with the last error ERROR_LOCK_VIOLATION while another handle holds the lock.
static bool try_lock(HANDLE h, DWORD offset_high) {
  OVERLAPPED at = {};
  at.OffsetHigh = offset_high;
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

static bool kept_by_another(void) {
  DWORD e = GetLastError();
  return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING;
}

// Takes off *left_ms what was waited since start.
static void count_wait(DWORD start, long *left_ms) {
  long waited = long(GetTickCount() - start);
  *left_ms = waited < *left_ms ? *left_ms - waited : 0;
}

// A redirector that carries no locks (ERROR_NOT_SUPPORTED, say) gives none at once: the
// writer's mark keeps writers apart there, with no wait here.
void take_lock(wisdom_rewrite *w) {
  char *name = concat(w->path, lock_suffix, "");
  w->lock_unavailable = true;
  if (!name) return;
  HANDLE h = create_file(name, GENERIC_READ, share_all, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  free(name);
  if (h == INVALID_HANDLE_VALUE) return;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return;
  }
  w->lock_unavailable = false;
  DWORD start = GetTickCount();
  while (!(w->locked = try_lock(h, 0))) {
    if (!kept_by_another()) {
      w->lock_unavailable = true;
      break;
    }
    if (long(GetTickCount() - start) >= w->wait_left_ms) break;
    Sleep(DWORD(lock_poll_ms));
  }
  count_wait(start, &w->wait_left_ms);
  if (w->locked)
    w->lock = h;
  else
    CloseHandle(h);
}

void release_lock(wisdom_rewrite *w) {
  if (!w->locked) return;
  OVERLAPPED at = {};
  UnlockFileEx(static_cast<HANDLE>(w->lock), 0, 1, 0, &at);
  CloseHandle(static_cast<HANDLE>(w->lock));
  w->locked = false;
}

// The wisdom file's own lock lies far past any text, since Windows locks keep other
// handles from the bytes they cover: sessions reading the file are never held up.
static const DWORD target_lock_offset_high = 0x40000000;

// Opening for writing asks the system itself: the read-only attribute, the ACL, a share
// mode of another program's. A link (a reparse point) is opened as itself, never written
// through: it is not held, and the new text replaces it whole.
// Another program that has it open without sharing writing is waited for, as long as a
// move over it would be.
target_state hold_target(wisdom_rewrite *w) {
  DWORD start = GetTickCount();
  HANDLE h;
  while ((h = create_file(w->path, GENERIC_WRITE, share_all, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT)) == INVALID_HANDLE_VALUE &&
         GetLastError() == ERROR_SHARING_VIOLATION &&
         long(GetTickCount() - start) < replace_wait_ms)
    Sleep(DWORD(replace_poll_ms));
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? target_none : target_refused;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    bool link = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    CloseHandle(h);
    return link ? target_none : target_refused;
  }
  w->target = h;
  w->held = true;
  return target_held;
}

// A file held open here cannot be replaced, so the handle is let go between tries: the
// writer holding the lock can still move its new text into place, and the next try then
// opens the new file.
void lock_target(wisdom_rewrite *w) {
  DWORD start = GetTickCount();
  while (!(w->held_locked = try_lock(static_cast<HANDLE>(w->target), target_lock_offset_high)) &&
         kept_by_another() && long(GetTickCount() - start) < w->wait_left_ms) {
    release_target(w);
    Sleep(DWORD(lock_poll_ms));
    if (hold_target(w) != target_held) break;
  }
  count_wait(start, &w->wait_left_ms);
}

// Nothing replaces a file while it is open here.
bool target_still_at_name(const wisdom_rewrite *w) { return w->held; }

void release_target(wisdom_rewrite *w) {
  if (!w->held) return;
  HANDLE h = static_cast<HANDLE>(w->target);
  if (w->held_locked) {
    OVERLAPPED at = {};
    at.OffsetHigh = target_lock_offset_high;
    UnlockFileEx(h, 0, 1, 0, &at);
  }
  CloseHandle(h);
  w->held = w->held_locked = false;
}

typedef BOOL(WINAPI *set_information_call)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// The held file's allocation raised to the new text's length: its clusters are claimed,
// its end and bytes stay. Only ever raised past the end, since an allocation below it
// cuts the file; up to the end, the text overwrites clusters the file has.
// SetFileInformationByHandle (Windows Vista on) is looked up, so that the DLL loads where
// it is missing; there, and where the file system takes no allocation, nothing is done.
room_claim reserve_room(wisdom_rewrite *w, uint64_t length) {
  HANDLE h = static_cast<HANDLE>(w->target);
  LARGE_INTEGER end;
  if (!GetFileSizeEx(h, &end)) return room_refused;
  if (length <= uint64_t(end.QuadPart)) return room_claimed;
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  set_information_call set_information =
      kernel ? reinterpret_cast<set_information_call>(
                   reinterpret_cast<void *>(GetProcAddress(kernel, "SetFileInformationByHandle")))
             : nullptr;
  if (!set_information) return room_unclaimed;
  FILE_ALLOCATION_INFO allocation;
  allocation.AllocationSize.QuadPart = LONGLONG(length);
  if (set_information(h, FileAllocationInfo, &allocation, sizeof allocation)) return room_claimed;
  DWORD e = GetLastError();
  return e == ERROR_INVALID_PARAMETER || e == ERROR_INVALID_FUNCTION || e == ERROR_NOT_SUPPORTED ||
                 e == ERROR_CALL_NOT_IMPLEMENTED
             ? room_unclaimed
             : room_refused;
}

bool held_length(const wisdom_rewrite *w, uint64_t *length) {
  LARGE_INTEGER end;
  if (!GetFileSizeEx(static_cast<HANDLE>(w->target), &end)) return false;
  *length = uint64_t(end.QuadPart);
  return true;
}

bool write_held_at(wisdom_rewrite *w, uint64_t at, const char *bytes, size_t n) {
  HANDLE h = static_cast<HANDLE>(w->target);
  while (n > 0) {
    OVERLAPPED where = {};
    where.Offset = DWORD(at);
    where.OffsetHigh = DWORD(at >> 32);
    DWORD part = n < 0x40000000 ? DWORD(n) : 0x40000000, put = 0;
    if (!WriteFile(h, bytes, part, &put, &where) || put == 0) return false;
    bytes += put;
    n -= put;
    at += put;
  }
  return FlushFileBuffers(h) != 0;
}

bool cut_held(wisdom_rewrite *w, uint64_t length) {
  HANDLE h = static_cast<HANDLE>(w->target);
  LARGE_INTEGER at;
  at.QuadPart = LONGLONG(length);
  return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

FILE *target_stream(wisdom_rewrite *w) {
  HANDLE self = GetCurrentProcess(), h;
  if (!DuplicateHandle(self, static_cast<HANDLE>(w->target), self, &h, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) != 0) {
    CloseHandle(h);
    return nullptr;
  }
  return stream_on(h, _O_WRONLY, "w");
}

bool cut_and_sync(FILE *f) {
  long end = _lseek(_fileno(f), 0, SEEK_CUR);
  return end >= 0 && _chsize(_fileno(f), end) == 0 && _commit(_fileno(f)) == 0;
}

FILE *create_temp(const wisdom_rewrite *w, const char *temp) {
  HANDLE h = create_file(temp, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    errno = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? EEXIST
            : e == ERROR_ACCESS_DENIED                          ? EACCES
                                                                : EIO;
    return nullptr;
  }
  (void)w;
  return stream_on(h, _O_WRONLY, "w");
}

// Names are matched in UTF-8, as the store keeps them; a name that has no exact UTF-8
// form is nobody's temporary file.
void remove_stale_temps(const wisdom_rewrite *w) {
  char *pattern = concat(w->path, temp_marker, "*.tmp");
  char *folder = folder_of(w->path);
  wchar_t *wide_pattern = pattern ? system_name(pattern) : nullptr;
  if (wide_pattern && folder) {
    const char *base = w->path + base_offset(w->path);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wide_pattern, &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
          continue;
        char *entry = to_utf8(found.cFileName);
        char *stale = entry && is_temp_of(entry, base) ? concat(folder, entry, "") : nullptr;
        if (stale) remove_file(stale);
        free(stale);
        free(entry);
      } while (FindNextFileW(h, &found));
      FindClose(h);
    }
  }
  free(wide_pattern);
  free(pattern);
  free(folder);
}

bool sync_file(FILE *f) { return _commit(_fileno(f)) == 0; }

// Whether a refused move may be the work of another program that has the file open:
// Windows replaces no file that is open, whatever its sharing. Asked of the name alone,
// without opening the file, which would itself stop other sessions' moves.
static bool may_be_held(const wchar_t *name, DWORD error) {
  DWORD a = GetFileAttributesW(name);
  return (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
         a != INVALID_FILE_ATTRIBUTES &&
         !(a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// The held file is let go first: Windows replaces no file that is open. Another program
// holding it is waited for a while; if it still holds the file, the file is held and
// locked again, so that the rewrite writes it in place (errno EACCES) where the holder
// shares writing, but only under the file's own lock, which every in-place writer takes.
bool replace_target(wisdom_rewrite *w) {
  release_target(w);
  wchar_t *from = system_name(w->temp), *to = system_name(w->path);
  bool ok = false, held = false;
  if (from && to) {
    DWORD start = GetTickCount();
    while (!(ok = MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) &&
           (held = may_be_held(to, GetLastError())) &&
           long(GetTickCount() - start) < replace_wait_ms)
      Sleep(DWORD(replace_poll_ms));
  }
  free(from);
  free(to);
  if (!ok && held && hold_target(w) == target_held) {
    lock_target(w);
    if (w->held_locked) {
      errno = EACCES;
      return false;
    }
    release_target(w);  // another writer has the file's lock: it may be writing it in place
  }
  errno = EIO;
  return ok;
}

FILE *open_in_place(const char *path) {
  HANDLE h = create_file(path, GENERIC_WRITE, share_all, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  return stream_on(h, _O_WRONLY | _O_TEXT, "w");
}

#endif
