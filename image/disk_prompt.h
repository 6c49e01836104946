#pragma once
// The pause between the disks of a multi-disk run.

// Asks the user to put in the next disk and waits for one key pressed after the question; keys
// typed before it do not answer it. Ends the program (status 1) when no key can come.
void prompt_next_disk();
