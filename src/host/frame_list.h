#pragma once
// Frame selections as written on the command line: "1,500,1000-1010".
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

class FrameList {
public:
    static std::optional<FrameList> parse(std::string_view text);
    bool contains(int64_t frame) const;
    int64_t last() const;

private:
    std::vector<std::pair<int64_t, int64_t>> ranges_;
};

}  // namespace host
