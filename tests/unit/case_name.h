// Readable names for rows of a case table, so that `ctest -R` can pick one: the row's number,
// then the start of its input with every other character as an underscore.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

constexpr std::size_t CASE_NAME_INPUT_CHARS = 40;

template <class Row>
std::string case_name(const ::testing::TestParamInfo<Row>& info) {
  std::string name = std::to_string(info.index);
  bool gap = true;  // no runs of underscores
  for (const char* p = info.param.input; *p != '\0' && name.size() < CASE_NAME_INPUT_CHARS; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      if (gap) name += '_';
      name += *p;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}
