#pragma once
// The recording of a run that can record no video: the build has none, or its module cannot
// be loaded. Opening it fails with the reason it was made with.
#include <string>
#include <utility>

#include "video_writer.h"

namespace host {

class NullVideoWriter final : public VideoWriter {
public:
    explicit NullVideoWriter(std::string why) : why_(std::move(why)) {}
    bool open(const std::string&, int, int, std::string& why) override { return refuse(why_, why); }
    bool addPicture(const pc::Picture&, std::string& why) override { return refuse(kNotOpen, why); }
    bool addSound(int64_t, std::span<const int16_t>, std::string& why) override { return refuse(kNotOpen, why); }
    void endSound() override {}
    void beginChapter(const std::string&) override {}
    void endChapter() override {}
    bool finish(std::string& why) override { return refuse(kNotOpen, why); }
    int64_t pictures() const override { return 0; }
    int failedErrno() const override { return 0; }

private:
    static constexpr const char* kNotOpen = "no video is open";
    static bool refuse(const std::string& reason, std::string& why)
    {
        why = reason;
        return false;
    }
    std::string why_;
};

}  // namespace host
