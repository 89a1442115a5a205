// The file tree's fixture section, state section and control commands.
#include "quenbry/platform/sim/SimFileSystem.h"

namespace quenbry::platform::sim {

namespace {

// Compared by whole-value equality, so {"directory": false} or an object with extra members is
// rejected.
const Json kDirectory = Json{{"directory", true}};

} // namespace

// Builds a fresh tree with insert, so fixtures follow the same ancestor and kind rules and errors
// name the JSON pointer. Nothing changes until the returned step runs, and then the whole tree is
// replaced, dropping earlier entries. For example, {"/a/b": "hi"} yields directory "/a" and file
// "/a/b".
std::function<void()> SimFileSystem::load(const Json& section, const std::string& path) {
    json::expectObject(section, path);
    Tree tree;
    for (const auto& item : section.items()) {
        const std::string at = json::pointer(path, item.key());
        if (item.value().is_string()) {
            insert(tree, item.key(), Node{false, item.value().get<std::string>()}, at);
        } else if (item.value() == kDirectory) {
            insert(tree, item.key(), Node{true, {}}, at);
        } else {
            json::fail(at, "expected a string (file contents) or {\"directory\": true}");
        }
    }
    return [this, tree = std::move(tree)] { tree_ = tree; };
}

Json SimFileSystem::state() const {
    // Files, and the directories that hold nothing (the others follow from
    // their contents): the same form a fixture uses.
    Json out = Json::object();
    for (auto it = tree_.begin(); it != tree_.end(); ++it) {
        if (!it->second.directory) {
            out[it->first] = it->second.contents;
            continue;
        }
        auto next = std::next(it);
        const std::string prefix = it->first + "/";
        // Sorted order puts any descendant right after its directory, so one look at the next key
        // shows whether the directory is empty.
        if (next == tree_.end() || next->first.compare(0, prefix.size(), prefix) != 0) {
            out[it->first] = kDirectory;
        }
    }
    return out;
}

// Each branch rejects members outside its list. Any op other than the first two is treated as a
// removal, which throws when the path is not in the tree.
Json SimFileSystem::handle(const std::string& op, const Json& request) {
    if (op == "write-file") {
        json::allowOnly(request, "", {"op", "id", "path", "text"});
        writeFile(json::requireString(request, "", "path"), json::requireString(request, "", "text"));
    } else if (op == "make-directory") {
        json::allowOnly(request, "", {"op", "id", "path"});
        makeDirectory(json::requireString(request, "", "path"));
    } else {
        json::allowOnly(request, "", {"op", "id", "path"});
        const std::string path = json::requireString(request, "", "path");
        if (!remove(path)) {
            throw SimError("no such path in the simulated tree: " + path);
        }
    }
    return Json::object();
}

} // namespace quenbry::platform::sim
