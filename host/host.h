/* The host operations the module calls, and the records it reads.
 *
 * One header serves every binding:
 *   - WISEFFT_HOST_API 0 (default): operations under their host_ names, 32-bit record
 *     offsets. The 32-bit Windows build imports them from Idl32.dll by ordinal; the
 *     Linux development build leaves them as undefined symbols for the loading host.
 *   - WISEFFT_HOST_API 1: the host's own API names and its 64-bit record layout, for
 *     64-bit builds of the real host and compatible interpreters: on Linux left undefined
 *     for the loading host, on 64-bit Windows imported from idl.dll by name.
 * Module code reads records only through the accessors at the bottom, so the bindings
 * differ in this file alone.
 *
 * Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_HOST_H
#define WISEFFT_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifndef WISEFFT_HOST_API
#define WISEFFT_HOST_API 0
#endif

#ifdef __cplusplus
#define HOST_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define HOST_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Type codes the module tells apart; every other code is the host's own. */
#define HOST_TYPE_BYTE 1 /* unsigned 8-bit */
#define HOST_TYPE_INT 2  /* 16-bit */
#define HOST_TYPE_LONG 3 /* 32-bit */
#define HOST_TYPE_FLOAT 4
#define HOST_TYPE_DOUBLE 5
#define HOST_TYPE_COMPLEX 6 /* two floats */
#define HOST_TYPE_STRING 7
#define HOST_TYPE_DCOMPLEX 9 /* two doubles, real part first */
#define HOST_TYPE_UINT 12    /* unsigned 16-bit */
#define HOST_TYPE_ULONG 13   /* unsigned 32-bit */
#define HOST_TYPE_LONG64 14
#define HOST_TYPE_ULONG64 15

/* Bit of host_var.flags that marks an array. */
#define HOST_FLAG_ARRAY 4

/* host_message: the code that takes one text argument, and the two actions. */
#define HOST_MSG_TEXT (-2)
#define HOST_MSG_ERROR 2 /* ends the call with the text as its error */
#define HOST_MSG_INFO 4  /* shows the text and returns */

#define HOST_MAX_DIMS 8

#if WISEFFT_HOST_API
typedef int64_t host_count; /* element counts and dimension lengths */
typedef struct host_array {
  int64_t elt_len;
  int64_t arr_len;
  int64_t n_elts;
  char *data;
  uint8_t n_dim;
  uint8_t flags;
  int16_t host_own;
  int64_t dim[HOST_MAX_DIMS];
} host_array;
#else
typedef int32_t host_count;
typedef struct host_array {
  unsigned char host_own[16];
  uint8_t n_dim;
  unsigned char host_own2[3];
  int32_t dim[HOST_MAX_DIMS];
} host_array;
#endif

typedef struct host_var {
  uint8_t type;
  uint8_t flags;
  unsigned char host_own[6];
  union {
    host_array *arr;            /* arrays */
    unsigned char string[16];   /* strings: the host's string value starts here */
    unsigned char host_own[16]; /* scalars: the host's own */
  } value;
} host_var;

/* A routine's signature. The host API passes a third argument, the keywords, which the
 * module's routines ignore: it is left unnamed so that their code is the same in every
 * binding. */
#if WISEFFT_HOST_API
#define HOST_ROUTINE_PARAMS int argc, host_var *argv[], char * /* keywords */
#else
#define HOST_ROUTINE_PARAMS int argc, host_var *argv[]
#endif
typedef host_var *(*host_routine)(HOST_ROUTINE_PARAMS);

typedef struct host_routine_def {
  host_routine entry;
  const char *name; /* upper case */
  uint16_t min_args;
  uint16_t max_args;
  int32_t flags;
  void *extra;
} host_routine_def;

