// orvelune-window: the window program, which listens to the microphone and
// shows which named frequency bands sound in the room. `orvelune` starts it;
// it also runs the command line when that draws pictures.
#include "app/live/program.h"
#include "core/analyze/analyze_command.h"
#include "window/command_line.h"

int main(int argc, char* argv[]) {
    if (argc > 1 && orvelune::is_command_word(argv[1])) return orvelune::run_command_line(argc, argv);
    orvelune::end_program(orvelune::run_program(argc, argv));
}
