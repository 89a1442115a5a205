#pragma once

#include "quenbry/platform/sim/SimJson.h"

#include <string>

namespace quenbry::platform::sim {

// Writes `state` as indented JSON to `path` atomically: a temporary file in
// the same directory, flushed to disk, then renamed over `path`. A reader sees
// the old file or the whole new one, never a part. On failure returns false,
// sets `error` and leaves no temporary file behind.
bool writeStateFile(const std::string& path, const Json& state, std::string& error);

} // namespace quenbry::platform::sim
