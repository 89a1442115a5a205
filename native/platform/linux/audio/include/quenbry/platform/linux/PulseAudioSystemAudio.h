#pragma once

#include "quenbry/platform/SystemAudio.h"

#include <memory>

namespace quenbry::platform::linuxos {

class PulseConnection;

// Which processes play sound, from PulseAudio's sink inputs: a sink input
// that is not corked is producing output, owned by the process its client
// names in "application.process.id". Without a server nothing is playing.
class PulseAudioSystemAudio final : public SystemAudio {
public:
    PulseAudioSystemAudio();
    ~PulseAudioSystemAudio() override;

    bool canListProcesses() const override { return true; }
    std::optional<std::vector<AudioProcessObject>> processObjects() const override;
    // Whether the default sink is running (some input plays into it).
    std::optional<bool> isDefaultOutputRunningSomewhere() const override;

private:
    std::shared_ptr<PulseConnection> connection() const;
    mutable std::shared_ptr<PulseConnection> connection_;
};

} // namespace quenbry::platform::linuxos
