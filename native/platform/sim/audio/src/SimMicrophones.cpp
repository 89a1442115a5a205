/*
 * Implements the simulated microphone facility: devices come from a loaded JSON section or from
 * commands, and sessions are made from them. makeSession copies a device's settings into a shared
 * Capture that the session owns and the facility tracks only weakly. Starting a session marks the
 * capture running and schedules tick on the desktop's world-time timer; each firing renders one
 * buffer, hands it to the sample handler's queue and schedules the next. Disconnection and failure
 * halt matching captures and post their handlers to the main loop. The self_ pointer lets sessions
 * and timer callbacks see through an expired weak_ptr that the facility is gone.
 */
#include "quenbry/platform/sim/SimMicrophones.h"

#include <algorithm>

namespace quenbry::platform::sim {

// State shared by a session, the facility's capture list and pending timer callbacks; it outlives
// whichever of them goes first.
struct SimMicrophones::Capture {
    std::string device;
    MicrophoneSignal signal;
    bool cannotCapture = false;
    bool notRunning = false;
    runtime::SerialQueue* queue = nullptr;
    AudioCaptureSession::SampleHandler onSamples;
    AudioCaptureSession::RuntimeErrorHandler onError;
    AudioCaptureSession::DisconnectHandler onDisconnect;
    bool running = false;
    bool stopped = false; // stopRunning was called: no handler runs any more
    // Index of the next sample to deliver, counted from the first buffer of this capture.
    std::uint64_t position = 0;
    runtime::WorkItemHandle next;

    // Cancels the pending buffer; callbacks also test running, so one already under way delivers
    // nothing.
    void halt() {
        running = false;
        if (next) {
            next->cancel();
            next.reset();
        }
    }
};

namespace {

class SimCaptureSession final : public AudioCaptureSession {
public:
    SimCaptureSession(std::shared_ptr<SimMicrophones::Capture> capture, std::weak_ptr<SimMicrophones*> owner,
                      std::function<void(const std::shared_ptr<SimMicrophones::Capture>&)> begin)
        : capture_(std::move(capture)), owner_(std::move(owner)), begin_(std::move(begin)) {}
    // Dropping a session stops it, so its timer chain ends with it.
    ~SimCaptureSession() override { stopRunning(); }

