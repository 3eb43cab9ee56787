/*
 * Turns a DOS name into the path of something that exists on the host. The name is cut at both
 * kinds of slash into parts, a starting directory is chosen, and resolveUnder then walks down one
 * part at a time. A part that matches nothing ends the walk with no result, so a returned path was
 * found to exist at each step. The one-argument form only supplies the configured drive root.
 */
#include "dos_files.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include "bus.h"
#include "machine.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Without the cast a character above 7Fh could reach tolower as a negative int,
               // which is undefined.
               return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
           });
}

std::optional<fs::path> resolveUnder(fs::path base, const std::vector<std::string>& parts)
{
    std::error_code ec;
    for (const std::string& part : parts) {
        fs::path exact = base / part;
        // The spelling as given wins over other cases and saves reading the directory.
        if (fs::exists(exact, ec)) {
            base = exact;
            continue;
        }
        std::optional<fs::path> match;
        // An error, such as a base that is no directory, ends the loop instead of throwing.
        for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Several names that differ only in case: take the first in name order.
            if (sameIgnoringCase(name, part) && (!match || name < match->filename().string())) match = it->path();
        }
        if (!match) return std::nullopt;
        base = *match;
    }
    return base;
}

}  // namespace

std::optional<fs::path> resolveDosPath(const fs::path& root, std::string_view dosName)
{
    std::string name(dosName);
    std::replace(name.begin(), name.end(), '\\', '/');
    // A name that starts at a root of the host's own ("/..." here, "C:/..." or "/..." on
    // Windows) is looked up from there; its root is taken as it is.
    const fs::path asGiven(name);
    const bool absolute = asGiven.has_root_directory();
    const fs::path hostRoot = absolute ? asGiven.root_path() : fs::path();
    // With the root "C:/", "C:/data/x" loses three characters and leaves "data/x".
    if (absolute) name.erase(0, hostRoot.string().size());
    std::vector<std::string> parts;
    size_t start = 0;
    // After the last part start is size + 1, which ends the loop; "a//b" yields an empty middle
    // part, dropped below.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    if (parts.empty()) return std::nullopt;
    if (absolute) return resolveUnder(hostRoot, parts);
    if (root.empty()) return std::nullopt;
    return resolveUnder(root, parts);
}

std::optional<fs::path> resolveDosPath(std::string_view dosName)
{
    return resolveDosPath(machine().config().driveRoot, dosName);
}

}  // namespace pc
