// Long stretches of work between two frames (the tunnel's tables, a mesh) tell the host now
// and then that they are still working: a host that shares its thread with others, as the web
// page does, lets them run there. Telling costs no virtual time, so every run stays the same.
#include <gtest/gtest.h>

#include "assets/object_loader.h"
#include "effects/wormhole.h"
#include "host/common/headless_host.h"
#include "pc/bus.h"
#include "pc/machine.h"
#include "support/assets_fixtures.h"
#include "support/needs.h"

namespace {

struct CountingHost : host::HeadlessHost {
    void working(pc::Machine&) override { ++calls; }
    int calls = 0;
};

struct CountedMachine {
    explicit CountedMachine(pc::MachineConfig config = {}) : machine(host, std::move(config)) {}
    CountingHost host;
    pc::Machine machine;
    pc::MachineBinding binding{machine};
};

TEST(StillWorking, TheTunnelTablesSayItAtEveryAngleStepAndTakeTheirUsualTime)
{
    CountedMachine c;
    const pc::Time start = c.machine.now();
    effects::buildTunnelTables();
    EXPECT_EQ(c.host.calls, 2500);
    EXPECT_EQ(c.machine.now() - start, 2500 * pc::fromMicroseconds(1000)) << "one key test a step, as ever";
}

TEST(StillWorking, AMeshOfTheShowSaysItForEveryRecordInNoVirtualTime)
{
    VEXALINE_NEEDS(!testing_support::generatedDataDir().empty(), "no generated data/");
    CountedMachine c(testing_support::generatedDataConfig());
    const pc::Time start = c.machine.now();
    assets::Object3D mesh;
    assets::loadObject(mesh, "data\\blob.x");
    ASSERT_GT(mesh.vertexCount, 0);
    // Each vertex twice (its position, its normal) and each face once.
    EXPECT_EQ(c.host.calls, 2 * mesh.vertexCount + mesh.faceCount);
    EXPECT_EQ(c.machine.now(), start);
}

TEST(StillWorking, WithoutAMachineThereIsNobodyToTell)
{
    pc::stillWorking();  // a reader run on its own, as in a test, must not fail here
}

}  // namespace