    bool canAddInputAndOutput() const override { return !capture_->cannotCapture; }
    // Both the queue and the handler must be set for buffers to be delivered; without them the
    // position still advances.
    void setSampleHandler(runtime::SerialQueue& queue, SampleHandler handler) override {
        capture_->queue = &queue;
        capture_->onSamples = std::move(handler);
    }
    void setRuntimeErrorHandler(RuntimeErrorHandler handler) override { capture_->onError = std::move(handler); }
    void setDisconnectHandler(DisconnectHandler handler) override { capture_->onDisconnect = std::move(handler); }
    void startRunning() override {
        // A stopped session cannot be restarted, and a notRunning device leaves it stopped; owner_
        // guards begin_, which calls into the facility.
        if (capture_->running || capture_->stopped || capture_->notRunning || owner_.expired()) {
            return;
        }
        begin_(capture_);
    }
    bool isRunning() const override { return capture_->running; }
    void stopRunning() override {
        capture_->stopped = true;
        capture_->halt();
    }

private:
    std::shared_ptr<SimMicrophones::Capture> capture_;
    std::weak_ptr<SimMicrophones*> owner_;
    std::function<void(const std::shared_ptr<SimMicrophones::Capture>&)> begin_;
};

AudioAuthorizationStatus authorizationFromString(const std::string& text, const std::string& path) {
    for (auto status : {AudioAuthorizationStatus::notDetermined, AudioAuthorizationStatus::restricted,
                        AudioAuthorizationStatus::denied, AudioAuthorizationStatus::authorized}) {
        // Matches the text against each status's own spelling, so parsing and toString stay in
        // step.
        if (toString(status) == text) {
            return status;
        }
    }
    json::fail(path, "expected \"notDetermined\", \"restricted\", \"denied\" or \"authorized\", got \"" + text + "\"");
}

SimMicrophones::Device parseDevice(const Json& value, const std::string& path) {
    json::expectObject(value, path);
    json::allowOnly(value, path,
                    {"name", "wav", "generator", "frequency", "amplitude", "failToOpen", "cannotCapture", "notRunning"});
    SimMicrophones::Device device;
    device.name = json::requireString(value, path, "name");
    const auto wav = json::optionalString(value, path, "wav");
    const auto generator = json::optionalString(value, path, "generator");
    // With neither key the signal keeps its default kind, silence.
    if (wav && generator) {
        json::fail(path, "give \"wav\" or \"generator\", not both");
    }
    MicrophoneSignal& signal = device.signal;
    if (wav) {
        signal.kind = MicrophoneSignal::Kind::recording;
        signal.wavPath = *wav;
        // The file is read while parsing, so a bad file rejects the whole device or section; its
        // errors point at the device's wav member.
        signal.samples = std::make_shared<const std::vector<std::int16_t>>(readMicrophoneWav(*wav, json::pointer(path, "wav")));
    } else if (generator) {
        if (*generator == "ramp") {
            signal.kind = MicrophoneSignal::Kind::ramp;
        } else if (*generator == "sine") {
            signal.kind = MicrophoneSignal::Kind::sine;
        } else if (*generator != "silence") {
            json::fail(json::pointer(path, "generator"), "expected \"ramp\", \"sine\" or \"silence\", got \"" + *generator + "\"");
        }
    }
    // Frequency and amplitude are accepted for any kind, but state reports them only for a sine.
    signal.frequency = json::optionalNumber(value, path, "frequency").value_or(signal.frequency);
    signal.amplitude = json::optionalNumber(value, path, "amplitude").value_or(signal.amplitude);
    if (signal.amplitude < 0 || signal.amplitude > 1) {
        json::fail(json::pointer(path, "amplitude"), "expected a number from 0 to 1");
    }
    device.failToOpen = json::optionalString(value, path, "failToOpen");
    device.cannotCapture = json::optionalBool(value, path, "cannotCapture").value_or(false);
    device.notRunning = json::optionalBool(value, path, "notRunning").value_or(false);
    return device;
}

// Reverses parseDevice; a recording is written as its path, so reloading this output reads the
// file again.
Json deviceJson(const SimMicrophones::Device& device) {
    Json out{{"name", device.name}};
    const MicrophoneSignal& signal = device.signal;
    switch (signal.kind) {
    case MicrophoneSignal::Kind::recording: out["wav"] = signal.wavPath; break;
    case MicrophoneSignal::Kind::ramp: out["generator"] = "ramp"; break;
    case MicrophoneSignal::Kind::sine:
        out["generator"] = "sine";
        out["frequency"] = signal.frequency;
        out["amplitude"] = signal.amplitude;
        break;
    case MicrophoneSignal::Kind::silence: out["generator"] = "silence"; break;
    }
    if (device.failToOpen) {
        out["failToOpen"] = *device.failToOpen;
    }
    if (device.cannotCapture) {
        out["cannotCapture"] = true;
    }
    if (device.notRunning) {
        out["notRunning"] = true;
    }
    return out;
}

// given tells an absent key from an explicit null: set-microphones with "default": null clears the
// default, while leaving the key out keeps it.
std::optional<std::string> optionalNullableString(const Json& object, const std::string& path, std::string_view key,
                                                  bool& given) {
    const auto it = object.find(key);
    given = it != object.end();
    if (!given || it->is_null()) {
        return std::nullopt;
    }
    return json::optionalString(object, path, key);
}

} // namespace

std::string toString(AudioAuthorizationStatus status) {
    switch (status) {
    case AudioAuthorizationStatus::notDetermined: return "notDetermined";
    case AudioAuthorizationStatus::restricted: return "restricted";
    case AudioAuthorizationStatus::denied: return "denied";
    case AudioAuthorizationStatus::authorized: return "authorized";
    }
    // Reached only for a value outside the named enumerators.
    return "notDetermined";
}

SimMicrophones::SimMicrophones(SimDesktop& desktop) : desktop_(desktop) {}

// Halting cancels pending timer callbacks; sessions that outlive the facility keep their Capture,
// and expiry of self_ stops them from starting again.
SimMicrophones::~SimMicrophones() {
    for (auto& weak : captures_) {
        if (auto capture = weak.lock()) {
            capture->halt();
        }
    }
}

const SimMicrophones::Device* SimMicrophones::find(const std::string& name) const {
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.name == name; });
    return it == devices_.end() ? nullptr : &*it;
}

// Replacing in place keeps the device's place in the list, which decides the fallback default;
// sessions already made keep the signal copied from the old entry.
void SimMicrophones::addDevice(Device device) {
    for (auto& existing : devices_) {
        if (existing.name == device.name) {
            existing = std::move(device);
            return;
        }
    }
    devices_.push_back(std::move(device));
}

