/*
 * Turns a written selection of display frames into ranges, tests frames against them and writes
 * out what is left. Parsing goes item by item through one strict number reader, so a single bad
 * item refuses the whole text. Ranges stay in the order written, overlaps included.
 */
#include "frame_list.h"

#include <algorithm>

namespace host {

std::optional<int64_t> wholeNumber(std::string_view text, int64_t largest)
{
    if (text.empty()) return std::nullopt;
    int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tested before multiplying, so v never passes the limit or overflows. With a limit of 25,
        // "26" reaches v = 2 and digit 6, and 2 > (25 - 6) / 10 = 1 refuses it. The first test
        // keeps the difference from going negative, which would round to 0 and let a lone 7 pass a
        // limit of 5.
        if (digit > largest || v > (largest - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    return v;
}

namespace {
// Display frames count from 1.
std::optional<int64_t> number(std::string_view s)
{
    const auto v = wholeNumber(s);
    if (!v || *v < 1) return std::nullopt;
    return v;
}
}  // namespace

std::optional<FrameList> FrameList::parse(std::string_view text)
{
    FrameList list;
    // Every comma stands between two items: one at either end leaves an empty item.
    for (bool more = !text.empty(); more;) {
        const size_t comma = std::min(text.find(','), text.size());
        const std::string_view item = text.substr(0, comma);
        more = comma < text.size();
        text = more ? text.substr(comma + 1) : std::string_view();
        const size_t dash = item.find('-');
        const auto first = number(item.substr(0, dash));
        // "5-" leaves an empty second number and "1-2-3" leaves "2-3"; both are refused.
        const auto last = dash == std::string_view::npos ? first : number(item.substr(dash + 1));
        if (!first || !last || *last < *first) return std::nullopt;
        list.ranges_.emplace_back(*first, *last);
    }
    if (list.ranges_.empty()) return std::nullopt;
    return list;
}

bool FrameList::contains(int64_t frame) const
{
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [frame](const auto& r) { return frame >= r.first && frame <= r.second; });
}

int64_t FrameList::last() const
{
    int64_t m = 0;
    for (const auto& r : ranges_) m = std::max(m, r.second);
    return m;
}

std::string FrameList::after(int64_t frame) const
{
    std::string text;
    for (const auto& [first, last] : ranges_) {
        if (last <= frame) continue;
        // Frame 1004 in 1000-1010 leaves 1005-1010. Adding 1 cannot overflow, since this range
        // ends beyond the frame.
        const int64_t from = std::max(first, frame + 1);
        if (!text.empty()) text += ',';
        text += std::to_string(from);
        if (last > from) text += '-' + std::to_string(last);
    }
    return text;
}

}  // namespace host