HOST_STATIC_ASSERT(offsetof(host_var, type) == 0, "host_var.type at byte 0");
HOST_STATIC_ASSERT(offsetof(host_var, flags) == 1, "host_var.flags at byte 1");
HOST_STATIC_ASSERT(offsetof(host_var, value) == 8, "host_var.value at byte 8");
#if WISEFFT_HOST_API
HOST_STATIC_ASSERT(offsetof(host_array, elt_len) == 0, "host_array.elt_len at byte 0");
HOST_STATIC_ASSERT(offsetof(host_array, arr_len) == 8, "host_array.arr_len at byte 8");
HOST_STATIC_ASSERT(offsetof(host_array, n_elts) == 16, "host_array.n_elts at byte 16");
HOST_STATIC_ASSERT(offsetof(host_array, data) == 24, "host_array.data at byte 24");
HOST_STATIC_ASSERT(offsetof(host_array, n_dim) == 32, "host_array.n_dim at byte 32");
HOST_STATIC_ASSERT(offsetof(host_array, flags) == 33, "host_array.flags at byte 33");
HOST_STATIC_ASSERT(offsetof(host_array, host_own) == 34, "16-bit field at byte 34");
HOST_STATIC_ASSERT(offsetof(host_array, dim) == 40, "host_array.dim at byte 40");
HOST_STATIC_ASSERT(sizeof(((host_array *)0)->dim[0]) == 8, "dimensions 8 bytes apart");
HOST_STATIC_ASSERT(sizeof(host_routine_def) == 32, "routine table entry is 32 bytes");
#else
HOST_STATIC_ASSERT(offsetof(host_array, n_dim) == 16, "host_array.n_dim at byte 16");
HOST_STATIC_ASSERT(offsetof(host_array, dim) == 20, "host_array.dim at byte 20");
HOST_STATIC_ASSERT(sizeof(((host_array *)0)->dim[0]) == 4, "dimensions 4 bytes apart");
#endif
HOST_STATIC_ASSERT(offsetof(host_routine_def, name) == sizeof(void *), "name follows entry");
HOST_STATIC_ASSERT(offsetof(host_routine_def, min_args) == 2 * sizeof(void *),
                   "argument counts follow name");
HOST_STATIC_ASSERT(offsetof(host_routine_def, max_args) == 2 * sizeof(void *) + 2,
                   "maximum follows minimum");
HOST_STATIC_ASSERT(offsetof(host_routine_def, flags) == 2 * sizeof(void *) + 4,
                   "flags follow the counts");
HOST_STATIC_ASSERT(offsetof(host_routine_def, extra) == 3 * sizeof(void *) ||
                       offsetof(host_routine_def, extra) == 2 * sizeof(void *) + 8,
                   "extra comes last");

#if WISEFFT_HOST_API
#define host_register_functions IDL_SysRtnAdd
#define host_message IDL_Message
#define host_ensure_simple IDL_VarEnsureSimple
#define host_reject_non_array IDL_MessageVE_NOTARRAY
#define host_reject_string IDL_MessageVE_NOSTRING
#define host_long_scalar IDL_LongScalar
#define host_to_dcomplex IDL_CvtDComplex
#define host_var_data IDL_VarGetData
#define host_make_temp_vector IDL_MakeTempVector
#define host_make_temp IDL_Gettmp
#define host_store_string IDL_StrStore
#endif

/* The eleven operations (Windows ordinals in brackets). Those marked "ends the call"
 * may not return: the host jumps back to where it invoked the routine. */
int host_register_functions(const host_routine_def *defs, int is_function, int count); /* 369 */
void host_message(int code, int action, ...);           /* 189, action 2 ends the call */
void host_ensure_simple(host_var *v);                   /* 291, may end the call */
void host_reject_non_array(host_var *v, int action);    /* 314, ends the call */
void host_reject_string(host_var *v, int action);       /* 312, ends the call */
int32_t host_long_scalar(host_var *v);                  /* 179, may end the call */
host_var *host_to_dcomplex(int argc, host_var *argv[]); /* 118, may end the call */
void host_var_data(host_var *v, host_count *count, char **data, int ensure_simple);    /* 289 */
char *host_make_temp_vector(int type, host_count length, int init, host_var **result); /* 353 */
host_var *host_make_temp(void);                                                        /* 153 */
void host_store_string(void *string_value, const char *text);                          /* 256 */

/* Record accessors: the only place the module looks inside a host_var. */
static inline int host_is_array(const host_var *v) { return (v->flags & HOST_FLAG_ARRAY) != 0; }
static inline int host_dim_count(const host_var *v) { return v->value.arr->n_dim; }
static inline host_count host_first_dim(const host_var *v) { return v->value.arr->dim[0]; }

#ifdef __cplusplus
}
#endif

#endif
