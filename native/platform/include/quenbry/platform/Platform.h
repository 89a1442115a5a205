#pragma once

#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/MainLoop.h"

namespace quenbry::ui {
class WindowServer;
} // namespace quenbry::ui

namespace quenbry::platform {

class Accessibility;
class AudioInput;
class FileSystem;
class ImageDecoder;
class Keyboard;
class FontCatalog;
class Workspace;
class SpeechRecognition;
class SystemAudio;
class MediaControl;
class Pasteboard;
class Settings;

// The facilities one process uses instead of the operating system. Components
// receive the bundle (or single members) at construction; tests build exactly
// the world they need. Members a process does not use stay null.
struct Platform {
    runtime::Clock& clock;
    runtime::MainLoop& mainLoop;
    FileSystem* fileSystem = nullptr;
    ImageDecoder* images = nullptr;
    FontCatalog* fonts = nullptr;
    Workspace* workspace = nullptr;
    SpeechRecognition* speech = nullptr;
    Accessibility* accessibility = nullptr;
    Keyboard* keyboard = nullptr;
    AudioInput* audioInput = nullptr;
    SystemAudio* systemAudio = nullptr;
    MediaControl* mediaControl = nullptr;
    Pasteboard* pasteboard = nullptr; // the general pasteboard
    Settings* settings = nullptr;     // the program's own preferences
    ui::WindowServer* windowServer = nullptr; // screens, windows, pointer and mouse monitors
};

} // namespace quenbry::platform
