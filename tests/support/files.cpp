/*
 * Reads and writes whole files for tests, and parses two line-based records: comma-separated
 * traces and space-separated digests. Nothing is kept between calls, and a trace or digest that
 * cannot be opened gives no lines or 0, not an error.
 */
#include "files.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace testing_support {

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    // An empty or unopened file puts no characters in and sets the stream's fail bit, but str()
    // still returns an empty string.
    s << f.rdbuf();
    return s.str();
}

void copyDataFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::vector<std::string>& without)
{
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.' || std::find(without.begin(), without.end(), name) != without.end()) continue;
        // Throws when the target already exists or the entry is a folder.
        std::filesystem::copy_file(entry.path(), to / name);
    }
}

std::vector<TraceLine> readTrace(const std::filesystem::path& path)
{
    std::vector<TraceLine> lines;
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);  // the heading
    while (std::getline(f, line)) {
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, ',');) fields.push_back(field);
        // Pads a cut line so that the indexes below stay in range: "7,99,m" gets empty scene, hash
        // and border, so it is not complete.
        fields.resize(std::max<size_t>(fields.size(), 6));
        lines.push_back({int64_t(lines.size()) + 1, fields[3], fields[4], line, !fields[5].empty()});
    }
    return lines;
}

int64_t digestedShowFrames(const std::filesystem::path& digest)
{
    std::istringstream lines(slurp(digest));
    std::string line;
    int64_t last = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, scene, first, end;
        // Later matches overwrite earlier ones: "scene a 1 50" then "scene b 51 90" gives 90.
        if (fields >> kind >> scene >> first >> end && kind == "scene" && scene != "end") last = std::stoll(end);
    }
    return last;
}

}  // namespace testing_support
