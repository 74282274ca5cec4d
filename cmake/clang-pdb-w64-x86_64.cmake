# Cross-compiles for Windows x86-64 with Clang 16 on mingw-w64's headers and libraries,
# writing CodeView debug information into a PDB beside each program (lld writes it), so that
# backtraces are named through DbgHelp as in MSVC builds. Target, search paths, Wine as the
# emulator and the host's header-only libraries are the mingw-w64 GCC build's.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)

# The project's build options turn this into -gcodeview, and take PDB frames through DbgHelp
# instead of libbacktrace's DWARF reader.
set(PRIMER_DEBUG_FORMAT codeview CACHE STRING "Debug information format: dwarf or codeview")

# C++ comes from the mingw-w64 GCC's libstdc++ (posix threads, linked statically with
# winpthreads). Clang does not recognise Debian's GCC directory name ("12-posix") as a
# version, so it finds neither the headers nor the libraries; the GCC driver names them.
# (-stdlib++-isystem takes the place of the C++ headers Clang would look for, and is not
# reported as unused where the flags reach the link.)
execute_process(COMMAND x86_64-w64-mingw32-g++-posix -print-libgcc-file-name
                OUTPUT_VARIABLE mingw_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
cmake_path(GET mingw_libgcc PARENT_PATH mingw_gcc_dir)
set(mingw_cxx_headers ${mingw_gcc_dir}/include/c++)
# GCC's mingw-w64 target compares std::type_info by name, out of line (libstdc++'s tinfo.o
# defines the comparison); Clang does not say so by itself, and its inline copy of the
# comparison would clash with libstdc++'s. These are the values GCC's target defines.
string(CONCAT CMAKE_CXX_FLAGS_INIT
       "-stdlib++-isystem ${mingw_cxx_headers} "
       "-stdlib++-isystem ${mingw_cxx_headers}/x86_64-w64-mingw32 "
       "-stdlib++-isystem ${mingw_cxx_headers}/backward "
       "-D__GXX_TYPEINFO_EQUALITY_INLINE=0 -D__GXX_MERGED_TYPEINFO_NAMES=0")

# lld writes the PDB; Debian's lld 14 (the default ld.lld) rejects the -exclude-symbols
# directives Clang 16 puts into objects, so lld 16 links. An empty --pdb= names the PDB after
# the program, beside it. -pthread links winpthreads, which libstdc++ calls, into every
# program, as the posix-thread GCC driver does by itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld-16 -L${mingw_gcc_dir} -Wl,--pdb= -pthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

# Thread-local storage: mingw-w64 GCC's libstdc++ uses emulated TLS and Clang native TLS,
# and -femulated-tls would lose CodeView's records of the project's own thread_local
# variables. So the project's code uses no inline libstdc++ code that touches libstdc++'s
# own thread-local variables (std::call_once); it has function-local statics instead.
