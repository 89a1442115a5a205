#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::platform::linuxos {

// Keeps the cepstral mean that decoding learns, so that a new decoder (in this
// process or the next) starts from the user's microphone and voice instead of
// the model's stored mean, which decodes the first utterances badly.
//
// The file holds one line naming the format, one naming the acoustic model the
// mean belongs to, and the comma-separated values. A missing file is silently
// nothing; an unreadable, malformed or foreign one is ignored with one log
// line. Writes replace the file atomically (temporary file, then rename).
class CepstralMeanStore {
public:
    using Log = std::function<void(const std::string&)>;

    // `path` empty: nothing is ever read or written.
    CepstralMeanStore(std::string path, std::string acousticModel, std::size_t length, Log log);

    // $XDG_CACHE_HOME/quenbry/pocketsphinx-cepstral-mean, or the same under
    // $HOME/.cache; empty when neither is set.
    static std::string defaultPath(const std::function<std::optional<std::string>(const char*)>& getenv);

    std::optional<std::vector<float>> load() const;
    // False (with a log line) when the values are unusable or the file cannot
    // be written.
    bool save(const std::vector<float>& mean) const;

    const std::string& path() const { return path_; }

    // The engine's option format: "41.00,-5.29,...".
    static std::string format(const std::vector<float>& mean);

private:
    bool usable(const std::vector<float>& mean) const;

    std::string path_;
    std::string acousticModel_;
    std::size_t length_;
    Log log_;
};

} // namespace quenbry::platform::linuxos
