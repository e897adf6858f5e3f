// On-demand offscreen QApplication of the headless tool.
// SPDX-License-Identifier: MIT
#include "cli/qt/guiapp.h"

#include <QApplication>

#include <cstdio>

namespace rizuzez::cli {

void ensureGuiApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The offscreen platform's notes (no runtime folder, no session) mean nothing to an
    // operator rendering a picture; real failures surface as a failed encode or write.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "rizuzez-cli: %s\n", qPrintable(msg));
        }
    });
    static int argc = 1;
    static char name[] = "rizuzez-cli";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

} // namespace rizuzez::cli
