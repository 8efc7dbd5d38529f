# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads).
set(DIALTALLY_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
