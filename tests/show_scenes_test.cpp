// The scene table against the generated data: the files it names are the files the generator
// makes, and the flights carry the objects their paths were made for.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "images/flights.h"
#include "show/scenes.h"
#include "support/assets_fixtures.h"
#include "support/needs.h"

namespace {

// A name with no backslash comes back whole, because rfind then gives npos and npos + 1 wraps to
// 0; "data\\blob.x" gives "blob.x".
std::string withoutFolder(std::string_view dosName) { return std::string(dosName.substr(dosName.rfind('\\') + 1)); }

TEST(SceneTable, NamesEveryGeneratedFileAndNoOther)
{
    const std::filesystem::path data = testing_support::generatedDataDir();
    VEXALINE_NEEDS(!data.empty(), "no generated data");
    const std::vector<std::string> files = show::showDataFileNames();
    // The set drops repeats, so it is smaller than the list as soon as one name occurs twice.
    const std::set<std::string> named(files.begin(), files.end());
    EXPECT_EQ(named.size(), files.size()) << "a file named twice";
    std::set<std::string> generated;
    // Entries whose name starts with a dot are skipped; any other entry, a subfolder included,
    // must be named by the table.
    for (const auto& entry : std::filesystem::directory_iterator(data))
        if (entry.path().filename().string().front() != '.') generated.insert(entry.path().filename().string());
    EXPECT_EQ(named, generated);
}

TEST(SceneTable, FliesThePathsWithTheObjectsTheGeneratorMadeThemFor)
{
    std::vector<std::pair<std::string, std::string>> flights, made;
    // Both lists are vectors, so the flights must also come in the same order as in kFlights, not
    // just pair the same files.
    for (const show::Scene& scene : show::scenes())
        if (scene.flight)
            flights.emplace_back(withoutFolder(show::flightPath(scene)), withoutFolder(show::flightObject(scene)));
    for (const datagen::Flight& f : datagen::kFlights) made.emplace_back(f.path, f.object);
    EXPECT_EQ(flights, made);
}

TEST(SceneTable, IdsAndTitlesAreDistinctAndEveryScenePlays)
{
    std::set<std::string_view> ids, titles;
    for (const show::Scene& scene : show::scenes()) {
        SCOPED_TRACE(scene.id);
        // insert gives false in second when the id is already in the set, so the later of two
        // equal ids fails under its own trace.
        EXPECT_TRUE(ids.insert(scene.id).second);
        EXPECT_TRUE(titles.insert(scene.title).second);
        EXPECT_NE(scene.play, nullptr);
        // Compares addresses, so the loop must bind by reference: findScene has to return the
        // table's own entry, not an equal copy.
        EXPECT_EQ(show::findScene(scene.id), &scene);
        if (scene.flight) {
            EXPECT_EQ(scene.files.size(), 3u);
        }
    }
    EXPECT_EQ(show::findScene("no such scene"), nullptr);
}

TEST(SceneTable, ATextureNamesItsPictureAndPalette)
{
    const show::Scene* wormhole = show::findScene("wormhole");
    ASSERT_NE(wormhole, nullptr);
    // The order counts too: the object first, then the texture's .raw and .pal.
    EXPECT_EQ(show::dataFileNames(*wormhole), (std::vector<std::string>{"blob.x", "wormhole.raw", "wormhole.pal"}));
}

}  // namespace