bool SimMicrophones::removeDevice(const std::string& name) {
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.name == name; });
    if (it == devices_.end()) {
        return false;
    }
    devices_.erase(it);
    if (defaultName_ == name) {
        defaultName_.reset();
    }
    // Drops expired entries before the walk so the list does not grow with finished sessions.
    forget();
    for (auto& weak : captures_) {
        auto capture = weak.lock();
        if (!capture || capture->device != name || !capture->running) {
            continue;
        }
        capture->halt();
        // The handler runs later on the main loop; a session stopped in between gets no call.
        desktop_.mainLoop().post([weak] {
            auto c = weak.lock();
            if (c && !c->stopped && c->onDisconnect) {
                c->onDisconnect();
            }
        });
    }
    return true;
}

int SimMicrophones::failCaptures(const std::string& name, const std::optional<std::string>& description) {
    forget();
    int failed = 0;
    for (auto& weak : captures_) {
        auto capture = weak.lock();
        if (!capture || capture->device != name || !capture->running) {
            continue;
        }
        capture->halt();
        ++failed;
        // The description is copied into the task, and an absent one reaches onError as nullopt.
        desktop_.mainLoop().post([weak, description] {
            auto c = weak.lock();
            if (c && !c->stopped && c->onError) {
                c->onError(description);
            }
        });
    }
    return failed;
}

int SimMicrophones::runningCaptures() const {
    return static_cast<int>(std::count_if(captures_.begin(), captures_.end(), [](const std::weak_ptr<Capture>& weak) {
        auto capture = weak.lock();
        return capture && capture->running;
    }));
}

void SimMicrophones::forget() {
    std::erase_if(captures_, [](const std::weak_ptr<Capture>& weak) { return weak.expired(); });
}

std::vector<AudioInputDevice> SimMicrophones::devices() const {
    std::vector<AudioInputDevice> out;
    for (const auto& device : devices_) {
        // The name serves as both the unique id and the displayed name, and makeSession looks
        // devices up by the id.
        out.push_back({device.name, device.name});
    }
    return out;
}

// The chosen default wins only while a device of that name exists; otherwise the first device, or
// none in an empty list.
std::optional<AudioInputDevice> SimMicrophones::defaultDevice() const {
    if (defaultName_ && find(*defaultName_)) {
        return AudioInputDevice{*defaultName_, *defaultName_};
    }
    if (devices_.empty()) {
        return std::nullopt;
    }
    return AudioInputDevice{devices_.front().name, devices_.front().name};
}

std::unique_ptr<AudioCaptureSession> SimMicrophones::makeSession(const AudioInputDevice& wanted, std::string& error) {
    const Device* device = find(wanted.uniqueId);
    if (!device) {
        // The message uses the displayed name from the request, since no device was found by its
        // id.
        error = "The device \"" + wanted.localizedName + "\" is not connected.";
        return nullptr;
    }
    if (device->failToOpen) {
        error = *device->failToOpen;
        return nullptr;
    }
    auto capture = std::make_shared<Capture>();
    capture->device = device->name;
    // The signal and flags are copied now, so later changes to the device leave this session as it
    // was.
    capture->signal = device->signal;
    capture->cannotCapture = device->cannotCapture;
    capture->notRunning = device->notRunning;
    forget();
    captures_.push_back(capture);
    // The lambda uses the facility through this; the session checks self_ through owner_ before
    // calling it.
    return std::make_unique<SimCaptureSession>(capture, self_, [this](const std::shared_ptr<Capture>& c) {
        c->running = true;
        tick(c); // schedules the first buffer
    });
}

void SimMicrophones::tick(const std::shared_ptr<Capture>& capture) {
    // The buffer size is read when the buffer is scheduled: 1,600 frames wait 0.1 s of world time,
    // and a new bufferFrames applies from the next buffer scheduled.
    const int frames = bufferFrames_;
    std::weak_ptr<Capture> weak = capture;
    capture->next = desktop_.after(runtime::Seconds(frames / 16000.0), [this, weak, frames, owner = std::weak_ptr(self_)] {
        auto c = weak.lock();
        // The cancellation may come too late for a firing already dispatched, so running and the
        // owner are checked again here.
        if (!c || !c->running || owner.expired()) {
            return;
        }
        if (c->queue && c->onSamples) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * 2);
            for (int i = 0; i < frames; ++i) {
                // Samples go out little-endian: -2 is 0xFFFE, giving bytes FE then FF.
                const auto s = static_cast<std::uint16_t>(c->signal.sample(c->position + static_cast<std::uint64_t>(i)));
                bytes[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
                bytes[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
            }
            // The handler is copied into the task, so replacing it later leaves buffers already
            // queued going to the old one.
            c->queue->async([handler = c->onSamples, bytes = std::move(bytes)] { handler({bytes.data(), bytes.size()}); });
        }
        // Advancing without a handler keeps the signal in step with world time.
        c->position += static_cast<std::uint64_t>(frames);
        tick(c);
    });
}

