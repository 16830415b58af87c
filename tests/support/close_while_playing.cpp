// The program, driven: accept the disclaimer, press Test Frequencies, and
// close the main window a moment later while the tones play. Prints
// "closing" just before the close.
#include <QPushButton>
#include <QTimer>
#include <iostream>

#include "app/live/main.h"
#include "app/live/program.h"
#include "app/live/widget_registry.h"

int main(int argc, char* argv[]) {
    using namespace orvelune;
    const int status = run_program(argc, argv, [](const ProgramWindows& windows) {
        for (QPushButton* button : windows.disclaimer->findChildren<QPushButton*>()) {
            if (button->text() == "Accept") button->click();
        }
        registry_widget<QPushButton>(windows.app->widgets, "frequency_generators")->click();
        QTimer::singleShot(1500, windows.root, [root = windows.root] {
            std::cout << "closing" << std::endl;
            root->close();
        });
    });
    end_program(status);
}
