#pragma once
// Comparing two images (or any two strings of bytes) so that a failure says where they part:
// the first differing offset, its 512-byte sector, both bytes there and both lengths, instead of
// printing two whole disks or only "false".

#include <gtest/gtest.h>
#include <string>

// A GoogleTest predicate formatter: success when the two strings hold the same bytes.
::testing::AssertionResult same_bytes(const char* first_text, const char* second_text,
                                      const std::string& first, const std::string& second);

#define EXPECT_SAME_BYTES(first, second) EXPECT_PRED_FORMAT2(same_bytes, first, second)
#define ASSERT_SAME_BYTES(first, second) ASSERT_PRED_FORMAT2(same_bytes, first, second)
