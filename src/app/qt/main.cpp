// rizuzez: the station window. The data folder "rizuzez1" and the folder "outlines" sit
// beside the program, or in the user's application data folder when the program's folder
// takes no files.
// SPDX-License-Identifier: MIT
#include "app/qt/dialogs.h"
#include "app/qt/mainwindow.h"
#include "base/clock.h"

#include <QApplication>
#include <QStandardPaths>

#include <clocale>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before the toolkit starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::printf("rizuzez %s\n", RIZUZEZ_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: rizuzez [--version] [Qt options]\n\n"
                "The station window: the coverage of the ADS-B receiver whose base-station\n"
                "port it reads, drawn as a live radar plot. Settings, plot files and\n"
                "outlines live in the data folder rizuzez1 beside the program, or in the\n"
                "user's application data folder. See rizuzez(1).\n\n"
                "Exit status: 0 when closed; 2 when another program has the data folder; not 0\n"
                "when the toolkit cannot start.\n");
            return 0;
        }
    }
    QApplication app(argc, argv);
    // QApplication adopts the user's locale for the C library too. The core formats numbers
    // with printf and parses them itself, taking the desktop's decimal separator from QLocale
    // as an explicit input: printf must keep "." whatever the desktop uses.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Rizuzez"));

    rizuzez::SystemClock clock;
    rizuzez::MessageBoxDialogs dialogs;
    rizuzez::TForm1::Setup setup;
    setup.exeDir = QCoreApplication::applicationDirPath();
    setup.userDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    setup.clock = &clock;
    setup.dialogs = &dialogs;
    setup.locale = QLocale::system();

    rizuzez::TForm1 form(setup);
    dialogs.setParent(&form);
    // Its questions stand alone in front: the window is not shown yet.
    if (!form.FormCreate()) {
        return 2; // another program has the data folder
    }
    form.show();
    form.bringToFront();
    return QApplication::exec();
}
