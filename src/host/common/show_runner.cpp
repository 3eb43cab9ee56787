#include "show_runner.h"

#include <cctype>
#include <span>

#include "program.h"
#include "show/scenes.h"
#include "show_length.h"

namespace host {

namespace {

std::string folded(std::string_view name)
{
    std::string out;
    for (const char c : name)
        if (c != ' ' && c != '-' && c != '_') out += char(std::tolower(uint8_t(c)));
    return out;
}

}  // namespace

const char* sceneForChapter(std::string_view name)
{
    const std::string wanted = folded(name);
    if (wanted.empty()) return nullptr;
    for (const show::Scene& scene : show::scenes())
        if (folded(scene.title) == wanted || folded(scene.id) == wanted) return scene.id.data();
    return nullptr;
}

std::string chapterNames()
{
    std::string names;
    for (const show::Scene& scene : show::scenes()) {
        if (!names.empty()) names += ", ";
        names += scene.title;
    }
    return names;
}

// The machine's sound card in front of the host's: while a seek runs ahead it keeps back only
// the sound of the tick in progress, of which the part from the point's instant is passed on when
// the point comes.
class ShowRunner::RelayCard : public pc::SoundCard {
public:
    explicit RelayCard(pc::SoundCard& card) : card_(card) {}
    const pc::SoundCardInfo& info() const override { return card_.info(); }
    bool discardsSamples() const override { return card_.discardsSamples(); }
    void stop() override { card_.stop(); }
    void play(pc::Time at, std::span<const int16_t> samples) override
    {
        if (!holding_) {
            card_.play(at, samples);
            return;
        }
        keptAt_ = at;
        kept_.assign(samples.begin(), samples.end());
    }

    void hold(bool holding)
    {
        holding_ = holding;
        kept_.clear();
    }
    // The point was reached at `at`: the samples that sound from then on go to the card.
    void arrive(pc::Time at)
    {
        holding_ = false;
        const int64_t frames = int64_t(kept_.size() / 2);
        // From the kept sample that sounds at `at`, or the last one before it: the sound goes on
        // from the sample an uninterrupted run plays as that frame is scanned out.
        const int64_t skip = at > keptAt_ ? (at - keptAt_) * pc::kSoundRate / pc::kDotClockHz : 0;
        if (skip < frames)
            card_.play(pc::sampleTime(keptAt_, skip, pc::kSoundRate),
                       std::span<const int16_t>(kept_).subspan(size_t(2 * skip)));
        kept_.clear();
    }

private:
    pc::SoundCard& card_;
    bool holding_ = false;
    pc::Time keptAt_ = 0;
    std::vector<int16_t> kept_;
};

// The host as the machine sees it: the viewer's host, but none of its clock, output or text
// while a seek runs ahead, and none of the pictures far before the point drawn.
class ShowRunner::Relay : public pc::Host {
public:
    Relay(SeekableHost& host, std::optional<ShowPoint> to, bool quietAhead, std::vector<RelayCard*> cards,
          const std::vector<int64_t>* sceneLengths)
        : host_(host), to_(std::move(to)), quietAhead_(quietAhead), cards_(std::move(cards)),
          sceneLengths_(sceneLengths)
    {
        for (RelayCard* card : cards_) card->hold(to_.has_value());
        if (to_ && to_->frame > 0) pointFrame_ = to_->frame;
    }
    bool arrived() const { return !to_; }
    // The point came sooner than the scenes' lengths said, while pictures were still left out:
    // the run was given up there.
    bool cameTooSoon() const { return tooSoon_; }

