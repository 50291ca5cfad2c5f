# Cross build for 32-bit Windows (the DLL for the host's Idl32.dll).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
# 32-bit Windows callers keep the stack 4-byte aligned only: functions that spill SSE or
# AVX registers realign it themselves (i686 MinGW GCC's default, stated here; FFTW's builds
# state it too, fftw/library/build-fftw2).
set(CMAKE_C_FLAGS_INIT "-mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-mstackrealign")
