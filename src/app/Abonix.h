#pragma once

// The program block: starts the application, creates its two forms, runs the
// message loop and takes the forms down again.
int runAbonix(int argc, char **argv);
