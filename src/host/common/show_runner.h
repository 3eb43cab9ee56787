#pragma once
// Seeking in the show. Every run of the show is the same, frame for frame and sample for sample,
// and a run goes much faster than real time without the clock, so a seek is a fresh run: a new
// machine, the show's state as at load, run without the host's clock and without its output up
// to the point asked for, and handed to the host from there. The sound card sees the sound from
// that point's instant on, to the sample; the host sees the run from that frame on as if the
// whole run had been its own. On the way, the pictures of frames long before the point are not
// drawn (the show asks pc::comingPictureSeen): how long a frame takes to draw is no part of the
// show's timing, and the scenes keep every other thing a frame does.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"

namespace host {

// While a run goes ahead to a point, the pictures of display frames more than this before it are
// left undrawn: a second, far longer than any picture stays up unchanged or any scene's drawing
// depends on the frames before.
inline constexpr int64_t kFramesDrawnBeforePoint = 70;
// Whether a run going ahead to display frame `point` draws the picture first shown at `frame`.
inline bool drawnOnTheWay(int64_t frame, int64_t point) { return frame + kFramesDrawnBeforePoint >= point; }

// A point of the show: a display frame, or the first display frame of a scene.
struct ShowPoint {
    int64_t frame = 0;  // from 1; 0: the first display frame of `scene`
    std::string scene;  // the scene's trace id, with frame 0

    static ShowPoint atFrame(int64_t frame) { return {frame, {}}; }
    static ShowPoint sceneStart(std::string_view scene) { return {0, std::string(scene)}; }
    // Display frame `frame`, which shows `scene`, is the point or lies past it.
    bool reachedBy(int64_t frame, std::string_view scene) const
    {
        return this->frame > 0 ? frame >= this->frame : scene == this->scene;
    }
};

// The scene that a chapter name names, as the video's chapters name them, or as the trace
// does: case, spaces and dashes aside ("flight 2", "Flight2", "spline2"). nullptr if none.
const char* sceneForChapter(std::string_view name);
// Every chapter name, in the show's order, separated by ", ".
std::string chapterNames();

// A host whose viewer can move about in the show.
class SeekableHost : public pc::Host {
public:
    // A seek's run has reached its point at display frame `frame`, scanned out at `at`: what is
    // queued of the run before is the past. This frame's scanOut follows.
    virtual void arrived(pc::Machine&, int64_t /*frame*/, pc::Time /*at*/) {}
    // While a seek runs ahead, display frame `frame` went by unseen. False gives the seek up: the
    // run ends there, the point not reached.
    virtual bool passing(pc::Machine&, int64_t /*frame*/) { return true; }
    // Where the viewer asked to go, once: the current run ends (pace is made to return false)
    // and a fresh one goes there.
    virtual std::optional<ShowPoint> takeSeek() { return std::nullopt; }
    // The run ended by itself with `status`; a host that lets the viewer stay on the last screen
    // does so here, and may ask for a seek (a replay) before it returns.
    virtual void ended(pc::Machine&, int /*status*/) {}
};

// Runs the show on `host`, a fresh machine for each run, for as long as the host seeks.
class ShowRunner {
public:
    ShowRunner(SeekableHost& host, pc::MachineConfig config, const char* programName);
    ~ShowRunner();
    ShowRunner(const ShowRunner&) = delete;
    ShowRunner& operator=(const ShowRunner&) = delete;

    // The show from `from` (its start when none); returns the exit status of the last run.
    int run(std::optional<ShowPoint> from = std::nullopt);
    // The last run's machine, after run().
    pc::Machine& machine() { return *machine_; }
    // The last run reached the point it was to go to (a run without one does at once).
    bool arrived() const;
    // Runs made so far.
    int runs() const { return runs_; }

private:
    class Relay;
    class RelayCard;

    int runOnce(const std::optional<ShowPoint>& to);
    int runFresh(const std::optional<ShowPoint>& to, bool leaveUnseenUndrawn, bool quietAhead);

    SeekableHost& host_;
    pc::MachineConfig config_;
    const char* programName_;
    std::vector<int64_t> sceneLengths_;  // as show_length.h gives them, to foresee a scene's start
    std::vector<std::unique_ptr<RelayCard>> cards_;
    std::unique_ptr<Relay> relay_;
    std::unique_ptr<pc::Machine> machine_;
    int runs_ = 0;
};

}  // namespace host
