// Names each case of a parameterised suite after its `name` member, so that
// a failure names the case: INSTANTIATE_TEST_SUITE_P(..., CaseName<Case>).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testhost {

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}

}  // namespace testhost