// Every field is checked before anything changes; only the returned closure applies the section,
// so a failing section leaves the current world untouched.
std::function<void()> SimMicrophones::load(const Json& section, const std::string& path) {
    json::expectObject(section, path);
    json::allowOnly(section, path, {"authorization", "default", "bufferFrames", "devices"});
    AudioAuthorizationStatus authorization = AudioAuthorizationStatus::authorized;
    if (auto text = json::optionalString(section, path, "authorization")) {
        authorization = authorizationFromString(*text, json::pointer(path, "authorization"));
    }
    const int frames = json::optionalInt(section, path, "bufferFrames").value_or(1600);
    if (frames < 1 || frames > 160000) {
        json::fail(json::pointer(path, "bufferFrames"), "expected an integer from 1 to 160000");
    }
    std::vector<Device> devices;
    if (section.contains("devices")) {
        const std::string listPath = json::pointer(path, "devices");
        const Json& list = json::expectArray(section["devices"], listPath);
        for (std::size_t i = 0; i < list.size(); ++i) {
            Device device = parseDevice(list[i], json::pointer(listPath, i));
            for (const auto& other : devices) {
                if (other.name == device.name) {
                    json::fail(json::pointer(json::pointer(listPath, i), "name"), "duplicate device name " + device.name);
                }
            }
            devices.push_back(std::move(device));
        }
    }
    bool given = false;
    auto defaultName = optionalNullableString(section, path, "default", given);
    // An explicit null default, like a missing one, means the first device is the default.
    if (defaultName && std::none_of(devices.begin(), devices.end(), [&](const Device& d) { return d.name == *defaultName; })) {
        json::fail(json::pointer(path, "default"), "no device named " + *defaultName);
    }
    return [this, authorization, frames, devices, defaultName] {
        // Devices of the old world go away: their captures see a disconnection.
        std::vector<std::string> names;
        for (const auto& device : devices_) {
            names.push_back(device.name);
        }
        for (const auto& name : names) {
            // Each old device goes through removeDevice, so its running captures get a
            // disconnection before the new list is installed.
            removeDevice(name);
        }
        authorization_ = authorization;
        bufferFrames_ = frames;
        devices_ = devices;
        defaultName_ = defaultName;
    };
}

Json SimMicrophones::state() const {
    Json devices = Json::array();
    for (const auto& device : devices_) {
        devices.push_back(deviceJson(device));
    }
    Json out{{"authorization", toString(authorization_)}, {"bufferFrames", bufferFrames_}, {"devices", devices}};
    if (defaultName_) {
        out["default"] = *defaultName_;
    }
    return out;
}

Json SimMicrophones::handle(const std::string& op, const Json& request) {
    if (op == "add-microphone") {
        // The request minus op and id is parsed as a device description, so the keys
        // add-microphone accepts are those of a loaded device.
        Json device = request;
        device.erase("op");
        device.erase("id");
        addDevice(parseDevice(device, ""));
        return Json{{"devices", state()["devices"]}};
    }
    if (op == "remove-microphone") {
        json::allowOnly(request, "", {"op", "id", "name"});
        const std::string name = json::requireString(request, "", "name");
        if (!removeDevice(name)) {
            throw SimError("no microphone named " + name);
        }
        return Json::object();
    }
    if (op == "microphone-error") {
        json::allowOnly(request, "", {"op", "id", "name", "message"});
        const std::string name = json::requireString(request, "", "name");
        // Checked first, because failCaptures alone would report zero for an unknown name.
        if (!find(name)) {
            throw SimError("no microphone named " + name);
        }
        return Json{{"failedCaptures", failCaptures(name, json::optionalString(request, "", "message"))}};
    }
    // set-microphones
    json::allowOnly(request, "", {"op", "id", "authorization", "default", "bufferFrames"});
    std::optional<AudioAuthorizationStatus> authorization;
    if (auto text = json::optionalString(request, "", "authorization")) {
        authorization = authorizationFromString(*text, "/authorization");
    }
    bool given = false;
    auto defaultName = optionalNullableString(request, "", "default", given);
    if (defaultName && !find(*defaultName)) {
        throw SimError("/default: no device named " + *defaultName);
    }
    const auto frames = json::optionalInt(request, "", "bufferFrames");
    if (frames && (*frames < 1 || *frames > 160000)) {
        throw SimError("/bufferFrames: expected an integer from 1 to 160000");
    }
    // Every field was validated above, so a bad request changes nothing; only fields that were
    // given are applied.
    if (authorization) {
        authorization_ = *authorization;
    }
    if (given) {
        defaultName_ = defaultName;
    }
    if (frames) {
        bufferFrames_ = *frames;
    }
    return state();
}

} // namespace quenbry::platform::sim
