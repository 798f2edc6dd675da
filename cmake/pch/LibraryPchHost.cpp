// The target that compiles the libraries' precompiled header (cmake/pch/LibraryPch.h); it holds
// no code of its own.
