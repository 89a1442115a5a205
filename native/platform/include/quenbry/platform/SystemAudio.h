#pragma once

#include <optional>
#include <vector>

namespace quenbry::platform {

// A process the audio system knows about.
struct AudioProcessObject {
    int pid = -1;                          // -1 when it cannot be read
    std::optional<bool> isRunningOutput;   // none when it cannot be read
};

// Which processes are producing sound. Called on the main thread.
class SystemAudio {
public:
    virtual ~SystemAudio() = default;

    // Whether the system can name the processes behind its audio (when not,
    // only the default output device's activity is known).
    virtual bool canListProcesses() const = 0;
    // The audio process objects; none when the list cannot be read.
    virtual std::optional<std::vector<AudioProcessObject>> processObjects() const = 0;
    // Whether the default output device is running for anyone; none when it
    // cannot be read.
    virtual std::optional<bool> isDefaultOutputRunningSomewhere() const = 0;
};

} // namespace quenbry::platform
