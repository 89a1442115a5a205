#pragma once

#include "quenbry/platform/Workspace.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenbry::platform::common {

// What an application on a Linux desktop is, told by the names the desktop
// gives it: an X11 window's class and instance (WM_CLASS), a Wayland app id,
// its name on the accessibility bus, the file name of its executable. Case is
// ignored. A known terminal, a Chromium-based browser (or an installed web
// application of one), a known Electron application; unknown names have no
// traits.
ApplicationTraits traitsForIdentity(std::string_view identity);

// Whether the executable at this path is an Electron application's: Electron
// applications keep their code beside it, in resources/app.asar or
// resources/app/package.json (whatever the application is called).
bool isElectronExecutable(const std::string& executablePath);

// Every trait any of the names has, or the executable (its file name and its
// folder) has. Electron applications are Chromium-based too.
ApplicationTraits applicationTraits(const std::vector<std::string>& names, const std::string& executablePath);

} // namespace quenbry::platform::common
