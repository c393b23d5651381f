/*
 * Program entry point: passes the arguments to qz::HostMain and returns its result.
 */
#include "runner/host_main.h"

int main(int argc, char** argv) { return qz::HostMain(argc, argv); }