    void scanOut(pc::Machine& machine, int64_t frame, pc::Time at) override
    {
        if (to_) {
            if (machine.scene() != sceneAhead_) sceneBegins(machine.scene(), frame);
            if (!to_->reachedBy(frame, machine.scene())) return;
            if (lastUnseen_ > 0 && drawnOnTheWay(lastUnseen_, frame)) {
                tooSoon_ = true;
                return;
            }
            to_.reset();
            host_.arrived(machine, frame, at);
            for (RelayCard* card : cards_) card->arrive(at);
        }
        host_.scanOut(machine, frame, at);
    }
    bool pace(pc::Machine& machine, pc::Time now) override
    {
        if (tooSoon_) return false;
        return to_ ? host_.passing(machine, machine.framesScannedOut()) : host_.pace(machine, now);
    }
    bool willBeSeen(pc::Machine& machine, int64_t frame) override
    {
        if (!to_) return host_.willBeSeen(machine, frame);
        if (!sceneLengths_ || pointFrame_ == 0 || drawnOnTheWay(frame, pointFrame_)) return true;
        lastUnseen_ = frame;
        return false;
    }
    void working(pc::Machine& machine) override { host_.working(machine); }
    bool canSupplyKeys() const override { return host_.canSupplyKeys(); }
    void console(pc::Stream stream, std::string_view text) override
    {
        // The text of a run after the first was said by the first.
        if (tooSoon_ || (to_ && quietAhead_)) return;
        host_.console(stream, text);
    }

private:
    // Where a scene's first display frame lies is known once a scene before it has begun and
    // the lengths of those in between are known.
    void sceneBegins(const std::string& scene, int64_t frame)
    {
        sceneAhead_ = scene;
        if (to_->frame > 0 || !sceneLengths_) return;
        const auto scenes = show::scenes();
        bool begun = false;
        int64_t frames = 0;
        for (size_t i = 0; i < scenes.size() && i < sceneLengths_->size(); ++i) {
            begun = begun || scenes[i].id == scene;
            if (!begun) continue;
            if (scenes[i].id == to_->scene) {
                pointFrame_ = frame + frames;
                return;
            }
            if ((*sceneLengths_)[i] == 0) break;
            frames += (*sceneLengths_)[i];
        }
        pointFrame_ = 0;
    }

    SeekableHost& host_;
    std::optional<ShowPoint> to_;
    bool quietAhead_;
    std::vector<RelayCard*> cards_;
    const std::vector<int64_t>* sceneLengths_;  // nullptr: every picture is drawn
    std::string sceneAhead_;
    int64_t pointFrame_ = 0;  // the point's display frame, 0 while it is not known
    int64_t lastUnseen_ = 0;
    bool tooSoon_ = false;
};

ShowRunner::ShowRunner(SeekableHost& host, pc::MachineConfig config, const char* programName)
    : host_(host), config_(std::move(config)), programName_(programName), sceneLengths_(sceneLengths(config_.driveRoot))
{
    for (pc::SoundCard*& card : config_.soundCards)
        if (card) {
            cards_.push_back(std::make_unique<RelayCard>(*card));
            card = cards_.back().get();
        }
}

ShowRunner::~ShowRunner() = default;

bool ShowRunner::arrived() const { return relay_ && relay_->arrived(); }

int ShowRunner::runOnce(const std::optional<ShowPoint>& to)
{
    const int status = runFresh(to, true, runs_ > 0);
    if (!relay_->cameTooSoon()) return status;
    // Its text up to the point was said by the run given up.
    return runFresh(to, false, true);
}

int ShowRunner::runFresh(const std::optional<ShowPoint>& to, bool leaveUnseenUndrawn, bool quietAhead)
{
    // The run before is over: its exit handlers have run, and nothing refers to its machine.
    machine_.reset();
    std::vector<RelayCard*> cards;
    for (const auto& card : cards_) cards.push_back(card.get());
    relay_ =
        std::make_unique<Relay>(host_, to, quietAhead, std::move(cards), leaveUnseenUndrawn ? &sceneLengths_ : nullptr);
    machine_ = std::make_unique<pc::Machine>(*relay_, config_);
    ++runs_;
    return runShow(*machine_, programName_);
}

int ShowRunner::run(std::optional<ShowPoint> from)
{
    std::optional<ShowPoint> to = std::move(from);
    for (;;) {
        const int status = runOnce(to);
        if ((to = host_.takeSeek())) continue;
        host_.ended(*machine_, status);
        if (!(to = host_.takeSeek())) return status;
    }
}

}  // namespace host
