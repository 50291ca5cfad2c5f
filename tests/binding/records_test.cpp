// The records at the byte offsets of the binding this build is for, read as raw bytes.
// The module and the stand-in host share one header, so the behaviour tests would pass
// with any layout both agree on; a real host knows only the offsets below.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "minihost.h"

namespace {

struct Layout {
  size_t n_dim_at, dim_at, dim_size;
};
#if WISEFFT_HOST_API
const Layout layout = {32, 40, 8};  // the host's 64-bit descriptor
#else
const Layout layout = {16, 20, 4};  // the 32-bit offsets
#endif

template <typename T>
T at(const void *base, size_t offset) {
  T x;
  std::memcpy(&x, static_cast<const unsigned char *>(base) + offset, sizeof x);
  return x;
}

int64_t dim_at(const void *desc, int i) {
  size_t offset = layout.dim_at + size_t(i) * layout.dim_size;
  return layout.dim_size == 8 ? at<int64_t>(desc, offset) : at<int32_t>(desc, offset);
}

TEST(Records, ArrayVariableAndDescriptor) {
  const std::vector<std::vector<int64_t>> shapes = {{7}, {5, 3}, {2, 1, 4, 1, 1, 1, 1, 3}};
  for (const auto &shape : shapes) {
    SCOPED_TRACE(shape.size());
    auto v = minihost::make_array(minihost::DComplex, shape);
    const void *rec = &v->rec;
    EXPECT_EQ(at<uint8_t>(rec, 0), 9);
    EXPECT_TRUE(at<uint8_t>(rec, 1) & 4);
    const void *desc = at<const void *>(rec, 8);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(at<uint8_t>(desc, layout.n_dim_at), shape.size());
    for (size_t i = 0; i < shape.size(); ++i) EXPECT_EQ(dim_at(desc, int(i)), shape[i]) << i;
  }
}

#if WISEFFT_HOST_API
// The host's 64-bit descriptor starts with element length, byte length, element count and
// data address.
TEST(Records, DescriptorLeadingFields) {
  auto v = minihost::make_array(minihost::DComplex, {5, 3});
  const void *desc = at<const void *>(&v->rec, 8);
  EXPECT_EQ(at<int64_t>(desc, 0), 16);
  EXPECT_EQ(at<int64_t>(desc, 8), 16 * 15);
  EXPECT_EQ(at<int64_t>(desc, 16), 15);
  EXPECT_EQ(at<const void *>(desc, 24), v->data.data());
}
#endif

// The module's routine table: entry point, name, minimum and maximum argument counts,
// flags, extra, with natural alignment.
TEST(Records, RoutineTable) {
  int load_result = 0;
  std::string error;
  ASSERT_TRUE(minihost::load_module(WISEFFT_MODULE_PATH, &load_result, &error)) << error;
  ASSERT_EQ(minihost::registrations().size(), 1u);
  const auto &reg = minihost::registrations()[0];
  EXPECT_EQ(reg.is_function, 1);
  ASSERT_EQ(reg.count, 2);

  const size_t p = sizeof(void *), entry_size = 3 * p + 8;
  EXPECT_EQ(entry_size, sizeof(host_routine_def));
  struct Entry {
    const char *name;
    uint16_t args;
  };
  const Entry want[] = {{"FFTW_MAKE_PLAN", 6}, {"FFTW_ONE", 1}};
  for (int i = 0; i < 2; ++i) {
    const unsigned char *e = reinterpret_cast<const unsigned char *>(reg.defs) + i * entry_size;
    EXPECT_NE(at<const void *>(e, 0), nullptr);
    EXPECT_STREQ(at<const char *>(e, p), want[i].name);
    EXPECT_EQ(at<uint16_t>(e, 2 * p), want[i].args);
    EXPECT_EQ(at<uint16_t>(e, 2 * p + 2), want[i].args);
    EXPECT_EQ(at<int32_t>(e, 2 * p + 4), 0);
    EXPECT_EQ(at<const void *>(e, 2 * p + 8), nullptr);
  }
}

}  // namespace
