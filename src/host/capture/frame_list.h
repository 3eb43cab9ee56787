#pragma once
// Frame selections as written on the command line: "1,500,1000-1010".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// A number as every option takes it: the whole text, decimal digits only (no sign, no spaces),
// at most `largest`. Nothing for anything else, so that no value wraps or is half read.
std::optional<int64_t> wholeNumber(std::string_view text, int64_t largest = INT64_MAX);

class FrameList {
public:
    static std::optional<FrameList> parse(std::string_view text);
    bool contains(int64_t frame) const;
    int64_t last() const;
    // The frames after `frame`, written as on the command line ("7641-7700,9000"); empty
    // when there are none.
    std::string after(int64_t frame) const;

private:
    std::vector<std::pair<int64_t, int64_t>> ranges_;
};

}  // namespace host
