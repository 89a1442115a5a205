#pragma once

namespace quenbry::widget {

// Pauses playing media for a recording and resumes what it paused.
class MediaPause {
public:
    virtual ~MediaPause() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual void pauseIfPlaying() = 0;
    virtual bool didPause() const = 0;
    virtual void resume() = 0;
};

} // namespace quenbry::widget
