#include "desktop/lab/OutputSet.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
    const fs::path aside = dir.parent_path() / ("." + dir.filename().string() + ".lab-new");
    // Left by a run that was killed before it could take it away.
    fs::remove_all(aside, failed);
    if (!fs::create_directory(aside, failed) || failed) {
        error = "cannot make '" + aside.string() + "' to write the report in: " +
                (failed ? failed.message() : std::string("it is there"));
        return false;
    }
    if (!write(aside.string(), error)) {
        fs::remove_all(aside, failed);
        return false;
    }
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(aside, failed))
        written.insert(entry.path().filename().string());

    if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0) {
        // `aside` now holds the old set and whatever else was there.
        for (const auto& entry : fs::directory_iterator(aside, failed)) {
            const std::string name = entry.path().filename().string();
            if (written.count(name) == 0)
                fs::rename(entry.path(), dir / name, failed);
        }
        fs::remove_all(aside, failed);
        return true;
    }
    const int why = errno;
    std::cerr << "tellumbo-lab: the files in '" << dir.string()
              << "' are replaced one by one, not as a set (" << std::strerror(why) << ")\n";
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
