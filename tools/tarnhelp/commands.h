// The commands of tarnhelp. Each takes the arguments after its own name and returns
// the exit status: 0 success, 1 topic not found, 2 a file that cannot be opened or a
// usage error.
#pragma once

int RunInfo(int argc, char** argv);
int RunList(int argc, char** argv);
int RunShow(int argc, char** argv);
int RunDump(int argc, char** argv);
int RunSearch(int argc, char** argv);
int RunIndex(int argc, char** argv);
int RunBuild(int argc, char** argv);
int RunDecompile(int argc, char** argv);
int RunExport(int argc, char** argv);
int RunImport(int argc, char** argv);
