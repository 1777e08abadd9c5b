#pragma once

namespace testsupport {

// The engine's process-wide state put back as a new process has it: no
// scene, no store open, no HTTP client, no plug-ins, no host, empty caches
// without a placeholder provider, silent audio, no resource root, search
// paths or writable directory of a test's, a clock that is not pinned, the
// language of the environment and the trace at frame 0. The log's and the
// trace's sinks belong to whoever set them (LogCapture, TraceCapture,
// TraceRecorder) and are left alone. Game singletons are reset by the
// fixtures of the layers that own them, around this.
class EngineReset {
public:
    static void all();
};

} // namespace testsupport
