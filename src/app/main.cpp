// Orvelune: listens to the microphone and shows which named frequency bands
// sound in the room.
#include "program.h"

int main(int argc, char* argv[]) { orvelune::end_program(orvelune::run_program(argc, argv)); }
