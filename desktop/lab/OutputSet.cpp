#include "desktop/lab/OutputSet.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

bool OutputSet::replace(const std::string& dirName, const Writer& write, std::string& error) {
    std::error_code failed;
    // The directory itself, not a link to it: the link would be swapped.
    const fs::path dir = fs::canonical(dirName, failed);
    if (failed) {
        error = "cannot find the directory '" + dirName + "': " + failed.message();
        return false;
    }
    // Beside the directory, so that the two can swap; inside it where its
    // parent takes no new folder, to be renamed file by file.
    fs::path aside = dir.parent_path() / ("." + dir.filename().string() + ".lab-new");
    bool swappable = true;
    // Left by a run that was killed before it could take it away.
    fs::remove_all(aside, failed);
    if (!fs::create_directory(aside, failed) || failed) {
        swappable = false;
        aside = dir / ".lab-new";
        fs::remove_all(aside, failed);
        if (!fs::create_directory(aside, failed) || failed) {
            error = "cannot make '" + aside.string() + "' to write the report in: " +
                    (failed ? failed.message() : std::string("it is there"));
            return false;
        }
    }
    if (!write(aside.string(), error)) {
        fs::remove_all(aside, failed);
        return false;
    }
    auto names = [&failed](const fs::path& folder) {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder, failed))
            found.insert(entry.path().filename().string());
        return found;
    };
    const std::set<std::string> written = names(aside);

    if (swappable &&
        ::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0) {
        // `aside` now holds the old set and whatever else was there.
        for (const std::string& name : names(aside))
            if (written.count(name) == 0)
                fs::rename(aside / name, dir / name, failed);
        fs::remove_all(aside, failed);
        return true;
    }
    std::cerr << "tellumbo-lab: the files in '" << dir.string()
              << "' are replaced one by one, not as a set ("
              << (swappable ? std::strerror(errno) : "no folder can be made beside it") << ")\n";
    for (const std::string& name : written) {
        fs::rename(aside / name, dir / name, failed);
        if (failed) {
            error = "cannot put '" + (dir / name).string() + "' in place: " + failed.message();
            fs::remove_all(aside, failed);
            return false;
        }
    }
    fs::remove_all(aside, failed);
    return true;
}

bool OutputSet::writeFile(const std::filesystem::path& path, const std::string& text,
                          std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        error = "cannot write '" + path.string() + "'";
        return false;
    }
    return true;
}
