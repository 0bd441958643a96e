/*
 * Passes the command line to run_application and returns its exit code.
 */
#include "application.h"

int main(int argc, char** argv) { return lumenwick::qt::run_application(argc, argv); }
