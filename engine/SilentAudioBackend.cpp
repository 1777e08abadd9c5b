/*
 * Logs audio calls as small records instead of sounding them. The overridden methods all go
 * through record, which trims the log when it is full and then asks fileNumber for the path's
 * index in m_files. An Op holds only that index, so m_ops and m_files must change together, as
 * they do when record trims and when clear empties both.
 */
#include "engine/SilentAudioBackend.hpp"

#include <cstddef>
#include <utility>

namespace engine {

namespace {

// How many of the latest files are compared before a new number is given;
// a game plays a few dozen sounds, and the same ones again and again.
constexpr std::size_t kRecentFiles = 32;

} // namespace

std::uint32_t SilentAudioBackend::fileNumber(const std::string& path) {
    if (m_lastFile != kNoFile && m_files[m_lastFile] == path)
        return m_lastFile;
    // Searches newest first: with 40 files, indexes 39 down to 8 are compared. A path further back
    // gets a second entry, which does no harm, since each Op finds its text through its own index.
    const std::size_t from = m_files.size() > kRecentFiles ? m_files.size() - kRecentFiles : 0;
    for (std::size_t k = m_files.size(); k-- > from;) {
        if (m_files[k] == path) {
            m_lastFile = static_cast<std::uint32_t>(k);
            return m_lastFile;
        }
    }
    m_files.push_back(path);
    m_lastFile = static_cast<std::uint32_t>(m_files.size() - 1);
    return m_lastFile;
}

void SilentAudioBackend::record(Kind kind, bool flag, const std::string* path) {
    // Dropped by halves, so that a long run pays for the erase once in kKept
    // operations, not at every one; the files the dropped ones named go too.
    if (m_ops.size() >= 2 * kKept) {
        m_ops.erase(m_ops.begin(), m_ops.begin() + static_cast<std::ptrdiff_t>(kKept));
        std::vector<std::string> files;
        // Maps old file numbers to new ones in order of first use: if the kept operations name
        // files 2, 0, 2, they become 0, 1, 0 and the new table holds old 2, then old 0.
        std::vector<std::uint32_t> renumbered(m_files.size(), kNoFile);
        for (Op& op : m_ops) {
            if (op.file == kNoFile)
                continue;
            std::uint32_t& number = renumbered[op.file];
            if (number == kNoFile) {
                number = static_cast<std::uint32_t>(files.size());
                // Moved out at the first meeting only; later operations on the same file take the
                // number stored above.
                files.push_back(std::move(m_files[op.file]));
            }
            op.file = number;
        }
        m_files = std::move(files);
        // The remembered number belongs to the old table, and fileNumber would index the new one
        // with it.
        m_lastFile = kNoFile;
    }
    m_ops.push_back(Op{kind, flag, path != nullptr ? fileNumber(*path) : kNoFile});
}

const std::vector<std::string>& SilentAudioBackend::operations() const {
    // Indexed by Kind, so the order must match the enum's.
    static constexpr const char* kNames[] = {
        "playBGM", "stopBGM",      "pauseBGM",      "resumeBGM",   "preloadBGM",
        "playEff", "pauseEffects", "resumeEffects", "stopEffects",
    };
    m_text.clear();
    m_text.reserve(m_ops.size());
    for (const Op& op : m_ops) {
        std::string text = kNames[static_cast<std::size_t>(op.kind)];
        if (op.file != kNoFile)
            text.append(" ").append(m_files[op.file]);
        if (op.flag)
            text.append(op.kind == Kind::StopBgm ? " release" : " loop");
        m_text.push_back(std::move(text));
    }
    return m_text;
}

// Leaves m_nextEffect alone, so effect numbers do not start over after a clear.
void SilentAudioBackend::clear() {
    m_ops.clear();
    m_files.clear();
    m_lastFile = kNoFile;
    m_text.clear();
}

void SilentAudioBackend::playBackgroundMusic(const std::string& path, bool loop) {
    record(Kind::PlayBgm, loop, &path);
}

void SilentAudioBackend::stopBackgroundMusic(bool releaseData) {
    record(Kind::StopBgm, releaseData, nullptr);
}

void SilentAudioBackend::pauseBackgroundMusic() {
    record(Kind::PauseBgm, false, nullptr);
}

void SilentAudioBackend::resumeBackgroundMusic() {
    record(Kind::ResumeBgm, false, nullptr);
}

void SilentAudioBackend::preloadBackgroundMusic(const std::string& path) {
    record(Kind::PreloadBgm, false, &path);
}

unsigned SilentAudioBackend::playEffect(const std::string& path, bool loop, float /*pitch*/,
                                        float /*pan*/, float /*gain*/) {
    record(Kind::PlayEffect, loop, &path);
    return m_nextEffect++;
}

void SilentAudioBackend::pauseAllEffects() {
    record(Kind::PauseEffects, false, nullptr);
}

void SilentAudioBackend::resumeAllEffects() {
    record(Kind::ResumeEffects, false, nullptr);
}

void SilentAudioBackend::stopAllEffects() {
    record(Kind::StopEffects, false, nullptr);
}

} // namespace engine
