#pragma once
// What a test needs beyond the build: a program (ffmpeg, xvfb-run, ...) or the generated data.
// Without it the test is skipped and says what is missing; but where everything was installed
// for the tests (scripts/test.sh, and so CI, says so with VEXALINE_NEED_EVERY_TOOL=1), a
// missing thing is a fault of the set-up, and the test fails instead of passing unseen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testing_support {

inline bool everyToolInstalled()
{
    const char* set = std::getenv("VEXALINE_NEED_EVERY_TOOL");
    return set && std::strcmp(set, "1") == 0;
}

}  // namespace testing_support

// In a test's body or its SetUp: `VEXALINE_NEEDS(haveFfmpeg(), "ffmpeg (Debian ffmpeg) is missing");`
#define VEXALINE_NEEDS(present, missing)                                                      \
    if (present) {                                                                              \
    } else if (testing_support::everyToolInstalled())                                           \
        GTEST_FAIL() << missing << ", though VEXALINE_NEED_EVERY_TOOL=1 says everything is there"; \
    else                                                                                        \
        GTEST_SKIP() << missing
