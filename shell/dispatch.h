#pragma once
// The command letter and its parameters.

// Runs the command named by argv[1] with the parameters argv[2] and argv[3]. positional is the
// number of positional arguments, the command included. Gives the handler's result; a command
// line that cannot be dispatched ends the program with the usage text.
int dispatch_command(int positional, char** argv);
