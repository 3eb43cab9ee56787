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
    bool open(const std::string&, int, int, std::string& error) override { return refuse(why_, error); }
    bool addPicture(const pc::Picture&, std::string& error) override { return refuse(kNotOpen, error); }
    bool addSound(int64_t, std::span<const int16_t>, std::string& error) override { return refuse(kNotOpen, error); }
    void endSound() override {}
    void beginChapter(const std::string&) override {}
    void endChapter() override {}
    bool finish(std::string& error) override { return refuse(kNotOpen, error); }
    int64_t pictures() const override { return 0; }
    int failedErrno() const override { return 0; }

private:
    static constexpr const char* kNotOpen = "no video is open";
    static bool refuse(const std::string& why, std::string& error)
    {
        error = why;
        return false;
    }
    std::string why_;
};

}  // namespace host
