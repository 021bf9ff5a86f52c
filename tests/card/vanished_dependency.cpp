// The dependency of missing_dependency_library.cpp, built into a folder on no search path.
extern "C" int VanishedRoutine() { return 1; }
