#pragma once
// How many display frames a whole show lasts when no key ends it, as far as the scene table and
// the data tell: each fixed length from the table, each flight's from the point count of its
// path. The intro's depends on timing; it is known once the scene after it begins.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace host {

// The display frames each scene of show::scenes() lasts with the data under `driveRoot`, 0 where
// that is not known before it runs (the intro's, or a flight whose path does not read).
std::vector<int64_t> sceneLengths(const std::filesystem::path& driveRoot);

class ShowLength {
public:
    explicit ShowLength(const std::filesystem::path& driveRoot) : lengths_(sceneLengths(driveRoot)) {}
    // The whole show's display frames, as far as they are known so far.
    int64_t frames() const;
    // Scene `id` has begun at display frame `frame`: the frames before it are known from here on.
    void sceneBegins(std::string_view id, int64_t frame);

private:
    std::vector<int64_t> lengths_;
    size_t current_ = 0;        // the scene playing, or the first when none has begun
    int64_t framesBefore_ = 0;  // the display frames before it
};

}  // namespace host
