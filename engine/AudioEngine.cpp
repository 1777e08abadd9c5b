/*
 * Puts a name look-up and a trace event in front of whichever sound backend is installed. Calls
 * that take a file name first turn it into a path through resolve, then trace the name as the
 * caller gave it, then hand the path on; the others trace and forward. The resolved paths belong
 * to the engine instance, while the names reported missing sit in a set of their own that a
 * cleared path table does not touch. A backend is present from construction on, so forwarding
 * needs no null check.
 */
#include "engine/AudioEngine.hpp"

#include <set>

#include "engine/FileUtils.hpp"
#include "engine/Log.hpp"
#include "engine/SilentAudioBackend.hpp"
#include "engine/Trace.hpp"

namespace engine {

namespace {

void traceOp(const char* op) {
    if (Trace::isEnabled()) {
        Trace::emit("sound", {{"op", op}});
    }
}

void traceOp(const char* op, std::string_view file) {
    // The name is copied into a string only while tracing is on.
    if (Trace::isEnabled()) {
        Trace::emit("sound", {{"op", op}, {"file", std::string(file)}});
    }
}

// Names are only added: one found after a later revision change still counts as missing and is not
// logged a second time.
std::set<std::string>& reportedMissing() {
    static std::set<std::string> reported;
    return reported;
}

} // namespace

// A missing sound is reported once per name: music restarts on every screen.
const std::string& AudioEngine::resolve(std::string_view file) {
    const FileUtils* files = FileUtils::getInstance();
    if (files->getRevision() != m_resolvedAt) {
        m_resolved.clear();
        // m_last points into m_resolved, so it goes with the clear; left set, the comparison below
        // would read a freed entry.
        m_last = nullptr;
        m_resolvedAt = files->getRevision();
    }
    // A cascade plays the same effect again and again.
    if (m_last != nullptr && m_last->first == file) {
        return m_last->second;
    }
    const auto known = m_resolved.find(file);
    if (known != m_resolved.end()) {
        m_last = &*known;
        return known->second;
    }
    std::string name(file);
    std::string path = files->fullPathForFilename(name);
    // An empty path is stored like any other, so a missing file is not searched for again until
    // the revision changes.
    if (path.empty() && reportedMissing().insert(name).second) {
        Log::detail("sound file missing: %s", name.c_str());
    }
    // The name is moved only here because the log line above still needs it.
    m_last = &*m_resolved.emplace(std::move(name), std::move(path)).first;
    return m_last->second;
}

std::size_t AudioEngine::getMissingCount() {
    return reportedMissing().size();
}

AudioEngine* AudioEngine::getInstance() {
    static AudioEngine instance;
    return &instance;
}

AudioEngine::AudioEngine() : m_backend(std::make_unique<SilentAudioBackend>()) {}

std::unique_ptr<AudioBackend> AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
    // Null selects silence, which keeps m_backend non-null.
    if (!backend) {
        backend = std::make_unique<SilentAudioBackend>();
    }
    // After the swap the local holds the old backend, and the caller becomes its owner.
    std::swap(backend, m_backend);
    return backend;
}

void AudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    const std::string& path = resolve(file);
    traceOp("playBGM", file);
    m_backend->playBackgroundMusic(path, loop);
}

void AudioEngine::stopBackgroundMusic(bool releaseData) {
    traceOp("stopBGM");
    m_backend->stopBackgroundMusic(releaseData);
}

void AudioEngine::pauseBackgroundMusic() {
    traceOp("pauseBGM");
    m_backend->pauseBackgroundMusic();
}

void AudioEngine::resumeBackgroundMusic() {
    traceOp("resumeBGM");
    m_backend->resumeBackgroundMusic();
}

void AudioEngine::preloadBackgroundMusic(const std::string& file) {
    const std::string& path = resolve(file);
    traceOp("preloadBGM", file);
    m_backend->preloadBackgroundMusic(path);
}

unsigned AudioEngine::playEffect(std::string_view file, bool loop, float pitch, float pan,
                                 float gain) {
    const std::string& path = resolve(file);
    traceOp("playEff", file);
    return m_backend->playEffect(path, loop, pitch, pan, gain);
}

void AudioEngine::pauseAllEffects() {
    traceOp("pauseEffects");
    m_backend->pauseAllEffects();
}

void AudioEngine::resumeAllEffects() {
    traceOp("resumeEffects");
    m_backend->resumeAllEffects();
}

void AudioEngine::stopAllEffects() {
    traceOp("stopEffects");
    m_backend->stopAllEffects();
}

} // namespace engine
