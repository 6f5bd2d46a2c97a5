#pragma once

// The program block: starts the application, creates the directory data set
// and the two forms, runs the message loop and takes them down again.
int runAbonix(int argc, char **argv);
