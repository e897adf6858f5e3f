// The toolkit application the headless tool needs for fonts and charts, created on demand.
// SPDX-License-Identifier: MIT
#pragma once

namespace rizuzez::cli {

// Creates the one QApplication of the process unless one exists; it draws offscreen unless
// QT_QPA_PLATFORM names another platform, so no display is needed.
void ensureGuiApplication();

} // namespace rizuzez::cli
